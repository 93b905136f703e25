// The recovering loader, stage by stage: each row shows the keys that
// survive and every diagnostic in order.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "kestrine/types/format_string.hpp"
#include "library/recover.hpp"

namespace tessel::library {
namespace {

std::string summary(const Result<LibraryLoad, std::string>& loaded) {
    if (!loaded) return "error: " + loaded.error();
    std::string out = "keys";
    for (const auto& [key, entry] : loaded->library) out += " " + key;
    out += " |";
    for (std::size_t i = 0; i < loaded->diagnostics.size(); ++i) out += (i ? " / " : " ") + loaded->diagnostics[i];
    return out;
}

std::string field_text(const LibraryLoad& loaded, std::string_view key, std::string_view field) {
    const types::Entry* entry = loaded.library.find(key);
    if (!entry) return "<no entry>";
    const std::optional<types::FormatString>& value = field == "title" ? entry->title : entry->note();
    return value ? types::chunked_string_to_display(value->value) : "<absent>";
}

struct Case {
    std::string_view text;
    std::string_view result;
};

void expect_summaries(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(summary(library_from_bibtex(c.text, true)), c.result);
    }
}

TEST(NormalizeBibtexMonth, AcceptsNamesAndSmallNumbers) {
    const std::pair<std::string_view, bool> cases[] = {
        {"jan", true},   {"SEP", true},    {" December ", true}, {"May", true},  {"1", true},    {"+3", true},
        {"012", true},   {"12", true},     {"13", false},        {"0", false},   {"-3", false},  {"Sept", false},
        {"jan.", false}, {"", false},      {"   ", false},       {"+", false},   {"256", false}, {"1a", false},
        {"\u00A0feb\u2003", true},
    };
    for (const auto& [text, month] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(normalize_bibtex_month(text), month);
    }
}

TEST(LibraryFromBibtex, DropsDatePartsThatAreNotValid) {
    const Case cases[] = {
        {"@misc{a, year={2020}, month={13}}\n@misc{b, year={2020}, month={Sept}}\n@misc{c, year={2020}, month={SEP}}\n"
         "@misc{d, year={2020}, month={+3}}\n@misc{e, year={2020}, month={-3}}\n@misc{f, year = {2020}, month = { }}\n",
         "keys a b c d e f | "
         "ignored BibTeX field \"month\" in entry \"a\" because value \"13\" is not valid for normalization / "
         "ignored BibTeX field \"month\" in entry \"b\" because value \"Sept\" is not valid for normalization / "
         "ignored BibTeX field \"month\" in entry \"e\" because value \"-3\" is not valid for normalization / "
         "ignored BibTeX field \"month\" in entry \"f\" because value \"\" is not valid for normalization"},
        // A year is kept as far as the conversion reads it: a sign, and up
        // to the 32-bit range.
        {"@misc{a, year={-500}}\n@misc{b, year={2024}}\n@misc{c, year={12345}}\n@misc{d, year={1990a}}\n"
         "@misc{e, year={+1990}}\n@misc{f, year={2147483648}}\n@misc{g, year={-2147483648}}\n",
         "keys a b c d e f g | "
         "ignored BibTeX field \"year\" in entry \"d\" because value \"1990a\" is not valid for normalization / "
         "ignored BibTeX field \"year\" in entry \"f\" because value \"2147483648\" is not valid for normalization"},
        {"@misc{a, year={2000}, month={1}, day={0}}\n@misc{b, year={2000}, month={1}, day={32}}\n"
         "@misc{c, year={2000}, month={1}, day={300}}\n@misc{d, year={2000}, month={1}, day={031}}\n",
         "keys a b c d | "
         "ignored BibTeX field \"day\" in entry \"a\" because value \"0\" is not valid for normalization / "
         "ignored BibTeX field \"day\" in entry \"b\" because value \"32\" is not valid for normalization / "
         "ignored BibTeX field \"day\" in entry \"c\" because value \"300\" is not valid for normalization"},
        // Fields in the order month, year, day, then the end parts.
        {"@misc{a, day={x}, endyear={y}, year={z}, month={w}, endmonth={v}, endday={u}}",
         "keys a | "
         "ignored BibTeX field \"month\" in entry \"a\" because value \"w\" is not valid for normalization / "
         "ignored BibTeX field \"year\" in entry \"a\" because value \"z\" is not valid for normalization / "
         "ignored BibTeX field \"day\" in entry \"a\" because value \"x\" is not valid for normalization / "
         "ignored BibTeX field \"endyear\" in entry \"a\" because value \"y\" is not valid for normalization / "
         "ignored BibTeX field \"endmonth\" in entry \"a\" because value \"v\" is not valid for normalization / "
         "ignored BibTeX field \"endday\" in entry \"a\" because value \"u\" is not valid for normalization"},
    };
    expect_summaries(cases);
}

TEST(LibraryFromBibtex, RemovesOnlyTheFieldThatFailsToConvert) {
    const std::string_view text =
        "@book{a, title={T}, maintitle={M}, volume={1}, volumes={many}, pagination={weird}, gender={q}}\n";
    auto loaded = library_from_bibtex(text, true);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(summary(loaded),
              "keys a | ignored BibTeX field \"volumes\" in entry \"a\" because type conversion failed: invalid number: "
              "56-60");
    const types::Entry& book = *loaded->library.find("a");
    EXPECT_EQ(field_text(*loaded, "a", "title"), "T");
    ASSERT_EQ(book.parents.size(), 1u);
    EXPECT_EQ(types::chunked_string_to_display(book.parents[0].title->value), "M");
    EXPECT_FALSE(book.parents[0].volume_total());
    EXPECT_TRUE(book.volume());
}

TEST(LibraryFromBibtex, RecoversEntryByEntry) {
    const Case cases[] = {
        // A second entry with a used key: only the pre-filter's note.
        {"@misc{a, title={A}}\n@misc{a, title={B}}\n", "keys a | ignored duplicate BibTeX entry key \"a\" at 20..39"},
        {"@misc{a, title={A}\n@misc{b, title={B}}\n",
         "keys b | ignored malformed BibTeX block at 0..19: entry ended before closing delimiter"},
        {"junk before\n@misc{b,}\n", "keys b | ignored raw BibTeX text at 0..12"},
        // A brace escaped by a backslash counts, as in BibTeX: the entry the
        // lossless parser cuts short loads as in a strict load, and only the
        // text outside every entry is noted.
        {"@book{a, title = {The \\{x} Companion}, year = 2000}\n@book{b, title = {B}}\n", "keys a b |"},
        {"junk\n@book{a, title = {The \\{x} Companion}, year = 2000} more\n@book{b}\n",
         "keys a b | ignored raw BibTeX text at 0..5 / ignored raw BibTeX text at 42..62"},
        // A repeated key does not undo that: the later entry goes, as before.
        {"@book{a, title = {The \\{x} Companion}}\n@misc{b}\n@misc{b, note = {n}}\n",
         "keys a b | ignored duplicate BibTeX entry key \"b\" at 48..68"},
        // An error outside every field's chunks, and no fallback field: the
        // entry goes.
        {"@proceedings{a, eventyear = {1} # {x}}\n@misc{b,}\n",
         "keys b | ignored BibTeX entry \"a\" because type recovery failed: invalid number: 28-37"},
        // Outside the chunks, with fallback fields: they go first, in the
        // table's order, and the entry goes when they are used up.
        {"@proceedings{a, eventyear = {1} # {x}, year = {2000}, pages = {3}}\n",
         "keys | "
         "ignored BibTeX field \"year\" in entry \"a\" because type conversion failed: invalid number: 28-37 / "
         "ignored BibTeX field \"pages\" in entry \"a\" because type conversion failed: invalid number: 28-37 / "
         "ignored BibTeX entry \"a\" because type recovery failed: invalid number: 28-37"},
    };
    expect_summaries(cases);
}

TEST(LibraryFromBibtex, RewritesEntriesLiterally) {
    // An undefined abbreviation passes the validating pre-filter (it does
    // not expand them), so the literal rewrite writes it as its name.
    const std::string_view undefined = "@misc{a, title=foo}\n@misc{b, title={B}}\n";
    auto loaded = library_from_bibtex(undefined, true);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(summary(loaded),
              "keys a b | syntax recovery could not pre-filter BibTeX entries after parse error: unknown "
              "abbreviation foo: 15-18 / kept undefined abbreviation \"foo\" as its name in field \"title\" of "
              "entry \"a\" during literal recovery");
    EXPECT_EQ(field_text(*loaded, "a", "title"), "foo");

    // A "%" gets a backslash unless one already escapes it; after "\\\\"
    // (a TeX line break, read as a blank) the "\\%" stays one escaped "%".
    const std::string_view percent = "@misc{a, title=undefined, note={50\\% and 5% and \\\\\\%}}\n";
    loaded = library_from_bibtex(percent, false);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(field_text(*loaded, "a", "note"), "50% and 5% and %");
}

struct AbbreviationCase {
    std::string_view text;
    std::string_view notes;   // each entry's note field: key=text
    std::string_view result;  // summary()
};

// Literal recovery keeps the @string definitions it meets, so values come
// out expanded as a strict load gives them (case-blind names, the month
// names predefined, source order, redefinition); only a name that nothing
// defined before it stays as written, with a note for each reference.
const AbbreviationCase abbreviation_cases[] = {
    {"@string{x = {X}}\n@misc{a, note=x # y}\n@misc{b, note={B}}\n", "a=Xy b=B",
     "keys a b | syntax recovery could not pre-filter BibTeX entries after parse error: unknown abbreviation y: 35-36"
     " / kept undefined abbreviation \"y\" as its name in field \"note\" of entry \"a\" during literal recovery"},
    {"@misc{a, note = later}\n@string{Later = \"L\"}\n@misc{b, Note = LATER # \" \" # feb # u # v}\n",
     "a=later b=L Februaryuv",
     "keys a b | syntax recovery could not pre-filter BibTeX entries after parse error: unknown abbreviation later: "
     "16-21 / kept undefined abbreviation \"later\" as its name in field \"note\" of entry \"a\" during literal "
     "recovery / kept undefined abbreviation \"u\" as its name in field \"note\" of entry \"b\" during literal "
     "recovery / kept undefined abbreviation \"v\" as its name in field \"note\" of entry \"b\" during literal "
     "recovery"},
    // A definition that uses an undefined name keeps it as text, and is kept.
    {"@string{a = b # \"x\"}\n@misc{k, note = a}\n@string{a = \"1\" # a}\n@misc{m, note = a}\n",
     "k=bx m=1bx",
     "keys k m | syntax recovery could not pre-filter BibTeX entries after parse error: unknown abbreviation b: "
     "12-13 / kept undefined abbreviation \"b\" as its name in string definition \"a\" during literal recovery"},
    // A definition the parser cannot read alone goes, as before.
    {"@string{a = \"x\" # }\n@misc{k, note = a}\n", "k=a",
     "keys k | syntax recovery could not pre-filter BibTeX entries after parse error: unexpected closing brace: "
     "18-19 / ignored string definition \"\" at 0..19 during literal recovery / kept undefined abbreviation "
     "\"a\" as its name in field \"note\" of entry \"k\" during literal recovery"},
};

TEST(LibraryFromBibtex, ExpandsAbbreviationsInLiteralRecovery) {
    for (const AbbreviationCase& c : abbreviation_cases) {
        SCOPED_TRACE(c.text);
        auto loaded = library_from_bibtex(c.text, true);
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        std::string notes;
        for (const auto& [key, entry] : loaded->library)
            notes += (notes.empty() ? "" : " ") + key + "=" + field_text(*loaded, key, "note");
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(summary(loaded), c.result);
    }
}

// The lossless parser refuses a line break between a field's name and its
// "=", which the BibLaTeX parser reads: such a block loads as in a strict
// load when the names it uses are defined, and literal recovery writes it
// anew from the BibLaTeX reading. A bare value that nothing defines leaves
// the block malformed, as the lossless parser says.
TEST(LibraryFromBibtex, KeepsEntriesOnlyTheLosslessParserRefuses) {
    const Case cases[] = {
        {"@misc{k,\n  title\n    = {T}}", "keys k |"},
        {"@string{j = {J}}\n@article{a,\n  journal\n    = j}\n@article{b, journal = u}\n@article{a,\n  x\n = 1}",
         "keys a b | ignored duplicate BibTeX entry key \"a\" at 73..94 / syntax recovery could not pre-filter BibTeX "
         "entries after parse error: unknown abbreviation u: 70-71 / kept undefined abbreviation \"u\" as its name in "
         "field \"journal\" of entry \"b\" during literal recovery"},
        {"@misc{badbare, year = 2020a+}\n@misc{ok}",
         "keys ok | ignored malformed BibTeX block at 0..29: bare field value \"2020a+\" is invalid"},
    };
    expect_summaries(cases);
    auto loaded = library_from_bibtex(cases[1].text, false);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(types::chunked_string_to_display(loaded->library.find("a")->parents.at(0).title->value), "J");
    EXPECT_EQ(types::chunked_string_to_display(loaded->library.find("b")->parents.at(0).title->value), "u");
}

TEST(LibraryFromBibtex, CutsBlocksTheParserRejects) {
    const std::string_view preamble = "@preamble{\"a\" # undefined}\n@misc{k, title = {T}}\n";
    EXPECT_EQ(summary(library_from_bibtex(preamble, true)),
              "keys k | syntax recovery could not pre-filter BibTeX entries after parse error: unknown abbreviation "
              "undefined: 16-25 / ignored BibTeX block during syntax recovery because unknown abbreviation "
              "undefined: 16-25: removed preamble at 0..26");

    auto preambles = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "@preamble{undefined}\n";
        return text + "@misc{k,}\n";
    };
    auto fifteen = library_from_bibtex(preambles(15), true);
    ASSERT_TRUE(fifteen.ok());
    EXPECT_EQ(fifteen->diagnostics.size(), 16u);
    EXPECT_EQ(summary(library_from_bibtex(preambles(16), true)),
              "error: non-strict recovery failed:\nbiblatex syntax recovery exceeded 16 passes");
}

