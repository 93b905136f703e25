// Duplicate rules, their warnings and the four merge strategies. Each case
// is a small document dumped as the entries that stay (merged where merged)
// and the warning sentences.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tidy/driver.hpp"
#include "tidy/duplicates.hpp"
#include "entries.hpp"

namespace tessel::tidy {
namespace {

// One entry to build: its citation key and its fields in order. make_entries numbers the entries
// by position, so index 0, 1, 2 matches vector order.
struct EntrySpec {
    std::string key;
    std::vector<std::pair<std::string, std::string>> fields;
};

std::vector<TidyEntry> make_entries(const std::vector<EntrySpec>& specs) {
    std::vector<TidyEntry> entries;
    for (const EntrySpec& spec : specs) entries.push_back(fixtures::make_entry(entries.size(), spec.fields, spec.key));
    return entries;
}

// Runs detect_duplicates and renders the result. Surviving entries appear in document order as
// key{name=value,...} plus a space, with the merged entry shown in place of the original where one
// exists. Then each warning follows on its own line, prefixed by its rule name in brackets. Every
// warning must carry the DuplicateEntry code.
std::string dump(const std::vector<EntrySpec>& specs, const TidyOptions& options) {
    std::vector<TidyEntry> entries = make_entries(specs);
    DuplicateOutcome outcome = detect_duplicates(entries, options);
    std::string out;
    for (const TidyEntry& original : entries) {
        // Removed entries vanish from the dump. merged_entry gives null for entries that did not
        // absorb a duplicate, and then the original is printed.
        if (outcome.is_removed(original.index)) continue;
        const TidyEntry* merged = outcome.merged_entry(original.index);
        const TidyEntry& e = merged ? *merged : original;
        out += e.key + "{";
        for (std::size_t i = 0; i < e.fields.size(); ++i)
            out += (i ? "," : "") + e.fields[i].name + "=" + e.fields[i].value;
        out += "} ";
    }
    for (const TidyWarning& w : outcome.warnings) {
        EXPECT_EQ(w.kind.code, TidyWarningCode::DuplicateEntry);
        out += "\n[" + std::string(duplicate_rule_name(w.kind.rule)) + "] " + w.message;
    }
    return out;
}

// Sets an explicit rule list, even an empty one. The cases show that a given list, including
// rules({}), still gets the key check appended last.
TidyOptions rules(std::vector<DuplicateRule> list, std::optional<MergeStrategy> merge = std::nullopt) {
    TidyOptions options;
    options.duplicates = std::move(list);
    options.merge = merge;
    return options;
}

// Leaves duplicates unset and sets only merge. The cases show this runs the DOI, abstract and
// citation checks and reports key collisions without removing them.
TidyOptions merging(MergeStrategy merge) {
    TidyOptions options;
    options.merge = merge;
    return options;
}

using enum DuplicateRule;
using enum MergeStrategy;

// One named scenario: the input entries, the options and the full expected dump.
struct Case {
    std::string_view name;
    std::vector<EntrySpec> entries;
    TidyOptions options;
    std::string dump;
};

TEST(Duplicates, RulesAndWarnings) {
    // Reading the expected dumps: default options detect nothing. DOI matching ignores the field
    // name's case (doi vs DOI). With merge alone a key collision is only detected, while listing
    // Key with Combine removes K and moves its note into k. Keys compare in ASCII case only, so
    // the two non-ASCII keys stay apart. Listed rules run in list order, a repeated rule runs
    // once, and key comes last. Empty keys never form a collision.
    const Case cases[] = {
        {"no options, no detection", {{"a", {}}, {"a", {}}}, TidyOptions{}, "a{} a{} "},
        {"doi detected",
         {{"a", {{"doi", "10.1000/x"}}}, {"b", {{"DOI", "10.1000/x"}}}}, rules({Doi}),
         "a{doi=10.1000/x} b{DOI=10.1000/x} \n"
         "[doi] Duplicate detected. Entry b has an identical DOI to entry a."},
        {"merge alone reports colliding keys only",
         {{"smith2020", {{"title", "One"}}}, {"smith2020", {{"title", "Two"}}}}, merging(First),
         "smith2020{title=One} smith2020{title=Two} \n"
         "[key] Duplicate detected. The citation key smith2020 has already been used."},
        {"keys compare ASCII case only",
         {{"Smith2020", {}}, {"smith2020", {}}, {"\u00c4", {}}, {"\u00e4", {}}}, rules({}),
         "Smith2020{} smith2020{} \u00c4{} \u00e4{} \n"
         "[key] Duplicate detected. The citation key smith2020 has already been used."},
        {"empty keys never collide", {{"", {}}, {"", {}}}, rules({Key}, First), "{} {} "},
        {"key removed when listed with merge",
         {{"k", {{"title", "A"}}}, {"K", {{"note", "B"}}}}, rules({Key}, Combine),
         "k{title=A,note=B} \n"
         "[key] Duplicate removed. The citation key K has already been used."},
        {"listed rules run in order, repeats skipped, key last",
         {{"a", {{"doi", "1/x"}, {"author", "Knuth, D."}, {"title", "T"}}},
          {"a", {{"doi", "1/x"}, {"author", "Knuth, E."}, {"title", "T"}}}},
         rules({Citation, Doi, Citation}),
         "a{doi=1/x,author=Knuth, D.,title=T} a{doi=1/x,author=Knuth, E.,title=T} \n"
         "[citation] Duplicate detected. Entry a has similar content to entry a.\n"
         "[doi] Duplicate detected. Entry a has an identical DOI to entry a.\n"
         "[key] Duplicate detected. The citation key a has already been used."},
        {"abstracts agree in their first 100 letters and digits",
         {{"a", {{"abstract", std::string(99, 'x') + "Y, first"}}},
          {"b", {{"abstract", std::string(99, 'X') + " y. second"}}},
          {"c", {{"abstract", "-- ... --"}}}, {"d", {{"abstract", "-- ... --"}}}},
         rules({Abstract}),
         "a{abstract=" + std::string(99, 'x') + "Y, first} b{abstract=" + std::string(99, 'X') +
             " y. second} c{abstract=-- ... --} d{abstract=-- ... --} \n"
             "[abstract] Duplicate detected. Entry b has a similar abstract to entry a."},
        {"citation: family name, title and number",
         {{"a", {{"author", "Knuth, Donald"}, {"title", "The Art!"}}},
          {"b", {{"author", "Knuth, D."}, {"title", "the art"}}},
          {"c", {{"author", "Donald E. Knuth"}, {"title", "The Art"}, {"number", "1"}}},
          {"d", {{"author", "D. E. Knuth and X"}, {"title", "The Art"}, {"number", "2"}}},
          {"e", {{"author", "Knuth"}, {"title", "The Art"}, {"number", "1"}}}},
         rules({Citation}),
         "a{author=Knuth, Donald,title=The Art!} b{author=Knuth, D.,title=the art} "
         "c{author=Donald E. Knuth,title=The Art,number=1} "
         "d{author=D. E. Knuth and X,title=The Art,number=2} e{author=Knuth,title=The Art,number=1} \n"
         "[citation] Duplicate detected. Entry b has similar content to entry a."},
        // Entries without a usable family name or title are not the same work.
        {"citation needs a family name and a title",
         {{"a", {{"author", "{}"}, {"title", "One"}}}, {"b", {{"author", "--"}, {"title", "One"}}},
          {"c", {{"author", "Smith"}, {"title", "?"}}}, {"d", {{"author", "Smith"}, {"title", "!"}}},
          {"e", {{"author", ""}, {"title", ""}}}, {"f", {{"author", ""}, {"title", ""}}},
          {"g", {{"title", "One"}}}, {"h", {{"title", "One"}}}},
         merging(First),
         "a{author={},title=One} b{author=--,title=One} c{author=Smith,title=?} "
         "d{author=Smith,title=!} e{author=,title=} f{author=,title=} g{title=One} h{title=One} "},
    };
    // Abstract case: lowering and keeping letters and digits turns a and b into 99 x's then y for
    // the first 100 characters, so they match. c and d keep nothing and are not treated as equal.
    // In the last case every entry lacks a usable family name or title, so nothing is reported.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump(c.entries, c.options), c.dump);
    }
}

// Punctuation is part of a DOI: 10.1234/5678 and 10.12345/678 are different
// works. Resolver prefixes and letter case are not.
TEST(Duplicates, DoiComparison) {
    struct DoiCase { std::string_view doi, normalised; };
    const DoiCase cases[] = {
        {"10.1000/ABC", "10.1000/abc"},
        {"  https://doi.org/10.1000/abc ", "10.1000/abc"},
        {"HTTP://DX.DOI.ORG/10.1000/abc", "10.1000/abc"},
        {"doi: 10.1000/abc", "10.1000/abc"},
        {"https://dx.doi.org/10.1000/abc", "https://dx.doi.org/10.1000/abc"},
        {"10.1234/5678", "10.1234/5678"},
        {"10.1000/\u00c4", "10.1000/\u00c4"},
        {"doi:", ""},
    };
    for (const DoiCase& c : cases) {
        SCOPED_TRACE(c.doi);
        EXPECT_EQ(normalize_doi(c.doi), c.normalised);
    }
    // c matches a once its prefix is stripped. b differs only in where the dot and slash fall, and
    // that is enough to keep it. d and e normalise to empty and match nothing, so an empty DOI
    // never makes a duplicate.
    EXPECT_EQ(dump({{"a", {{"doi", "10.1234/5678"}}}, {"b", {{"doi", "10.12345/678"}}},
                    {"c", {{"doi", "https://doi.org/10.1234/5678"}}}, {"d", {{"doi", " "}}},
                    {"e", {{"doi", "doi:"}}}},
                   merging(First)),
              "a{doi=10.1234/5678} b{doi=10.12345/678} d{doi= } e{doi=doi:} \n"
              "[doi] Duplicate removed. Entry c has an identical DOI to entry a.");
}

TEST(Duplicates, MergeStrategies) {
    // Both entries share a DOI but list their fields in different orders; only a has a note.
    const std::vector<EntrySpec> pair = {
        {"a", {{"doi", "1/x"}, {"title", "A"}, {"year", "2000"}, {"note", "n"}}},
        {"b", {{"doi", "1/x"}, {"year", "2001"}, {"title", "B"}}}};
    // b's DOI differs only in letter case, and its Year is spelled with a capital, to show how
    // names and values carry over under Combine and Overwrite.
    const std::vector<EntrySpec> combine_pair = {
        {"a", {{"doi", "1/x"}, {"title", "A"}, {"year", "2000"}}},
        {"b", {{"doi", "1/X"}, {"Year", "2001"}, {"journal", "J"}}}};
    const std::vector<EntrySpec> last_three = {
        pair[0], pair[1], {"c", {{"doi", "1/x"}, {"pages", "1"}}}};
    // First keeps a untouched. Last keeps b whole, in b's field order, and a's note is lost. With
    // three entries under Last, c is reported against b, the survivor at that point. Combine adds
    // only fields whose name a lacks up to case, so journal joins while year stays 2000. Overwrite
    // replaces matching values and takes the duplicate's spelling (doi=1/X, Year=2001). With
    // repeated names in the duplicate, Overwrite ends on the later NOTE and Combine keeps the
    // first note.
    const Case cases[] = {
        {"first", pair, merging(First),
         "a{doi=1/x,title=A,year=2000,note=n} \n"
         "[doi] Duplicate removed. Entry b has an identical DOI to entry a."},
        {"last", pair, merging(Last),
         "b{doi=1/x,year=2001,title=B} \n"
         "[doi] Duplicate removed. Entry b has an identical DOI to entry a."},
        {"last, three entries", last_three, merging(Last),
         "c{doi=1/x,pages=1} \n"
         "[doi] Duplicate removed. Entry b has an identical DOI to entry a.\n"
         "[doi] Duplicate removed. Entry c has an identical DOI to entry b."},
        {"combine", combine_pair, merging(Combine),
         "a{doi=1/x,title=A,year=2000,journal=J} \n"
         "[doi] Duplicate removed. Entry b has an identical DOI to entry a."},
        {"overwrite", combine_pair, merging(Overwrite),
         "a{doi=1/X,title=A,Year=2001,journal=J} \n"
         "[doi] Duplicate removed. Entry b has an identical DOI to entry a."},
        {"overwrite, repeated names in the duplicate",
         {{"a", {{"doi", "1/x"}}}, {"b", {{"doi", "1/x"}, {"note", "1"}, {"NOTE", "2"}}}},
         merging(Overwrite),
         "a{doi=1/x,NOTE=2} \n[doi] Duplicate removed. Entry b has an identical DOI to entry a."},
        {"combine keeps the first of repeated names",
         {{"a", {{"doi", "1/x"}}}, {"b", {{"doi", "1/x"}, {"note", "1"}, {"NOTE", "2"}}}},
         merging(Combine),
         "a{doi=1/x,note=1} \n[doi] Duplicate removed. Entry b has an identical DOI to entry a."},
        {"chain of three collapses onto the first",
         {{"a", {{"doi", "1/x"}, {"title", "A"}}},
          {"b", {{"doi", "1/x"}, {"abstract", "new"}}},
          {"c", {{"doi", "1/x"}, {"abstract", "New!"}, {"pages", "3"}}}},
         merging(Combine),
         "a{doi=1/x,title=A,abstract=new,pages=3} \n"
         "[doi] Duplicate removed. Entry b has an identical DOI to entry a.\n"
         "[doi] Duplicate removed. Entry c has an identical DOI to entry a.\n"
         "[abstract] Duplicate removed. Entry c has a similar abstract to entry a."},
        {"first, chain over two rules",
         {{"a", {{"doi", "1/x"}}}, {"b", {{"doi", "1/x"}, {"abstract", "new"}}},
          {"c", {{"doi", "1/x"}, {"abstract", "new"}}}},
         merging(First),
         "a{doi=1/x} \n"
         "[doi] Duplicate removed. Entry b has an identical DOI to entry a.\n"
         "[doi] Duplicate removed. Entry c has an identical DOI to entry a.\n"
         "[abstract] Duplicate removed. Entry c has a similar abstract to entry a."},
        {"detected without merge keeps all",
         {{"a", {{"doi", "1/x"}}}, {"b", {{"doi", "1/x"}}}, {"c", {{"doi", "1/x"}}}}, rules({Doi}),
         "a{doi=1/x} b{doi=1/x} c{doi=1/x} \n"
         "[doi] Duplicate detected. Entry b has an identical DOI to entry a.\n"
         "[doi] Duplicate detected. Entry c has an identical DOI to entry a."},
    };
    // In the combine chain, c is checked against a after b's abstract has moved into it, so "New!"
    // matches a's "new". Under First, a never receives the abstract, yet the match from b's
    // abstract is still reported against a. Without merge, each later entry is reported against
    // the first with that DOI.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump(c.entries, c.options), c.dump);
    }
}

