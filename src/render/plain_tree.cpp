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

// Each table is indexed by the numeric value of its enumeration, so its order must follow the
// enumerators. Display and meta names are looked up one lower because their nodes store 0 for
// none.
constexpr std::string_view font_style_names[] = {"Normal", "Italic"};
constexpr std::string_view font_variant_names[] = {"Normal", "SmallCaps"};
constexpr std::string_view font_weight_names[] = {"Normal", "Bold", "Light"};
constexpr std::string_view text_decoration_names[] = {"None", "Underline"};
constexpr std::string_view vertical_align_names[] = {"None", "Baseline", "Sup", "Sub"};
constexpr std::string_view display_names[] = {"Block", "LeftMargin", "RightInline", "Indent"};
constexpr std::string_view meta_names[] = {"Names",  "Date", "Text",  "Number",       "Label",
                                           "CitationNumber", "Name", "Entry", "CitationLabel", "NameList"};

// Example: a font weight whose value is 2 gives font_weight_names[2], "Light".
template <std::size_t N, class E>
std::string_view name_in(const std::string_view (&names)[N], E value) {
    return names[static_cast<std::size_t>(value)];
}

using Node = ShownTree::Node;
using Kind = ShownTree::Kind;

// A node that is not an element.
PlainTreeNode leaf_node(const ShownTree& tree, std::size_t i) {
    // A link takes two nodes: its own holds the link text and the next one holds the URL. A
    // transparent node carries its number in at, which becomes cite_idx. Any kind not named here
    // is written as text.
    const Node& node = tree.node(i);
    switch (node.kind) {
        case Kind::Markup: return PlainTreeNode{PlainMarkup{std::string(tree.text_of(node))}};
        case Kind::Link:
            return PlainTreeNode{PlainLink{std::string(tree.text_of(node)), std::string(tree.text_of(tree.node(i + 1))),
                                           plain_formatting(ShownTree::formatting_of(node))}};
        case Kind::Transparent:
            return PlainTreeNode{
                PlainTransparent{formatting_summary(ShownTree::formatting_of(node)), static_cast<std::size_t>(node.at)}};
        default:
            return PlainTreeNode{
                PlainText{std::string(tree.text_of(node)), plain_formatting(ShownTree::formatting_of(node))}};
    }
}

PlainElement element_shell(const Node& node) {
    PlainElement element;
    // Display and meta are stored one higher than their table index, with 0 meaning absent;
    // display 1 gives "Block".
    if (node.display) element.display = display_names[node.display - 1];
    if (node.meta) element.meta = meta_names[node.meta - 1];
    return element;
}

// The node at i and what it holds.
PlainTreeNode plain_node(const ShownTree& tree, std::size_t i) {
    // Leaves return at once. For an element, each frame collects the children of one element,
    // whose nodes lie from just after it up to tree.next of it. A finished element is handed to
    // its parent's children, or returned when it is the root.
    if (tree.node(i).kind != Kind::Element) return leaf_node(tree, i);
    struct Frame {
        PlainElement element;
        std::size_t next;
        std::size_t end;
    };
    std::vector<Frame> stack;
    stack.push_back({element_shell(tree.node(i)), i + 1, tree.next(i)});
    while (true) {
        Frame& frame = stack.back();
        if (frame.next == frame.end) {
            PlainTreeNode done{std::move(frame.element)};
            stack.pop_back();
            if (stack.empty()) return done;
            stack.back().element.children.push_back(std::move(done));
            continue;
        }
        const std::size_t at = frame.next;
        // tree.next skips the child's whole subtree, so when the child's frame finishes, this one
        // resumes at the next sibling.
        frame.next = tree.next(at);
        if (tree.node(at).kind == Kind::Element) {
            stack.push_back({element_shell(tree.node(at)), at + 1, tree.next(at)});  // `frame` is not used after this
        } else {
            frame.element.children.push_back(leaf_node(tree, at));
        }
    }
}

// The top-level nodes [begin, end).
void append_plain_nodes(const ShownTree& tree, std::size_t begin, std::size_t end, std::vector<PlainTreeNode>& out) {
    // Stepping by tree.next skips descendants, so one node is made per top-level node in the
    // range.
    for (std::size_t i = begin; i < end; i = tree.next(i)) out.push_back(plain_node(tree, i));
}

}  // namespace

// Each property's value picks its name from the tables above.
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

// The child is laid out in a temporary tree, whose node 0 is the child itself.
PlainTreeNode elem_child_to_plain_node(const ElemChild& child) {
    ShownTree tree;
    tree.append(child);
    return plain_node(tree, 0);
}

std::vector<PlainTreeNode> elem_children_to_plain_nodes(const engine::ElemChildren& children) {
    ShownTree tree;
    tree.append_children(children);
    std::vector<PlainTreeNode> nodes;
    nodes.reserve(children.size());
    append_plain_nodes(tree, 0, tree.size(), nodes);
    return nodes;
}

std::vector<PlainTreeNode> rendered_tree_to_plain(const RenderedTree& rendered) {
    std::vector<PlainTreeNode> nodes;
    if (const auto* citation = std::get_if<RenderedTree::Citation>(&rendered.value)) {
        append_plain_nodes(citation->children, 0, citation->children.size(), nodes);
        return nodes;
    }
    const auto* bibliography = std::get_if<RenderedTree::Bibliography>(&rendered.value);
    // The Empty variant yields no nodes.
    if (!bibliography) return nodes;
    const ShownTree& tree = bibliography->tree;
    nodes.reserve(bibliography->items.size());
    for (const ShownItem& item : bibliography->items) {
        PlainBibliographyEntry entry;
        // The key is read back from the tree's text by its offset and size.
        entry.key = std::string(tree.text_at(item.key_at, item.key_size));
        if (item.first_field != ShownItem::no_first_field) {
            // The first field is converted twice because a node cannot be moved into both places,
            // so the pointer and the first child hold separate copies.
            entry.first_field = std::make_unique<PlainTreeNode>(plain_node(tree, item.first_field));
            entry.children.push_back(plain_node(tree, item.first_field));
        }
        // The item's content nodes follow, taken from its range [begin, end) of top-level nodes.
        append_plain_nodes(tree, item.begin, item.end, entry.children);
        nodes.push_back(PlainTreeNode{std::move(entry)});
    }
    return nodes;
}

}  // namespace tessel::render
