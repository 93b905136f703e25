// Entry sorting: sort texts, directions, values that are missing, and the
// blocks that travel with the next entry. Each case is a BibTeX text and the
// order in which its blocks would be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/unicode/unicode.hpp"
#include "raw/document.hpp"
#include "tidy/render/sort.hpp"

namespace tessel::tidy {
namespace {

// Entries by key (the merged replacement's key where merged), other blocks
// by a short tag: "@p" preamble, "@s" string definition, "%text" comment or
// free text.
std::string dump_order(std::string_view source, const std::vector<std::string>& sort,
                       const TidyOptions& options = {}) {
    // The whole path: parse, convert, detect duplicates with the options, then take the block
    // order.
    TidyDocument document = tidy_document_from_raw(raw::parse_bibtex_document(source));
    DuplicateOutcome duplicates = detect_duplicates(document.entries, options);
    std::string out;
    for (std::size_t b : sorted_block_order(document, duplicates, sort)) {
        const raw::RawBlock& block = document.blocks[b];
        if (!out.empty()) out += ' ';
        switch (block.kind()) {
            case raw::BlockKind::Entry: {
                // merged_entry yields the replacement when the block's entry was merged, and null
                // otherwise; the key printed is the replacement's.
                const TidyEntry* entry = duplicates.merged_entry(block.index());
                const std::string& key = entry ? entry->key : document.entries[block.index()].key;
                out += key.empty() ? "<none>" : key;
                break;
            }
            case raw::BlockKind::Preamble: out += "@p"; break;
            case raw::BlockKind::StringDefinition: out += "@s"; break;
            // The text is trimmed, its first character (the "%" of a comment) dropped and trimmed
            // again, so "% c\n" prints as "%c".
            default: out += "%" + std::string(unicode::trim(unicode::trim(block.text()).substr(1))); break;
        }
    }
    return out;
}

struct Case {
    std::string_view name;
    std::string source;
    std::vector<std::string> sort;
    std::string_view order;
};

TEST(EntrySort, OrdersByKeysAndDirections) {
    // The four entries cover a number, a second number, a non-numeric text and no year at all.
    const std::string years =
        "@misc{y2020, year = 2020}\n@misc{y1999, year = 1999}\n"
        "@misc{nd, year = {n.d.}}\n@misc{none, title = x}\n";
    // Traces: values become the sort texts checked in SortTexts, numbers "0:..." before texts
    // "1:...", so 999 pads below 1000. Descending reverses number against text but keeps the entry
    // without the field last. Equal values keep source order in both directions. Only the first
    // field of a name counts: "Year = 2" decides over "year = 0". "Month" is not the month rule,
    // so "1" sorts as a number before "jan". "--year" drops one hyphen and sorts by "-year"
    // ascending.
    const Case cases[] = {
        {"empty list sorts by key ignoring ASCII case", "@misc{b,}\n@misc{A,}\n@misc{a,}\n", {}, "A a b"},
        {"entry without key has the empty value", "@misc{b,}\n@misc{title = x}\n", {"key"}, "<none> b"},
        {"year ascending, missing last", years, {"year"}, "y1999 y2020 nd none"},
        {"year descending, missing still last", years, {"-year"}, "nd y2020 y1999 none"},
        {"numbers compare by value", "@misc{k1000, year = 1000}\n@misc{k999, year = 999}\n", {"year"},
         "k999 k1000"},
        {"digits beyond fifty are never cut",
         "@misc{long, n = 1" + std::string(55, '0') + "}\n@misc{short, n = 9}\n", {"n"}, "short long"},
        {"months by name, number and text",
         "@misc{march, month = March}\n@misc{three, month = 3}\n@misc{mar, month = {Mar}}\n"
         "@misc{feb, month = Feb}\n@misc{jan, month = jan}\n",
         {"month"}, "jan three feb mar march"},
        {"a key named Month is a plain field",
         "@misc{b, month = jan}\n@misc{a, month = {1}}\n", {"Month"}, "a b"},
        {"ties keep source order ascending", "@misc{x, year = 1}\n@misc{a, year = 1}\n", {"year"}, "x a"},
        {"ties keep source order descending", "@misc{x, year = 1}\n@misc{a, year = 1}\n", {"-year"}, "x a"},
        {"year then key",
         "@misc{c, year = 2}\n@misc{b, year = 1}\n@misc{a, year = 2}\n", {"year", "key"}, "b a c"},
        {"type", "@Misc{m,}\n@article{a,}\n@Book{b,}\n", {"type"}, "a b m"},
        {"first field of a name decides",
         "@misc{a, Year = 2, year = 0}\n@misc{b, year = 1}\n", {"year"}, "b a"},
        {"only descending marker: nothing moves", "@misc{b,}\n\n% c\n@misc{a,}\n", {"-"}, "b %c a"},
        {"unknown field: nothing moves", "@misc{b,}\n@misc{a,}\n", {"nothing"}, "b a"},
        {"two hyphens name the field -year",
         "@misc{a, -year = 2}\n@misc{b, -year = 1}\n", {"--year"}, "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump_order(c.source, c.sort), c.order);
    }
}

TEST(EntrySort, OtherBlocksTravelWithTheNextEntry) {
    const std::string mixed = "% c\n@misc{b,}\n@string{s = x}\n@misc{a,}\n% tail\n";
    const std::string special =
        "@misc{b,}\n@preamble{p}\n@misc{a,}\n@set{z,}\n% c\n@string{s = x}\n@XData{y,}\n% tail\n";
    const Case cases[] = {
        {"comment with b, string with a", mixed, {"key"}, "@s a %c b %tail"},
        {"special mode keeps the same travel", mixed, {"special", "key"}, "@s a %c b %tail"},
        {"special first", special, {"special", "key"}, "y z @p %c @s a b %tail"},
        {"special last", special, {"-special", "key"}, "a b y z @p %c @s %tail"},
        {"without special, headers travel", special, {"key"}, "@p a b %c @s y z %tail"},
        {"a comment after the last entry stays last", "@misc{b,}\n% c\n", {"-key"}, "b %c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump_order(c.source, c.sort), c.order);
    }
}

TEST(EntrySort, UsesDuplicateOutcome) {
    TidyOptions options;
    options.merge = MergeStrategy::Last;
    // c is merged into a and takes its key; the merged entry sorts as c.
    EXPECT_EQ(dump_order("@misc{a, doi = 1}\n@misc{b,}\n@misc{c, doi = 1}\n", {"-key"}, options), "c b");
}

TEST(EntrySort, SortTexts) {
    struct TextCase { std::string_view value; std::string text; };
    const TextCase cases[] = {
        {" 42 ", "0:" + std::string(48, '0') + "42"},
        {"N.D.", "1:n.d."},
        {"", "1:"},
        {"\u00c9t\u00e9", "1:\u00c9t\u00e9"},
        {"-1", "1:-1"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(value_sort_text(c.value), c.text);
    }
    // The third argument is the descending flag: a present value comes before a missing one
    // (nullopt or missing_sort_value) in both directions.
    EXPECT_TRUE(compare_sort_values(std::string("1:b"), std::nullopt, true));
    EXPECT_FALSE(compare_sort_values(std::string(missing_sort_value), std::string("1:a"), false));
    EXPECT_TRUE(compare_sort_values(std::string("1:a"), std::string(missing_sort_value), false));
    // "1:b" precedes "1:é", as it does in plain byte order, where é's UTF-8 lead byte is above b.
    EXPECT_TRUE(compare_sort_values(std::string("1:b"), std::string("1:\u00e9"), false));
}

}  // namespace
}  // namespace tessel::tidy
