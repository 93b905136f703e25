// Lookups, ambiguity texts and snapshots.
#include <gtest/gtest.h>

#include <string>

#include "raw/edit.hpp"
#include "raw/query.hpp"

namespace tessel::raw {
namespace {

// Turns a lookup into one comparable string: the error text after an "error: " prefix, the index,
// or "not found" when the lookup succeeded without one.
std::string lookup_text(const RawLookup& lookup) {
    if (!lookup.ok()) return "error: " + lookup.error();
    return lookup.value() ? std::to_string(*lookup.value()) : "not found";
}

// Entry keys match byte for byte: a key used twice is an error rather than a first match, other
// letter case or a leading space finds nothing, and quotes and backslashes in a key match as
// written.
TEST(RawQuery, FindsEntriesByExactKey) {
    const RawDocument document =
        parse_bibtex_document("@misc{smith2020}\n@misc{smith2020}\n@misc{Smith2020}\n@misc{\"q\\\"}");
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"smith2020",
         R"(error: BibTeX entry key "smith2020" is ambiguous across 2 occurrences; use entries.get_all(key) or entries.occurrences())"},
        {"Smith2020", "2"},
        {"SMITH2020", "not found"},
        {" smith2020", "not found"},
        {"\"q\\\"", "3"},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(lookup_text(raw_entry_index_by_key(document, key)), expected) << key;

    // Occurrences come in document order; the span 0..16 is the whole 16-character text
    // "@misc{smith2020}".
    const auto all = raw_entries_get_all(document, "smith2020");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (RawEntrySnapshot{"smith2020", "misc", 0, Span{0, 16}}));
    EXPECT_EQ(all[1].index, 1u);
    EXPECT_TRUE(raw_entries_get_all(document, "none").empty());
}

// Field names ignore ASCII case only: "Title" hits both "title" and "TITLE", non-ASCII bytes must
// match exactly, and an entry position past the end finds nothing without an error.
TEST(RawQuery, FindsFieldsIgnoringAsciiCase) {
    const RawDocument document =
        parse_bibtex_document("@misc{k, title = {A}, TITLE = \"B\", \xC3\xA9" "diteur = x, year = 2020}");
    const std::tuple<std::uint64_t, std::string_view, std::string_view> cases[] = {
        {0, "Title",
         R"(error: BibTeX field "title" in entry "k" is ambiguous across 2 occurrences; use fields.get_all(key) or fields.occurrences())"},
        {0, "YEAR", "3"},
        {0, "\xC3\x89" "diteur", "not found"},
        {0, "\xC3\xA9" "diteur", "2"},
        {0, "missing", "not found"},
        {1, "title", "not found"},
    };
    for (const auto& [entry, name, expected] : cases)
        EXPECT_EQ(lookup_text(raw_field_index_by_name(document, entry, name)), expected) << name;

    EXPECT_TRUE(raw_entry_has_field(document, 0, "title"));
    EXPECT_FALSE(raw_entry_has_field(document, 0, "note"));
    EXPECT_FALSE(raw_entry_has_field(document, 1, "title"));

    // Spans hold the value without its delimiters, "A" at 18..19 and "B" at 31..32; a missing
    // entry gives no list, and an entry without the field gives an empty one.
    const auto both = raw_fields_get_all(document, 0, "TITLE");
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ((*both)[0], (RawFieldSnapshot{"title", "A", 0, Span{18, 19}}));
    EXPECT_EQ((*both)[1], (RawFieldSnapshot{"TITLE", "B", 1, Span{31, 32}}));
    EXPECT_FALSE(raw_fields_get_all(document, 1, "title"));
    EXPECT_TRUE(raw_fields_get_all(document, 0, "none")->empty());
}

// Single snapshots and per-entry field lists are optionals that stay empty for positions out of
// range.
TEST(RawQuery, AbsentForPositionsThatAddressNothing) {
    const RawDocument document = parse_bibtex_document("@misc{k, t = 1}");
    EXPECT_TRUE(raw_entry_snapshot(document, 0));
    EXPECT_FALSE(raw_entry_snapshot(document, 1));
    EXPECT_FALSE(raw_field_snapshot(document, 0, 1));
    EXPECT_FALSE(raw_field_snapshot(document, 1, 0));
    EXPECT_FALSE(raw_field_snapshots(document, 1));
    EXPECT_EQ(raw_field_snapshots(document, 0)->size(), 1u);
    EXPECT_EQ(raw_entry_snapshots(document).size(), 1u);
}

