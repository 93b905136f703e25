#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.hpp"
#include "kestrine/types/numeric.hpp"

namespace {

using namespace tessel::types;
using tessel::types::testing::dump_numeric;
using tessel::types::testing::dump_part;

struct Case {
    std::string_view text;
    std::string_view dump;     // parsed shape, or "error: " and the message
    std::string_view written;  // the text form ("" when the parse fails)
};

constexpr Case numeric_cases[] = {
    {"12", "12", "12"},
    {"Suppl. 3", "p'Suppl. ' 3", "Suppl. 3"},
    {"  Suppl. 3", "p'Suppl. ' 3", "Suppl. 3"},
    {"3a", "3 s'a'", "3a"},
    {"3 ed.", "3 s' ed.'", "3 ed."},
    {"3 ed. 2", "error: unexpected characters after postfix", ""},
    {"007", "p'00' 7", "007"},
    {"0", "0", "0"},
    {"000", "p'00' 0", "000"},
    {"A0", "p'A' 0", "A0"},
    {"-5", "-5", "-5"},
    {"S-5", "p'S' -5", "S-5"},
    {"1-3", "{1h3}", "1\u20133"},
    {"1,2 & 3", "{1c2a3}", "1, 2 & 3"},
    {"1--3", "{1h3}", "1\u20133"},
    {"1\u20133", "{1h3}", "1\u20133"},
    {"1, -2", "{1c-2}", "1, -2"},
    {"1-3,", "error: no number found", ""},
    {"abc", "error: no number found", ""},
    {"", "error: no number found", ""},
    {"   ", "error: no number found", ""},
    // The white space after the first number opens a set's suffix.
    {"1 - 3 ff.", "{1h3} s' ff.'", "1\u20133 ff."},
    {"1-3 ff.", "{1h3} s'ff.'", "1\u20133ff."},
    // A run of delimiters after a later number ends the set and is lost.
    {"1-2,&", "{1h2}", "1\u20132"},
    {"1-2 ,-x", "{1h2} s'x'", "1\u20132x"},
    {"1-2 -,x", "error: no number found", ""},
    {"2147483647", "2147483647", "2147483647"},
    {"-2147483648", "-2147483648", "-2147483648"},
    {"2147483648", "error: no number found", ""},
    {"1-0000000000000000000000042", "{1h42}", "1\u201342"},
    {"\u0661", "error: no number found", ""},  // ARABIC-INDIC ONE: numeric, not ASCII
    {"x\u0661", "error: no number found", ""},
    {"3 \u0661", "error: unexpected characters after postfix", ""},
};

TEST(Numeric, ParsesAndWrites) {
    for (const Case& c : numeric_cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_numeric(c.text);
        if (!parsed) {
            EXPECT_EQ("error: " + std::string(numeric_error_message(parsed.error())), c.dump);
            continue;
        }
        EXPECT_EQ(dump_numeric(*parsed), c.dump);
        EXPECT_EQ(numeric_to_string(*parsed), c.written);
    }
}

Numeric num(std::string_view text) {
    auto parsed = parse_numeric(text);
    if (!parsed) throw std::runtime_error("bad numeric in test");
    return *parsed;
}

TEST(Numeric, OrdersByValueOnly) {
    struct Order {
        std::string_view a, b;
        int expected;  // sign of a <=> b
    };
    constexpr Order cases[] = {
        {"5", "6", -1},       {"5", "5, 6", -1},   {"5, 6", "5", 1},  {"6", "5, 6", 1},
        {"1, 2", "1, 2, 3", -1}, {"1, 3", "1, 2, 3", 1}, {"S5", "5a", 0}, {"1-2", "1&2", 0},
        {"-3", "2", -1},
    };
    for (const Order& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        auto result = numeric_cmp(num(c.a), num(c.b));
        EXPECT_EQ(result < 0 ? -1 : result > 0 ? 1 : 0, c.expected);
    }
    // A set built empty by hand sorts before any single number.
    Numeric empty_set{std::vector<NumericSetItem>{}, std::nullopt, std::nullopt};
    EXPECT_TRUE(numeric_cmp(empty_set, num("-100")) < 0);
    EXPECT_TRUE(numeric_cmp(num("-100"), empty_set) > 0);
}

std::string page_dump(std::string_view text) {
    auto parsed = parse_page_ranges(text);
    if (!parsed) return "error: " + std::string(parsed.error().message());
    std::string out;
    for (const PageRangesPart& part : parsed->parts) {
        if (!out.empty()) out += " ";
        out += dump_part(part);
    }
    return out + " => '" + page_ranges_to_string(*parsed) + "'";
}

TEST(PageRanges, ParsesPiecesAndWrites) {
    struct PageCase {
        std::string_view text, dump;
    };
    constexpr PageCase cases[] = {
        {"1-5, 7", "range(1..5) , page(7) => '1-5, 7'"},
        {"10\\-12", "escaped(10..12) => '10-12'"},
        {"1-2-3", "error: page range string malformed"},
        {"1\\-2\\-3", "error: page range string malformed"},
        {"1--3", "error: page range contained invalid numeric value"},
        {"5,", "page(5) , => '5, '"},
        {"5, ", "error: page range is empty"},
        {"", " => ''"},
        {"   ", "error: page range is empty"},
        {"1&2", "page(1) & page(2) => '1&2'"},
        {"A1\u2013A5", "range(p'A' 1..p'A' 5) => 'A1-A5'"},
        {" xi - xv ", "error: page range contained invalid numeric value"},
        {"3 ff.", "page(3 s' ff.') => '3 ff.'"},
        {"-5", "error: page range contained invalid numeric value"},
        {"5-", "error: page range contained invalid numeric value"},
        {",,", ", , => ', , '"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(page_dump(c.text), c.dump);
    }
}

TEST(PageRanges, InvalidNumberCarriesTheNumericKind) {
    auto parsed = parse_page_ranges("1 x 2");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, PageRangeErrorKind::InvalidNumber);
    EXPECT_EQ(parsed.error().numeric, NumericErrorKind::UnexpectedAfterSuffix);
}

PageRangesPart part(std::string_view text) {
    auto parsed = parse_page_range_part(text);
    if (!parsed) throw std::runtime_error("bad page part in test");
    return *parsed;
}

TEST(PageRanges, OrdersKindsThenNumbers) {
    // Ascending order; each row must sort strictly before the next.
    const PageRangesPart ascending[] = {
        part("&"), part(","), part("4"), part("5"), part("1\\-9"), part("2\\-3"), part("1-2"), part("1-3"),
    };
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(compare_page_range_parts(ascending[i], ascending[i + 1]) < 0);
        EXPECT_TRUE(compare_page_range_parts(ascending[i + 1], ascending[i]) > 0);
    }
    EXPECT_TRUE(compare_page_range_parts(part("&"), part("&")) == 0);
    EXPECT_TRUE(compare_page_range_parts(part("5"), part("S5")) == 0);
}

