// The plain tree of a rendered result: the element tree with every
// enumeration written as its name, links filtered as in the HTML output and
// placeholders summarised, holding only owned texts, fixed names and
// numbers, ready to be written as JSON.
//
// The conversion reads the shared result, copies what it needs and never
// fails; it keeps no state and may run on any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrine/csl/tree.hpp"
#include "render/output.hpp"

namespace tessel::render {

struct PlainTreeNode;

// The names of the five formatting properties' values, in property order.
struct PlainFormatting {
    std::string_view font_style;       // "Normal", "Italic"
    std::string_view font_variant;     // "Normal", "SmallCaps"
    std::string_view font_weight;      // "Normal", "Bold", "Light"
    std::string_view text_decoration;  // "None", "Underline"
    std::string_view vertical_align;   // "None", "Baseline", "Sup", "Sub"

    friend bool operator==(const PlainFormatting&, const PlainFormatting&) = default;
};

struct PlainText {
    std::string text;
    PlainFormatting formatting;
};

struct PlainElement {
    std::vector<PlainTreeNode> children;
    std::optional<std::string_view> display;  // "Block", "LeftMargin", "RightInline", "Indent"; none inline
    std::optional<std::string_view> meta;     // the meta kind's name: "Names", "Date", ...
};

struct PlainMarkup {
    std::string value;
};

struct PlainLink {
    std::string text;
    std::string url;  // accepted by safe_link_url, trimmed
    PlainFormatting formatting;
};

struct PlainTransparent {
    std::string format;  // formatting_summary
    std::size_t cite_idx = 0;
};

struct PlainBibliographyEntry {
    std::string key;
    // With a first field, its node comes first here as well.
    std::vector<PlainTreeNode> children;
    std::unique_ptr<PlainTreeNode> first_field;
};

struct PlainTreeNode {
    std::variant<PlainText, PlainElement, PlainMarkup, PlainLink, PlainTransparent, PlainBibliographyEntry> value;
};

PlainFormatting plain_formatting(const engine::Formatting& formatting);

// "Normal" for the default formatting; otherwise all five properties as
// name=value pairs joined by ",": "font_style=Italic,font_variant=Normal,...".
std::string formatting_summary(const engine::Formatting& formatting);

PlainTreeNode elem_child_to_plain_node(const engine::ElemChild& child);
std::vector<PlainTreeNode> elem_children_to_plain_nodes(const engine::ElemChildren& children);

// Empty: no nodes; a citation: one node per child; a bibliography: one
// entry node per item.
std::vector<PlainTreeNode> rendered_tree_to_plain(const RenderedTree& tree);

}  // namespace tessel::render
