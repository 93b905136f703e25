/*
 * Checks the element-tree helpers: the empty, content and text-length predicates, finding
 * meta-tagged children, plain-text conversion where display blocks meet, walks over very wide and
 * deep trees, meta equality and merging style formatting over a base. The text and elem helpers
 * build leaves and elements tersely, and the table-driven tests run each case under SCOPED_TRACE
 * so a failure names its case.
 */
#include <string>

#include <gtest/gtest.h>

#include "dump.hpp"
#include "kestrine/csl/tree.hpp"

namespace tessel::engine {
namespace {

ElemChild text(std::string t) { return Formatted{std::move(t), {}}; }

// Meta is only attached when a kind is given; otherwise the element has none.
ElemChild elem(ElemChildren children, std::optional<ElemMetaKind> meta = std::nullopt,
               std::optional<ElemDisplay> display = std::nullopt) {
    Elem e{std::move(children), display, std::nullopt};
    if (meta) e.meta = ElemMeta::of(*meta);
    return e;
}

struct PredicateCase {
    const char* name;
    ElemChild child;
    bool empty;
    bool content;
    std::size_t length;
};

TEST(ElemTree, Predicates) {
    const PredicateCase cases[] = {
        {"empty text", text(""), true, false, 0},
        {"white space", text(" \u00A0"), false, false, 3},
        {"placeholder", Transparent{1, {}}, false, true, 0},
        {"empty link", Link{{"", {}}, "u"}, true, true, 0},
        {"element of empties", elem({text(""), elem({})}), true, false, 0},
        {"nested content", elem({text(" "), elem({Markup{"x"}})}), false, true, 2},
    };
    for (const PredicateCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(elem_child_is_empty(c.child), c.empty);
        EXPECT_EQ(elem_child_has_content(c.child), c.content);
        EXPECT_EQ(elem_child_text_len(c.child), c.length);
    }
}

TEST(ElemTree, FindChildAndPlainText) {
    const ElemChild tree = elem({text("a"), elem({text("b")}, ElemMetaKind::CitationLabel),
                                 elem({elem({text("1999")}, ElemMetaKind::Date)}, std::nullopt, ElemDisplay::Block),
                                 Transparent{0, {}}});
    // With false the search reaches the Date element nested under the block element; with true it
    // stops at the citation-label element; a bare text leaf yields null.
    const Elem* date = elem_find_child(false, tree);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->meta->kind, ElemMetaKind::Date);
    EXPECT_EQ(elem_find_child(true, tree)->meta->kind, ElemMetaKind::CitationLabel);
    EXPECT_EQ(elem_find_child(false, text("x")), nullptr);
    std::string plain;
    elem_child_to_plain_text(tree, plain);
    // The block display puts "1999" on its own line, with a line feed before and after, and the
    // placeholder adds no text.
    EXPECT_EQ(plain, "ab\n1999\n");
}

struct DisplayTextCase {
    const char* name;
    ElemChildren children;
    const char* text;
};

TEST(ElemTree, DisplayBlocksThatMeetStandOneSpaceApart) {
    using D = ElemDisplay;
    // Adjacent display blocks gain one space between them unless white space, a line feed or plain
    // text already separates them; an empty block between still counts as meeting, and inline
    // elements get no space.
    const DisplayTextCase cases[] = {
        {"margin and inline", {elem({text("1")}, std::nullopt, D::LeftMargin), elem({text("A")}, std::nullopt, D::RightInline)},
         "1 A"},
        {"after a block's line feed", {elem({text("A")}, std::nullopt, D::Block), elem({text("1")}, std::nullopt, D::Indent)},
         "\nA\n1"},
        {"white space already there", {elem({text("1 ")}, std::nullopt, D::LeftMargin), elem({text("A")}, std::nullopt, D::RightInline)},
         "1 A"},
        {"text between", {elem({text("1")}, std::nullopt, D::LeftMargin), text("."), elem({text("A")}, std::nullopt, D::Indent)},
         "1.A"},
        {"an empty block between", {elem({text("1")}, std::nullopt, D::LeftMargin), elem({}, std::nullopt, D::Indent),
                                    elem({elem({text("A")}, std::nullopt, D::RightInline)})},
         "1 A"},
        {"inline elements", {elem({text("1")}), elem({text("A")})}, "1A"},
    };
    for (const DisplayTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(elem_children_to_plain_text(c.children), c.text);
    }
}

// A tree wider and deeper than a walk keeps pending in place: the walks
// still see its leaves in order.
ElemChild wide_and_deep(const std::string& leaf, const std::string& last, std::string& expected) {
    ElemChildren wide;
    for (int i = 0; i < 100; ++i) {
        wide.push_back(i % 3 == 0 ? elem({text(leaf)}) : text(leaf));
        expected += leaf;
    }
    wide.push_back(elem({text(last)}, ElemMetaKind::Date));
    expected += last;
    ElemChild tree = elem(std::move(wide));
    for (int depth = 0; depth < 60; ++depth) {
        tree = elem({text(leaf), std::move(tree), elem({text(leaf)})});
        expected = leaf + expected + leaf;
    }
    return tree;
}

TEST(ElemTree, WalksKeepTheOrderOfWideAndDeepTrees) {
    std::string expected;
    const ElemChild numbered = wide_and_deep("1", "2", expected);
    std::string plain;
    elem_child_to_plain_text(numbered, plain);
    EXPECT_EQ(plain, expected);
    // The length matches expected.size() because every leaf here is one ASCII byte.
    EXPECT_EQ(elem_child_text_len(numbered), expected.size());
    const Elem* date = elem_find_child(false, numbered);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(elem_children_to_plain_text(date->children), "2");
    // Only the last leaf, the deepest and furthest, has content or text.
    std::string blank;
    // Every other leaf is white space or empty, so content and emptiness turn on the last leaf
    // alone.
    EXPECT_TRUE(elem_child_has_content(wide_and_deep(" ", "x", blank)));
    EXPECT_FALSE(elem_child_has_content(wide_and_deep(" ", " ", blank)));
    EXPECT_FALSE(elem_child_is_empty(wide_and_deep("", "x", blank)));
    EXPECT_TRUE(elem_child_is_empty(wide_and_deep("", "", blank)));
}

TEST(ElemTree, MetaEqualityLooksAtItsKindsData) {
    EXPECT_EQ(ElemMeta::name(csl::NameVariable::Author, 1), ElemMeta::name(csl::NameVariable::Author, 1));
    EXPECT_NE(ElemMeta::name(csl::NameVariable::Author, 1), ElemMeta::name(csl::NameVariable::Editor, 1));
    EXPECT_NE(ElemMeta::entry(1), ElemMeta::entry(2));
    ElemMeta date = ElemMeta::of(ElemMetaKind::Date);
    ElemMeta other_date = date;
    // A Date meta compares equal even when place differs, since equality only looks at the data
    // its kind uses.
    other_date.place = 9;  // not part of a Date meta
    EXPECT_EQ(date, other_date);
    const types::Person a(types::PersonParts{.name = "A"});
    const types::Person b(types::PersonParts{.name = "A", .given_name = "G"});
    // Persons differing only in given name make the names metas unequal, so equality compares the
    // persons' fields.
    EXPECT_NE(ElemMeta::names_meta({{csl::NameVariable::Author, {a}}}),
              ElemMeta::names_meta({{csl::NameVariable::Author, {b}}}));
}

TEST(ElemTree, FormattingOverStyle) {
    csl::Formatting style;
    style.font_style = csl::FontStyle::Oblique;
    style.vertical_align = csl::VerticalAlign::Sup;
    Formatting base;
    base.font_weight = FontWeight::Bold;
    const Formatting merged = formatting_over(style, base);
    // The style's oblique font style comes out as italic, its vertical align is carried over, and
    // the base's bold weight survives where the style sets no weight.
    EXPECT_EQ(merged.font_style, FontStyle::Italic);
    EXPECT_EQ(merged.font_weight, FontWeight::Bold);
    EXPECT_EQ(merged.vertical_align, VerticalAlign::Sup);
}

}  // namespace
}  // namespace tessel::engine
