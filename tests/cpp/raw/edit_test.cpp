// Field editing: which values each kind of field accepts, and what an
// accepted edit changes.
#include <gtest/gtest.h>

#include <string>

#include "dump.hpp"
#include "raw/edit.hpp"

namespace tessel::raw {
namespace {

struct EditCase {
    std::string_view field;  // written after "@misc{k, "
    std::string_view value;
    std::string_view outcome;  // "ok" or the refusal text
};

constexpr EditCase edit_cases[] = {
    {"year = 2020", "2021", "ok"},
    {"year = 2020", "10.1000/xyz-1_a:b", "ok"},
    {"year = 2020", "", "ok"},
    {"year = 2020", "20 21", "ok"},
    {"year = 2020", "M\xC3\xBCller", "ok"},
    {"year = 2020", "a}b", "BibTeX field value contains an unsafe braced delimiter"},
    {"year = 2020", "50%", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = {x}", "50%", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = {x}", "50\\%", "ok"},
    {"t = {x}", "a\\", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = {x}", "a\\\\", "ok"},
    {"t = {x}", "a\\\\\\", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = {x}", "{a} b {c}", "ok"},
    {"t = {x}", "a}{b", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = {x}", "{a", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = {x}", "\\{a", "ok"},
    {"t = {x}", "\\\\{a", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = {x}", "a\nb", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = {x}", "a\\\nb", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = {x}", "say \"hi\"", "ok"},
    {"t = \"A\" # x", "plain text", "ok"},
    {"t = \"A\" # x", "a\nb", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = \"A\" # x", "}", "BibTeX field value contains an unsafe braced delimiter"},
    {"t = \"x\"", "plain", "ok"},
    {"t = \"x\"", "a\"b", "BibTeX field value contains an unsafe quoted delimiter"},
    {"t = \"x\"", "{a\"b}", "ok"},
    {"t = \"x\"", "a\\\"b", "ok"},
    {"t = \"x\"", "}\"{", "BibTeX field value contains an unsafe quoted delimiter"},
    {"t = \"x\"", "a\nb", "BibTeX field value contains an unsafe quoted delimiter"},
    {"t = \"x\"", "50%", "BibTeX field value contains an unsafe quoted delimiter"},
    {"t = \"x\"", "{a", "BibTeX field value contains an unsafe quoted delimiter"},
    {"t = \"x\"", "a\\", "BibTeX field value contains an unsafe quoted delimiter"},
    {"t = \"x\"", "", "ok"},
    {"note", "", "ok"},
    {"note", "x", "BibTeX field without an assignment cannot be edited to a value"},
};

TEST(RawEdit, AcceptsOnlyValuesThatFitTheDelimiters) {
    for (const EditCase& c : edit_cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + quote_debug(c.value));
        RawDocument document = parse_bibtex_document("@misc{k, " + std::string(c.field) + "}");
        ASSERT_EQ(document.entry_count(), 1u);
        const std::string before = testing::dump_fields(document.entry(0));
        const auto result = set_raw_field_value(document, 0, 0, std::string(c.value));
        const RawField field = document.entry(0).field(0);
        if (c.outcome == "ok") {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_TRUE(field.edited());
            EXPECT_EQ(field.value(), c.value);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind, RawEditError::Kind::Refused);
            EXPECT_EQ(result.error().message, c.outcome);
            EXPECT_FALSE(field.edited());
            EXPECT_EQ(testing::dump_fields(document.entry(0)), before);
        }
    }
}

TEST(RawEdit, ChangesOnlyValuePartsAndFlag) {
    RawDocument document = parse_bibtex_document("@misc{k, a = \"A\" # x, note, b = {B}}");
    ASSERT_TRUE(set_raw_field_value(document, 0, 0, "plain").ok());
    ASSERT_TRUE(set_raw_field_value(document, 0, 1, "").ok());
    ASSERT_TRUE(set_raw_field_value(document, 0, 2, " C ").ok());
    ASSERT_TRUE(set_raw_field_value(document, 0, 2, "D").ok());
    EXPECT_EQ(testing::dump_fields(document.entry(0)),
              R"(a cat "plain" 13..20 13..20 cat:"plain" | note none "" 26..26 26..26 | b braced "D" 33..34 32..35 braced:"D")");
    EXPECT_EQ(document.entry(0).source(), "@misc{k, a = \"A\" # x, note, b = {B}}");
    EXPECT_TRUE(document.entry(0).field(1).edited());
}

TEST(RawEdit, ReportsPositionsThatAddressNothing) {
    RawDocument document = parse_bibtex_document("@misc{k, t = 1}");
    for (auto [entry, field] : {std::pair<std::uint64_t, std::uint64_t>{1, 0}, {0, 1}}) {
        const auto result = set_raw_field_value(document, entry, field, "2");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, RawEditError::Kind::NotFound);
        EXPECT_EQ(result.error().entry_position, entry);
        EXPECT_EQ(result.error().field_position, field);
    }
    EXPECT_FALSE(document.entry(0).field(0).edited());
}

}  // namespace
}  // namespace tessel::raw
