/*
 * Table-driven tests for the selector expression parser. Each row's text goes through
 * parse_selector_expr and is compared with the expected one-line tree dump or "error: " message.
 * The success table covers case folding of type names, white space and precedence: negation binds
 * tightest, then field lists, then bindings, then alternating | and &, with > loosest and chaining
 * to the left. The error table covers the first error at each failure point. Further tests check
 * error kinds, 100,000-deep nesting, builder functions against parsed trees, and name lookup by
 * lower case only.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.hpp"
#include "kestrine/selectors/selector.hpp"

namespace tessel::selectors {
namespace {

// The tree, or "error: " and the message.
std::string parse_dump(std::string_view text) {
    // On failure the error is rendered by selector_error_display, so the expected strings test the
    // message text as well as which error was chosen.
    auto parsed = parse_selector_expr(text);
    if (!parsed) return "error: " + selector_error_display(parsed.error());
    return dump(*parsed);
}

// The string_view members let the case tables be constexpr; every row points at string literals,
// which have static storage.
struct ParseCase {
    std::string_view text;
    std::string_view dump;
};

// Type names fold to lower case in the dump, while binding names (Parent) and field names (Url)
// keep their case. Fields print space-separated after "; ", and a trailing comma inside the
// brackets is accepted.
constexpr ParseCase parse_cases[] = {
    {"article", "article"},
    {"ARTICLE", "article"},
    {"Article", "article"},
    {"*", "*"},
    {"  original  ", "original"},
    {"((article))", "article"},
    // "!" binds tighter than the field list.
    {"!article[doi]", "attrs(neg(article); doi)"},
    {"!!article", "neg(neg(article))"},
    {"!(article | book)", "neg(any(article, book))"},
    {"e:article", "bind(e, article)"},
    {"Parent:book[url, page-range]", "bind(Parent, attrs(book; url page-range))"},
    {"x:(y:book)", "bind(x, bind(y, book))"},
    {"article[]", "attrs(article;)"},
    {"article[url,]", "attrs(article; url)"},
    {"article[Url,doi]", "attrs(article; Url doi)"},
    // A change of operator wraps the list so far.
    {"article | book | chapter", "any(article, book, chapter)"},
    {"article | book & chapter", "all(any(article, book), chapter)"},
    {"article & book | chapter", "any(all(article, book), chapter)"},
    {"article | book & chapter | thesis", "any(all(any(article, book), chapter), thesis)"},
    {"article | (book & chapter)", "any(article, all(book, chapter))"},
    // ">" is loosest and chains to the left.
    {"article > book > chapter", "anc(anc(article, book), chapter)"},
    {"article > (book > chapter)", "anc(article, anc(book, chapter))"},
    {"article | book > chapter & thesis", "anc(any(article, book), all(chapter, thesis))"},
    {"article > b:book > p:proceedings", "anc(anc(article, bind(b, book)), bind(p, proceedings))"},
    // Any Unicode white space separates tokens: tab, U+00A0, U+2028, U+3000.
    {"article\t>\xC2\xA0" "book", "anc(article, book)"},
    {"article\xE2\x80\xA8|\xE3\x80\x80" "book", "any(article, book)"},
    {"article>book", "anc(article, book)"},
};

// All rows run inside one test, so SCOPED_TRACE labels any failure with the input that caused it.
TEST(SelectorParse, BuildsTheTree) {
    for (const ParseCase& c : parse_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_dump(c.text), c.dump);
    }
}

// One row per place where the parser can fail.
constexpr ParseCase error_cases[] = {
    // A primary is missing: at the start, after "(", "!", "|", "&", ">", "x:".
    {"", "error: missing value"},
    {"   ", "error: missing value"},
    {"(", "error: missing value"},
    {"!", "error: missing value"},
    {"article |", "error: missing value"},
    {"article & ", "error: missing value"},
    {"article >", "error: missing value"},
    {"p:", "error: missing value"},
    {"@", "error: missing value"},
    {"![doi]", "error: missing value"},
    {"article | | book", "error: missing value"},
    // Names are lower-cased for the lookup and the message.
    {"artikel", "error: unknown entry type: `artikel`"},
    {"Artikel", "error: unknown entry type: `artikel`"},
    {"-", "error: unknown entry type: `-`"},
    {"book2", "error: unknown entry type: `book2`"},
    // A binding applies to a field-list selector; a second one needs parentheses.
    {"x:y:book", "error: unknown entry type: `y`"},
    {"!x:book", "error: unknown entry type: `x`"},
    {"article[,]", "error: malformed attribute"},
    {"article[*]", "error: malformed attribute"},
    {"article[url,,]", "error: malformed attribute"},
    {"article[", "error: malformed attribute"},
    {"article[doi", "error: missing comma"},
    {"article[doi url]", "error: missing comma"},
    {"article[doi;]", "error: missing comma"},
    {"(article", "error: unbalanced parentheses"},
    {"(article book)", "error: unbalanced parentheses"},
    {"((article)", "error: unbalanced parentheses"},
    {"(article]", "error: unbalanced parentheses"},
    // Text after a complete selector.
    {"article book", "error: unexpected token after selector: `book`"},
    {"article )", "error: unexpected token after selector: `)`"},
    {"(article))", "error: unexpected token after selector: `)`"},
    {"article[url] [doi]", "error: unexpected token after selector: `[`"},
    {"article ,", "error: unexpected token after selector: `,`"},
    // An identifier before ":" starts a binding, wherever it stands.
    {"article :", "error: missing value"},
    {"article \xC3\xA9", "error: unexpected token after selector: `\xC3\xA9`"},
};

// Each row expects exactly one message, the one for the earliest point where parsing cannot go on;
// for example, "(article]" reports unbalanced parentheses rather than a bracket error.
TEST(SelectorParse, ReportsTheFirstError) {
    for (const ParseCase& c : error_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_dump(c.text), c.dump);
    }
}

// Beyond the display text, an error carries a kind and a detail. For an unknown type the detail is
// the lower-cased name: "Artikel" gives "artikel".
TEST(SelectorParse, ErrorsCarryKindAndDetail) {
    auto parsed = parse_selector_expr("Artikel");
    ASSERT_FALSE(parsed);
    // The whole SelectorError is compared, so both kind and detail must match.
    EXPECT_EQ(parsed.error(), (SelectorError{SelectorErrorKind::UnknownEntryType, "artikel"}));
    parsed = parse_selector_expr("article book");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, SelectorErrorKind::TrailingToken);
    parsed = parse_selector_expr("(article");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, SelectorErrorKind::UnbalancedParentheses);
}

// Nesting depth comes from the caller and must never reach the call stack.
TEST(SelectorParse, DeepNestingStaysOffTheStack) {
    // The same depth is used for every construct that nests: parentheses, negation, bindings and
    // the left-leaning > chain. Parsing, applying, copying, comparing and matching must all cope
    // with it.
    constexpr std::size_t depth = 100000;
    const std::string opens(depth, '(');
    const std::string closes(depth, ')');
    const std::string bangs(depth, '!');

    // Very deep input still fails with the ordinary first error: opens with no primary give
    // missing value, and a primary with no closes gives unbalanced parentheses.
    EXPECT_EQ(parse_dump(opens), "error: missing value");
    EXPECT_EQ(parse_dump(bangs), "error: missing value");
    EXPECT_EQ(parse_dump(opens + "article"), "error: unbalanced parentheses");
    EXPECT_EQ(parse_dump(opens + "article" + closes), "article");

    // 100,000 negations cancel in pairs, so the result matches what plain article matches: the
    // article entry, but not the book.
    auto negated = parse_selector_expr(bangs + "article");
    ASSERT_TRUE(negated);
    const Entry article("a", EntryType::Article);
    const Entry book("b", EntryType::Book);
    EXPECT_TRUE(selector_apply(*negated, article));  // an even count
    EXPECT_FALSE(selector_apply(*negated, book));
    // Copy construction and == must also walk the whole 100,000-deep negation tree.
    Selector copy = *negated;
    EXPECT_TRUE(copy == *negated);

    std::string bound;
    // This builds x:(x:(...x:(article)...)), one binding per level, all with the same name. The
    // match still dumps as a single x=a.
    for (std::size_t i = 0; i < depth; ++i) bound += "x:(";
    auto bindings = parse_selector_expr(bound + "article" + closes);
    ASSERT_TRUE(bindings);
    auto matched = selector_match_bindings(*bindings, article);
    ASSERT_TRUE(matched);
    EXPECT_EQ(dump(*matched), "x=a");

    std::string chain = "article";
    // Each " > *" adds a level on the left, giving anc(anc(...anc(article, *)...), *). The article
    // entry has no parents, and the chain does not match it.
    for (std::size_t i = 0; i < depth; ++i) chain += " > *";
    auto chained = parse_selector_expr(chain);
    ASSERT_TRUE(chained);
    EXPECT_FALSE(selector_apply(*chained, article));
}

// The static builders must give trees that compare equal to the parsed ones and dump the same way.
TEST(SelectorBuild, BuildersMakeWhatTheParserMakes) {
    std::vector<Selector> alternatives;
    alternatives.push_back(Selector::binding(Selector::entry_type(EntryType::Proceedings), "p"));
    alternatives.push_back(Selector::binding(Selector::entry_type(EntryType::Book), "q"));
    const Selector built =
        Selector::ancestors(Selector::entry_type(EntryType::Article), Selector::any(std::move(alternatives)));
    auto parsed = parse_selector_expr("article > (p:proceedings | q:book)");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(built == *parsed);
    EXPECT_EQ(dump(built), "anc(article, any(bind(p, proceedings), bind(q, book)))");

    // Only one binding name differs (q against r), and the trees are unequal, so == compares
    // binding names too.
    auto other = parse_selector_expr("article > (p:proceedings | r:book)");
    ASSERT_TRUE(other);
    EXPECT_FALSE(built == *other);

    const Selector fields = Selector::attributes(Selector::neg(Selector::wildcard()), {"url", "note"});
    EXPECT_EQ(dump(fields), "attrs(neg(*); url note)");
    // A default-constructed Selector is the wildcard.
    EXPECT_EQ(dump(Selector()), "*");
}

// The parser lower-cases a name before lookup, but this function matches exact lower-case names
// only. It returns nullopt for any other spelling, including the empty string.
TEST(SelectorNames, EntryTypesByLowerCaseNameOnly) {
    EXPECT_EQ(entry_type_from_selector_name("article"), EntryType::Article);
    EXPECT_EQ(entry_type_from_selector_name("original"), EntryType::Original);
    EXPECT_EQ(entry_type_from_selector_name("exhibition"), EntryType::Exhibition);
    EXPECT_EQ(entry_type_from_selector_name("Article"), std::nullopt);
    EXPECT_EQ(entry_type_from_selector_name("articles"), std::nullopt);
    EXPECT_EQ(entry_type_from_selector_name(""), std::nullopt);
}

}  // namespace
}  // namespace tessel::selectors
