// The driver end to end through the test renderer: positions, numbers,
// assembly and the bibliography.
#include <string>
#include <vector>

#include "support.hpp"

namespace tessel::engine::testing {
namespace {

// Five entries keyed "a" to "e", each with one author and a year from 2001 to 2005. The titles
// Alpha to Epsilon are what the title layouts print, so the expected strings name the entries by
// title.
std::vector<types::Entry> abc_library() {
    return {make_entry("a", {"Doe"}, 2001, "Alpha"), make_entry("b", {"Roe"}, 2002, "Beta"),
            make_entry("c", {"Poe"}, 2003, "Gamma"), make_entry("d", {"Moe"}, 2004, "Delta"),
            make_entry("e", {"Loe"}, 2005, "Epsilon")};
}

// The position of each cite against the one before it in the document.
constexpr std::string_view ibid_layout = R"(<layout delimiter="; "><choose>
      <if position="ibid-with-locator"><text value="ibid-loc"/></if>
      <else-if position="ibid"><text value="ibid"/></else-if>
      <else-if position="subsequent"><text variable="title" prefix="sub "/></else-if>
      <else><text variable="title"/></else></choose><text variable="locator" prefix=" p"/></layout>)";

// Each case holds a citation string and its expected text. The cases show the notation: ","
// separates the cites of one citation, "|" separates citations, and "@n" gives a cite the locator
// n. The expected text joins the rendered citations with " | ".
struct PositionCase {
    const char* citations;
    const char* text;
};

// Each cite is compared with the cite just before it. With the same locator, or with no locator on
// either cite, it is plain "ibid", and the trailing locator text still adds " p5". A new or
// different locator after a cite of the same entry gives "ibid-loc". Any other earlier cite of the
// entry gives "sub".
constexpr PositionCase position_cases[] = {
    {"a,a", "Alpha; ibid"},
    {"a,a@5", "Alpha; ibid-loc p5"},
    {"a@5,a", "Alpha p5; sub Alpha"},          // only the first cite has a locator
    {"a@5,a@5", "Alpha p5; ibid p5"},
    {"a@5,a@6", "Alpha p5; ibid-loc p6"},
    {"a|a", "Alpha | ibid"},                    // across two citations
    {"a,b|a", "Alpha; Beta | sub Alpha"},
    {"a|b|a@3", "Alpha | Beta | sub Alpha p3"},
    // After a citation of several cites, a cite of the last one is not ibid.
    {"a,b|b", "Alpha; Beta | sub Beta"},
    {"a,b|b|b@4", "Alpha; Beta | sub Beta | ibid-loc p4"},
    {"a,b|b,b", "Alpha; Beta | sub Beta; ibid"},
    // Later cites like an earlier one, at another place in their citation or
    // with another locator.
    {"a,b|b,a|a", "Alpha; Beta | sub Beta; sub Alpha | sub Alpha"},
    {"a|b|a@3|b|a@3|b|a@4", "Alpha | Beta | sub Alpha p3 | sub Beta | sub Alpha p3 | sub Beta | sub Alpha p4"},
};

// The parsed style is shared by all cases, but each case builds a fresh DocumentBuilder, so no
// position history carries over from one case to the next.
TEST(Driver, PositionsFollowThePreviousCite) {
    const SharedStyle style = style_xml(style_text("", ibid_layout));
    for (const PositionCase& c : position_cases) {
        SCOPED_TRACE(c.citations);
        DocumentBuilder doc(style);
        doc.entries(abc_library()).citations(c.citations);
        EXPECT_EQ(citations_text(doc.run()), c.text);
    }
}

struct NumberCase {
    const char* name;
    const char* citation_attributes;
    const char* citation_sort;
    const char* bibliography;
    const char* citations;
    const char* text;
    const char* bibliography_text;
};

constexpr std::string_view number_bib = R"(<bibliography><layout><text variable="citation-number" suffix=". "/><text variable="title"/></layout></bibliography>)";
// Sorting by title numbers the entries Alpha 1, Beta 2, Delta 3, Gamma 4, whatever order they are
// cited in. So "c,a|b,d" gives "4,1 | 2,3".
constexpr std::string_view sorted_bib = R"(<bibliography><sort><key variable="title"/></sort><layout><text variable="citation-number" suffix=". "/><text variable="title"/></layout></bibliography>)";

// Unsorted numbering follows first citation: c is first cited, so it is 1, then a is 2 and b is 3.
// A repeated a keeps its 2. Hence "c,a|b,a" gives "1,2 | 3,2".
const NumberCase number_cases[] = {
    // Without a bibliography: numbers by first citation.
    {"no bibliography", "", "", "", "c,a|b,a", "1,2 | 3,2", "<none>"},
    {"no bibliography sort", "", "", number_bib.data(), "c,a|b,a", "1,2 | 3,2", "1. Gamma | 2. Alpha | 3. Beta"},
    {"sorted bibliography", "", "", sorted_bib.data(), "c,a|b,d", "4,1 | 2,3", "1. Alpha | 2. Beta | 3. Delta | 4. Gamma"},
    // Citations sorted by their place in the bibliography (first citation:
    // c, a, b), descending; then numbered by first citation in the sorted
    // order, while the bibliography keeps the order as cited.
    {"citation sort without bibliography sort", "", R"(<sort><key variable="citation-number" sort="descending"/></sort>)",
     number_bib.data(), "c,a|b,a", "1,2 | 3,1", "2. Gamma | 1. Alpha | 3. Beta"},
};

// The citation sort, if any, goes in front of a layout that prints only the number. The layout
// delimiter is "," with no space, which gives texts like "1,2".
TEST(Driver, CitationNumbers) {
    for (const NumberCase& c : number_cases) {
        SCOPED_TRACE(c.name);
        const std::string body =
            std::string(c.citation_sort) + R"(<layout delimiter=","><text variable="citation-number"/></layout>)";
        DocumentBuilder doc(style_xml(style_text(c.citation_attributes, body, c.bibliography)));
        doc.entries(abc_library()).citations(c.citations);
        const DriverResult result = doc.run();
        EXPECT_EQ(citations_text(result), c.text);
        EXPECT_EQ(bibliography_text(result), c.bibliography_text);
    }
}

TEST(Driver, EmptyCitationGivesItsAffixesOnly) {
    DocumentBuilder doc(style_xml(style_text("", R"~(<layout prefix="(" suffix=")" delimiter="; "><text variable="title"/></layout>)~")));
    // cite({}) adds an empty citation before the two parsed ones, so result.citations[0] is the
    // empty one.
    doc.entries(abc_library()).cite({}).citations("a,b");
    const DriverResult result = doc.run();
    ASSERT_EQ(result.citations.size(), 2u);
    // The layout's prefix and suffix are written even with no cite between them.
    EXPECT_EQ(dump_tree(result.citations[0].citation), R"~("()")~");
    // Each cite is wrapped in an entry element that carries the entry's index in the library.
    EXPECT_EQ(dump_tree(result.citations[1].citation), R"~("(" elem(entry#0)[elem(text)["Alpha"]] "; " elem(entry#1)[elem(text)["Beta"]] ")")~");
}

TEST(Driver, AssemblyFormatsAffixesAndDoesNotRepeatTheSuffix) {
    // The layout's font style reaches prefix, delimiter and suffix; a cite
    // that already ends with the suffix text keeps it single.
    DocumentBuilder doc(style_xml(style_text(
        "", R"(<layout prefix="[" suffix="." delimiter="; " font-weight="bold"><text variable="title"/></layout>)")));
    // "x" is appended as a sixth entry whose title already ends with the layout suffix ".".
    std::vector<types::Entry> entries = abc_library();
    entries.push_back(make_entry("x", {"Xu"}, 2000, "Ends."));
    doc.entries(std::move(entries)).citations("a,b|x");
    const DriverResult result = doc.run();
    // "/b" in the dump marks bold text: the layout's font-weight reaches the prefix, delimiter and
    // suffix strings as well as the titles.
    EXPECT_EQ(dump_tree(result.citations[0].citation),
              R"("["/b elem(entry#0)[elem(text)["Alpha"/b]] "; "/b elem(entry#1)[elem(text)["Beta"/b]] "."/b)");
    // The second citation renders as "[Ends." rather than "[Ends..".
    EXPECT_EQ(citations_text(result), "[Alpha; Beta. | [Ends.");
}

TEST(Driver, BibliographyUsesTheFirstCiteWithoutItsLocator) {
    // One item per entry, in first-citation order; the item is rendered
    // from the entry's first cite, whose locator is dropped.
    const std::string bib = R"(<bibliography><layout suffix="."><text variable="title"/><choose><if variable="locator"><text value=" LOC"/></if></choose><choose><if position="first"><text value=" first"/></if></choose></layout></bibliography>)";
    DocumentBuilder doc(style_xml(style_text("", R"(<layout delimiter="; "><text variable="title"/></layout>)", bib)));
    // b is cited first, with locator 4, so the bibliography starts with b. Neither item shows "
    // LOC", because the item is rendered without a locator. Both items show " first".
    doc.entries(abc_library()).citations("b@4,a|a@7,b");
    const DriverResult result = doc.run();
    ASSERT_TRUE(result.bibliography);
    // Position tests give no values in the bibliography: the all-branch holds.
    EXPECT_EQ(bibliography_text(result), "Beta first. | Alpha first.");
    ASSERT_EQ(result.bibliography->items.size(), 2u);
    EXPECT_EQ(result.bibliography->items[0].key, "b");
    EXPECT_EQ(result.bibliography->items[1].key, "a");
}

TEST(Driver, BibliographyWritesNamesByItsOwnOptions) {
    // The citations show a second name to tell the entries apart; the
    // bibliography shows every name, not the citations' expanded forms, and
    // keeps the disambiguating year suffix.
    const std::string citation_names = R"(<layout delimiter="; "><names variable="author"><name form="short" et-al-min="2" et-al-use-first="1"/></names><text variable="year-suffix"/></layout>)";
    const std::string bib = R"(<bibliography><layout><names variable="author"/><text variable="year-suffix"/></layout></bibliography>)";
    DocumentBuilder doc(style_xml(style_text(R"(disambiguate-add-names="true")", citation_names, bib)));
    doc.entries({make_entry("a", {"Doe, Ann", "Roe, Bo", "Poe, Cy"}, 2020), make_entry("b", {"Doe, Ann", "Moe, Di"}, 2020)})
        .citations("a,b");
    const DriverResult result = doc.run();
    EXPECT_EQ(citations_text(result), "Doe, Roe et al.; Doe, Moe");
    EXPECT_EQ(bibliography_text(result), "Ann Doe, Bo Roe, Cy Poe | Ann Doe, Di Moe");
}

TEST(Driver, SecondFieldAlignTakesTheFirstFieldAndCopiesOptions) {
    const std::string bib =
        R"(<bibliography second-field-align="flush" hanging-indent="true" line-spacing="2" entry-spacing="0"><layout><text variable="citation-number" prefix="[" suffix="]"/><text variable="title" prefix=" "/></layout></bibliography>)";
    DocumentBuilder doc(style_xml(style_text("", R"(<layout><text variable="citation-number"/></layout>)", bib)));
    // b is cited first, so it gets number 1, and the test reads items[0] as Beta's item.
    doc.entries(abc_library()).citations("b,a");
    const DriverResult result = doc.run();
    ASSERT_TRUE(result.bibliography);
    const RenderedBibliography& b = *result.bibliography;
    EXPECT_TRUE(b.hanging_indent);
    EXPECT_EQ(b.second_field_align, csl::SecondFieldAlign::Flush);
    EXPECT_EQ(b.line_spacing, 2u);
    EXPECT_EQ(b.entry_spacing, 0u);
    // Under flush alignment, first_field holds the first rendered element, the citation-number
    // with its affixes ("[1]"). content keeps the rest, " Beta".
    ASSERT_TRUE(b.items[0].first_field);
    EXPECT_EQ(dump_tree({*b.items[0].first_field}), R"(elem(citation-number)["[1]"])");
    EXPECT_EQ(dump_tree(b.items[0].content), R"(elem(text)[" Beta"])");
}

TEST(Driver, StyleWithoutBibliographyHasNone) {
    DocumentBuilder doc(style_xml(style_text("", R"(<layout><text variable="title"/></layout>)")));
    doc.entries(abc_library()).citations("a");
    // bibliography is empty (it converts to false) when the style has no bibliography element.
    EXPECT_FALSE(doc.run().bibliography);
}

// With a bibliography in the style but no citations, the bibliography exists and has no items.
TEST(Driver, NoCitations) {
    DocumentBuilder doc(style_xml(style_text("", R"(<layout><text variable="title"/></layout>)", number_bib)));
    doc.entries(abc_library());
    const DriverResult result = doc.run();
    EXPECT_TRUE(result.citations.empty());
    ASSERT_TRUE(result.bibliography);
    EXPECT_TRUE(result.bibliography->items.empty());
}

TEST(Driver, CitationNumberOffsetShiftsEveryNumber) {
    DocumentBuilder doc(style_xml(style_text("", R"(<layout delimiter=","><text variable="citation-number"/></layout>)")));
    doc.entries(abc_library()).citations("b,a|a");
    // The same builder is run twice, and the first run does not affect the second.
    EXPECT_EQ(citations_text(doc.run()), "1,2 | 2");
    // run(10) adds the offset to every number: b goes from 1 to 11 and a from 2 to 12.
    EXPECT_EQ(citations_text(doc.run(10)), "11,12 | 12");
}

// What a style's citation renders can read of a cite besides its entry:
// cites that differ in nothing the style reads share one render.
struct ReadsCase {
    const char* name;
    const char* citation_attributes;
    const char* layout;
    const char* bibliography;
    // The three flags are compared in this order: position, number, locator.
    CiteReads reads;  // position, number, locator
};

// A flag is set as soon as any part of the style's output could depend on it. A subsequent et-al
// limit, whether on the citation or on one name element, counts as a position read. A citation
// number used only in the bibliography still counts as a number read. A locator label or a locator
// test counts as a locator read.
const ReadsCase reads_cases[] = {
    {"nothing", "", "<layout><text variable=\"title\"/></layout>", "", {false, false, false}},
    {"position test", "", R"(<layout><choose><if position="subsequent"><text value="s"/></if></choose></layout>)", "",
     {true, false, false}},
    {"later et-al cut", R"(et-al-subsequent-min="3")", "<layout><names variable=\"author\"/></layout>", "",
     {true, false, false}},
    {"later et-al cut of a name", "",
     R"(<layout><names variable="author"><name et-al-subsequent-use-first="1"/></names></layout>)", "",
     {true, false, false}},
    {"first note", "", R"(<layout><text variable="first-reference-note-number"/></layout>)", "", {true, false, false}},
    {"number in the bibliography", "", "<layout><text variable=\"title\"/></layout>",
     R"(<bibliography><layout><text variable="citation-number"/></layout></bibliography>)", {false, true, false}},
    {"locator label", "", R"(<layout><label variable="locator"/></layout>)", "", {false, false, true}},
    {"locator test", "", R"(<layout><choose><if locator="page"><text value="p"/></if></choose></layout>)", "",
     {false, false, true}},
};

TEST(Driver, CiteReadsOfAStyle) {
    for (const ReadsCase& c : reads_cases) {
        SCOPED_TRACE(c.name);
        const SharedStyle style = style_xml(style_text(c.citation_attributes, c.layout, c.bibliography));
        // cite_reads looks only at the parsed style. No entries or citations are involved.
        const CiteReads reads = cite_reads(*style);
        EXPECT_EQ(reads.position, c.reads.position);
        EXPECT_EQ(reads.number, c.reads.number);
        EXPECT_EQ(reads.locator, c.reads.locator);
    }
}

// Renders as the test renderer, then spends the element budget on entry
// "b" in one phase of the run, as a style too deep for that entry would.
enum class Phase { Citation, SortMacro, Bibliography };

// Each layout and element is rendered by the test renderer, and the element step count is then
// overwritten for entry "b" in the chosen phase. elem_will_render_variable only passes through, so
// it never spends.
class SpendingRenderer final : public ElementRenderer {
public:
    SpendingRenderer(Phase phase, std::uint64_t steps) : phase_(phase), steps_(steps) {}

    void render_layout_children(const csl::Layout& layout, RenderContext& context) const override {
        test_renderer().render_layout_children(layout, context);
        spend(context);
    }
    void render_layout_element(const csl::Element& element, RenderContext& context) const override {
        test_renderer().render_layout_element(element, context);
        spend(context);
    }
    bool elem_will_render_variable(const csl::Element& element, RenderContext& context,
                                   csl::Variable variable) const override {
        return test_renderer().elem_will_render_variable(element, context, variable);
    }

private:
    void spend(RenderContext& context) const {
        // The sort-key purpose is checked before in_bibliography. A sort macro evaluated for the
        // bibliography therefore counts as SortMacro, not Bibliography.
        const Phase now = context.purpose == RenderPurpose::SortMacro ? Phase::SortMacro
                          : context.in_bibliography                  ? Phase::Bibliography
                                                                     : Phase::Citation;
        // This assigns rather than adds, so the step count equals steps_ exactly. The "at the
        // budget" case shows that reaching the budget passes, and one step more fails.
        // context.entry is dereferenced, so every render through this renderer must have an entry
        // set.
        if (context.entry->key == "b" && now == phase_) context.element_steps = steps_;
    }

    Phase phase_;
    std::uint64_t steps_;
};

struct BudgetCase {
    const char* name;
    Phase phase;
    std::uint64_t steps;
    const char* info;
    const char* result;  // citations and bibliography, or the error
};

constexpr std::uint64_t budget = element_step_budget;

// Within budget, the citations come out as cited and the bibliography is sorted by the title
// macro: Alpha, Beta, Gamma. Past the budget, the error names the style by its title, or by its id
// when there is no title.
const BudgetCase budget_cases[] = {
    {"at the budget", Phase::Citation, budget, "<title>T</title>", "Beta; Alpha | Gamma / Alpha | Beta | Gamma"},
    {"past it in a cite", Phase::Citation, budget + 1, "<title>T</title>",
     R"(error: style "T" needs too many elements to render entry "b")"},
    {"past it in a sort key", Phase::SortMacro, budget + 1, "<title>T</title>",
     R"(error: style "T" needs too many elements to render entry "b")"},
    {"past it in the bibliography", Phase::Bibliography, budget + 1, "<title>T</title>",
     R"(error: style "T" needs too many elements to render entry "b")"},
    {"untitled style", Phase::Citation, budget + 1, "<id>urn:x</id>",
     R"(error: style "urn:x" needs too many elements to render entry "b")"},
};

TEST(Driver, AnItemPastTheElementBudgetFailsTheRun) {
    for (const BudgetCase& c : budget_cases) {
        SCOPED_TRACE(c.name);
        // The style XML is written out in full so each case can set its own info block. The macro
        // "m" is a bibliography sort key, which gives the SortMacro phase something to render.
        const std::string xml = std::string(R"(<style class="in-text" version="1.0"><info>)") + c.info +
                                R"(</info><macro name="m"><text variable="title"/></macro>)"
                                R"(<citation><layout delimiter="; "><text variable="title"/></layout></citation>)"
                                R"(<bibliography><sort><key macro="m"/></sort>)"
                                R"(<layout><text variable="title"/></layout></bibliography></style>)";
        DocumentBuilder doc(style_xml(xml));
        doc.entries(abc_library()).citations("b,a|c");
        auto result = doc.try_run(SpendingRenderer(c.phase, c.steps));
        // try_run returns either a result or an error string. Both are turned into one string so a
        // single comparison covers either outcome.
        const std::string shown =
            result ? citations_text(*result) + " / " + bibliography_text(*result) : "error: " + result.error();
        EXPECT_EQ(shown, c.result);
    }
}

}  // namespace
}  // namespace tessel::engine::testing
