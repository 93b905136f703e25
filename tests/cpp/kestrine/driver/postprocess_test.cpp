// Tree post-processing: searches, rewrites, plain text, subsequent-author
// substitution and the disambiguation helpers.
#include <string>
#include <vector>

#include "kestrine/csl/postprocess.hpp"
#include "support.hpp"

namespace tessel::engine::testing {
namespace {

ElemChild text(std::string t, Formatting f = {}) { return ElemChild(Formatted{std::move(t), f}); }

// The argument order is children, meta, display. The Elem constructor takes children, display,
// meta, so the helper swaps the last two.
ElemChild elem(ElemChildren children, std::optional<ElemMeta> meta = std::nullopt,
               std::optional<ElemDisplay> display = std::nullopt) {
    return ElemChild(Elem{std::move(children), display, std::move(meta)});
}

Formatting italic() {
    Formatting f;
    f.font_style = FontStyle::Italic;
    return f;
}

// A names element as the names renderer lays it out: one name-list element
// holding the name elements, the delimiters between them and the et-al
// term, then the label.
ElemChild names_elem(std::initializer_list<std::string_view> families, bool et_al = false,
                     std::string label = {}) {
    NamesMetaList list{csl::NameVariable::Author, {}};
    ElemChildren body;
    std::size_t place = 0;
    for (std::string_view family : families) {
        if (place) body.push_back(text(", "));
        list.persons.push_back(person(std::string(family)));
        body.push_back(elem({text(std::string(family))}, ElemMeta::name(csl::NameVariable::Author, place++)));
    }
    if (et_al) body.push_back(text(" et al"));
    ElemChildren children{elem(std::move(body), ElemMeta::of(ElemMetaKind::NameList))};
    // The label sits outside the name-list element, next to it, so replacing the name list leaves
    // the label in place.
    if (!label.empty()) children.push_back(text(std::move(label)));
    return elem(std::move(children), ElemMeta::names_meta({list}));
}

BibliographyItem item(std::string key, std::initializer_list<std::string_view> families, std::string title,
                      bool et_al = false, std::string label = {}) {
    ElemChildren content;
    // With no families, the item has no names element, and its content is just ". title".
    if (families.size()) content.push_back(names_elem(families, et_al, std::move(label)));
    content.push_back(text(". " + title));
    return BibliographyItem{std::move(key), std::move(content), std::nullopt};
}

// Names that a cs:substitute wrote as a title: a names element without
// name elements.
BibliographyItem titled(std::string key, std::string title) {
    // The names metadata has an empty list of lists, so the item has names metadata but no persons
    // behind it.
    ElemChildren content{elem({text(title)}, ElemMeta::names_meta({}))};
    content.push_back(text(". x"));
    return BibliographyItem{std::move(key), std::move(content), std::nullopt};
}

// Each item's content as plain text, joined with " | ".
std::string items_text(const std::vector<BibliographyItem>& items) {
    std::string out;
    for (const BibliographyItem& i : items) {
        if (!out.empty()) out += " | ";
        out += plain(i.content);
    }
    return out;
}

struct SubstitutionCase {
    const char* name;
    csl::SubsequentAuthorSubstituteRule rule;
    // nullopt means no substitute text is given at all, which is different from an empty string.
    std::optional<const char*> substitute;
    std::vector<BibliographyItem> items;
    const char* text;
};

// The rules as CSL 1.0.2 gives them: complete-all replaces the whole list
// (et-al term included) but keeps the label; complete-each and the partial
// rules replace names one by one and keep everything between them; each
// item is compared with the one just before it.
TEST(Postprocess, SubsequentAuthorSubstitution) {
    using Rule = csl::SubsequentAuthorSubstituteRule;
    // In the partial-each cases, only a leading run of matching names is replaced. Item 2 of the
    // first case matches A and B but not D, and item 3 then matches all three. In the second case,
    // "B, A" after "A, B" matches nothing at the start and stays whole, and "B" after "B, A"
    // matches. In the nameless case, item 3 is compared with item 1 past the nameless item 2.
    const SubstitutionCase cases[] = {
        {"complete-all, reset by other authors", Rule::CompleteAll, "---",
         {item("1", {"A", "B"}, "x"), item("2", {"A", "B"}, "y"), item("3", {"A", "B"}, "z"), item("4", {"C"}, "w"),
          item("5", {"A", "B"}, "v")},
         "A, B. x | ---. y | ---. z | C. w | A, B. v"},
        {"complete-all replaces the et-al term and keeps the label", Rule::CompleteAll, "---",
         {item("1", {"A", "B"}, "x", true, " (eds.)"), item("2", {"A", "B"}, "y", true, " (eds.)")},
         "A, B et al (eds.). x | --- (eds.). y"},
        {"complete-all needs every name", Rule::CompleteAll, "---",
         {item("1", {"A", "B"}, "x"), item("2", {"A"}, "y")}, "A, B. x | A. y"},
        {"complete-each", Rule::CompleteEach, "---",
         {item("1", {"A", "B"}, "x", true), item("2", {"A", "B"}, "y", true), item("3", {"A", "C"}, "z")},
         "A, B et al. x | ---, --- et al. y | A, C. z"},
        {"partial-first", Rule::PartialFirst, "---",
         {item("1", {"A", "B"}, "x"), item("2", {"A", "B"}, "y")}, "A, B. x | ---, B. y"},
        {"partial-each", Rule::PartialEach, "---",
         {item("1", {"A", "B", "C"}, "x"), item("2", {"A", "B", "D"}, "y"), item("3", {"A", "B", "D"}, "z")},
         "A, B, C. x | ---, ---, D. y | ---, ---, ---. z"},
        {"partial-each without a leading match", Rule::PartialEach, "---",
         {item("1", {"A", "B"}, "x"), item("2", {"B", "A"}, "y"), item("3", {"B"}, "z")}, "A, B. x | B, A. y | ---. z"},
        {"names written as text", Rule::CompleteAll, "---",
         {titled("1", "T"), titled("2", "T"), titled("3", "U")}, "T. x | ---. x | U. x"},
        {"no substitute text", Rule::CompleteAll, std::nullopt,
         {item("1", {"A"}, "x"), item("2", {"A"}, "y")}, "A. x | A. y"},
        {"items without names are skipped", Rule::CompleteAll, "---",
         {item("1", {"A"}, "x"), item("2", {}, "y"), item("3", {"A"}, "z")}, "A. x | . y | ---. z"},
    };
    for (const SubstitutionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BibliographyItem> items = c.items;
        // The optional const char* is turned into an optional string_view, keeping nullopt when no
        // substitute is given.
        substitute_subsequent_authors(c.substitute ? std::optional<std::string_view>(*c.substitute) : std::nullopt,
                                      c.rule, items);
        EXPECT_EQ(items_text(items), c.text);
    }
}

TEST(Postprocess, CompleteAllReplacesTheNameListElement) {
    std::vector<BibliographyItem> items{item("1", {"A", "B"}, "x", true, " (eds.)"),
                                        item("2", {"A", "B"}, "y", true, " (eds.)")};
    substitute_subsequent_authors("---", csl::SubsequentAuthorSubstituteRule::CompleteAll, items);
    // The name-list element now holds only the substitute text, while the label " (eds.)" stays
    // beside it.
    EXPECT_EQ(dump_tree(items[1].content), R"~(elem(names)[elem(name-list)["---"] " (eds.)"] ". y")~");
}

// A block or column with nothing to write goes wherever it stands; one
// holding a placeholder, a link or a nested block with text stays.
TEST(Postprocess, DropEmptyDisplays) {
    // The first case drops a block holding an empty names element and keeps the left-margin with
    // "x". A block holding only " " is dropped too. An empty indent inside a block goes, but the
    // block stays because of "z". A placeholder keeps its block. An element with a meta and no
    // display is kept even when its text is empty.
    const std::pair<ElemChildren, const char*> cases[] = {
        {{elem({names_elem({})}, std::nullopt, ElemDisplay::Block), elem({text("x")}, std::nullopt, ElemDisplay::LeftMargin)},
         R"(elem(,left-margin)["x"])"},
        {{elem({text(" ")}, std::nullopt, ElemDisplay::Block), text("y")}, R"("y")"},
        {{elem({elem({text("")}, std::nullopt, ElemDisplay::Indent), text("z")}, std::nullopt, ElemDisplay::Block)},
         R"(elem(,block)["z"])"},
        {{elem({ElemChild(Transparent{0, {}})}, std::nullopt, ElemDisplay::Block)}, R"(elem(,block)[ph(0)])"},
        {{elem({text("")}, ElemMeta::of(ElemMetaKind::Text)), text("w")}, R"(elem(text)[""] "w")"},
    };
    for (const auto& [children, dump] : cases) {
        SCOPED_TRACE(dump);
        ElemChildren list = children;
        elem_children_drop_empty_displays(list);
        EXPECT_EQ(dump_tree(list), dump);
    }
}

// An empty substitute in a block of its own leaves no empty block behind.
TEST(Postprocess, EmptySubstituteDropsItsBlock) {
    const auto blocked = [](std::string key, std::string title) {
        ElemChildren content{elem({names_elem({"A"})}, std::nullopt, ElemDisplay::Block), text(std::move(title))};
        return BibliographyItem{std::move(key), std::move(content), std::nullopt};
    };
    std::vector<BibliographyItem> items{blocked("1", "x"), blocked("2", "y")};
    // Item 1 keeps its names. In item 2, the names are replaced by the empty substitute, which
    // leaves its block empty, so the block is removed and only "y" remains.
    substitute_subsequent_authors("", csl::SubsequentAuthorSubstituteRule::CompleteAll, items);
    EXPECT_EQ(dump_tree(items[0].content), R"(elem(,block)[elem(names)[elem(name-list)[elem(name#0)["A"]]]] "x")");
    EXPECT_EQ(dump_tree(items[1].content), R"("y")");
}

TEST(Postprocess, Simplify) {
    // Adjacent texts with the same formatting merge into one. Texts that differ in formatting
    // ("B"/i) and elements with a meta stay apart. In the last case the meta-less inner element is
    // unwrapped first, so "a", "b" and "c" merge into one text inside elem(text).
    const std::pair<ElemChildren, const char*> cases[] = {
        {{text("A"), text("B")}, R"("AB")"},
        {{text("A"), elem({text("x")}, ElemMeta::of(ElemMetaKind::Date)), text("B")}, R"("A" elem(date)["x"] "B")"},
        {{text("A"), text("B", italic())}, R"("A" "B"/i)"},
        // An element without display and meta gives way to its children.
        {{elem({text("x"), elem({text("y")}, ElemMeta::of(ElemMetaKind::Text))}), text("z")},
         R"("x" elem(text)["y"] "z")"},
        {{elem({elem({text("a")}), text("b"), text("c")}, ElemMeta::of(ElemMetaKind::Text))},
         R"(elem(text)["abc"])"},
    };
    for (const auto& [children, dump] : cases) {
        SCOPED_TRACE(dump);
        EXPECT_EQ(dump_tree(elem_children_simplify(children)), dump);
    }
}

TEST(Postprocess, TakeFirstMeta) {
    // The first element with a meta is taken out of the list and returned. The texts around it
    // stay.
    ElemChildren children{text("a"), elem({text("1")}, ElemMeta::of(ElemMetaKind::CitationNumber)), text("b")};
    std::optional<ElemChild> taken = elem_take_first_meta(children);
    ASSERT_TRUE(taken);
    EXPECT_EQ(dump_child(*taken), R"(elem(citation-number)["1"])");
    EXPECT_EQ(dump_tree(children), R"("a" "b")");

    // Found inside an element without a meta, removed from that list.
    ElemChildren nested{elem({text("p"), elem({text("d")}, ElemMeta::of(ElemMetaKind::Date))}), text("q")};
    taken = elem_take_first_meta(nested);
    ASSERT_TRUE(taken);
    EXPECT_EQ(dump_child(*taken), R"(elem(date)["d"])");
    // The meta-less element that held the date stays in place, now holding only "p".
    EXPECT_EQ(dump_tree(nested), R"(elem()["p"] "q")");

    // Only elements with a meta count, so a list of text and meta-less elements gives nullopt.
    ElemChildren none{text("a"), elem({text("b")})};
    EXPECT_FALSE(elem_take_first_meta(none));
}

TEST(Postprocess, PlainTextStyledAndNot) {
    Formatting bold_underline;
    bold_underline.font_weight = FontWeight::Bold;
    bold_underline.text_decoration = TextDecoration::Underline;
    const ElemChildren children{text("a"), elem({text("x", italic())}, std::nullopt, ElemDisplay::Block),
                                ElemChild(Transparent{3, {}}), text("b", bold_underline), ElemChild(Markup{"m"})};
    std::string plain_out;
    elem_children_write_text(children, plain_out, false);
    // A block puts newlines around its text. The placeholder writes nothing, and markup is written
    // as it is.
    EXPECT_EQ(plain_out, "a\nx\nbm");
    std::string styled;
    elem_children_write_text(children, styled, true);
    // The styled text uses ANSI escape codes: 3 for italic, 1 for bold, 4 for underline and 0 for
    // reset. A reset follows every text run, formatted or not.
    EXPECT_EQ(styled, "a\x1b[0m\n\x1b[3mx\x1b[0m\n\x1b[1m\x1b[4mb\x1b[0mm");
}

TEST(Postprocess, Searches) {
    const ElemChildren children{text("t"), elem({elem({names_elem({"A"})}, ElemMeta::of(ElemMetaKind::Text))}),
                                names_elem({"B"})};
    // Elements are searched depth first in document order. The names element holding "A", two
    // levels down, is found before the top-level names element holding "B".
    const Elem* names = elem_children_find_names(children);
    ASSERT_TRUE(names);
    EXPECT_EQ(plain({ElemChild(*names)}), "A");
    EXPECT_EQ(elem_collect_name_elems(*names).size(), 1u);
    EXPECT_TRUE(elem_children_find_by_meta(ElemMeta::of(ElemMetaKind::Text), children));
    EXPECT_FALSE(elem_children_find_by_meta(ElemMeta::of(ElemMetaKind::Date), children));
    // A meta matches with its data.
    EXPECT_TRUE(elem_children_find_by_meta(ElemMeta::name(csl::NameVariable::Author, 0), children));
    // A meta matches only with equal data. The single name is at place 0, so place 1 is not found.
    EXPECT_FALSE(elem_children_find_by_meta(ElemMeta::name(csl::NameVariable::Author, 1), children));
}

// Builds a NameDisambiguation from the given name-form lists, with Author as the variable for
// every list.
NameDisambiguation forms(std::vector<std::vector<PersonNameForm>> lists) {
    NameDisambiguation out;
    out.name_forms = std::move(lists);
    out.variables.assign(out.name_forms.size(), csl::NameVariable::Author);
    return out;
}

TEST(Postprocess, StateMerge) {
    using F = PersonNameForm;
    // two_shown shows two persons in short form. one_shown shows one person in long form.
    // longer_codes shows two persons with the second one long.
    const DisambiguationState two_shown = ExpandNames{forms({{F::Short, F::Short, F::Omitted}})};
    const DisambiguationState one_shown = ExpandNames{forms({{F::Long, F::Omitted, F::Omitted}})};
    const DisambiguationState longer_codes = ExpandNames{forms({{F::Short, F::Long, F::Omitted}})};
    struct Case {
        const char* name;
        DisambiguationState existing;
        DisambiguationState incoming;
        DisambiguationState result;
    };
    // YearSuffix keeps the larger suffix, and Choose after ExpandNames keeps the names. Between
    // two name expansions, more persons shown wins over longer forms, so two_shown beats
    // one_shown. With equal counts, the list with the longer form wins.
    const Case cases[] = {
        {"none yields", NoDisambiguation{}, Choose{}, Choose{}},
        {"to none", YearSuffix{2}, NoDisambiguation{}, YearSuffix{2}},
        {"larger suffix", YearSuffix{2}, YearSuffix{5}, YearSuffix{5}},
        {"larger suffix kept", YearSuffix{5}, YearSuffix{2}, YearSuffix{5}},
        {"choose keeps the names", two_shown, Choose{}, Choose{std::get<ExpandNames>(two_shown).names}},
        {"suffix keeps the condition", YearSuffix{0}, Choose{}, YearSuffix{0, std::nullopt, true}},
        {"suffix keeps names and condition", Choose{std::get<ExpandNames>(one_shown).names}, YearSuffix{3},
         YearSuffix{3, std::get<ExpandNames>(one_shown).names, true}},
        {"more shown persons", one_shown, two_shown, two_shown},
        {"more shown persons kept", two_shown, one_shown, two_shown},
        {"larger code first", longer_codes, two_shown, longer_codes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(disambiguation_state_merge(c.existing, c.incoming), c.result);
    }
}

TEST(Postprocess, NamesakeLevel) {
    // The persons each test person is compared against to look for namesakes.
    const std::vector<types::Person> group = persons({"Doe, John", "Doe, Mary", "Roe, Jim"});
    struct Case {
        types::Person person;
        std::uint8_t level;
        bool changed;
        std::uint8_t after;
    };
    const Case cases[] = {
        {person("Doe", "Jane"), 2, true, 4},   // John shares the initial
        {person("Doe", "Anne"), 2, true, 3},   // namesakes with other initials
        {person("Doe", "Anne"), 3, false, 3},
        {person("Doe", "Jane"), 4, false, 4},  // levels above 3 are not processed
        {person("Poe", "Jim"), 1, false, 1},   // no namesake
        {person("Doe", "John"), 2, true, 3},   // itself is no namesake; Mary is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(*c.person.given_name()) + " " + std::to_string(c.level));
        // level is passed by reference: the call may raise it, and it returns whether it did.
        std::uint8_t level = c.level;
        EXPECT_EQ(person_namesake_level(c.person, group, level), c.changed);
        EXPECT_EQ(level, c.after);
    }
}

TEST(Postprocess, CiteInfoWithoutLocator) {
    CiteInfo info;
    info.locator = CiteLocator{csl::Locator::Page, "3"};
    info.disambiguation = YearSuffix{4};
    info.citation_number = 7;
    // The copy has no locator and keeps the disambiguation state and the citation number.
    const CiteInfo copy = cite_info_without_locator(info);
    EXPECT_FALSE(copy.locator);
    EXPECT_EQ(copy.disambiguation, info.disambiguation);
    EXPECT_EQ(copy.citation_number, 7u);
}

}  // namespace
}  // namespace tessel::engine::testing
