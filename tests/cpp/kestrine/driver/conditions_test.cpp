// Choose condition tests, one at a time, on a context of their own.
#include <string>
#include <vector>

#include "kestrine/csl/conditions.hpp"
#include "support.hpp"

namespace tessel::engine::testing {
namespace {

struct ConditionFixture {
    SharedStyle style = style_xml(style_text("", "<layout/>"));
    types::Entry entry{"k", types::EntryType::Book};

    RenderContext context(CiteInfo cite = {}) const {
        LocaleData data;
        data.style = style.get();
        return RenderContext(data, entry, std::move(cite), std::nullopt, std::nullopt);
    }
};

// The branch's tests as they are read: "t" true, "f" false; match decides
// the result by the renderer's rule.
std::string results(const csl::Conditions& conditions, RenderContext& context) {
    std::string out;
    ConditionIterator it(conditions, context);
    while (std::optional<bool> r = condition_test_next(it)) out += *r ? 't' : 'f';
    return out;
}

csl::Conditions conditions_of(std::string_view if_attributes) {
    const SharedStyle style = style_xml(style_text(
        "", std::string("<layout><choose><if ") + std::string(if_attributes) + R"(><text value="x"/></if></choose></layout>)"));
    return std::get<csl::Choose>(style->citation.layout.children.at(0).value).if_branch.conditions;
}

TEST(Conditions, TestsInTheirFixedOrder) {
    ConditionFixture f;
    f.entry.title = types::format_string_from_normal("   ");
    f.entry.mutable_edition() = types::maybe_typed_numeric("second");
    f.entry.mutable_page_range() = types::maybe_typed_page_ranges("12-15");
    f.entry.mutable_volume() = types::maybe_typed_numeric("4");
    types::Date date;
    date.year = 2000;
    date.approximate = true;
    f.entry.date = date;
    CiteInfo cite;
    cite.locator = CiteLocator{csl::Locator::Chapter, "3"};
    cite.ibid = IbidState::IbidWithLocator;
    struct Case {
        const char* attributes;
        const char* results;
    };
    const Case cases[] = {
        {R"(match="all")", ""},
        {R"(variable="title volume page issued author")", "ftttf"},      // title of spaces is absent
        {R"(is-numeric="edition volume page title")", "fttf"},           // edition as a word, pages typed
        {R"(is-uncertain-date="issued accessed")", "tf"},
        {R"(locator="chapter page")", "tf"},
        {R"(position="first subsequent ibid ibid-with-locator near-note")", "ftttf"},
        {R"(type="book article-journal")", "tf"},
        {R"(disambiguate="false")", "t"},
        // Groups in the fixed order, whatever the attribute order.
        {R"(variable="title" type="book" disambiguate="true" locator="chapter")", "fttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        RenderContext context = f.context(cite);
        EXPECT_EQ(results(conditions_of(c.attributes), context), c.results);
    }
}

TEST(Conditions, PageKeptAsTextIsNotNumeric) {
    ConditionFixture f;
    f.entry.mutable_page_range() = types::maybe_typed_page_ranges("iv--x, y");
    f.entry.mutable_edition() = types::maybe_typed_numeric("3");
    RenderContext context = f.context();
    EXPECT_EQ(results(conditions_of(R"(is-numeric="page edition")"), context), "ft");
}

TEST(Conditions, PositionsHaveNoValuesInTheBibliography) {
    ConditionFixture f;
    RenderContext context = f.context();
    context.in_bibliography = true;
    EXPECT_EQ(results(conditions_of(R"(position="first" type="book")"), context), "t");
}

TEST(Conditions, DisambiguateMarksTheItem) {
    ConditionFixture f;
    CiteInfo cite;
    cite.disambiguation = Choose{};
    RenderContext context = f.context(cite);
    EXPECT_FALSE(context.writing.disambiguate_consulted);
    EXPECT_EQ(results(conditions_of(R"(disambiguate="true")"), context), "t");
    EXPECT_TRUE(context.writing.disambiguate_consulted);
}

TEST(Conditions, CitationNumberTestMarksTheUsage) {
    ConditionFixture f;
    RenderContext context = f.context();
    EXPECT_EQ(results(conditions_of(R"(variable="citation-number")"), context), "t");
    EXPECT_EQ(*context.usage_state.borrow(), usage_number_mark);
}

TEST(Conditions, SuppressedVariableStillTestsPresent) {
    // A variable a substitute used is no longer written, but still tested.
    ConditionFixture f;
    f.entry.title = types::format_string_from_normal("T");
    RenderContext context = f.context();
    context.writing.suppressed.borrow_mut()->push_back(csl::Variable::standard(csl::StandardVariable::Title));
    EXPECT_EQ(results(conditions_of(R"(variable="title")"), context), "t");
}

TEST(Conditions, EachCallEvaluatesOneTest) {
    // A renderer that stops at the first false never evaluates the
    // citation-number test after it, so the item is not marked.
    ConditionFixture f;
    RenderContext context = f.context();
    const csl::Conditions conditions = conditions_of(R"(type="article-journal" variable="citation-number")");
    ConditionIterator it(conditions, context);
    EXPECT_EQ(condition_test_next(it), false);
    EXPECT_EQ(*context.usage_state.borrow(), 0);
    EXPECT_EQ(condition_test_next(it), true);
    EXPECT_EQ(*context.usage_state.borrow(), usage_number_mark);
    EXPECT_EQ(condition_test_next(it), std::nullopt);
    EXPECT_EQ(condition_test_next(it), std::nullopt);
}

TEST(Conditions, TextTests) {
    EXPECT_FALSE(text_value_has_non_white_space(types::chunked_string_from_normal(" \u00a0\t")));
    EXPECT_TRUE(text_value_has_non_white_space(types::chunked_string_from_normal(" a ")));
    EXPECT_TRUE(text_value_is_numeric(types::chunked_string_from_normal("12")));
    EXPECT_FALSE(text_value_is_numeric(types::chunked_string_from_normal("twelve")));
}

}  // namespace
}  // namespace tessel::engine::testing
