// Properties over generated texts: every text that a parser accepts has a
// text form that parses back to an equal value. Texts are drawn from small
// alphabets of the tokens each parser cares about, so a fair share parses.
// Where a text form is knowingly lossy the value is skipped, and the reason
// is named beside the check.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/types/date.hpp"
#include "kestrine/types/entry.hpp"
#include "kestrine/types/format_string.hpp"
#include "kestrine/types/numeric.hpp"

namespace {

using namespace tessel::types;

class TextGenerator {
public:
    explicit TextGenerator(std::uint64_t seed) : rng_(seed) {}

    std::string text(const std::vector<std::string_view>& tokens, std::size_t max_tokens) {
        std::string out;
        std::size_t n = std::uniform_int_distribution<std::size_t>(0, max_tokens)(rng_);
        for (std::size_t i = 0; i < n; ++i)
            out += tokens[std::uniform_int_distribution<std::size_t>(0, tokens.size() - 1)(rng_)];
        return out;
    }

private:
    std::mt19937_64 rng_;
};

constexpr int rounds = 20000;

TEST(Property, DatesParseBackFromTheirTextForm) {
    TextGenerator gen(1);
    const std::vector<std::string_view> tokens = {"0", "1", "2", "9", "12", "2024", "-", "-", "~", " ", "+", "31", "02"};
    int accepted = 0;
    for (int i = 0; i < rounds; ++i) {
        std::string text = gen.text(tokens, 7);
        auto date = parse_date(text);
        if (!date) continue;
        ++accepted;
        // Years -999 to -1 are written with three digits, which the parser
        // does not read ('-0044' is written '-044').
        if (date->year < 0 && date->year > -1000) continue;
        SCOPED_TRACE(text);
        auto back = parse_date(date_to_string(*date));
        ASSERT_TRUE(back) << date_to_string(*date);
        EXPECT_EQ(*back, *date);
    }
    EXPECT_GT(accepted, 500);
}

TEST(Property, DurationsParseBackFromTheirTextForm) {
    TextGenerator gen(2);
    const std::vector<std::string_view> tokens = {"00:", "01:", "59:", "23:", "1:", "00", "59",
                                                  "05",  ",5",  ",",   "-",   " ",  ":"};
    int accepted = 0;
    for (int i = 0; i < rounds; ++i) {
        std::string text = gen.text(tokens, 6);
        SCOPED_TRACE(text);
        if (auto d = parse_duration_text(text)) {
            ++accepted;
            auto back = parse_duration_text(duration_to_string(*d));
            ASSERT_TRUE(back) << duration_to_string(*d);
            EXPECT_EQ(*back, *d);
        }
        if (auto r = parse_duration_range(text)) {
            ++accepted;
            auto back = parse_duration_range(duration_range_to_string(*r));
            ASSERT_TRUE(back) << duration_range_to_string(*r);
            EXPECT_EQ(*back, *r);
        }
    }
    EXPECT_GT(accepted, 500);
}

bool starts_with_gap_or_delimiter(std::string_view s) {
    return !s.empty() && (s[0] == ' ' || s[0] == ',' || s[0] == '&' || s[0] == '-' || s.substr(0, 3) == "\u2013");
}

// Sets whose text form reads differently: the set's suffix takes the white
// space after the first number (so " & " before a suffix adds a space, and a
// suffix's own leading space is lost), and "–" before a negative number
// joins the minus into the delimiter run.
bool numeric_round_trips(const Numeric& n) {
    if (n.is_single()) return true;
    const auto& set = n.set();
    if (n.suffix && (set.front().delimiter == NumericDelimiter::Ampersand || starts_with_gap_or_delimiter(*n.suffix)))
        return false;
    for (std::size_t i = 0; i + 1 < set.size(); ++i)
        if (set[i].delimiter == NumericDelimiter::Hyphen && set[i + 1].number < 0) return false;
    return true;
}

const std::vector<std::string_view> numeric_tokens = {"0", "1", "7", "42", "-", "\u2013", ",", "&", " ",
                                                      "a", "S", ".", "ff", "\u00e9", "00"};

TEST(Property, NumericsParseBackFromTheirTextForm) {
    TextGenerator gen(3);
    int accepted = 0;
    for (int i = 0; i < rounds; ++i) {
        std::string text = gen.text(numeric_tokens, 7);
        auto n = parse_numeric(text);
        if (!n) continue;
        ++accepted;
        if (!numeric_round_trips(*n)) continue;
        SCOPED_TRACE(text);
        auto back = parse_numeric(numeric_to_string(*n));
        ASSERT_TRUE(back) << numeric_to_string(*n);
        EXPECT_EQ(*back, *n);
    }
    EXPECT_GT(accepted, 2000);
}

// Escaped ranges are written with a plain hyphen, and a comma is written
// ", ", which reads back only when a page follows it ('5,' is written '5, ').
bool page_ranges_round_trip(const PageRanges& r) {
    for (std::size_t i = 0; i < r.parts.size(); ++i) {
        const PageRangesPart& part = r.parts[i];
        if (part.kind == PageRangesPartKind::EscapedRange) return false;
        if (part.kind == PageRangesPartKind::Comma &&
            (i + 1 == r.parts.size() || r.parts[i + 1].kind == PageRangesPartKind::Comma ||
             r.parts[i + 1].kind == PageRangesPartKind::Ampersand))
            return false;
    }
    return true;
}

TEST(Property, PageRangesParseBackFromTheirTextForm) {
    TextGenerator gen(4);
    std::vector<std::string_view> tokens = numeric_tokens;
    tokens.push_back("\\-");
    tokens.push_back("5");
    int accepted = 0;
    int checked = 0;
    for (int i = 0; i < rounds; ++i) {
        std::string text = gen.text(tokens, 7);
        auto r = parse_page_ranges(text);
        if (!r) continue;
        ++accepted;
        if (!page_ranges_round_trip(*r)) continue;
        ++checked;
        SCOPED_TRACE(text);
        auto back = parse_page_ranges(page_ranges_to_string(*r));
        ASSERT_TRUE(back) << page_ranges_to_string(*r);
        EXPECT_EQ(*back, *r);
    }
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(checked, 500);
}

TEST(Property, ChunkedStringsParseBackFromTheirFormattableForm) {
    TextGenerator gen(5);
    const std::vector<std::string_view> tokens = {"a", "\u00e9", "{", "}", "$", "\\", " ", "{", "b"};
    int accepted = 0;
    for (int i = 0; i < rounds; ++i) {
        std::string text = gen.text(tokens, 12);
        auto s = parse_chunked_string(text);
        if (!s) continue;
        ++accepted;
        SCOPED_TRACE(text);
        auto back = parse_chunked_string(chunked_string_to_formattable(*s));
        ASSERT_TRUE(back) << chunked_string_to_formattable(*s);
        EXPECT_EQ(*back, *s);
    }
    EXPECT_GT(accepted, 2000);
}

TEST(Property, EqualEntriesHashAlike) {
    TextGenerator gen(6);
    for (int i = 0; i < 2000; ++i) {
        Entry e(gen.text({"a", "b"}, 3), EntryType::Book);
        if (auto n = parse_numeric(gen.text(numeric_tokens, 4))) e.mutable_volume_total() = *n;
        e.mutable_page_range() = maybe_typed_page_ranges(gen.text(numeric_tokens, 4));
        if (auto s = parse_chunked_string(gen.text({"a", "{", "}", "$"}, 5))) e.title = FormatString{*s, std::nullopt};
        Entry parent("p", EntryType::Periodical);
        parent.mutable_issue() = maybe_typed_numeric(gen.text(numeric_tokens, 3));
        e.parents.push_back(parent);
        Entry copy = e;
        ASSERT_TRUE(entry_eq(copy, e));
        EXPECT_EQ(entry_hash(copy, {11, 12}), entry_hash(e, {11, 12}));
    }
}

}  // namespace
