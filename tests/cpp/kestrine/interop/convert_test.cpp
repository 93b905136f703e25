// The conversion of whole entries, compared by their dictionary form: one
// compact JSON line shows the item, every created parent and where each
// field landed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kestrine/interop/biblatex.hpp"
#include "kestrine/types/export.hpp"
#include "platform/json/json.hpp"

namespace tessel::interop {
namespace {

// The text's one entry converted, as compact JSON; "error: ..." for a type
// error, "parse error: ..." when the text does not parse.
std::string convert(std::string_view source) {
    // Parses the text, requires exactly one entry, converts it, and serialises the result. Each
    // stage that can fail returns its own prefix, so an expected string shows where the case
    // stopped.
    auto parsed = biblatex::parse_bibliography(source);
    if (!parsed) return "parse error: " + parsed.error().display();
    if (parsed->entries.size() != 1) return "not one entry";
    auto entry = entry_from_biblatex(parsed->entries.front());
    if (!entry) return "error: " + entry.error().display();
    return json::to_compact(types::serialize_entry(*entry));
}

// Failed expectations are recorded but do not stop the caller. When conversion fails, a default
// entry is returned.
types::Entry convert_entry(std::string_view source) {
    auto parsed = biblatex::parse_bibliography(source);
    EXPECT_TRUE(parsed.ok());
    auto entry = entry_from_biblatex(parsed->entries.front());
    EXPECT_TRUE(entry.ok());
    return entry ? std::move(*entry) : types::Entry();
}

// "error: {kind}: {start}-{end}" for an error at the inside of the first
// occurrence of the braced value.
std::string error_at(std::string_view source, std::string_view kind, std::string_view braced) {
    // start skips the opening brace, and start plus size minus two is the closing brace's index,
    // so the pair is a half-open span of the value's inside. Example: "{x}" found at index 10
    // gives "11-12", which covers the x alone.
    const std::size_t start = source.find(braced) + 1;
    return "error: " + std::string(kind) + ": " + std::to_string(start) + "-" +
           std::to_string(start + braced.size() - 2);
}

// A Numeric with only value set; its other members keep their defaults.
types::Numeric number(std::int32_t value) {
    types::Numeric numeric;
    numeric.value = value;
    return numeric;
}

// One row: the entry text and the JSON line that convert() must return for it.
struct Case {
    std::string_view source;
    std::string_view json;
};

TEST(EntryFromBiblatex, GivesTheUsualShapes) {
    // These rows fix the common shapes. An article's journal, volume and number become a
    // periodical parent. An inproceedings gets a proceedings parent from booktitle and a
    // conference parent from eventtitle and venue. A book volume hangs under its main title, which
    // takes the volume total. A phdthesis gets a genre without any field.
    const Case cases[] = {
        {"@article{k, journaltitle = {J}, volume = {3}, number = {4}, pages = {1-5}}",
         R"({"page-range":"1-5","parent":{"issue":4,"title":"J","type":"periodical","volume":3},"type":"article"})"},
        {"@inproceedings{k, booktitle = {B}, eventtitle = {E}, venue = {V}}",
         R"({"parent":[{"title":"B","type":"proceedings"},{"location":"V","title":"E","type":"conference"}],"type":"article"})"},
        {"@book{k, title = {T}, maintitle = {M}, volume = {2}, volumes = {5}}",
         R"({"parent":{"title":"M","type":"book","volume-total":5},"title":"T","type":"book","volume":2})"},
        {"@inbook{k, booktitle = {B}, maintitle = {M}, volume = {2}, edition = {3}, publisher = {P}}",
         R"({"parent":{"edition":3,"parent":{"title":"M","type":"book"},"publisher":"P","title":"B","type":"book","volume":2},"type":"chapter"})"},
        {"@book{k, series = {S}}", R"({"parent":{"title":"S","type":"book"},"type":"book"})"},
        {"@phdthesis{k,}", R"({"genre":"Doctoral dissertation","type":"thesis"})"},
    };
    // SCOPED_TRACE adds the row's source to any failure message, which identifies the failing row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(convert(c.source), c.json);
    }
}

TEST(EntryFromBiblatex, PlacesContainersAndFields) {
    // A date range keeps its end year (2003/2005 gives 2005), and a date field that does not read
    // is dropped rather than reported as an error. number goes to serial-number for a report and
    // to issue elsewhere, and it outranks issue in an article. issuetitle replaces journaltitle as
    // the parent's title. howpublished becomes the note only when no note exists, and it moves to
    // the parent for inbook.
    const Case cases[] = {
        // An article always has one periodical and never a multi-volume entry.
        {"@article{k,}", R"({"parent":{"type":"periodical"},"type":"article"})"},
        {"@article{k, maintitle = {M}, volume = {1}}", R"({"parent":{"type":"periodical","volume":1},"type":"article"})"},
        // A main title without a volume is dropped.
        {"@book{k, maintitle = {M}}", R"({"type":"book"})"},
        // "volumes" is read only for a multi-volume entry.
        {"@misc{k, maintitle = {M}, volume = {1}, volumes = {many}}", R"({"type":"misc","volume":1})"},
        {"@misc{k, date = {2003/2005}}", R"({"date":2005,"type":"misc"})"},
        {"@misc{k, date = {20x3}}", R"({"type":"misc"})"},
        {"@report{k, number = {7}}", R"({"serial-number":{"serial":"7"},"type":"report"})"},
        {"@book{k, number = {7}}", R"({"issue":7,"type":"book"})"},
        {"@article{k, issue = {2}, number = {7}}", R"({"parent":{"issue":7,"type":"periodical"},"type":"article"})"},
        {"@article{k, journaltitle = {J}, issuetitle = {I}}", R"({"parent":{"title":"I","type":"periodical"},"type":"article"})"},
        {"@misc{k, howpublished = {H}, note = {N}}", R"({"note":"N","type":"misc"})"},
        {"@misc{k, howpublished = {H}}", R"({"note":"H","type":"misc"})"},
        {"@inbook{k, howpublished = {H}, note = {N}}", R"({"note":"N","parent":{"note":"H","type":"book"},"type":"chapter"})"},
        {"@misc{k, annotation = {A}, addendum = {D}}", R"({"note":"A","type":"misc"})"},
        {"@misc{k, annote = {A}, note = {N}}", R"({"note":"N","type":"misc"})"},
        {"@misc{k, addendum = {D}}", R"({"note":"D","type":"misc"})"},
        {"@misc{k, eprint = {1234.5678}, archiveprefix = {arXiv}}", R"({"serial-number":{"arxiv":"1234.5678"},"type":"misc"})"},
        {"@misc{k, eprint = {99}, eprinttype = {PubMed}}", R"({"serial-number":{"pmid":"99"},"type":"misc"})"},
        {"@misc{k, eprint = {99}, eprinttype = {jstor}}", R"({"type":"misc"})"},
        {"@misc{k, url = {not a url}, urlyear = {x}}", R"({"type":"misc"})"},
        {"@misc{k, url = {https://example.org/a}, urldate = {2020-02-03}}",
         R"({"type":"misc","url":{"date":"2020-02-03","value":"https://example.org/a"}})"},
        {"@Article{k,}", R"({"parent":{"type":"periodical"},"type":"article"})"},
        {"@video{k,}", R"({"type":"misc"})"},
        {"@inproceedings{k, series = {S}}", R"({"parent":{"parent":{"title":"S","type":"proceedings"},"type":"proceedings"},"type":"article"})"},
        {"@misc{k, series = {S}, maintitle = {M}, volume = {1}}", R"({"parent":{"title":"S","type":"misc"},"type":"misc","volume":1})"},
        {"@techreport{k, type = {memo}}", R"({"genre":"memo","type":"report"})"},
        {"@techreport{k,}", R"({"genre":"technical report","type":"report"})"},
        {"@report{k, type = {resreport}}", R"({"genre":"research report","type":"report"})"},
        {"@thesis{k, type = {mathesis}}", R"({"genre":"Master's thesis","type":"thesis"})"},
        {"@mastersthesis{k,}", R"({"genre":"Master's thesis","type":"thesis"})"},
        {"@misc{k, publisher = {A and B}, location = {L}}", R"({"publisher":{"location":"L","name":"A, B"},"type":"misc"})"},
        {"@misc{k, address = {L}}", R"({"publisher":{"location":"L","name":null},"type":"misc"})"},
        {"@misc{k, organization = {O1 and O2}, institution = {I}}", R"({"organization":"O1, O2","type":"misc"})"},
        {"@thesis{k, school = {S}}", R"({"organization":"S","type":"thesis"})"},
        {"@misc{k, pagetotal = {xii}}", R"({"type":"misc"})"},
        {"@book{k, pagetotal = {320}}", R"({"page-total":320,"type":"book"})"},
        {"@misc{k, title = {T}, shorttitle = {S}}", R"({"title":{"short":"S","value":"T"},"type":"misc"})"},
        {"@misc{k, chapter = {4}}", R"({"chapter":4,"type":"misc"})"},
        {"@proceedings{k, eventdate = {2019-06}, eventtitle = {E}}",
         R"({"parent":{"date":"2019-06","title":"E","type":"conference"},"type":"proceedings"})"},
        {"@proceedings{k, title = {P}, maintitle = {M}, volume = {2}, venue = {V}}",
         R"({"parent":[{"title":"M","type":"proceedings"},{"location":"V","type":"conference"}],"title":"P","type":"proceedings","volume":2})"},
        {"@misc{k, doi = {10.1/x}, isbn = {978}, eprint = {1}, eprinttype = {arxiv}}",
         R"({"serial-number":{"arxiv":"1","doi":"10.1/x","isbn":"978"},"type":"misc"})"},
        {"@misc{k, title = {T}, subtitle = {S}, pagination = {weird}, gender = {x}}", R"({"title":"T","type":"misc"})"},
    };
    // The rows above also show the following. Entry types match regardless of case, and unknown
    // types such as video become misc. Unknown eprint types and invalid URLs leave no trace.
    // Publisher and organization lists are joined by ", ", and an address alone gives a publisher
    // with a null name. A non-numeric pagetotal is dropped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(convert(c.source), c.json);
    }
}

// Kinds whose data used to be dropped: a review and a periodical's
// supplement are articles in their journal; a periodical with an issue
// title is that issue, its journal the parent.
TEST(EntryFromBiblatex, GivesArticlesAndIssuesTheirJournals) {
    // A periodical with an issue title becomes that issue: the journal's title, short title,
    // volume and number move to the parent. Without an issue title, the periodical keeps them
    // itself. A series becomes the grandparent.
    const Case cases[] = {
        {"@review{k, title = {R}, journaltitle = {J}, volume = {6}, number = {3}, pages = {4-5}}",
         R"({"page-range":"4-5","parent":{"issue":3,"title":"J","type":"periodical","volume":6},"title":"R","type":"article"})"},
        {"@suppperiodical{k, journal = {J}, issuetitle = {I}, issue = {2}}",
         R"({"parent":{"issue":2,"title":"I","type":"periodical"},"type":"article"})"},
        {"@periodical{k, title = {J}, shorttitle = {S}, issuetitle = {I}, volume = {35}, number = {4}, date = {2011},"
         " editor = {E}}",
         R"({"date":2011,"editor":"E","parent":{"issue":4,"title":{"short":"S","value":"J"},"type":"periodical",)"
         R"("volume":35},"title":"I","type":"periodical"})"},
        {"@periodical{k, title = {J}, volume = {35}, number = {4}}", R"({"issue":4,"title":"J","type":"periodical","volume":35})"},
        {"@periodical{k, title = {J}, issuetitle = {I}, series = {S}}",
         R"({"parent":{"parent":{"title":"S","type":"periodical"},"title":"J","type":"periodical"},"title":"I","type":"periodical"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(convert(c.source), c.json);
    }
}

// A series and a multi-volume entry carry the type of the entry they hold,
// and say which of the two they are.
TEST(EntryFromBiblatex, MarksSeriesAndMultiVolumeEntries) {
    using types::ParentRole;
    struct RoleCase {
        std::string_view source;
        std::string_view roles;  // each entry's type and role, depth first
    };
    // A manual's parents take the type reference. The conference parent of an inproceedings is a
    // plain part, neither a series nor a multi-volume entry.
    const RoleCase cases[] = {
        {"@manual{k, series = {S}}", "reference/part reference/series"},
        {"@misc{k, series = {S}}", "misc/part misc/series"},
        {"@book{k, maintitle = {M}, volume = {1}, series = {S}}", "book/part book/volumes book/series"},
        {"@inbook{k, maintitle = {M}, volume = {1}}", "chapter/part book/part book/volumes"},
        {"@inproceedings{k, booktitle = {B}, venue = {V}}", "article/part proceedings/part conference/part"},
    };
    // Series gives "series", MultiVolume gives "volumes", and any other role gives "part".
    auto role_name = [](ParentRole role) {
        return role == ParentRole::Series ? "series" : role == ParentRole::MultiVolume ? "volumes" : "part";
    };
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.source);
        const types::Entry entry = convert_entry(c.source);
        std::string roles;
        // A depth-first walk with an explicit stack. Parents are pushed in reverse, so the first
        // parent is popped first, giving the item and then each parent's subtree from left to
        // right. For the inproceedings row, the order is article, proceedings, conference.
        std::vector<const types::Entry*> pending{&entry};
        while (!pending.empty()) {
            const types::Entry* at = pending.back();
            pending.pop_back();
            if (!roles.empty()) roles += ' ';
            roles += std::string(types::entry_type_lower_name(at->entry_type)) + "/" + role_name(at->parent_role);
            for (auto it = at->parents.rbegin(); it != at->parents.rend(); ++it) pending.push_back(&*it);
        }
        EXPECT_EQ(roles, c.roles);
    }
}

TEST(EntryFromBiblatex, FailsWithTheFirstTypeError) {
    const std::string_view volumes = "@book{k, maintitle = {M}, volume = {1}, volumes = {many}}";
    EXPECT_EQ(convert(volumes), error_at(volumes, "invalid number", "{many}"));
    const std::string_view empty_volumes = "@book{k, maintitle = {M}, volume = {1}, volumes = {}}";
    // Only the 22-character message prefix is compared; the reported position for an empty value
    // is not checked.
    EXPECT_EQ(convert(empty_volumes).substr(0, 22), "error: missing number:");
    const std::string_view year = "@misc{k, year = {20x3}}";
    EXPECT_EQ(convert(year), error_at(year, "invalid number", "{20x3}"));
    const std::string_view day = "@misc{k, year = {2020}, month = {2}, day = {32}}";
    // The day's error message spells out the valid range.
    EXPECT_EQ(convert(day), error_at(day, "day out of range (must be between 1 and 31)", "{32}"));
    // Wider than a Numeric: an error, never a wrapped count.
    const std::string_view wide = "@book{k, maintitle = {M}, volume = {1}, volumes = {4294967299}}";
    EXPECT_EQ(convert(wide), error_at(wide, "invalid number", "{4294967299}"));
    // The event date fails before the item's date is read.
    const std::string_view event = "@proceedings{k, eventyear = {x}, year = {y}}";
    EXPECT_EQ(convert(event), error_at(event, "invalid number", "{x}"));
}

TEST(EntryFromBiblatex, MapsEditorTypesToRoles) {
    // Editor types match regardless of case. reviser stays a plain editor, and editora with
    // redactor joins the editor list. "none" becomes cast-member on video and music, in any case
    // of the entry type, but stays "none" on an article. scriptwriter maps to writer. holder,
    // translator and foreword keep their roles in field order. bookauthor goes to an inbook's
    // parent and is dropped for misc.
    const Case cases[] = {
        {"@misc{k, editor = {A}, editortype = {CoMpIlEr}}", R"({"affiliated":{"names":"A","role":"compiler"},"type":"misc"})"},
        {"@misc{k, editor = {A}, editortype = {reviser}}", R"({"editor":"A","type":"misc"})"},
        {"@misc{k, editor = {A}, editora = {B}, editoratype = {redactor}}", R"({"editor":["A","B"],"type":"misc"})"},
        {"@article{k, editor = {A}, editortype = {producer}}",
         R"({"affiliated":{"names":"A","role":"producer"},"parent":{"type":"periodical"},"type":"article"})"},
        {"@video{k, editor = {A}, editortype = {none}}", R"({"affiliated":{"names":"A","role":"cast-member"},"type":"misc"})"},
        {"@MUSIC{k, editor = {A}, editortype = {none}}", R"({"affiliated":{"names":"A","role":"cast-member"},"type":"misc"})"},
        {"@article{k, editor = {A}, editortype = {none}}",
         R"({"affiliated":{"names":"A","role":"none"},"parent":{"type":"periodical"},"type":"article"})"},
        {"@video{k, editor = {A}, editortype = {writer}}", R"({"affiliated":{"names":"A","role":"writer"},"type":"misc"})"},
        {"@misc{k, editor = {A}, editortype = {writer}}", R"({"affiliated":{"names":"A","role":"writer"},"type":"misc"})"},
        {"@misc{k, editor = {A}, editortype = {scriptwriter}}", R"({"affiliated":{"names":"A","role":"writer"},"type":"misc"})"},
        {"@misc{k, editor = {A}, editortype = {Illustrator}}", R"({"affiliated":{"names":"A","role":"illustrator"},"type":"misc"})"},
        {"@misc{k, holder = {H}, translator = {T}, foreword = {F}}",
         R"({"affiliated":[{"names":"H","role":"holder"},{"names":"T","role":"translator"},{"names":"F","role":"foreword"}],"type":"misc"})"},
        {"@inbook{k, bookauthor = {B}, author = {A}}", R"({"author":"A","parent":{"author":"B","type":"book"},"type":"chapter"})"},
        {"@misc{k, bookauthor = {B}}", R"({"type":"misc"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(convert(c.source), c.json);
    }
    // "writer" on a misc entry is no named role: only a video makes it one.
    types::Entry misc = convert_entry("@misc{k, editor = {A}, editortype = {writer}}");
    // ASSERT stops here if no affiliated person was made, before front() is read.
    ASSERT_TRUE(misc.affiliated());
    // The JSON rows show "writer" for both video and misc, so only the role value tells the named
    // role apart from an unknown one carrying the same text.
    EXPECT_EQ(misc.affiliated()->front().role, types::PersonRole::unknown("writer"));
    types::Entry illustrated = convert_entry("@misc{k, editor = {A}, editortype = {Illustrator}}");
    // The editor type "Illustrator" is lower-cased into the unknown role's text.
    EXPECT_EQ(illustrated.affiliated()->front().role, types::PersonRole::unknown("illustrator"));
}

TEST(EntryFromBiblatex, ReadsLanguages) {
    struct LanguageCase {
        std::string_view source;
        std::string_view tag;  // empty: no language
    };
    // langid names map to tags, e.g. ngerman to de and serbianc to sr-Cyrl; an unknown langid
    // gives no language. language takes its first listed name, and an empty language falls through
    // to langid.
    const LanguageCase cases[] = {
        {"@misc{k, langid = {ngerman}}", "de"},
        {"@misc{k, langid = {british}}", "en-UK"},
        {"@misc{k, langid = {serbianc}}", "sr-Cyrl"},
        {"@misc{k, langid = {klingon}}", ""},
        {"@misc{k, language = {french and german}}", "fr"},
        // A first language that is none known hides the langid.
        {"@misc{k, language = {klingon}, langid = {german}}", ""},
        {"@misc{k, language = {}, langid = {brazil}}", "pt-BR"},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.source);
        types::Entry entry = convert_entry(c.source);
        // An empty string stands for no language, matching a row's empty tag.
        EXPECT_EQ(entry.language() ? entry.language()->to_string() : "", c.tag);
    }
}

TEST(EntryFromBiblatex, ReadsDates) {
    struct DateCase {
        std::string_view source;
        std::int32_t year;
        int month;  // -1: none
        bool approximate;
    };
    // Months count from zero: dec gives 11 and 2001-05 gives 4. A range keeps its end
    // (2001-03/2005 gives 2005 with no month). An open end keeps the start, and an open start
    // keeps the end. A time part is ignored.
    const DateCase cases[] = {
        {"@misc{k, date = {2001-03/2005}}", 2005, -1, false},
        {"@misc{k, date = {2001/..}}", 2001, -1, false},
        {"@misc{k, date = {../2001-02}}", 2001, 1, false},
        {"@misc{k, date = {2001?}}", 2001, -1, true},
        // "~" is a TeX tie in a BibTeX value, so only "?" reaches the date.
        {"@misc{k, date = {2001-05?}}", 2001, 4, true},
        {"@misc{k, date = {2001-05-06T10:00}}", 2001, 4, false},
        {"@misc{k, year = {1999}, month = {dec}}", 1999, 11, false},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.source);
        types::Entry entry = convert_entry(c.source);
        ASSERT_TRUE(entry.date);
        EXPECT_EQ(entry.date->year, c.year);
        // A missing month maps to -1 to match the rows.
        EXPECT_EQ(entry.date->month ? int(*entry.date->month) : -1, c.month);
        EXPECT_EQ(entry.date->approximate, c.approximate);
        // None of these dates carries a season.
        EXPECT_FALSE(entry.date->season);
    }
}

TEST(EntryFromBiblatex, ReadsVolumesAndEditions) {
    struct NumberCase {
        std::string_view source;
        bool typed;
        std::string_view text;  // the text form
    };
    // Roman numerals read as typed numbers (IV is 4, xiv is 14). 12a and "Suppl. 3" stay typed
    // with their text kept, and a word stays untyped. 2147483647 and -2147483648 are the int32
    // limits, and 2147483648, just past the upper one, stays text.
    const NumberCase cases[] = {
        {"@misc{k, volume = {3}}", true, "3"},
        {"@misc{k, volume = {IV}}", true, "4"},
        {"@misc{k, volume = {xiv}}", true, "14"},
        {"@misc{k, volume = {-2}}", true, "-2"},
        {"@misc{k, volume = {12a}}", true, "12a"},
        {"@misc{k, volume = {Suppl. 3}}", true, "Suppl. 3"},
        {"@misc{k, volume = {second}}", false, "second"},
        // Beyond 32 bits signed the text is kept, not its low bits.
        {"@misc{k, volume = {4294967299}}", false, "4294967299"},
        {"@misc{k, volume = {2147483648}}", false, "2147483648"},
        {"@misc{k, volume = {2147483647}}", true, "2147483647"},
        {"@misc{k, volume = {-2147483648}}", true, "-2147483648"},
        {"@misc{k, edition = {second}}", false, "second"},
        {"@misc{k, edition = {2}}", true, "2"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.source);
        types::Entry entry = convert_entry(c.source);
        // Takes the volume when present, else the edition; each row sets only one of the two.
        const auto& value = entry.volume() ? entry.volume() : entry.edition();
        ASSERT_TRUE(value);
        EXPECT_EQ(value->is_typed(), c.typed);
        EXPECT_EQ(types::maybe_typed_numeric_to_string(*value), c.text);
    }
    types::Entry three = convert_entry("@misc{k, volume = {3}}");
    // The ASSERT guards the dereference of the typed value. The comparison then expects a Numeric
    // equal to one holding only 3.
    ASSERT_TRUE(three.volume()->typed());
    EXPECT_EQ(*three.volume()->typed(), number(3));
}

TEST(EntryFromBiblatex, ReadsPagesWithCommasBetweenPairs) {
    struct PagesCase {
        std::string_view source;
        bool typed;
        std::string_view text;
    };
    // "1--5,7,9-9" gives "1-5, 7, 9": a double dash reads as a range, a range from a page to
    // itself becomes that page, and each comma is written with a following space. Roman page
    // ranges stay untyped, and their "--" turns into an en dash.
    const PagesCase cases[] = {
        {"@misc{k, pages = {1-5, 7}}", true, "1-5, 7"},
        {"@misc{k, pages = {1--5,7,9-9}}", true, "1-5, 7, 9"},
        {"@misc{k, pages = {12}}", true, "12"},
        {"@misc{k, pages = {xii--xv}}", false, "xii\u2013xv"},
        {"@misc{k, pages = {A1-A5}}", true, "A1-A5"},
        // A page beyond 32 bits signed is kept as text, never wrapped.
        {"@misc{k, pages = {1-3000000000}}", false, "1-3000000000"},
    };
    for (const PagesCase& c : cases) {
        SCOPED_TRACE(c.source);
        types::Entry entry = convert_entry(c.source);
        ASSERT_TRUE(entry.page_range());
        EXPECT_EQ(entry.page_range()->is_typed(), c.typed);
        const std::string text = types::maybe_typed_page_ranges_to_string(*entry.page_range());
        EXPECT_EQ(text, c.text);
        // The text form reads back to the same value.
        if (c.typed) {
            EXPECT_EQ(types::maybe_typed_page_ranges(text), *entry.page_range());
        }
    }
    types::Entry entry = convert_entry("@misc{k, pages = {1-5, 7}}");
    // "1-5, 7" gives three parts: the range, the comma as a part of its own, and the single page.
    const auto& parts = entry.page_range()->typed()->parts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], types::PageRangesPart::range(number(1), number(5)));
    EXPECT_EQ(parts[1], types::PageRangesPart::comma());
    EXPECT_EQ(parts[2], types::PageRangesPart::single_page(number(7)));
}

