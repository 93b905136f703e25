// The writer: unedited text comes back byte for byte; edited values are
// spliced over the text they were parsed from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raw/edit.hpp"
#include "raw/write.hpp"

namespace tessel::raw {
namespace {

struct WriteCase {
    std::string_view source;
    std::vector<std::pair<std::uint64_t, std::string_view>> edits;  // field position, value (entry 0)
    std::string_view written;
};

const WriteCase write_cases[] = {
    {"@misc{k, year = 2020}", {{0, "2021"}}, "@misc{k, year = 2021}"},
    {"@misc{k, year = 2020}", {{0, "20 21"}}, "@misc{k, year = {20 21}}"},
    {"@misc{k, year = 2020}", {{0, ""}}, "@misc{k, year = {}}"},
    {"@misc{k, t = { A }}", {{0, "B"}}, "@misc{k, t = {B}}"},
    {"@misc{k, t = \"A\"}", {{0, "B"}}, "@misc{k, t = \"B\"}"},
    {"@misc{k, t = \"A\"}", {{0, ""}}, "@misc{k, t = \"\"}"},
    // Only braces can carry the double quote: they take the place of the quotes.
    {"@misc{k, t = \"A\",}", {{0, "{a \"b\" c}"}}, "@misc{k, t = {{a \"b\" c}},}"},
    {"@misc{k, t = \"A\"}", {{0, "a\\\"b"}}, "@misc{k, t = \"a\\\"b\"}"},
    {"@misc{k, t = \"A\" # x }", {{0, "B"}}, "@misc{k, t = {B} }"},
    {"@misc{k, t = \"A\" # x }", {{0, "\"A\" # x"}}, "@misc{k, t = {\"A\" # x} }"},
    {"@misc{k, note,}", {{0, ""}}, "@misc{k, note,}"},
    {"@misc{ k ,\n  a = 1 ,b={2},\n\tc=\"3\"  }", {{0, "x"}, {2, "z"}}, "@misc{ k ,\n  a = x ,b={2},\n\tc=\"z\"  }"},
    {"@misc{k, a = 1, b = 2}", {{1, "x"}, {1, "y"}}, "@misc{k, a = 1, b = y}"},
    {"@misc{k, b = 2, a = 1}", {{1, "p"}, {0, "q"}}, "@misc{k, b = q, a = p}"},
};

TEST(RawWrite, SplicesEditedValues) {
    for (const WriteCase& c : write_cases) {
        SCOPED_TRACE(c.source);
        RawDocument document = parse_bibtex_document(c.source);
        ASSERT_EQ(document.entry_count(), 1u);
        for (const auto& [field, value] : c.edits) ASSERT_TRUE(set_raw_field_value(document, 0, field, std::string(value)).ok());
        const auto written = write_raw_document(document);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(*written, c.written);
    }
}

TEST(RawWrite, ReproducesUneditedTextExactly) {
    const std::string_view sources[] = {
        "",
        "% c\r\n@string{a = \"x\"}\r\n@preamble{a # \"b\"}\n\n@misc{k}@misc{k}\n@bad{ \n junk\n\t@{x}\n",
        "\xEF\xBB\xBF@misc{k, t = {\xC3\xA9}}\xE3\x80\x80\n",
    };
    for (std::string_view source : sources) {
        const auto written = write_raw_document(parse_bibtex_document(source));
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(*written, source);
    }
}

TEST(RawWrite, EditingOneDuplicateLeavesTheOther) {
    RawDocument document = parse_bibtex_document("@misc{k, t = {A}}\n@misc{k, t = {A}}\n");
    ASSERT_TRUE(set_raw_field_value(document, 1, 0, "B").ok());
    EXPECT_EQ(*write_raw_document(document), "@misc{k, t = {A}}\n@misc{k, t = {B}}\n");
}

TEST(RawWrite, ChoosesReplacementByKind) {
    RawDocument document = parse_bibtex_document("@misc{k, a = x, b = \"y\", c = {z}, d = \"p\" # q, e}");
    const std::string_view values[] = {"M\xC3\xBCller", "{say \"hi\"}", "w", "v", ""};
    for (std::uint64_t f = 0; f < 5; ++f) ASSERT_TRUE(set_raw_field_value(document, 0, f, std::string(values[f])).ok());
    const RawReplacement expected[] = {
        {Span{13, 14}, "{M\xC3\xBCller}"},
        {Span{20, 23}, "{{say \"hi\"}}"},
        {Span{30, 31}, "w"},
        {Span{38, 45}, "{v}"},
        {Span{48, 48}, ""},
    };
    for (std::uint64_t f = 0; f < 5; ++f)
        EXPECT_EQ(raw_value_text_for_write(document.entry(0).field(f)), expected[f]) << f;
}

}  // namespace
}  // namespace tessel::raw