TEST(PageRanges, EscapedAndPlainRangesDiffer) {
    EXPECT_FALSE(part("1\\-2") == part("1-2"));
    EXPECT_TRUE(part("1-2") == part("1 - 2"));
}

TEST(PageRanges, Plurality) {
    struct PluralCase {
        std::string_view text;
        bool plural;
    };
    constexpr PluralCase cases[] = {
        {"", false},      {"5", false},    {"5-5", false}, {"5-6", true},   {"5, 7", true},
        {"5&", false},    {"5-a5", true},  {"A5-A5", false}, {"10\\-11", false}, {"10\\-11, 12", true},
    };
    for (const PluralCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_page_ranges(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(page_ranges_is_plural(*parsed), c.plural);
    }
}

// Number texts that did not parse as numbers: two numbers joined by a range
// mark, ",", "&" or the and word are plural; a word between them, a
// trailing joiner or an escaped hyphen is not a join.
TEST(NumberText, Plurality) {
    struct PluralCase {
        std::string_view text;
        bool plural;
    };
    constexpr PluralCase cases[] = {
        {"213 and 235", true},   {"213 AND 235", true},    {"213 & 235", true},    {"213, 235", true},
        {"213-35", true},        {"213 \u2013 35", true}, {"xi-xiv", true},       {"IV and V", true},
        {"pp. 12 and 13", true}, {"S1, S5", true},         {"12 ff.", false},      {"12, n. 3", false},
        {"12 and following", false}, {"12-", false},      {"and 12", false},      {"327\\-30", false},
        {"A-1", false},          {"", false},              {"213 und 235", false}, {"12 \u2014 13", false},
    };
    for (const PluralCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(number_text_is_plural(c.text, "and"), c.plural);
    }
    EXPECT_TRUE(number_text_is_plural("213 und 235", "und"));
    EXPECT_FALSE(number_text_is_plural("213 and 235", ""));
}

TEST(MaybeTyped, KeepsTheTextWhenTheParseFails) {
    auto roman = maybe_typed_numeric("IV");
    ASSERT_FALSE(roman.is_typed());
    EXPECT_EQ(*roman.text(), "IV");
    EXPECT_EQ(maybe_typed_numeric_to_string(roman), "IV");
    auto typed = maybe_typed_numeric("12");
    ASSERT_TRUE(typed.is_typed());
    EXPECT_NE(roman, typed);
    // A kept text equal to a typed value's text form is still unequal.
    EXPECT_NE(MaybeTyped<Numeric>{std::string("12")}, typed);

    EXPECT_EQ(maybe_typed_page_ranges_to_string(maybe_typed_page_ranges("1-2-3")), "1-2-3");
    EXPECT_EQ(maybe_typed_duration_to_string(maybe_typed_duration("90:00")), "01:30:00");
    EXPECT_EQ(maybe_typed_duration_range_to_string(maybe_typed_duration_range("00:01--00:02")), "00:01-00:02");
}

}  // namespace
