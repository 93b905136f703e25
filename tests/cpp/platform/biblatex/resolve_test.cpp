// Resolution: repeated keys, xdata and crossref inheritance with BibLaTeX's
// field mapping, cycles, and the bound on what inheritance may copy.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.hpp"
#include "platform/biblatex/biblatex.hpp"

namespace tessel::biblatex {
namespace {

using testing::dump_entry;
using testing::dump_parsed;

struct ResolveCase {
    std::string_view source;
    std::string_view dump;
};

const ResolveCase resolve_cases[] = {
    // A paper inherits its proceedings' title as its book title, keeps its
    // own title, and gets what it lacks; short titles stay behind.
    {"@inproceedings{c, crossref = {p}, title = {Paper}}\n"
     "@proceedings{p, title = {Proc}, shorttitle = {P}, year = 2001, publisher = {X}}",
     R"(inproceedings c: crossref=N"p" | title=N"Paper" | booktitle=N"Proc" | year=N"2001" | publisher=N"X" ; )"
     R"(proceedings p: title=N"Proc" | shorttitle=N"P" | year=N"2001" | publisher=N"X")"},
    // A book's author is also the chapter's book author.
    {"@inbook{c, crossref = {b}}\n@book{b, author = {A}, title = {T}, subtitle = {S}}",
     R"(inbook c: crossref=N"b" | author=N"A" | bookauthor=N"A" | booktitle=N"T" | booksubtitle=N"S" ; )"
     R"(book b: author=N"A" | title=N"T" | subtitle=N"S")"},
    // Chains resolve in one pass, parents before children whatever the order.
    {"@inbook{c, crossref = {b}}\n@book{b, crossref = {m}, title = {Vol}}\n@mvbook{m, title = {Works}, ids = {x}}",
     R"(inbook c: crossref=N"b" | booktitle=N"Vol" | maintitle=N"Works" ; )"
     R"(book b: crossref=N"m" | title=N"Vol" | maintitle=N"Works" ; mvbook m: title=N"Works" | ids=N"x")"},
    // A child that has a field under its alias does not take the other name.
    {"@article{a, crossref = {j}, journal = {Own}}\n@periodical{j, title = {Theirs}, address = {City}}",
     R"(article a: crossref=N"j" | journal=N"Own" | address=N"City" ; periodical j: title=N"Theirs" | address=N"City")"},
    // A review takes its periodical's title as its journal's, as an article does.
    {"@review{r, crossref = {j}}\n@periodical{j, title = {J}}",
     R"(review r: crossref=N"j" | journaltitle=N"J" ; periodical j: title=N"J")"},
    // Kinds outside the mapping copy fields under their own names.
    {"@misc{a, crossref = {b}}\n@misc{b, title = {T}}",
     R"(misc a: crossref=N"b" | title=N"T" ; misc b: title=N"T")"},
    {"@misc{a, crossref = {nobody}}", R"(misc a: crossref=N"nobody")"},
    // xdata copies everything as is, before crossref, from each named entry.
    {"@xdata{x, publisher = {P}, location = {L}}\n@xdata{y, publisher = {Q}, note = {N}}\n"
     "@book{b, xdata = {x, y}}",
     R"(xdata x: publisher=N"P" | location=N"L" ; xdata y: publisher=N"Q" | note=N"N" ; )"
     R"(book b: xdata=N"x, y" | publisher=N"P" | location=N"L" | note=N"N")"},
    {"@xdata{x, year = 1999}\n@book{p, xdata = {x}, title = {T}}\n@inbook{c, crossref = {p}}",
     R"(xdata x: year=N"1999" ; book p: xdata=N"x" | title=N"T" | year=N"1999" ; )"
     R"(inbook c: crossref=N"p" | booktitle=N"T" | year=N"1999")"},
};

TEST(BiblatexResolve, InheritsThroughXdataAndCrossref) {
    for (const ResolveCase& c : resolve_cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(dump_parsed(parse_bibliography(c.source)), c.dump);
    }
}

const ResolveCase error_cases[] = {
    {"@misc{a}\n@book{b}\n@misc{a, title = {x}}", "error: duplicate key a: 24-25"},
    // Keys are compared exactly.
    {"@misc{a}\n@misc{A}", "misc a: ; misc A:"},
    {"@misc{a, crossref = {a}}", "error: cyclic crossref a: 20-23"},
    {"@misc{a, crossref = {b}}\n@misc{b, crossref = {c}}\n@misc{c, crossref = {a}}", "error: cyclic crossref c: 70-73"},
    {"@xdata{x, xdata = {y}}\n@xdata{y, xdata = {x}}", "error: cyclic xdata y: 41-44"},
};

TEST(BiblatexResolve, RefusesRepeatedKeysAndCycles) {
    for (const ResolveCase& c : error_cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(dump_parsed(parse_bibliography(c.source)), c.dump);
    }
}

// One large parent shared by many children would copy its size once per
// child; the copies stop at a bound proportional to the text.
TEST(BiblatexResolve, BoundsInheritedCopies) {
    std::string source = "@misc{p, note = {" + std::string(100000, 'x') + "}}\n";
    for (int i = 0; i < 40; ++i) source += "@misc{c" + std::to_string(i) + ", crossref = {p}}\n";
    auto parsed = parse_bibliography(source);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().kind, ParseErrorKind::ExpansionTooLarge);
    EXPECT_LE(parsed.error().span.end, source.size());
}

// Naming one large entry many times costs its size each time, even though
// nothing is copied after the first.
TEST(BiblatexResolve, BoundsRepeatedReferences) {
    std::string source = "@xdata{x";
    for (int i = 0; i < 20000; ++i) source += ", f" + std::to_string(i) + " = 1";
    source += "}\n@misc{k, xdata = {x";
    for (int i = 0; i < 100000; ++i) source += ",x";
    source += "}}";
    auto parsed = parse_bibliography(source);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().kind, ParseErrorKind::ExpansionTooLarge);
}

