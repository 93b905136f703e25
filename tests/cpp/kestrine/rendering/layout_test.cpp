// The layout walk, the element checks and the renderer of text, number,
// label, group and choose.
#include <gtest/gtest.h>

#include "kestrine/csl/elem/text.hpp"
#include "support.hpp"

namespace tessel::engine {
namespace {

using namespace testing;

const csl::Variable title = csl::Variable::standard(csl::StandardVariable::Title);
const csl::Variable doi = csl::Variable::standard(csl::StandardVariable::Doi);
const csl::Variable volume = csl::Variable::number(csl::NumberVariable::Volume);

types::SerialNumber serial(std::string name, std::string value) {
    types::SerialNumber s;
    s.emplace(std::move(name), std::move(value));
    return s;
}

TEST(ElemTree, PlainTextOfBlocksAndPlaceholders) {
    ElemChildren children;
    children.emplace_back(Elem{{Formatted{"a", {}}}, std::nullopt, std::nullopt});
    children.emplace_back(Elem{{Formatted{"b", {}}}, ElemDisplay::Block, std::nullopt});
    children.emplace_back(Transparent{3, {}});
    children.emplace_back(Link{Formatted{"t", {}}, "https://x.org"});
    EXPECT_EQ(elem_children_to_plain_text(children), "a\nb\nt");
    EXPECT_EQ(elem_find_child(false, children[0]), nullptr);
}

TEST(ElemTree, StructuralTextIsEqualExactlyWhenElementsAre) {
    const Elem a{{Formatted{"ab", {}}}, std::nullopt, ElemMeta::of(ElemMetaKind::Text)};
    Elem b{{Formatted{"a", {}}, Formatted{"b", {}}}, std::nullopt, ElemMeta::of(ElemMetaKind::Text)};
    Elem c = a;
    c.children.emplace_back(Elem{{}, ElemDisplay::Indent, ElemMeta::name(csl::NameVariable::Editor, 2)});
    Elem d = c;
    std::get<Elem>(d.children.back().value).meta = ElemMeta::name(csl::NameVariable::Editor, 3);
    EXPECT_EQ(elem_structural_text(a), elem_structural_text(Elem(a)));
    EXPECT_NE(elem_structural_text(a), elem_structural_text(b));
    EXPECT_NE(elem_structural_text(c), elem_structural_text(d));
    EXPECT_EQ(elem_structural_text(c), elem_structural_text(Elem(c)));
}

// ---------------------------------------------------------------------------
// Groups, delimiters and the checks behind them

struct GroupCase {
    const char* name;
    csl::Elements children;
    const char* text;
};

TEST(Group, ShowsOnlyWithAPresentVariableOrNone) {
    RenderFixture f;
    f.item.title = fs("Rivers");
    csl::Group inner = group({el(text_value("inner"))});
    const GroupCase cases[] = {
        {"term and absent variable", {el(text_term(csl::Term::And)), el(text_var(csl::StandardVariable::Note))}, ""},
        {"term and present variable", {el(text_term(csl::Term::And)), el(text_var(title))}, "andRivers"},
        {"terms only", {el(text_term(csl::Term::And)), el(text_value("x"))}, "andx"},
        {"absent variable beside a nested group that renders",
         {el(text_var(csl::StandardVariable::Note)), el(inner)},
         "inner"},
        {"year-suffix that resolves to nothing calls no variable", {el(text_var(csl::StandardVariable::YearSuffix)),
                                                                     el(text_value("v"))},
         "v"},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.text(group(c.children)), c.text);
    }
}

TEST(Group, OneDelimiterOverThreeChildrenWithAnEmptyMiddle) {
    RenderFixture f;
    f.item.title = fs("T");
    const csl::Elements children = {el(text_value("a")), el(text_var(csl::StandardVariable::Note)), el(text_var(title))};
    EXPECT_EQ(dump(f.tree(group(children, ", "))), R"("a" ", " elem(text)["T"])");
}

TEST(Group, SpacingAndPunctuationAroundChildrenThatWriteNothing) {
    using P = csl::DatePartName;
    csl::DatePart spaced_day = date_part(P::Day);
    spaced_day.affixes.prefix = " ";
    csl::DatePart spaced_year = date_part(P::Year);
    spaced_year.affixes.prefix = " ";
    const csl::Date month_day = date_element({date_part(P::Month), spaced_day});
    const csl::Date year = date_element({date_part(P::Year)});
    csl::Text quoted = text_value("T");
    quoted.quotes = true;
    struct Case {
        const char* name;
        csl::Elements layout;
        const char* text;
        bool punctuation_in_quote = false;
    };
    const Case cases[] = {
        // A year-only date passes the check but has no month or day.
        {"no delimiter before a date without the parts asked for",
         {el(group({el(year), el(month_day)}, ", "))},
         "2021"},
        {"no delimiter left before the next group's",
         {el(group({el(group({el(text_value("122")), el(month_day)}, " ")), el(text_value("40"))}, ": "))},
         "122: 40"},
        {"a prefix space after a delimiter space",
         {el(group({el(text_value("ACM")), el(date_element({date_part(P::Month), spaced_year}))}, ", "))},
         "ACM, 2021"},
        {"a dropped delimiter gives back the punctuation it cut",
         {el(group({el(with_affixes(text_value("a"), std::nullopt, ", ")), el(month_day)}, ", ")), el(text_value("b"))},
         "a, b"},
        {"a dropped delimiter leaves the next period to go into the quote",
         {el(group({el(quoted), el(month_day)}, ". ")), el(text_value(". x"))},
         "\u201CT.\u201D x",
         true},
        {"a trailing suffix space at the end of the item", {el(with_affixes(text_value("x"), std::nullopt, ". "))}, "x."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFixture f;
        if (c.punctuation_in_quote) {
            f.files[0].options.emplace();
            f.files[0].options->punctuation_in_quote = true;
        }
        f.item.date = date(2021);
        EXPECT_EQ(f.text(c.layout), c.text);
    }
}

TEST(Group, ChecksPredictTheGroup) {
    RenderFixture f;
    RenderContext ctx = f.context();
    const csl::Element absent = el(group({el(text_term(csl::Term::And)), el(text_var(title))}));
    ElementInfo info = elem_will_have_info(absent, ctx);
    EXPECT_FALSE(info.renders);
    EXPECT_TRUE(info.has_variables);
    EXPECT_FALSE(info.has_non_empty_variables);
    f.item.title = fs("T");
    RenderContext with_title = f.context();
    EXPECT_TRUE(elem_will_have_info(absent, with_title).renders);
}

// The layout delimiter joins cites; within one cite it separates nothing,
// not even the children of a branch taken at the top level. A group around
// the branch still puts its own delimiter between them.
TEST(Layout, TheLayoutDelimiterSeparatesNothingWithinACite) {
    RenderFixture f;
    f.style.citation.layout.delimiter = "; ";
    csl::Choose choose;
    choose.if_branch.children = {el(text_value("x")), el(text_value("y"))};
    EXPECT_EQ(f.text({el(text_value("a")), el(text_value("b")), el(choose)}), "abxy");
    csl::Group group;
    group.delimiter = ", ";
    group.children = {el(choose)};
    EXPECT_EQ(f.text({el(text_value("a")), el(group)}), "ax, y");
}

// ---------------------------------------------------------------------------
// Choose

TEST(Choose, MatchModesWithoutConditions) {
    const std::pair<csl::Match, const char*> cases[] = {
        {csl::Match::All, "taken"}, {csl::Match::Any, "else"}, {csl::Match::None, "taken"}};
    for (auto [match, expected] : cases) {
        SCOPED_TRACE(expected);
        RenderFixture f;
        csl::Choose choose;
        choose.if_branch.conditions.match = match;
        choose.if_branch.children = {el(text_value("taken"))};
        choose.else_children = csl::Elements{el(text_value("else"))};
        EXPECT_EQ(f.text(choose), expected);
    }
}

TEST(Choose, ConditionsDoNotSuppressWhileASubstituteRenders) {
    // The substitute renders a choose testing the title and then the title:
    // the test alone must not use the title up.
    RenderFixture f;
    f.item.title = fs("T");
    csl::Choose choose;
    choose.if_branch.conditions.variable = {title};
    choose.if_branch.children = {el(text_var(title))};
    csl::Names n = names({csl::NameVariable::Author});
    n.children.push_back(csl::Substitute{{el(choose)}});
    EXPECT_EQ(f.text({el(n), el(text_var(title))}), "T");
}

// ---------------------------------------------------------------------------
// cs:text

TEST(Text, MacroOfAbsentVariablesIsDroppedWithItsAffixes) {
    RenderFixture f;
    f.style.macros.push_back(csl::Macro{"vars", {el(text_var(csl::StandardVariable::Note))}});
    f.style.macros.push_back(csl::Macro{"terms", {el(text_term(csl::Term::And))}});
    EXPECT_EQ(dump(f.tree(with_affixes(text_macro("vars"), "(", ")"))), "");
    EXPECT_EQ(f.text(with_affixes(text_macro("terms"), "(", ")")), "(and)");
    EXPECT_EQ(f.text(text_macro("missing")), "");
}

TEST(Text, IdentifierLinks) {
    struct Case {
        const char* name;
        const char* doi;
        std::optional<std::string> prefix;
        const char* tree;
    };
    const Case cases[] = {
        {"resolver prefix joins the link", "10.1/x", "https://doi.org/",
         R"(elem(text)[link("https://doi.org/10.1/x"->https://doi.org/10.1/x)])"},
        {"other prefix stays text", "10.1/x", "doi:",
         R"(elem(text)["doi:" link("10.1/x"->https://doi.org/10.1/x)])"},
        {"characters that would break the URL are encoded", "10.1/a#b?c%d <e>", std::nullopt,
         R"(elem(text)[link("10.1/a#b?c%d <e>"->https://doi.org/10.1/a%23b%3Fc%25d%20%3Ce%3E)])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFixture f;
        f.item.mutable_serial_number() = serial("doi", c.doi);
        EXPECT_EQ(dump(f.tree(with_affixes(text_var(doi), c.prefix, std::nullopt))), c.tree);
    }
}

TEST(Text, QuotesNestAndTakePunctuationInside) {
    RenderFixture f;
    f.files[0].options.emplace();
    f.files[0].options->punctuation_in_quote = true;
    f.item.title = fs("T");
    f.style.macros.push_back(csl::Macro{"inner", {el([] {
                                            csl::Text t = text_var(title);
                                            t.quotes = true;
                                            return t;
                                        }())}});
    csl::Text outer = text_macro("inner");
    outer.quotes = true;
    EXPECT_EQ(f.text({el(outer), el(text_value(", x"))}), "\u201C\u2018T\u2019,\u201D x");
    csl::Text single = text_var(title);
    single.quotes = true;
    EXPECT_EQ(f.text({el(single), el(text_value(", x"))}), "\u201CT,\u201D x");
}

TEST(Text, TitleCaseOnlyForEnglishItems) {
    struct Case {
        const char* name;
        std::optional<std::string> entry_language;
        std::optional<std::string> request_locale;
        const char* text;
    };
    const Case cases[] = {
        {"entry in German", "de", "en-US", "a tale of rivers"},
        {"no language, en-GB locale", std::nullopt, "en-GB", "A Tale of Rivers"},
        {"no language, fr-FR locale", std::nullopt, "fr-FR", "a tale of rivers"},
        {"entry in English, fr-FR locale", "en", "fr-FR", "A Tale of Rivers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFixture f;
        f.item.title = fs("a tale of rivers");
        if (c.entry_language) {
            types::LanguageId language;
            language.language = *c.entry_language;
            f.item.mutable_language() = language;
        }
        f.request_locale = c.request_locale;
        csl::Text t = text_var(title);
        t.text_case = csl::TextCase::Title;
        EXPECT_EQ(f.text(t), c.text);
        t.text_case = csl::TextCase::Uppercase;
        EXPECT_EQ(f.text(t), "A TALE OF RIVERS");
    }
}

TEST(Text, SuffixIsNotDoubled) {
    RenderFixture f;
    f.item.title = fs("Rivers.");
    EXPECT_EQ(f.text(with_affixes(text_var(title), std::nullopt, ".")), "Rivers.");
}

TEST(Text, PageTextWithEnDashes) {
    RenderFixture f;
    f.item.mutable_page_range() = types::MaybeTyped<types::PageRanges>{std::string("A-3")};
    EXPECT_EQ(f.text(text_var(csl::Variable::page())), "A\u20133");
}

TEST(Text, OneVariableModeRendersOnlyThatVariable) {
    RenderFixture f;
    f.item.title = fs("T");
    f.item.author = families({"Doe"});
    f.item.mutable_volume() = types::maybe_typed_numeric("4");
    f.item.date = date(2020);
    f.mode = RenderMode::VariableOnly;
    f.mode_variable = csl::Variable::name(csl::NameVariable::Author);
    EXPECT_EQ(f.text({el(text_var(title)), el(number(volume)),
                      el(date_element({date_part(csl::DatePartName::Year)})),
                      el(names({csl::NameVariable::Editor})), el(names({csl::NameVariable::Author}))}),
              "Doe");
}

TEST(Text, MacrosThatDoubleLevelAfterLevelStopAtTheBudget) {
    // m0 calls m1 twice, m1 calls m2 twice, ... : 2^40 calls in full.
    RenderFixture f;
    for (int i = 0; i < 40; ++i) {
        const std::string next = "m" + std::to_string(i + 1);
        f.style.macros.push_back(csl::Macro{"m" + std::to_string(i), {el(text_macro(next)), el(text_macro(next))}});
    }
    f.style.macros.push_back(csl::Macro{"m40", {el(text_value("x"))}});
    f.style.citation.layout.children = {el(text_macro("m0"))};
    RenderContext ctx = f.context();
    render_layout_children(f.style.citation.layout, ctx);
    EXPECT_GT(ctx.element_steps, std::uint64_t{1} << 18);
    const std::string text = elem_children_to_plain_text(writing_finish(std::move(ctx.writing)));
    EXPECT_LT(text.size(), std::size_t{1} << 18);
}

// ---------------------------------------------------------------------------
// cs:number and cs:label

TEST(Number, AbsentAtTopLevelLeavesAnEmptyElementButIsSkippedInAGroup) {
    RenderFixture f;
    csl::Number n = number(volume);
    n.affixes.prefix = "(";
    EXPECT_EQ(dump(f.tree(n)), "elem(number)[]");
    EXPECT_EQ(dump(f.tree(group({el(n), el(text_value("x"))}))), "");
    EXPECT_EQ(dump(f.tree(group({el(text_value("x")), el(n)}, ", "))), "");
}

TEST(Label, PluralFollowsTheValue) {
    struct Case {
        const char* volume;
        csl::LabelPlural plural;
        const char* text;
    };
    const Case cases[] = {
        {"4", csl::LabelPlural::Contextual, "volume 4"},
        {"4-6", csl::LabelPlural::Contextual, "volumes 4\u20136"},
        {"4", csl::LabelPlural::Always, "volumes 4"},
        {"4-6", csl::LabelPlural::Never, "volume 4\u20136"},
        {"four", csl::LabelPlural::Contextual, "volume four"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        RenderFixture f;
        f.item.mutable_volume() = types::maybe_typed_numeric(c.volume);
        csl::Label l = label(volume);
        l.plural = c.plural;
        l.affixes.suffix = " ";
        EXPECT_EQ(f.text({el(l), el(number(volume))}), c.text);
    }
}

TEST(Label, PageLabelReadsThePageField) {
    RenderFixture f;
    f.item.mutable_page_range() = types::maybe_typed_page_ranges("5-6");
    csl::Label l = label(csl::Variable::page(), csl::TermForm::Short);
    l.affixes.suffix = " ";
    EXPECT_EQ(dump(f.tree({el(l), el(number(csl::Variable::page()))})),
              "elem(label)[\"pp. \"] elem(number)[\"5\u20136\"]");
    f.item.mutable_page_range().reset();
    EXPECT_EQ(f.text(l), "");
}

}  // namespace
}  // namespace tessel::engine
