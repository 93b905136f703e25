// The plain tree. Element nodes are built bottom-up on a stack of open
// elements, so the depth of a tree never reaches the call stack.
#include "render/plain_tree.hpp"

#include <utility>

#include "render/html.hpp"

namespace tessel::render {

using engine::Elem;
using engine::ElemChild;
using engine::Formatting;

namespace {

constexpr std::string_view font_style_names[] = {"Normal", "Italic"};
constexpr std::string_view font_variant_names[] = {"Normal", "SmallCaps"};
constexpr std::string_view font_weight_names[] = {"Normal", "Bold", "Light"};
constexpr std::string_view text_decoration_names[] = {"None", "Underline"};
constexpr std::string_view vertical_align_names[] = {"None", "Baseline", "Sup", "Sub"};
constexpr std::string_view display_names[] = {"Block", "LeftMargin", "RightInline", "Indent"};
constexpr std::string_view meta_names[] = {"Names",  "Date", "Text",  "Number",       "Label",
                                           "CitationNumber", "Name", "Entry", "CitationLabel", "NameList"};

// A name-list element only marks a stretch of a names element for the
// engine; the plain tree shows its children in its place.
bool is_spliced(const Elem& elem) {
    return !elem.display && elem.meta && elem.meta->kind == engine::ElemMetaKind::NameList;
}

template <std::size_t N, class E>
std::string_view name_in(const std::string_view (&names)[N], E value) {
    return names[static_cast<std::size_t>(value)];
}

// Texts, markup, links and placeholders.
PlainTreeNode leaf_node(const ElemChild& child) {
    if (const engine::Formatted* text = child.text())
        return PlainTreeNode{PlainText{text->text, plain_formatting(text->formatting)}};
    if (const engine::Markup* markup = child.markup()) return PlainTreeNode{PlainMarkup{markup->text}};
    if (const engine::Link* link = child.link()) {
        if (const auto url = safe_link_url(link->url))
            return PlainTreeNode{PlainLink{link->text.text, std::string(*url), plain_formatting(link->text.formatting)}};
        return PlainTreeNode{PlainText{link->text.text, plain_formatting(link->text.formatting)}};
    }
    const engine::Transparent& placeholder = *child.transparent();
    return PlainTreeNode{PlainTransparent{formatting_summary(placeholder.format), placeholder.cite_idx}};
}

PlainElement element_shell(const Elem& elem) {
    PlainElement node;
    node.children.reserve(elem.children.size());
    if (elem.display) node.display = name_in(display_names, *elem.display);
    if (elem.meta) node.meta = name_in(meta_names, elem.meta->kind);
    return node;
}

}  // namespace

PlainFormatting plain_formatting(const Formatting& f) {
    return PlainFormatting{name_in(font_style_names, f.font_style), name_in(font_variant_names, f.font_variant),
                           name_in(font_weight_names, f.font_weight),
                           name_in(text_decoration_names, f.text_decoration),
                           name_in(vertical_align_names, f.vertical_align)};
}

std::string formatting_summary(const Formatting& formatting) {
    if (formatting == Formatting{}) return "Normal";
    const PlainFormatting names = plain_formatting(formatting);
    std::string out;
    out.reserve(96);
    out += "font_style=";
    out += names.font_style;
    out += ",font_variant=";
    out += names.font_variant;
    out += ",font_weight=";
    out += names.font_weight;
    out += ",text_decoration=";
    out += names.text_decoration;
    out += ",vertical_align=";
    out += names.vertical_align;
    return out;
}

PlainTreeNode elem_child_to_plain_node(const ElemChild& root) {
    const Elem* root_elem = root.elem();
    if (!root_elem) return leaf_node(root);
    // A spliced element's frame writes into the node of the frame below it:
    // `target` is the index of the frame whose node receives the children.
    struct Frame {
        const Elem* elem;
        std::size_t next;
        PlainElement node;
        std::size_t target;
    };
    std::vector<Frame> stack;
    stack.push_back({root_elem, 0, element_shell(*root_elem), 0});
    while (true) {
        Frame& frame = stack.back();
        if (frame.next == frame.elem->children.size()) {
            const bool spliced = frame.target != stack.size() - 1;
            PlainTreeNode done{std::move(frame.node)};
            stack.pop_back();
            if (stack.empty()) return done;
            if (!spliced) stack[stack.back().target].node.children.push_back(std::move(done));
            continue;
        }
        const ElemChild& child = frame.elem->children[frame.next++];
        const std::size_t target = frame.target;
        if (const Elem* elem = child.elem()) {
            const bool spliced = is_spliced(*elem);
            stack.push_back({elem, 0, spliced ? PlainElement{} : element_shell(*elem), spliced ? target : stack.size()});
        } else {
            stack[target].node.children.push_back(leaf_node(child));
        }
    }
}

std::vector<PlainTreeNode> elem_children_to_plain_nodes(const engine::ElemChildren& children) {
    std::vector<PlainTreeNode> nodes;
    nodes.reserve(children.size());
    for (const ElemChild& child : children) nodes.push_back(elem_child_to_plain_node(child));
    return nodes;
}

std::vector<PlainTreeNode> rendered_tree_to_plain(const RenderedTree& tree) {
    if (const auto* citation = std::get_if<RenderedTree::Citation>(&tree.value))
        return elem_children_to_plain_nodes(citation->children);
    std::vector<PlainTreeNode> nodes;
    const auto* bibliography = std::get_if<RenderedTree::Bibliography>(&tree.value);
    if (!bibliography) return nodes;
    nodes.reserve(bibliography->items.size());
    for (const engine::BibliographyItem& item : bibliography->items) {
        PlainBibliographyEntry entry;
        entry.key = item.key;
        entry.children.reserve(item.content.size() + (item.first_field ? 1 : 0));
        if (item.first_field) {
            entry.first_field = std::make_unique<PlainTreeNode>(elem_child_to_plain_node(*item.first_field));
            entry.children.push_back(elem_child_to_plain_node(*item.first_field));
        }
        std::vector<PlainTreeNode> content = elem_children_to_plain_nodes(item.content);
        entry.children.insert(entry.children.end(), std::make_move_iterator(content.begin()),
                              std::make_move_iterator(content.end()));
        nodes.push_back(PlainTreeNode{std::move(entry)});
    }
    return nodes;
}

}  // namespace tessel::render