TEST(RawQuery, SnapshotsFollowEditsButKeepSpans) {
    RawDocument document = parse_bibtex_document("@Book{k, title = \" A \"}");
    const RawFieldSnapshot before = *raw_field_snapshot(document, 0, 0);
    ASSERT_TRUE(set_raw_field_value(document, 0, 0, "  New  ").ok());
    const RawFieldSnapshot after = *raw_field_snapshot(document, 0, 0);
    // The span 18..21 of " A " between the quotes survives the edit; the parsed value drops that
    // padding, while the new value keeps its spaces.
    EXPECT_EQ(before, (RawFieldSnapshot{"title", "A", 0, Span{18, 21}}));
    EXPECT_EQ(after, (RawFieldSnapshot{"title", "  New  ", 0, Span{18, 21}}));
    EXPECT_EQ(*raw_entry_snapshot(document, 0), (RawEntrySnapshot{"k", "Book", 0, Span{0, 23}}));

    // Editing the original after cloning leaves the copy's value alone.
    const RawDocument copy = clone_raw_document(document);
    ASSERT_TRUE(set_raw_field_value(document, 0, 0, "Other").ok());
    EXPECT_EQ(raw_field_snapshot(copy, 0, 0)->value, "  New  ");
    EXPECT_EQ(raw_field_snapshot(document, 0, 0)->value, "Other");
}

TEST(RawQuery, CollectsStringsCommentsAndPreambles) {
    const RawDocument document = parse_bibtex_document(
        "@string{a = 1}\n% c1\n@string{b = {2}}\n@preamble{\"x\"}\n@string{A = \"3\"}\n@string{x y = 1}\n"
        "@comment{c2}\n@preamble{{y}}\ntext\n@bad{");
    // Names fold to lower case, so "A" overrides the value of "a" but keeps its first place; the
    // invalid name "x y" yields an empty name and value.
    const OrderedMap<std::string> strings = raw_string_definitions(document);
    std::string listed;
    for (const auto& [name, value] : strings) listed += name + "=" + value + ";";
    EXPECT_EQ(listed, "a=3;b=2;=;");
    // Preambles join with " # "; a single one stands alone and none gives an empty text.
    EXPECT_EQ(raw_comments(document), (std::vector<std::string>{"% c1\n", "@comment{c2}"}));
    EXPECT_EQ(raw_preamble_text(document), "x # y");
    EXPECT_EQ(raw_preamble_text(parse_bibtex_document("@preamble{\"only\"}")), "only");
    EXPECT_EQ(raw_preamble_text(parse_bibtex_document("@misc{k}")), "");

    const auto failed = failed_block_snapshots(document);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].text, "@bad{");
    EXPECT_EQ(failed[0].message, "entry ended before closing delimiter");
}

TEST(RawQuery, BlockSnapshotsCarryTheTextsOfTheirKind) {
    const RawDocument document =
        parse_bibtex_document(" \n@string{A = {v}}@preamble{p}@misc{k}@x{\n@y{}\n% c\nraw");
    // The key of "@x{" runs to the first "," "=" or "}", which is in the next line.
    std::string dump;
    // Kinds are dumped as numbers, shared by blocks of one kind such as the two white space runs;
    // the failed "@x{" block swallows the "@y{}" line.
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        const RawBlockSnapshot s = raw_block_snapshot(document.block(i));
        dump += std::to_string(static_cast<int>(s.kind)) + "[" + s.text + "|" + s.name + "|" + s.value + "|" +
                s.message + "|" + s.key + "|" + std::to_string(s.index) + "]";
    }
    EXPECT_EQ(dump,
              "0[|||||0]3[|a|v|||0]2[||p|||0]4[||||k|0]"
              "5[@x{\n@y{}|||entry key \"@y{\" is invalid||0]0[|||||0]1[% c\n|||||0]6[raw|||||0]");
}

}  // namespace
}  // namespace tessel::raw