TEST(LibraryFromBibtex, LimitsFieldRemovalsPerEntry) {
    // Every field built from the abbreviation shares its chunk span, so the
    // error of "eventyear" lies in all of them and they go first by name.
    auto entry = [](int fillers) {
        std::string text = "@string{q = {none}}\n@proceedings{k";
        for (int i = 0; i < fillers; ++i) text += ", a" + std::to_string(100 + i) + " = q";
        return text + ", eventyear = q}\n";
    };
    auto sixty_two = library_from_bibtex(entry(62), true);
    ASSERT_TRUE(sixty_two.ok());
    EXPECT_EQ(sixty_two->diagnostics.size(), 63u);
    EXPECT_EQ(sixty_two->diagnostics.back(),
              "ignored BibTeX field \"eventyear\" in entry \"k\" because type conversion failed: invalid number: 13-17");
    EXPECT_EQ(summary(library_from_bibtex(entry(63), true)),
              "error: non-strict recovery failed:\nbiblatex type recovery exceeded 64 passes for entry \"k\"");
}

TEST(LibraryFromBibtex, CollectsNothingWhenNotAsked) {
    const std::string_view texts[] = {
        "@misc{a, title={A}}\n@misc{a, title={B}}\n",
        "@misc{a, year={2020}, month={13}}\n",
        "@string{x = {X}}\n@misc{a, title=x # y}\n@misc{b, title={B}}\n",
        "@misc{a, title=undefined}\n",
        "@preamble{\"a\" # undefined}\n@misc{k, title = {T}}\n",
    };
    for (std::string_view text : texts) {
        SCOPED_TRACE(text);
        auto with = library_from_bibtex(text, true);
        auto without = library_from_bibtex(text, false);
        ASSERT_TRUE(with.ok() && without.ok());
        EXPECT_FALSE(with->diagnostics.empty());
        EXPECT_TRUE(without->diagnostics.empty());
        ASSERT_EQ(with->library.size(), without->library.size());
        for (const auto& [key, entry] : with->library) EXPECT_EQ(*without->library.find(key), entry);
    }
    EXPECT_EQ(summary(library_from_bibtex("", true)), "keys |");
}

}  // namespace
}  // namespace tessel::library