TEST(Duplicates, NormalisesLettersAndDigits) {
    // Case folding goes beyond ASCII, and one letter may fold to more than one code point, as the
    // last character shows. Spaces, commas and periods are dropped, while digits and other number
    // characters are kept.
    EXPECT_EQ(normalize_for_duplicate_compare("The Art, 2nd ed. \u00c9T\u00c9 \u2167 \u00bd \u0130"),
              "theart2nded\u00e9t\u00e9\u2177\u00bdi\u0307");
}


// The passes together through the driver: the merged entry is written where
// the first one stood, the removed one still counts and still shares the
// first one's key group, and a template failure drops every warning.
TEST(Duplicates, ThroughTheDriver) {
    // Generated keys and Combine together: b is removed and its note is merged into a. a's key
    // still gets the suffix 1 because b stays in its key group. b's comment line is kept, and the
    // keyless misc entry keeps no key.
    TidyOptions options;
    options.generate_keys = std::string(default_key_template);
    options.merge = Combine;
    auto report = run_tidy(
        "@article{a, author = {Knuth, Donald E.}, year = 1997, title = {The Art}, doi = {10.1/X}}\n"
        "% about b\n"
        "@article{b, author = {Knuth, D.}, year = 1997, title = {Art}, doi = {https://doi.org/10.1/x}, note = n}\n"
        "@misc{title = {T}}\n",
        options);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report->bibtex,
              "@article{knuth1997art1,\n"
              "  author        = {Knuth, Donald E.},\n"
              "  year          = 1997,\n"
              "  title         = {The Art},\n"
              "  doi           = {10.1/X},\n"
              "  note          = n\n"
              "}\n"
              "% about b\n"
              "@misc{\n"
              "  title         = {T}\n"
              "}\n");
    // The count includes the removed entry. The keyless-entry warning comes before the duplicate
    // warning.
    EXPECT_EQ(report->count, 3u);
    ASSERT_EQ(report->warnings.size(), 2u);
    EXPECT_EQ(report->warnings[0].message, "misc entry does not have a citation key.");
    EXPECT_EQ(report->warnings[1].message, "Duplicate removed. Entry b has an identical DOI to entry a.");

    // The same options with only the template changed: one keyless misc entry is enough for the
    // whole run to fail with kind Message, naming the unknown token.
    options.generate_keys = "[bogus]";
    auto failed = run_tidy("@misc{,}\n", options);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, TidyFailure::Kind::Message);
    EXPECT_EQ(failed.error().message, "Invalid citation key token bogus");
}

}  // namespace
}  // namespace tessel::tidy