// The full titles of the item and of its first parent in the lossless text
// form (verbatim in braces, math in dollars), "-" where there is none.
TEST(EntryFromBiblatex, JoinsSubtitlesAndAdditionsIntoFullTitles) {
    struct TitleCase {
        std::string_view source;
        std::string_view item;
        std::string_view parent;
    };
    // A subtitle is joined with ": ", but after a title ending in "?" or "!" it is joined with a
    // space, and "T:" gets no second colon. A title ending in "." still gets ": ". An addon
    // follows with ". ", unless the text before it already ends in "." or "?". A title alone, an
    // empty subtitle, or a subtitle without a title gives no full title.
    const TitleCase cases[] = {
        {"@misc{k, title = {T}, subtitle = {S}}", "T: S", "-"},
        {"@misc{k, title = {Why?}, subtitle = {S}}", "Why? S", "-"},
        {"@misc{k, title = {Wow!}, subtitle = {S}}", "Wow! S", "-"},
        {"@misc{k, title = {T:}, subtitle = {S}}", "T: S", "-"},
        {"@misc{k, title = {T.}, subtitle = {S}}", "T.: S", "-"},
        {"@misc{k, title = {T}, titleaddon = {A}}", "T. A", "-"},
        {"@misc{k, title = {T.}, titleaddon = {A}}", "T. A", "-"},
        {"@misc{k, title = {T}, subtitle = {S?}, titleaddon = {A}}", "T: S? A", "-"},
        {"@misc{k, title = {The {DNA}}, subtitle = {{RNA} and $x$}}", "The {DNA}: {RNA} and $x$", "-"},
        {"@misc{k, title = {$x$}, subtitle = {S}}", "$x$: S", "-"},
        {"@misc{k, title = {T}}", "-", "-"},
        {"@misc{k, title = {T}, subtitle = {}}", "-", "-"},
        {"@misc{k, subtitle = {S}}", "-", "-"},
        {"@incollection{k, title = {T}, booktitle = {B}, booksubtitle = {S}, booktitleaddon = {A}}", "-", "B: S. A"},
        {"@article{k, journaltitle = {J}, journalsubtitle = {S}}", "-", "J: S"},
        {"@article{k, journaltitle = {J}, journaltitleaddon = {A}}", "-", "J. A"},
        {"@article{k, journal = {J}, journalsubtitle = {S}, issuetitle = {I}}", "-", "-"},
        {"@article{k, journal = {J}, issuetitle = {I}, issuesubtitle = {S}}", "-", "I: S"},
        {"@book{k, maintitle = {M}, mainsubtitle = {S}, maintitleaddon = {A}, volume = {1}}", "-", "M: S. A"},
    };
    // An absent full title shows as "-", as in the rows.
    auto text = [](const std::optional<types::ChunkedString>& full) {
        return full ? types::chunked_string_to_formattable(*full) : std::string("-");
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.source);
        const types::Entry entry = convert_entry(c.source);
        EXPECT_EQ(text(entry.full_title()), c.item);
        // Only the first parent's full title is compared. With an issue title present, the
        // journal's subtitle does not reach that parent.
        EXPECT_EQ(entry.parents.empty() ? "-" : text(entry.parents.front().full_title()), c.parent);
    }
}

TEST(EntryFromBiblatex, KeepsSerialNumbersSortedAndTheSourceUnchanged) {
    // The fields are given in an order unlike the sorted output, and the archive prefix is in
    // capitals.
    auto parsed = biblatex::parse_bibliography("@misc{k, isbn = {3}, doi = {2}, eprint = {1}, archiveprefix = {ARXIV}}");
    ASSERT_TRUE(parsed.ok());
    // A copy of the parsed entry, compared afterward to show that conversion leaves its input
    // unchanged.
    const biblatex::Entry before = parsed->entries.front();
    auto entry = entry_from_biblatex(parsed->entries.front());
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(parsed->entries.front(), before);
    std::string names;
    // Names are collected in iteration order, so the expected "arxiv doi isbn " shows they come
    // out sorted, not in source order.
    for (const auto& [name, value] : *entry->serial_number()) names += name + " ";
    EXPECT_EQ(names, "arxiv doi isbn ");
}

}  // namespace
}  // namespace tessel::interop
