// The plain tree: names of every enumeration, the link filter once more,
// placeholder summaries and bibliography entries.
#include <gtest/gtest.h>

#include "render/plain_tree.hpp"

namespace tessel::render {
namespace {

using engine::Elem;
using engine::ElemChild;
using engine::ElemChildren;
using engine::ElemDisplay;
using engine::ElemMeta;
using engine::ElemMetaKind;
using engine::Formatted;
using engine::Formatting;

// A compact dump: text("x" Normal/Normal/Normal/None/None), elem(display,meta)[...],
// markup(x), link("t"->url ...), ph(summary #idx), entry(key first=... )[...].
std::string dump(const PlainTreeNode& node);

std::string dump(const std::vector<PlainTreeNode>& nodes) {
    std::string out;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i) out += ' ';
        out += dump(nodes[i]);
    }
    return out;
}

std::string dump(const PlainFormatting& f) {
    return std::string(f.font_style) + "/" + std::string(f.font_variant) + "/" + std::string(f.font_weight) + "/" +
           std::string(f.text_decoration) + "/" + std::string(f.vertical_align);
}

std::string dump(const PlainTreeNode& node) {
    if (const auto* text = std::get_if<PlainText>(&node.value))
        return "text(\"" + text->text + "\" " + dump(text->formatting) + ")";
    if (const auto* elem = std::get_if<PlainElement>(&node.value))
        return "elem(" + std::string(elem->display.value_or("-")) + "," + std::string(elem->meta.value_or("-")) +
               ")[" + dump(elem->children) + "]";
    if (const auto* markup = std::get_if<PlainMarkup>(&node.value)) return "markup(" + markup->value + ")";
    if (const auto* link = std::get_if<PlainLink>(&node.value))
        return "link(\"" + link->text + "\"->" + link->url + " " + dump(link->formatting) + ")";
    if (const auto* ph = std::get_if<PlainTransparent>(&node.value))
        return "ph(" + ph->format + " #" + std::to_string(ph->cite_idx) + ")";
    const auto& entry = std::get<PlainBibliographyEntry>(node.value);
    return "entry(" + entry.key + " first=" + (entry.first_field ? dump(*entry.first_field) : "-") + ")[" +
           dump(entry.children) + "]";
}

TEST(PlainTree, EmptyAndCitations) {
    EXPECT_TRUE(rendered_tree_to_plain(RenderedTree{}).empty());
    Formatting bold;
    bold.font_weight = engine::FontWeight::Bold;
    ElemChildren children;
    children.emplace_back(Formatted{"  ", bold});
    children.emplace_back(Elem{{Formatted{"a", {}}, engine::Markup{"x^2"}}, std::nullopt, std::nullopt});
    children.emplace_back(Elem{{}, ElemDisplay::LeftMargin, ElemMeta::of(ElemMetaKind::CitationLabel)});
    children.emplace_back(Elem{{}, std::nullopt, ElemMeta::names_meta({})});
    const RenderedTree tree{RenderedTree::Citation{std::move(children)}};
    EXPECT_EQ(dump(rendered_tree_to_plain(tree)),
              "text(\"  \" Normal/Normal/Bold/None/None) "
              "elem(-,-)[text(\"a\" Normal/Normal/Normal/None/None) markup(x^2)] "
              "elem(LeftMargin,CitationLabel)[] elem(-,Names)[]");
}

TEST(PlainTree, LinksAndPlaceholders) {
    Formatting italic;
    italic.font_style = engine::FontStyle::Italic;
    Formatting sub_light;
    sub_light.vertical_align = engine::VerticalAlign::Sub;
    sub_light.font_weight = engine::FontWeight::Light;
    struct Case {
        ElemChild child;
        const char* dump;
    };
    const Case cases[] = {
        {ElemChild(engine::Link{Formatted{"t", italic}, " https://x.org "}),
         "link(\"t\"->https://x.org Italic/Normal/Normal/None/None)"},
        {ElemChild(engine::Link{Formatted{"t", {}}, "javascript:x"}), "text(\"t\" Normal/Normal/Normal/None/None)"},
        {ElemChild(engine::Transparent{4, {}}), "ph(Normal #4)"},
        {ElemChild(engine::Transparent{0, italic}),
         "ph(font_style=Italic,font_variant=Normal,font_weight=Normal,text_decoration=None,vertical_align=None #0)"},
        {ElemChild(engine::Transparent{1, sub_light}),
         "ph(font_style=Normal,font_variant=Normal,font_weight=Light,text_decoration=None,vertical_align=Sub #1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dump);
        EXPECT_EQ(dump(elem_child_to_plain_node(c.child)), c.dump);
    }
}

TEST(PlainTree, BibliographyEntriesRepeatTheirFirstField) {
    std::vector<engine::BibliographyItem> items;
    items.push_back(engine::BibliographyItem{
        "a", {Formatted{"x", {}}}, ElemChild(Elem{{Formatted{"1.", {}}}, ElemDisplay::LeftMargin, std::nullopt})});
    items.push_back(engine::BibliographyItem{"b", {Formatted{"y", {}}}, std::nullopt});
    const RenderedTree tree{RenderedTree::Bibliography{std::move(items)}};
    EXPECT_EQ(dump(rendered_tree_to_plain(tree)),
              "entry(a first=elem(LeftMargin,-)[text(\"1.\" Normal/Normal/Normal/None/None)])"
              "[elem(LeftMargin,-)[text(\"1.\" Normal/Normal/Normal/None/None)] "
              "text(\"x\" Normal/Normal/Normal/None/None)] "
              "entry(b first=-)[text(\"y\" Normal/Normal/Normal/None/None)]");
}

}  // namespace
}  // namespace tessel::render
