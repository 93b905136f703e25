#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dump.hpp"
#include "fixtures.hpp"
#include "kestrine/csl/context.hpp"
#include "kestrine/csl/rendering/render.hpp"

namespace tessel::engine {
namespace {

using namespace testing;

// A locale file with curly quotes, so that punctuation can move into them.
ContextFixture quoting_fixture() {
    ContextFixture f;
    f.files.push_back(locale("en-US",
                             {term(csl::Term::OpenQuote, "\u201C"), term(csl::Term::CloseQuote, "\u201D"),
                              term(csl::Term::OpenInnerQuote, "\u2018"), term(csl::Term::CloseInnerQuote, "\u2019")},
                             true));
    return f;
}

struct PushCase {
    const char* name;
    std::vector<const char*> texts;  // "<pq>" sets punctuation-in-quote; "<flush>" flushes
    bool strip_periods;
    const char* tree;
};

const PushCase push_cases[] = {
    {"a period after a period", {"a.", "."}, false, R"("a.")"},
    {"period and space after a period", {"a.", ". "}, false, R"("a. ")"},
    {"period after a flushed period", {"a.", "<flush>", "."}, false, R"("a.")"},
    {"comma after a space", {"a ", ","}, false, R"("a,")"},
    {"closing bracket after a space", {"a ", ")"}, false, "\"a)\""},
    {"word after a space keeps it", {"a ", "b"}, false, R"("a b")"},
    {"a digit after digits is written", {"10", "0"}, false, R"("100")"},
    {"a closing bracket after a closing bracket", {"(a (b)", ")"}, false, "\"(a (b))\""},
    {"a dash after a dash is not doubled", {"1\u2013", "\u2013"}, false, "\"1\u2013\""},
    {"comma moves inside the closing quote", {"\u201CT\u201D", "<pq>", ", x"}, false, "\"\u201CT,\u201D x\""},
    {"comma moves inside a flushed closing quote", {"\u201CT\u201D", "<flush>", "<pq>", ","}, false,
     "\"\u201CT,\u201D\""},
    {"period moves inside the inner quote", {"\u2018T\u2019", "<pq>", "."}, false, "\"\u2018T.\u2019\""},
    {"no pending flag: nothing moves", {"\u201CT\u201D", ","}, false, "\"\u201CT\u201D,\""},
    {"pending flag without a quote: nothing moves", {"T", "<pq>", ","}, false, R"("T,")"},
    {"strip-periods drops single periods", {"U.S.A."}, true, R"("USA")"},
    {"strip-periods keeps two of three", {"a..."}, true, R"("a..")"},
};

TEST(ContextPushStr, TextRules) {
    const ContextFixture f = quoting_fixture();
    for (const PushCase& c : push_cases) {
        SCOPED_TRACE(c.name);
        RenderContext ctx = f.context();
        ctx.writing.strip_periods = c.strip_periods;
        for (const char* text : c.texts) {
            if (std::string_view(text) == "<pq>")
                ctx.writing.punctuation_in_quote = true;
            else if (std::string_view(text) == "<flush>")
                writing_flush_buffer(ctx.writing);
            else
                context_push_str(ctx, text);
        }
        EXPECT_EQ(dump(writing_finish(std::move(ctx.writing))), c.tree);
    }
}

TEST(ContextPushStr, EmptyTextClearsPendingQuoteFlag) {
    const ContextFixture f = quoting_fixture();
    RenderContext ctx = f.context();
    context_push_str(ctx, "\u201CT\u201D ");
    ctx.writing.punctuation_in_quote = true;
    context_push_str(ctx, "");
    EXPECT_FALSE(ctx.writing.punctuation_in_quote);
    context_push_str(ctx, ",");
    EXPECT_EQ(dump(writing_finish(std::move(ctx.writing))), "\"\u201CT\u201D,\"");
}

TEST(ContextPushStr, TextCaseFromTheCaseStack) {
    const ContextFixture f;
    RenderContext ctx = f.context();
    std::size_t p = writing_push_case(ctx.writing, csl::TextCase::Uppercase);
    context_push_str(ctx, "ab");
    writing_pop_case(ctx.writing, p);
    context_push_str(ctx, "cd");
    EXPECT_EQ(dump(writing_finish(std::move(ctx.writing))), R"("ABcd")");
}

TEST(ContextPushChunked, MathIsMarkupAndVerbatimKeepsCase) {
    const ContextFixture f;
    RenderContext ctx = f.context();
    types::ChunkedString s;
    types::chunked_string_push_str(s, "a ", types::ChunkKind::Normal);
    types::chunked_string_push_str(s, "NASA", types::ChunkKind::Verbatim);
    types::chunked_string_push_str(s, " b ", types::ChunkKind::Normal);
    types::chunked_string_push_str(s, "x^2", types::ChunkKind::Math);
    std::size_t p = writing_push_case(ctx.writing, csl::TextCase::Lowercase);
    context_push_chunked(ctx, s);
    writing_pop_case(ctx.writing, p);
    EXPECT_EQ(dump(writing_finish(std::move(ctx.writing))), R"("a NASA b " math(x^2))");
}

TEST(ContextPushLink, UnfoldedTextUnderTheHeadFormatting) {
    const ContextFixture f;
    RenderContext ctx = f.context();
    csl::Formatting bold;
    bold.font_weight = csl::FontWeight::Bold;
    std::size_t p = writing_push_format(ctx.writing, bold);
    types::ChunkedString s;
    types::chunked_string_push_str(s, "see ", types::ChunkKind::Normal);
    types::chunked_string_push_str(s, "x", types::ChunkKind::Math);
    context_push_str(ctx, "pre ");
    context_push_link(ctx, s, "https://example.org/");
    context_push_transparent(ctx, 4);
    writing_pop_format(ctx.writing, p);
    EXPECT_EQ(dump(writing_finish(std::move(ctx.writing))),
              R"("pre "/b link("see $x$"->https://example.org/)/b ph(4))");
}

struct SuffixCase {
    const char* name;
    const char* prefix;
    std::vector<const char*> texts;
    const char* suffix;
    const char* tree;
};

const SuffixCase suffix_cases[] = {
    {"a level with only its prefix is dropped", "(", {}, ")", ""},
    {"prefix and white space count as empty", "(", {"  "}, ")", ""},
    {"a period is not doubled", "", {"a."}, ".", R"("a.")"},
    {"a period after a closing quote is written", "", {"a.\u201D"}, ".", "\"a.\u201D.\""},
    {"a closing bracket is never taken as doubled", "(", {"Smith (ed.)"}, ")", "\"(Smith (ed.))\""},
    {"a closing quote suffix after a closing quote", "", {"\u201Ca\u201D"}, "\u201D", "\"\u201Ca\u201D\u201D\""},
    {"period and space after a period", "", {"a."}, ". ", R"("a. ")"},
    {"an empty suffix writes nothing", "(", {"a"}, "", R"("(a")"},
};

TEST(ContextCommitWithSuffix, SuffixRules) {
    const ContextFixture f;
    for (const SuffixCase& c : suffix_cases) {
        SCOPED_TRACE(c.name);
        RenderContext ctx = f.context();
        ElemLocation l =
            writing_push_elem(ctx.writing, *c.prefix ? std::optional<std::string_view>(c.prefix) : std::nullopt);
        for (const char* text : c.texts) context_push_str(ctx, text);
        context_commit_with_suffix(ctx, c.suffix, l);
        EXPECT_EQ(dump(writing_finish(std::move(ctx.writing))), c.tree);
    }
}

TEST(ContextCommitWithSuffix, LooksIntoTheLastElement) {
    const ContextFixture f;
    RenderContext ctx = f.context();
    ElemLocation outer = writing_push_elem(ctx.writing, std::nullopt);
    ElemLocation inner = writing_push_elem(ctx.writing, std::nullopt);
    context_push_str(ctx, "p.");
    writing_commit_elem(ctx.writing, inner, std::nullopt, ElemMeta::of(ElemMetaKind::Text));
    context_commit_with_suffix(ctx, ".", outer);
    EXPECT_EQ(dump(writing_finish(std::move(ctx.writing))), R"(elem(text)["p."])");
}

TEST(CheckedResolvers, SubstituteReadsAreRecordedAndSuppressedOnesReadAbsent) {
    ContextFixture f;
    f.item.title = fs("Rivers");
    f.item.date = year(1986);
    RenderContext ctx = f.context();
    // While a substitute renders, reads are recorded as its own and still
    // read present.
    ctx.writing.suppress_queried = true;
    EXPECT_EQ(plain(resolve_standard_variable_checked(ctx, csl::TermForm::Long, csl::StandardVariable::Title)),
              "Rivers");
    EXPECT_NE(resolve_date_variable_checked(ctx, csl::DateVariable::Issued), nullptr);
    ctx.writing.suppress_queried = false;
    EXPECT_EQ(plain(resolve_standard_variable_checked(ctx, csl::TermForm::Short, csl::StandardVariable::Title)),
              "Rivers");
    EXPECT_EQ(ctx.writing.suppressed.borrow()->size(), 0u);
    VariableSet expected;
    expected.add(csl::Variable::standard(csl::StandardVariable::Title));
    expected.add(csl::Variable::date(csl::DateVariable::Issued));
    EXPECT_EQ(ctx.writing.substitute_reads, expected);
    // Once used up they read absent; other variables are untouched.
    ctx.writing.suppressed.borrow_mut()->add_all(ctx.writing.substitute_reads);
    EXPECT_FALSE(resolve_standard_variable_checked(ctx, csl::TermForm::Short, csl::StandardVariable::Title));
    EXPECT_EQ(resolve_date_variable_checked(ctx, csl::DateVariable::Issued), nullptr);
    EXPECT_EQ(ctx.writing.suppressed.borrow()->size(), 2u);
    EXPECT_FALSE(resolve_page_variable_checked(ctx));
    EXPECT_EQ(ctx.writing.suppressed.borrow()->size(), 2u);
}

// Layout: a group delimited by "; " of names(author) with substitute
// [title], then a choose on title (variable test) writing "has title" or
// "no title".
csl::IndependentStyle substitute_style() {
    csl::IndependentStyle style;
    csl::Names names;
    names.variables = {csl::NameVariable::Author};
    names.children.push_back(csl::Substitute{{text_variable(csl::StandardVariable::Title)}});
    csl::Choose choose;
    choose.if_branch.conditions.variable = {csl::Variable::standard(csl::StandardVariable::Title)};
    choose.if_branch.children = {text_value("has title")};
    choose.else_children = csl::Elements{text_value("no title")};
    csl::Group group;
    group.children = {csl::Element{names}, csl::Element{choose}};
    group.delimiter = "; ";
    style.citation.layout.children = {csl::Element{group}};
    return style;
}

TEST(RenderCiteItem, SubstitutedVariableStillTestsPresent) {
    ContextFixture f;
    f.style = substitute_style();
    f.item.title = fs("Rivers");
    const ElementRenderer& renderer = element_renderer();
    RenderContext ctx = render_cite_item(renderer, f.data(), f.item, CiteInfo{}, std::nullopt, std::nullopt,
                                         CollapseMode::Full);
    EXPECT_EQ(dump(writing_finish(std::move(ctx.writing))), R"(elem(names)[elem(text)["Rivers"]] "; " "has title")");

    f.item.author = persons({"Doe"});
    RenderContext named = render_cite_item(renderer, f.data(), f.item, CiteInfo{}, std::nullopt, std::nullopt,
                                           CollapseMode::Full);
    ASSERT_TRUE(named.writing.names_record);
    EXPECT_EQ(named.writing.names_record->variables, std::vector<csl::NameVariable>{csl::NameVariable::Author});
    EXPECT_EQ(dump(writing_finish(std::move(named.writing))),
              R"(elem(names)[elem(name)["Doe"]] "; " "has title")");
}

// Records what the renderer saw while it rendered.
class SpyRenderer final : public ElementRenderer {
public:
    mutable RenderMode mode = RenderMode::Unrestricted;
    mutable std::optional<std::string> names_delimiter;
    void render_layout_children(const csl::Layout&, RenderContext& context) const override {
        mode = context.render_mode;
        names_delimiter = context.writing.name_options.names_delimiter;
    }
    void render_layout_element(const csl::Element&, RenderContext&) const override {}
    bool elem_will_render_variable(const csl::Element&, RenderContext&, csl::Variable) const override {
        return false;
    }
};

TEST(RenderCiteItem, CollapseModeSetsRenderModeAndCitationNameOptionsApply) {
    ContextFixture f;
    f.style.name_options.names_delimiter = "style";
    f.style.citation.name_options.names_delimiter = "citation";
    const SpyRenderer spy;
    const std::pair<CollapseMode, RenderMode> modes[] = {{CollapseMode::Full, RenderMode::Unrestricted},
                                                         {CollapseMode::SuppressNames, RenderMode::SuppressNames},
                                                         {CollapseMode::YearSuffixOnly, RenderMode::YearSuffixOnly}};
    for (auto [collapse, mode] : modes) {
        RenderContext ctx = render_cite_item(spy, f.data(), f.item, CiteInfo{}, std::nullopt, std::nullopt, collapse);
        EXPECT_EQ(spy.mode, mode);
        EXPECT_EQ(spy.names_delimiter, "citation");
        EXPECT_EQ(ctx.render_mode, RenderMode::Unrestricted);
        EXPECT_EQ(ctx.writing.name_options.names_delimiter, "style");
        EXPECT_TRUE(ctx.writing.name_options_stack.empty());
    }
}

TEST(CheckedResolvers, LabelAndNumberMarks) {
    ContextFixture f;
    f.item.author = persons({"Alpha"});
    f.item.date = year(1984);
    CiteInfo cite;
    cite.citation_number = 3;

    RenderContext citation = f.context(cite);
    auto number = resolve_number_variable_checked(citation, csl::NumberVariable::CitationNumber);
    ASSERT_TRUE(number && number->unsigned_number());
    EXPECT_EQ(*number->unsigned_number(), 4u);
    EXPECT_EQ(*citation.usage_state.borrow(), usage_number_mark);
    EXPECT_EQ(plain(resolve_standard_variable_checked(citation, csl::TermForm::Long,
                                                      csl::StandardVariable::CitationLabel)),
              "Alp84");
    EXPECT_EQ(*citation.usage_state.borrow(), usage_number_mark | usage_label_mark);

    // A bibliography shows whichever of the two the citations showed.
    cite.usage_state = usage_number_mark;
    RenderContext numbers = f.context(cite);
    numbers.in_bibliography = true;
    EXPECT_EQ(plain(resolve_standard_variable_checked(numbers, csl::TermForm::Long,
                                                      csl::StandardVariable::CitationLabel)),
              "4");
    cite.usage_state = usage_label_mark;
    RenderContext labels = f.context(cite);
    labels.in_bibliography = true;
    auto shown = resolve_number_variable_checked(labels, csl::NumberVariable::CitationNumber);
    ASSERT_TRUE(shown && shown->text());
    EXPECT_EQ(*shown->text(), "Alp84");
    EXPECT_EQ(*labels.usage_state.borrow(), usage_label_mark);  // a bibliography adds no marks
}

TEST(CheckedResolvers, YearSuffixAndLocatorComeFromTheCite) {
    ContextFixture f;
    CiteInfo cite;
    RenderContext none = f.context(cite);
    EXPECT_FALSE(resolve_standard_variable_checked(none, csl::TermForm::Long, csl::StandardVariable::YearSuffix));
    EXPECT_FALSE(resolve_number_variable_checked(none, csl::NumberVariable::Locator));

    cite.disambiguation = YearSuffix{27};
    cite.locator = CiteLocator{csl::Locator::Page, "12a"};
    RenderContext with = f.context(cite);
    EXPECT_EQ(plain(resolve_standard_variable_checked(with, csl::TermForm::Long, csl::StandardVariable::YearSuffix)),
              "ab");
    auto locator = resolve_number_variable_checked(with, csl::NumberVariable::Locator);
    ASSERT_TRUE(locator && locator->numeric());
    EXPECT_EQ(types::numeric_to_string(*locator->numeric()), "12a");

    cite.locator = CiteLocator{csl::Locator::Page, "intro"};
    RenderContext text = f.context(cite);
    locator = resolve_number_variable_checked(text, csl::NumberVariable::Locator);
    ASSERT_TRUE(locator && locator->text());
    EXPECT_EQ(*locator->text(), "intro");
}

}  // namespace
}  // namespace tessel::engine
