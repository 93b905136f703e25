// Names: et-al, use-last, connectors, labels, the editor-translator merge,
// substitutes, the count form, forms from disambiguation; and single
// persons in every order with their initials.
#include <gtest/gtest.h>

#include "kestrine/csl/rendering/names.hpp"
#include "support.hpp"

namespace tessel::engine {
namespace {

using namespace testing;

using NV = csl::NameVariable;

csl::NameOptions et_al(std::uint32_t min, std::uint32_t use_first) {
    csl::NameOptions o;
    o.et_al_min = min;
    o.et_al_use_first = use_first;
    return o;
}

TEST(Names, EtAlAndConnectors) {
    struct Case {
        const char* name;
        std::vector<std::string_view> authors;
        csl::NameOptions options;
        const char* text;
    };
    csl::NameOptions with_and = et_al(3, 1);
    with_and.and_ = csl::NameAnd::Text;
    csl::NameOptions contextual;
    contextual.and_ = csl::NameAnd::Text;
    csl::NameOptions symbol;
    symbol.and_ = csl::NameAnd::Symbol;
    symbol.delimiter_precedes_last = csl::DelimiterBehavior::Never;
    csl::NameOptions use_last = et_al(5, 3);
    use_last.et_al_use_last = true;
    csl::NameOptions after_inverted;
    after_inverted.and_ = csl::NameAnd::Text;
    after_inverted.name_as_sort_order = csl::NameAsSortOrder::First;
    after_inverted.delimiter_precedes_last = csl::DelimiterBehavior::AfterInvertedName;
    csl::NameOptions et_al_always = et_al(2, 1);
    et_al_always.delimiter_precedes_et_al = csl::DelimiterBehavior::Always;
    const Case cases[] = {
        {"et-al-min 3, use-first 1, three authors", {"A", "B", "C"}, with_and, "A et al."},
        {"et-al-min 3, use-first 1, two authors", {"A", "B"}, with_and, "A and B"},
        {"contextual and with three", {"A", "B", "C"}, contextual, "A, B, and C"},
        {"symbol never after a delimiter", {"A", "B", "C"}, symbol, "A, B & C"},
        {"use-last with six", {"A", "B", "C", "D", "E", "F"}, use_last, "A, B, C, \u2026 F"},
        {"use-last with four omits nobody", {"A", "B", "C", "D"}, use_last, "A, B, C, D"},
        {"after an inverted first name", {"A", "B"}, after_inverted, "A, and B"},
        {"delimiter always before et al.", {"A", "B"}, et_al_always, "A, et al."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFixture f;
        f.item.author.emplace();
        for (std::string_view a : c.authors) f.item.author->push_back(person(std::string(a)));
        EXPECT_EQ(f.text(names({NV::Author}, c.options)), c.text);
    }
}

TEST(Names, TreeHoldsOneElementPerShownPerson) {
    RenderFixture f;
    f.item.author = families({"A", "B", "C"});
    csl::Names n = names({NV::Author}, et_al(3, 2));
    n.affixes.prefix = "(";
    n.affixes.suffix = ")";
    EXPECT_EQ(dump(f.tree(n)), R"x(elem(names)["(" elem(name)["A"] ", " elem(name)["B"] ", et al.)"])x");
    RenderContext ctx = f.context();
    render_layout_element(el(n), ctx);
    ASSERT_TRUE(ctx.writing.names_record);
    using F = PersonNameForm;
    EXPECT_EQ(ctx.writing.names_record->name_forms, (std::vector<std::vector<F>>{{F::Long, F::Long, F::Omitted}}));
}

TEST(Names, EditorTranslatorMerge) {
    struct Case {
        const char* name;
        std::vector<types::Person> editors;
        std::vector<types::Person> translators;
        const char* text;
    };
    const Case cases[] = {
        {"same persons", {person("Doe", "Jo")}, {person("Doe", "Jo")}, "Jo Doe (editor and translator)"},
        {"a given name differs", {person("Doe", "Jo")}, {person("Doe", "Al")}, "Jo Doe (editor); Al Doe (translator)"},
        {"no editor", {}, {person("Doe", "Al")}, "Al Doe (translator)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFixture f;
        if (!c.editors.empty()) f.item.mutable_editor() = c.editors;
        add_translators(f.item, c.translators);
        csl::Names n = names({NV::Editor, NV::Translator});
        n.delimiter = "; ";
        csl::Label l;
        l.affixes.prefix = " (";
        l.affixes.suffix = ")";
        n.children.push_back(l);
        EXPECT_EQ(f.text(n), c.text);
    }
    RenderFixture without_term;
    without_term.files[0].terms.clear();
    without_term.item.mutable_editor() = {person("Doe", "Jo")};
    add_translators(without_term.item, {person("Doe", "Jo")});
    EXPECT_EQ(without_term.text(names({NV::Editor, NV::Translator})), "Jo DoeJo Doe");
}

TEST(Names, SubstituteSuppressesWhatItUsed) {
    RenderFixture f;
    f.item.title = fs("T");
    const csl::Variable title = csl::Variable::standard(csl::StandardVariable::Title);
    csl::Names n = names({NV::Author});
    n.affixes.prefix = "[";
    n.children.push_back(csl::Substitute{{el(names({NV::Editor})), el(text_var(title))}});
    EXPECT_EQ(f.text({el(n), el(text_value("|")), el(text_var(title))}), "T|");
    // Without a substitute nothing is written, not even the affixes.
    EXPECT_EQ(dump(f.tree(names({NV::Author}))), "");
}

TEST(Names, NestedSubstitutesRestoreRecording) {
    // An inner substitute that writes nothing leaves the outer one going
    // on: the title it renders afterwards is still used up.
    RenderFixture f;
    f.item.title = fs("T");
    const csl::Variable title = csl::Variable::standard(csl::StandardVariable::Title);
    csl::Names inner = names({NV::Editor});
    inner.children.push_back(csl::Substitute{{el(text_var(csl::StandardVariable::Publisher))}});
    csl::Names outer = names({NV::Author});
    outer.children.push_back(csl::Substitute{{el(group({el(inner), el(text_var(title))}))}});
    EXPECT_EQ(f.text({el(outer), el(text_value("|")), el(text_var(title))}), "T|");
    // One that writes ends the outer substitute with its names element:
    // the title after it is neither rendered there nor used up.
    inner.children.back() = csl::Substitute{{el(text_value("x"))}};
    outer.children.back() = csl::Substitute{{el(group({el(inner), el(text_var(title))}))}};
    EXPECT_EQ(f.text({el(outer), el(text_value("|")), el(text_var(title))}), "x|T");
}

TEST(Names, FirstNamesThatWriteEndTheSubstitute) {
    // Inside a group of the substitute the first names element that writes
    // is the last thing rendered there; a names element that writes
    // nothing (no editor) lets the group go on. What the substitute did
    // not render stays free for the rest of the item.
    struct Case {
        const char* name;
        csl::Elements substitute;
        const char* text;
    };
    const csl::Variable title = csl::Variable::standard(csl::StandardVariable::Title);
    const Case cases[] = {
        {"names after the first that writes", {el(group({el(names({NV::Editor})), el(names({NV::Translator})),
                                                        el(names({NV::Illustrator}))}, "; "))},
         "Al Roe|T+Ed Poe"},
        {"a text before the names", {el(group({el(text_var(title)), el(names({NV::Translator})),
                                               el(names({NV::Illustrator}))}, "; "))},
         "T; Al Roe|+Ed Poe"},
        {"a nested group", {el(group({el(group({el(names({NV::Translator}))})), el(text_var(title))}, "; "))},
         "Al Roe|T+Ed Poe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFixture f;
        f.item.title = fs("T");
        add_translators(f.item, {person("Roe", "Al")});
        f.item.mutable_affiliated()->push_back(types::PersonsWithRoles{
            {person("Poe", "Ed")}, types::PersonRole::named(types::PersonRoleKind::Illustrator)});
        csl::Names n = names({NV::Author});
        n.children.push_back(csl::Substitute{c.substitute});
        EXPECT_EQ(f.text({el(n), el(text_value("|")), el(text_var(title)), el(text_value("+")),
                          el(names({NV::Translator, NV::Illustrator}))}),
                  c.text);
    }
}

TEST(Names, SubstituteUsesUpWhatItsWritingChildRendered) {
    // Inside the substitute every variable renders: the title twice, the
    // volume beside its label. After it only what the child that wrote
    // rendered is used up: not the date of the child before it, which
    // wrote nothing (the date has no month).
    RenderFixture f;
    f.item.date = date(2001);
    f.item.title = fs("T");
    f.item.mutable_volume() = types::maybe_typed_numeric("3");
    const csl::Variable title = csl::Variable::standard(csl::StandardVariable::Title);
    const csl::Variable volume = csl::Variable::number(csl::NumberVariable::Volume);
    csl::Names n = names({NV::Author});
    n.children.push_back(csl::Substitute{
        {el(date_element({date_part(csl::DatePartName::Month)})),
         el(group({el(text_var(title)), el(text_var(title)), el(label(volume)), el(text_var(volume))}, " "))}});
    EXPECT_EQ(f.text({el(n), el(text_value("|")), el(text_var(title)), el(number(volume)),
                      el(date_element({date_part(csl::DatePartName::Year)}))}),
              "T T volume 3|2001");
    // A group of a term and a used-up variable is dropped.
    EXPECT_EQ(f.text({el(n), el(text_value("|")), el(group({el(text_value("vol.")), el(number(volume))}, " "))}),
              "T T volume 3|");
}

TEST(Names, EmptyNamesCountAsAnEmptyVariableInAGroup) {
    RenderFixture f;
    const csl::Group in_editors = group({el(text_value("In:")), el(names({NV::Editor}))}, " ");
    EXPECT_EQ(f.text(in_editors), "");
    csl::Names substituted = names({NV::Editor});
    substituted.children.push_back(csl::Substitute{{el(names({NV::Translator}))}});
    const csl::Group in_substituted = group({el(text_value("In:")), el(substituted)}, " ");
    EXPECT_EQ(f.text(in_substituted), "");
    // A substitute that writes in place of the names counts as present,
    // even when it writes no variable.
    substituted.children.back() = csl::Substitute{{el(text_value("Anon"))}};
    EXPECT_EQ(f.text(group({el(text_value("In:")), el(substituted)}, " ")), "In: Anon");
    f.item.mutable_editor() = {person("Doe", "Jo")};
    EXPECT_EQ(f.text(in_editors), "In: Jo Doe");
}

TEST(Names, SubstituteGroupWithDateAndLabelDoesNotSuppressThem) {
    // The checks of the group look at the date and the page label; only
    // rendering may use them up, and the label names the page without
    // rendering it.
    RenderFixture f;
    f.item.date = date(2001);
    f.item.mutable_page_range() = types::maybe_typed_page_ranges("5");
    csl::Group g = group({el(date_element({date_part(csl::DatePartName::Year)})),
                          el(label(csl::Variable::page(), csl::TermForm::Short))},
                         " ");
    csl::Names n = names({NV::Author});
    n.children.push_back(csl::Substitute{{el(g)}});
    EXPECT_EQ(f.text({el(n), el(number(csl::Variable::page()))}), "2001 p.5");
}

TEST(Names, YearSuffixWalkInASubstituteSuppressesNothing) {
    // The date in the substitute asks whether the layout renders year-suffix;
    // looking at the title on the way must not use the title up.
    RenderFixture f;
    f.item.date = date(2001);
    f.item.title = fs("T");
    csl::Names n = names({NV::Author});
    n.children.push_back(csl::Substitute{{el(date_element({date_part(csl::DatePartName::Year)}))}});
    EXPECT_EQ(f.text({el(n), el(text_value("|")), el(text_var(csl::StandardVariable::Title))}), "2001|T");
}

TEST(Names, CountForm) {
    RenderFixture f;
    f.item.author = families({"A", "B", "C"});
    csl::NameOptions o = et_al(3, 1);
    o.form = csl::NameForm::Count;
    o.initialize_with = ".";
    EXPECT_EQ(f.text(names({NV::Author}, o)), "1");
}

TEST(Names, SavedFormsApplyOnlyWhenTheyFit) {
    using F = PersonNameForm;
    RenderFixture f;
    f.item.author = {person("Doe", "John"), person("Roe", "Ann"), person("Poe", "Ed")};
    csl::NameOptions o = et_al(3, 1);
    o.initialize_with = ". ";
    NameDisambiguation state;
    state.variables = {NV::Author};
    state.name_forms = {{F::Long, F::LongInitialized, F::Omitted}};
    f.cite.disambiguation = ExpandNames{state};
    EXPECT_EQ(f.text(names({NV::Author}, o)), "John Doe, A. Roe, et al.");
    // A list of the wrong length is ignored: the et-al rule decides.
    state.name_forms = {{F::Long, F::Long}};
    f.cite.disambiguation = ExpandNames{state};
    EXPECT_EQ(f.text(names({NV::Author}, o)), "J. Doe et al.");
    // An omitted last person kept apart by use-last shows in the base form.
    o.et_al_use_last = true;
    state.name_forms = {{F::Long, F::Omitted, F::Omitted}};
    f.cite.disambiguation = ExpandNames{state};
    EXPECT_EQ(f.text(names({NV::Author}, o)), "John Doe, \u2026 E. Poe");
}

TEST(Names, SortKeysHaveNoLabelOrEtAl) {
    RenderFixture f;
    f.purpose = RenderPurpose::SortMacro;
    f.item.mutable_editor() = families({"A", "B", "C"});
    csl::Names n = names({NV::Editor}, et_al(3, 1));
    n.children.push_back(csl::Label{});
    EXPECT_EQ(f.text(n), "A");
}

TEST(Names, OneVariableAndWithoutAuthorModes) {
    RenderFixture f;
    f.item.author = families({"A"});
    f.item.mutable_editor() = families({"E"});
    f.mode = RenderMode::VariableOnly;
    f.mode_variable = csl::Variable::name(NV::Author);
    EXPECT_EQ(f.text(names({NV::Editor})), "");
    EXPECT_EQ(f.text(names({NV::Author})), "A");
    f.mode = RenderMode::Composite;
    EXPECT_EQ(f.text({el(names({NV::Author})), el(names({NV::Editor}))}), "E");
}

// ---------------------------------------------------------------------------
// Single persons

struct PersonCase {
    const char* name;
    types::Person person;
    csl::NameOptions options;
    const char* text;
};

csl::NameOptions initialize_with(std::string iw, bool initialize = true) {
    csl::NameOptions o;
    o.initialize_with = std::move(iw);
    o.initialize = initialize;
    return o;
}

csl::NameOptions sorted(csl::NameOptions o = {}) {
    o.name_as_sort_order = csl::NameAsSortOrder::All;
    return o;
}

TEST(PersonName, OrdersAndInitials) {
    const types::Person doe = person("Doe", "John", std::nullopt, "Jr.");
    types::PersonParts comma_suffix_parts = doe.parts();
    comma_suffix_parts.comma_suffix = true;
    const types::Person comma_suffix(comma_suffix_parts);
    csl::NameOptions short_form;
    short_form.form = csl::NameForm::Short;
    const PersonCase cases[] = {
        {"J.-P.", person("Sartre", "Jean-Paul"), initialize_with("."), "J.-P. Sartre"},
        {"J. R. R.", person("Tolkien", "John Ronald Reuel"), initialize_with(". "), "J. R. R. Tolkien"},
        {"J.R.R.", person("Tolkien", "John Ronald Reuel"), initialize_with("."), "J.R.R. Tolkien"},
        {"J. P. with a space", person("Sartre", "Jean-Paul"), sorted(initialize_with(". ")), "Sartre, J.-P."},
        {"lower-case words stay", person("X", "Jean de la"), sorted(initialize_with(".")), "X, J. de la"},
        {"a lower-case given name", person("X", "bell"), sorted(initialize_with(".")), "X, bell"},
        {"initialize false marks lone letters", person("Kirk", "James T"), initialize_with(".", false),
         "James T. Kirk"},
        {"initialize false keeps full names", person("Kirk", "James Tiberius"), initialize_with(".", false),
         "James Tiberius Kirk"},
        // A period ends an initial: each letter before one is an initial of its own.
        {"dotted initials", person("Doe", "M.E"), sorted(initialize_with(".")), "Doe, M.E."},
        {"dotted initials, spaced", person("Doe", "M.E."), initialize_with(". "), "M. E. Doe"},
        {"dotted initials written out", person("Doe", "M.E"), initialize_with(".", false), "M.E. Doe"},
        {"written initials keep single spaces", person("Doe", "C. W. J."), initialize_with(". ", false),
         "C. W. J. Doe"},
        {"lone letters keep single spaces", person("Doe", "C W J"), initialize_with(". ", false), "C. W. J. Doe"},
        {"CJK names", person("\u6bdb", "\u6cfd\u4e1c"), initialize_with("."), "\u6bdb\u6cfd\u4e1c"},
        {"single field", person("The Royal Society"), {}, "The Royal Society"},
        {"particle demoted, inverted", person("van Gogh", "Vincent"), sorted(), "Gogh, Vincent van"},
        {"particle demoted, natural", person("van Gogh", "Vincent"), {}, "Vincent van Gogh"},
        {"prefix kept apart", person("Gaulle", "Charles", "de"), {}, "Charles de Gaulle"},
        {"prefix kept apart, inverted", person("Gaulle", "Charles", "de"), sorted(), "Gaulle, Charles de"},
        {"short form", person("Gaulle", "Charles", "de"), short_form, "Gaulle"},
        {"suffix with comma", comma_suffix, {}, "John Doe, Jr."},
        {"suffix without comma", person("Doe", "John", std::nullopt, "Jr."), {}, "John Doe Jr."},
        {"suffix inverted", person("Doe", "John", std::nullopt, "Jr."), sorted(), "Doe, John, Jr."},
        {"empty given name", person("Doe", ""), sorted(), "Doe"},
        {"prefix without given name", person("Gogh", std::nullopt, "van"), {}, "van Gogh"},
        // Nothing to invert around: the prefix and the particle stay in front.
        {"prefix without given name, inverted", person("Gaulle", std::nullopt, "de"), sorted(), "de Gaulle"},
        {"particle without given name, inverted", person("van Gogh"), sorted(), "van Gogh"},
        {"prefix and suffix without given name, inverted", person("Gaulle", std::nullopt, "de", "Jr."), sorted(),
         "de Gaulle, Jr."},
    };
    for (const PersonCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFixture f;
        f.item.author = {c.person};
        EXPECT_EQ(f.text(names({NV::Author}, c.options)), c.text);
    }
}

TEST(PersonName, HyphenSettingAndSortKeys) {
    RenderFixture f;
    f.style.initialize_with_hyphen = false;
    f.item.author = {person("Sartre", "Jean-Paul")};
    EXPECT_EQ(f.text(names({NV::Author}, initialize_with("."))), "J.P. Sartre");
    EXPECT_EQ(f.text(names({NV::Author}, initialize_with(". "))), "J. P. Sartre");

    f.purpose = RenderPurpose::SortMacro;
    f.item.author = {person("The Royal Society"), person("van Gogh", "Vincent")};
    EXPECT_EQ(f.text(names({NV::Author})), "Royal Society, Gogh, Vincent van");
    f.style.demote_non_dropping_particle = csl::DemoteNonDroppingParticle::Never;
    f.item.author = {person("van Gogh", "Vincent")};
    EXPECT_EQ(f.text(names({NV::Author})), "van Gogh, Vincent");
    // Inverted without demotion keeps a prefix that has no given name after it.
    f.purpose = RenderPurpose::Display;
    f.item.author = {person("Gaulle", std::nullopt, "de")};
    EXPECT_EQ(f.text(names({NV::Author}, sorted())), "de Gaulle");
}

TEST(PersonName, NamePartFormattingAndAffixes) {
    RenderFixture f;
    f.item.author = {person("Doe", "John", std::nullopt, "Jr.")};
    csl::Names n = names({NV::Author});
    csl::Name& name = std::get<csl::Name>(n.children[0]);
    csl::NamePart family;
    family.name = csl::NamePartName::Family;
    family.text_case = csl::TextCase::Uppercase;
    family.formatting.font_variant = csl::FontVariant::SmallCaps;
    family.affixes.suffix = "!";
    name.parts.push_back(family);
    EXPECT_EQ(dump(f.tree(n)), R"(elem(names)[elem(name)["John " "DOE "/c "Jr.!"]])");
}

}  // namespace
}  // namespace tessel::engine
