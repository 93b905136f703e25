// The recovery pre-filter, with a fake BibLaTeX validator.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "raw/sanitize.hpp"

namespace tessel::raw {
namespace {

// Reads "@type{key...}" as one entry with that key, as a BibLaTeX parser
// would, a bare word after "= " as an abbreviation, and rejects a text that
// holds "bad", that does not end with "}" (an unclosed entry) or whose key
// holds a blank, with a display text in the parser's shape.
const EntryValidator reject_bad = [](std::string_view source) -> Result<BlockReading, std::string> {
    const std::size_t at = source.find("bad");
    if (at != std::string_view::npos) return Err{"unknown field: " + std::to_string(at) + "-" + std::to_string(at + 3)};
    const std::size_t open = source.find('{');
    const std::size_t stop = source.find_first_of(",}", open);
    if (!source.ends_with('}') || stop == std::string_view::npos) return Err{std::string("unexpected end of file")};
    BlockReading reading{{std::string(source.substr(open + 1, stop - open - 1))}, {}};
    if (reading.keys[0].find(' ') != std::string::npos) return Err{std::string("expected comma")};
    for (std::size_t eq = source.find("= "); eq != std::string_view::npos; eq = source.find("= ", eq + 2)) {
        const std::size_t word = eq + 2;
        const std::size_t end = source.find_first_of(" ,}", word);
        if (word < source.size() && std::isalpha(static_cast<unsigned char>(source[word])))
            reading.abbreviations.emplace_back(source.substr(word, end - word));
    }
    return reading;
};

struct PrefilterCase {
    std::string_view source;
    bool validate;
    std::string_view text;
    std::vector<std::string> notes;
};

const PrefilterCase prefilter_cases[] = {
    {"% c\n@string{a = \"x\"}\n@preamble{\"p\"}\n@misc{a, t = 1}\n@comment{z}\n", false,
     "% c\n@string{a = \"x\"}\n@preamble{\"p\"}\n@misc{a, t = 1}\n@comment{z}\n", {}},
    {"@misc{a}\n@book{a, t = 2}\n", false, "@misc{a}\n\n", {"ignored duplicate BibTeX entry key \"a\" at 9..24"}},
    {"@misc{}\n@misc{t = 1}", false, "@misc{}\n", {"ignored duplicate BibTeX entry key \"\" at 8..20"}},
    // The scanner ends the comment at an entry; the entry was commented out.
    {"% old @article{x, title = {A}}\n@book{y}", false, "% old \n@book{y}", {}},
    {"% old @article{x,\n  title = {A}}\n@book{y}", false, "% old \n\n@book{y}", {}},
    {"% a @misc{x} @misc{y} % b @misc{z}\n@misc{w}", false, "% a \n@misc{w}", {}},
    {"@misc{a} junk @misc{b}", false, "@misc{a} @misc{b}", {"ignored raw BibTeX text at 9..14"}},
    {"junk @misc{b}", false, "@misc{b}", {"ignored raw BibTeX text at 0..5"}},
    {"@misc{a}\n@misc{b, t = {x}\n", false, "@misc{a}\n",
     {"ignored malformed BibTeX block at 9..26: entry ended before closing delimiter"}},
    {"@misc{a}\n@misc{a b}\n", false, "@misc{a}\n\n", {"ignored malformed BibTeX block at 9..19: entry key \"a b\" is invalid"}},
    {"@misc{a, t = bad}\n@misc{b}\n", true, "\n@misc{b}\n",
     {"ignored BibTeX entry \"a\" at 0..17 because syntax validation failed: unknown field: 13-16"}},
    // A rejected entry does not take its key: the later valid entry is kept.
    {"@misc{a, t = bad}\n@misc{a, t = good}\n@misc{a}", true, "\n@misc{a, t = good}\n",
     {"ignored BibTeX entry \"a\" at 0..17 because syntax validation failed: unknown field: 13-16",
      "ignored duplicate BibTeX entry key \"a\" at 37..45"}},
    {"@misc{a, t = bad}\n", false, "@misc{a, t = bad}\n", {}},
    // The lossless parser refuses a line break inside a field's name part;
    // a failed block that the validator reads as one entry counts as that
    // entry, in both modes, its key taken like any other.
    {"@misc{k,\n  title\n    = {T}}\n@misc{k}", false, "@misc{k,\n  title\n    = {T}}\n",
     {"ignored duplicate BibTeX entry key \"k\" at 28..36"}},
    {"@misc{k}\n@misc{k,\n  title\n    = {T}}", true, "@misc{k}\n", {"ignored duplicate BibTeX entry key \"k\" at 9..36"}},
    {"@misc{k,\n  title\n    = {bad}}\n", false, "\n",
     {"ignored malformed BibTeX block at 0..29: field name contains invalid character \"\\n\""}},
    // Its abbreviations must be the month names or defined before it.
    {"@string{j = {J}}\n@misc{k,\n  t\n    = j}\n@misc{m,\n  t\n    = Jan}\n@misc{n,\n  t\n    = x}\n"
     "@string{x = {X}}\n",
     false, "@string{j = {J}}\n@misc{k,\n  t\n    = j}\n@misc{m,\n  t\n    = Jan}\n\n@string{x = {X}}\n",
     {"ignored malformed BibTeX block at 63..84: field name contains invalid character \"\\n\""}},
};

TEST(RawPrefilter, KeepsWhatAStrictParserCanRead) {
    for (const PrefilterCase& c : prefilter_cases) {
        SCOPED_TRACE(c.source);
        const PrefilterResult result = prefilter_bibtex_for_recovery(c.source, c.validate, true, reject_bad);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.notes, c.notes);
        EXPECT_EQ(result.note_spans.size(), result.notes.size());
        const PrefilterResult quiet = prefilter_bibtex_for_recovery(c.source, c.validate, false, reject_bad);
        EXPECT_EQ(quiet.text, c.text);
        EXPECT_TRUE(quiet.notes.empty());
        // Deferred, a text that loses a block comes back with the pieces kept.
        const PrefilterResult deferred =
            prefilter_bibtex_for_recovery(std::string(c.source), c.validate, false, reject_bad, true);
        EXPECT_EQ(deferred.left_out.empty(), c.text == c.source);
        if (deferred.left_out.empty()) {
            EXPECT_EQ(deferred.text, c.text);
        } else {
            EXPECT_EQ(deferred.source, c.source);
            EXPECT_EQ(write_kept(deferred.source, deferred.kept), c.text);
        }
    }
}

// Every block left out is listed, with a note or without one.
TEST(RawPrefilter, ListsTheBlocksLeftOut) {
    const std::string_view text = "% x @misc{a}\n@misc{b}\njunk\n@misc{b}";
    const PrefilterResult result = prefilter_bibtex_for_recovery(text, false, false, reject_bad);
    EXPECT_EQ(result.text, "% x \n@misc{b}\n");
    EXPECT_EQ(result.left_out, (std::vector<Span>{{4, 12}, {22, 27}, {27, 35}}));
}

TEST(RawPrefilter, SkipDecisionMatchesTheLineRule) {
    const RawDocument document = parse_bibtex_document("% a @misc{x} @misc{y}\n@misc{z} % b @misc{w}x\n");
    std::string skipped;
    for (std::size_t i = 0; i < document.block_count(); ++i) skipped += prefilter_skip_block(document, i) ? '1' : '0';
    // comment, x, ws, y, ws(\n), z, ws, comment, w, raw "x\n"
    EXPECT_EQ(skipped, "0111000011");
}

}  // namespace
}  // namespace tessel::raw
