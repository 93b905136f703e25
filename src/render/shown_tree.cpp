// The compact tree of a rendered result, built with a stack of open
// elements, so the depth of a tree never reaches the call stack.
#include "render/shown_tree.hpp"

#include "platform/base/internal_error.hpp"
#include "render/html.hpp"
#include "render/output.hpp"

namespace tessel::render {

using engine::Elem;
using engine::ElemChild;
using engine::Formatting;

namespace {

// Font style and variant one bit each, weight two, decoration one, vertical
// alignment two.
std::uint8_t pack(const Formatting& f) noexcept {
    // The layout is: bit 0 style, bit 1 variant, bits 2–3 weight, bit 4 decoration and bits 5–6
    // alignment. For example, weight 2 and alignment 1 pack to 2<<2 | 1<<5 = 40. Each value must
    // fit its width, or it spills into the next field.
    return static_cast<std::uint8_t>(static_cast<unsigned>(f.font_style) | static_cast<unsigned>(f.font_variant) << 1 |
                                     static_cast<unsigned>(f.font_weight) << 2 |
                                     static_cast<unsigned>(f.text_decoration) << 4 |
                                     static_cast<unsigned>(f.vertical_align) << 5);
}

// A name-list element only marks a stretch of a names element for the
// engine; the tree output shows its children in its place.
bool is_spliced(const Elem& elem) {
    // A name list that has a display of its own is not spliced; it keeps its own Element node.
    return !elem.display && elem.meta && elem.meta->kind == engine::ElemMetaKind::NameList;
}

std::uint32_t checked_size(std::size_t size) {
    // Node sizes and item offsets are 32-bit, so anything longer throws rather than being
    // truncated.
    if (size > UINT32_MAX) throw InternalError("a rendered text is too long to keep");
    return static_cast<std::uint32_t>(size);
}

}  // namespace

// Reverses pack with the same shifts and masks: 40 gives weight (40>>2)&3 = 2 and alignment
// (40>>5)&3 = 1.
Formatting ShownTree::formatting_of(const Node& node) noexcept {
    const unsigned p = node.formatting;
    Formatting f;
    f.font_style = static_cast<engine::FontStyle>(p & 1);
    f.font_variant = static_cast<engine::FontVariant>(p >> 1 & 1);
    f.font_weight = static_cast<engine::FontWeight>(p >> 2 & 3);
    f.text_decoration = static_cast<engine::TextDecoration>(p >> 4 & 1);
    f.vertical_align = static_cast<engine::VerticalAlign>(p >> 5 & 3);
    return f;
}

std::uint64_t ShownTree::append_text(std::string_view text) {
    // The returned offset is the string's length before the append, so the text occupies [at, at +
    // size).
    const std::uint64_t at = text_.size();
    text_.append(text);
    return at;
}

std::size_t ShownTree::append(const ElemChild& root) {
    const std::size_t first = nodes_.size();
    const auto text_node = [this](Kind kind, std::string_view text, const Formatting& formatting) {
        Node node;
        node.kind = kind;
        node.formatting = pack(formatting);
        node.size = checked_size(text.size());
        node.at = append_text(text);
        nodes_.push_back(node);
    };
    // A child that is none of these four kinds (and not an element) adds no node.
    const auto leaf = [&](const ElemChild& child) {
        if (const engine::Formatted* text = child.text()) {
            text_node(Kind::Text, text->text, text->formatting);
        } else if (const engine::Markup* markup = child.markup()) {
            text_node(Kind::Markup, markup->text, Formatting{});
        } else if (const engine::Link* link = child.link()) {
            // An accepted link gives a Link node followed by a Url node, which next() skips
            // together. A refused URL keeps only the link's text, as a plain Text node.
            if (const auto url = safe_link_url(link->url)) {
                text_node(Kind::Link, link->text.text, link->text.formatting);
                text_node(Kind::Url, *url, Formatting{});
            } else {
                text_node(Kind::Text, link->text.text, link->text.formatting);
            }
        } else if (const engine::Transparent* placeholder = child.transparent()) {
            // A Transparent node stores the cite index in `at` and leaves size at 0.
            Node node;
            node.kind = Kind::Transparent;
            node.formatting = pack(placeholder->format);
            node.at = placeholder->cite_idx;
            nodes_.push_back(node);
        }
    };
    const auto open = [this](const Elem& elem) {
        Node node;
        node.kind = Kind::Element;
        // Display and meta are stored plus one, so 0 can mean absent; an enum value of 0 is stored
        // as 1.
        if (elem.display) node.display = static_cast<std::uint8_t>(static_cast<unsigned>(*elem.display) + 1);
        if (elem.meta) node.meta = static_cast<std::uint8_t>(static_cast<unsigned>(elem.meta->kind) + 1);
        nodes_.push_back(node);
    };

    // A non-element root becomes one node (two for an accepted link), with no walk.
    const Elem* root_elem = root.elem();
    if (!root_elem) {
        leaf(root);
        return first;
    }
    // Each frame: the element, its next child, and its node (none when the
    // element is spliced). The root is never spliced.
    constexpr std::size_t spliced = SIZE_MAX;
    struct Frame {
        const Elem* elem;
        std::size_t next;
        std::size_t node;
    };
    // Reused: appends do not nest.
    thread_local std::vector<Frame> stack;
    stack.clear();
    open(*root_elem);
    stack.push_back({root_elem, 0, first});
    while (!stack.empty()) {
        // The frame is fetched again on each pass because push_back may reallocate the stack.
        Frame& frame = stack.back();
        if (frame.next == frame.elem->children.size()) {
            // The size counts the nodes appended since the element's own node. For an element at 5
            // with two text children, nodes_.size() is 8, so size = 8 - 5 - 1 = 2. A spliced frame
            // has no node; its children fall in its nearest kept ancestor's range.
            if (frame.node != spliced) nodes_[frame.node].size = checked_size(nodes_.size() - frame.node - 1);
            stack.pop_back();
            continue;
        }
        // The post-increment advances the parent first, so after the child's frame pops, the
        // parent resumes at its next child.
        const ElemChild& child = frame.elem->children[frame.next++];
        const Elem* elem = child.elem();
        if (!elem) {
            leaf(child);
        } else if (is_spliced(*elem)) {
            stack.push_back({elem, 0, spliced});  // `frame` is not used after this
        } else {
            // The index is taken before open pushes the node, so it is the element's own node.
            const std::size_t node = nodes_.size();
            open(*elem);
            stack.push_back({elem, 0, node});
        }
    }
    return first;
}

void ShownTree::append_children(const engine::ElemChildren& children) {
    for (const ElemChild& child : children) append(child);
}

// This counting must stay in step with append's leaf and open lambdas, or the reservation is no
// longer exact.
void ShownTree::reserve_for(const engine::ElemChildren& children) {
    // The nodes and text bytes that append gives each child.
    std::size_t nodes = 0;
    std::size_t bytes = 0;
    const auto leaf = [&](const ElemChild& child) {
        if (const engine::Formatted* text = child.text()) {
            ++nodes;
            bytes += text->text.size();
        } else if (const engine::Markup* markup = child.markup()) {
            ++nodes;
            bytes += markup->text.size();
        } else if (const engine::Link* link = child.link()) {
            ++nodes;
            bytes += link->text.text.size();
            // Applies the same URL test as append, so a refused link counts one node and no URL
            // bytes.
            if (const auto url = safe_link_url(link->url)) {
                ++nodes;
                bytes += url->size();
            }
        } else if (child.transparent()) {
            ++nodes;
        }
    };
    for (const ElemChild& root : children) {
        const Elem* root_elem = root.elem();
        if (!root_elem) {
            leaf(root);
            continue;
        }
        ++nodes;  // the root is never spliced
        // The root is popped at once and its children queued; the order of the walk does not
        // change the totals.
        engine::PendingChildren pending(&root);
        pending.pop();
        pending.push_children(*root_elem);
        while (!pending.empty()) {
            const ElemChild& child = *pending.pop();
            if (const Elem* elem = child.elem()) {
                if (!is_spliced(*elem)) ++nodes;
                pending.push_children(*elem);
            } else {
                leaf(child);
            }
        }
    }
    // Reserves on top of what the tree already holds, as a bibliography tree grows item by item.
    nodes_.reserve(nodes_.size() + nodes);
    text_.reserve(text_.size() + bytes);
}

void ShownTree::shrink_to_fit() {
    nodes_.shrink_to_fit();
    text_.shrink_to_fit();
}

// For a size of 80, a capacity of 88 (slack 8 ≤ 10) is kept, while a capacity of 100 (slack 20 >
// 10) is shrunk.
void ShownTree::shrink_loose() {
    shrink_if_loose(nodes_);
    shrink_if_loose(text_);
}

// Reserves exactly, appends and then trims, so a citation tree ends with no slack.
RenderedTree::Citation::Citation(const ElemChildren& rendered) {
    children.reserve_for(rendered);
    children.append_children(rendered);
    children.shrink_to_fit();
}

// All items share one tree and string; each ShownItem records only offsets into them.
RenderedTree::Bibliography::Bibliography(const std::vector<BibliographyItem>& rendered) {
    items.reserve(rendered.size());
    for (const BibliographyItem& item : rendered) add(item);
    shrink_to_fit();
}

void RenderedTree::Bibliography::add(const BibliographyItem& item) {
    ShownItem& shown = items.emplace_back();
    // The key goes into the text string alone, with no node.
    shown.key_at = tree.append_text(item.key);
    shown.key_size = checked_size(item.key.size());
    // Stores the index of the first field's top-level node; without one, first_field keeps
    // no_first_field.
    if (item.first_field) shown.first_field = checked_size(tree.append(*item.first_field));
    // begin and end are node counts taken around the content, so the first field lies before begin
    // and outside the content range.
    shown.begin = checked_size(tree.size());
    tree.append_children(item.content);
    shown.end = checked_size(tree.size());
}

void RenderedTree::Bibliography::shrink_to_fit() {
    items.shrink_to_fit();
    tree.shrink_to_fit();
}

}  // namespace tessel::render