// A long chain is walked with an explicit stack.
TEST(BiblatexResolve, ResolvesLongChains) {
    std::string source;
    const int length = 20000;
    for (int i = 0; i < length; ++i)
        source += "@misc{e" + std::to_string(i) + ", crossref = {e" + std::to_string(i + 1) + "}}\n";
    source += "@misc{e" + std::to_string(length) + ", note = {end}}\n";
    auto parsed = parse_bibliography(source);
    ASSERT_TRUE(parsed.ok()) << parsed.error().display();
    EXPECT_EQ(dump_entry(parsed->entries.front()), R"(misc e0: crossref=N"e1" | note=N"end")");
}

TEST(BiblatexResolve, FieldsCanBeRemovedFromACopy) {
    auto parsed = parse_bibliography("@misc{k, title = {T}, year = 2001, note = {N}}");
    ASSERT_TRUE(parsed.ok());
    Entry copy = parsed->entries.at(0);
    EXPECT_TRUE(remove_field(copy, "year"));
    EXPECT_FALSE(remove_field(copy, "year"));
    EXPECT_EQ(dump_entry(copy), R"(misc k: title=N"T" | note=N"N")");
    EXPECT_NE(find_field(parsed->entries.at(0), "year"), nullptr);
}

struct KindCase {
    std::string_view kind;
    EntryKind expected;
};

TEST(BiblatexResolve, NamesEntryKinds) {
    const KindCase cases[] = {{"article", EntryKind::Article},
                              {"inproceedings", EntryKind::InProceedings},
                              {"suppperiodical", EntryKind::SuppPeriodical},
                              {"review", EntryKind::Review},
                              {"xdata", EntryKind::Xdata},
                              {"video", EntryKind::Unknown},
                              {"Article", EntryKind::Unknown}};
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(entry_kind(c.kind), c.expected);
    }
}

}  // namespace
}  // namespace tessel::biblatex
