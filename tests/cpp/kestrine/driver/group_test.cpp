// Grouping and collapsing within a citation, through the driver.
#include <string>
#include <vector>

#include "kestrine/csl/group.hpp"
#include "support.hpp"

namespace tessel::engine::testing {
namespace {

// Each cite is the short author name and the date group, joined by a space. The year-suffix sits
// inside the date group, and cites are joined with "; ".
constexpr std::string_view author_year_layout =
    R"(<layout delimiter="; "><group delimiter=" "><names variable="author"><name form="short"/></names><group><date variable="issued"/><text variable="year-suffix"/></group></group></layout>)";

// a1 and a2 share Ash, and n has no names. s1 and s2 share Oak and 2020, so year-suffix
// disambiguation gives them "a" and "b". s0 is Oak 2019.
std::vector<types::Entry> authors_library() {
    return {make_entry("a1", {"Ash"}, 2001, "A1"), make_entry("a2", {"Ash"}, 2002, "A2"),
            make_entry("b1", {"Birch"}, 2003, "B1"), make_entry("n", {}, 2004, "No names"),
            make_entry("s1", {"Oak"}, 2020, "S1"), make_entry("s2", {"Oak"}, 2020, "S2"),
            make_entry("s0", {"Oak"}, 2019, "S0")};
}

struct GroupCase {
    const char* name;
    const char* attributes;
    const char* citations;
    const char* text;
};

// Grouping moves a later cite with the same names up behind the first one: "a1,b1,a2" is reordered
// as a1, a2, b1. The grouped cites are joined with the group delimiter and the groups with the
// layout delimiter. In "s0,s1,s2" with defaults, the group delimiter ", " stands before 2020a and
// the layout delimiter "; " before the suffix b. In "a1,n,a2", a2 moves up past n while n stays in
// place.
constexpr GroupCase group_cases[] = {
    {"grouped A, A, B", R"(cite-group-delimiter=", ")", "a1,b1,a2", "Ash 2001, Ash 2002; Birch 2003"},
    {"collapse year drops later names", R"(cite-group-delimiter=", " collapse="year")", "a1,b1,a2",
     "Ash 2001, 2002; Birch 2003"},
    // Without cite-group-delimiter the group takes its default ", ", not the
    // layout delimiter; without collapse or cite-group-delimiter nothing groups.
    {"collapse year with the default group delimiter", R"(collapse="year")", "a1,b1,a2", "Ash 2001, 2002; Birch 2003"},
    {"no grouping without collapse or cite-group-delimiter", "", "a1,b1,a2", "Ash 2001; Birch 2003; Ash 2002"},
    // The year-suffix delimiter defaults to the cite-group-delimiter, else
    // to the layout delimiter.
    {"year-suffix with the default delimiters", R"(collapse="year-suffix" disambiguate-add-year-suffix="true")",
     "s0,s1,s2", "Oak 2019, 2020a; b"},
    {"after-collapse delimiter", R"(cite-group-delimiter=", " collapse="year" after-collapse-delimiter=" / ")",
     "a1,a2,b1", "Ash 2001, 2002 / Birch 2003"},
    // Set, it stands between any two authors, collapsed or not.
    {"after-collapse delimiter after a single cite", R"(collapse="year" after-collapse-delimiter=" / ")",
     "a1,b1,n", "Ash 2001 / Birch 2003 / 2004"},
    {"a cite without names is not moved and ends runs", R"(cite-group-delimiter=", " collapse="year")", "a1,n,a2",
     "Ash 2001, 2002; 2004"},
    {"year-suffix: b after a as its suffix", R"(cite-group-delimiter=", " collapse="year-suffix" year-suffix-delimiter="," disambiguate-add-year-suffix="true")",
     "s1,s2", "Oak 2020a,b"},
    {"year-suffix: suffix a is written without names", R"(cite-group-delimiter=", " collapse="year-suffix" disambiguate-add-year-suffix="true")",
     "s0,s1|s2", "Oak 2019, 2020a | Oak 2020b"},
    {"year-suffix-ranged: two suffixes are no range", R"(cite-group-delimiter=", " collapse="year-suffix-ranged" disambiguate-add-year-suffix="true")",
     "s1,s2", "Oak 2020a, b"},
    {"year-suffix: another year is written whole", R"(collapse="year-suffix" disambiguate-add-year-suffix="true")",
     "s1,s0,s2", "Oak 2020a, 2019, 2020b"},
};

TEST(Group, GroupingAndYearCollapses) {
    for (const GroupCase& c : group_cases) {
        SCOPED_TRACE(c.name);
        // The style is rebuilt for each case, because the grouping options are citation
        // attributes.
        DocumentBuilder doc(style_xml(style_text(c.attributes, author_year_layout)));
        doc.entries(authors_library()).citations(c.citations);
        EXPECT_EQ(citations_text(doc.run()), c.text);
    }
}

TEST(Group, CollapseGroupsWithoutAnyDelimiterSet) {
    // collapse set, but neither cite-group-delimiter nor a layout delimiter:
    // the group still takes ", ", and nothing follows it.
    DocumentBuilder doc(style_xml(style_text(
        R"(collapse="year")",
        R"(<layout><group delimiter=" "><names variable="author"><name form="short"/></names><date variable="issued"/></group></layout>)")));
    doc.entries(authors_library()).citations("a1,b1,a2");
    // Without a layout delimiter, "Birch" follows the group directly.
    EXPECT_EQ(citations_text(doc.run()), "Ash 2001, 2002Birch 2003");
}

struct GroupOrderCase {
    // order is the expected output: one "index:group:delimiter " item per record after grouping.
    // "-" means no group and "_" means no delimiter_before.
    const char* families;  // one letter per record; X has no names
    const char* order;
};

// A few cites compare their names directly, many through keys: both orders.
constexpr GroupOrderCase group_order_cases[] = {
    {"AXBAB", "0:1:_ 3:1:,  1:-:_ 2:2:_ 4:2:,  "},
    {"AXBABCAXCB", "0:1:_ 3:1:,  6:1:,  1:-:_ 2:2:_ 4:2:,  9:2:,  5:3:_ 8:3:,  7:-:_ "},
    {"ABX", "0:1:_ 1:2:_ 2:-:_ "},
};

TEST(Group, GroupsAreNumberedInOrderOfFirstAppearance) {
    // Records built by hand.
    const auto names_content = [](std::string family) {
        NamesMetaList list{csl::NameVariable::Author, {person(family)}};
        // A names element whose metadata lists one author with the given family name. The shown
        // text is that same family name.
        Elem names{{ElemChild(Formatted{family, Formatting{}})}, std::nullopt, ElemMeta::names_meta({list})};
        return ElemChildren{ElemChild(std::move(names))};
    };
    const SharedStyle style = style_xml(style_text(R"(cite-group-delimiter=", ")", "<layout/>"));
    for (const GroupOrderCase& c : group_order_cases) {
        SCOPED_TRACE(c.families);
        const std::string families = c.families;
        std::vector<CiteRecord> records(families.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (families[i] == 'X')
                records[i].content = {ElemChild(Formatted{"X", Formatting{}})};
            else
                records[i].content = names_content(std::string(1, families[i]));
            // info.index keeps each record's original place, so the reordered records can be read
            // back.
            records[i].info.index = i;
        }
        // group_cites reorders the records in place and sets group and delimiter_before on them.
        group_cites(records, *style);
        std::string order;
        for (const CiteRecord& r : records)
            order += std::to_string(r.info.index) + ":" + (r.group ? std::to_string(*r.group) : "-") + ":" +
                     (r.delimiter_before ? *r.delimiter_before : "_") + " ";
        EXPECT_EQ(order, c.order);
    }
}

TEST(Group, NamesThatShowTheSameGroupWhateverPersonsStandBehindThem) {
    // "Doe et al." over two lists that differ after the first person; more
    // than a few cites compare keys instead of elements, so both sizes.
    const auto shown = [](std::string text, std::string second) {
        NamesMetaList list{csl::NameVariable::Author, {person("Doe"), person(std::move(second))}};
        Elem names{{ElemChild(Formatted{std::move(text), Formatting{}})}, std::nullopt, ElemMeta::names_meta({list})};
        return ElemChildren{ElemChild(std::move(names))};
    };
    const SharedStyle style = style_xml(style_text(R"(cite-group-delimiter=", ")", "<layout/>"));
    for (const std::size_t count : {std::size_t{3}, std::size_t{12}}) {
        SCOPED_TRACE(count);
        std::vector<CiteRecord> records(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Every third cite shows "Roe"; the others "Doe et al." over
            // second authors of their own.
            records[i].content = i % 3 == 1 ? shown("Roe", "Roe") : shown("Doe et al.", "P" + std::to_string(i));
            records[i].info.index = i;
        }
        group_cites(records, *style);
        std::string order;
        // *r.group is dereferenced without a check. It holds here because every record has names
        // and so gets a group.
        for (const CiteRecord& r : records) order += std::to_string(*r.group);
        EXPECT_EQ(order, count == 3 ? "112" : "111111112222");
    }
}

struct NumberCollapseCase {
    const char* citations;
    const char* text;
};

// Three or more consecutive numbers collapse to a range with an en dash, while two, as in "1,2,5",
// do not. Runs are found in the order cited, not after sorting, so "e,a,b,c,d" gives "5,1–4" and
// "a,b,c,e,d" gives "1–3,5,4".
constexpr NumberCollapseCase number_collapse_cases[] = {
    {"a,b,c,d,e|a,b,c,e", "1\u20135 | 1\u20133,5"},
    {"a,b,c,d,e|a,b,e", "1\u20135 | 1,2,5"},
    {"a,b,c,d,e|a,b,c,d", "1\u20135 | 1\u20134"},
    {"a,b,c,d,e|e,a,b,c,d", "1\u20135 | 5,1\u20134"},
    {"a,b,c,d,e|a,b,c,e,d", "1\u20135 | 1\u20133,5,4"},
};

TEST(Group, CitationNumberRunsCollapse) {
    const SharedStyle style = style_xml(style_text(R"(collapse="citation-number")",
                                                   R"(<layout delimiter=","><text variable="citation-number"/></layout>)"));
    std::vector<types::Entry> entries;
    // Each entry's title is its key. All five are first cited in the opening citation, so a to e
    // are numbered 1 to 5.
    for (const char* key : {"a", "b", "c", "d", "e"}) entries.push_back(make_entry(key, {"X"}, 2000, key));
    for (const NumberCollapseCase& c : number_collapse_cases) {
        SCOPED_TRACE(c.citations);
        DocumentBuilder doc(style);
        doc.entries(entries).citations(c.citations);
        EXPECT_EQ(citations_text(doc.run()), c.text);
    }
}

TEST(Group, AfterCollapseDelimiterOfCitationNumbers) {
    const SharedStyle style =
        style_xml(style_text(R"(collapse="citation-number" after-collapse-delimiter="; ")",
                             R"(<layout delimiter=","><text variable="citation-number"/></layout>)"));
    std::vector<types::Entry> entries;
    for (const char* key : {"a", "b", "c", "d", "e"}) entries.push_back(make_entry(key, {"X"}, 2000, key));
    DocumentBuilder doc(style);
    doc.entries(entries).citations("a,b,c,d,e|a,b,c,e");
    // The after-collapse delimiter "; " follows the collapsed range 1–3, and the layout's "," is
    // not used there.
    EXPECT_EQ(citations_text(doc.run()), "1\u20135 | 1\u20133; 5");
}

}  // namespace
}  // namespace tessel::engine::testing
