// The element tree as a rendered result keeps it for the tree output: only
// what the plain tree shows (texts with their formatting, displays, meta
// kinds, markup, links that pass the link filter, placeholders), in one
// compact block. Nodes are 16 bytes, in pre-order; all texts and URLs lie
// in one string. Name-list elements are left out (their children stand in
// their place) and links to URLs the filter refuses are kept as texts, as
// the plain tree shows them. Nothing is borrowed from the library or the
// style, so a result outlives both.
//
// A ShownTree never changes once built and may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/csl/records.hpp"
#include "kestrine/csl/tree.hpp"

namespace tessel::render {

// Drops a container's slack where it is more than an eighth of its size.
template <class Container>
void shrink_if_loose(Container& container) {
    if (container.capacity() - container.size() > container.size() / 8) container.shrink_to_fit();
}

class ShownTree {
public:
    enum class Kind : std::uint8_t { Text, Element, Markup, Link, Url, Transparent };

    struct Node {
        Kind kind = Kind::Text;
        std::uint8_t display = 0;     // Element: 0 inline, else ElemDisplay + 1
        std::uint8_t meta = 0;        // Element: 0 none, else ElemMetaKind + 1
        std::uint8_t formatting = 0;  // Text, Link, Transparent: packed Formatting
        // Text, Markup, Link, Url: the text's length; Element: the number of
        // nodes below it (its subtree without itself).
        std::uint32_t size = 0;
        // Text, Markup, Link, Url: where the text starts; Transparent: the
        // cite index.
        std::uint64_t at = 0;
    };
    static_assert(sizeof(Node) == 16);

    // A Link node is followed by its Url node, which is not a child.
    std::span<const Node> nodes() const noexcept { return nodes_; }
    const Node& node(std::size_t i) const noexcept { return nodes_[i]; }
    std::size_t size() const noexcept { return nodes_.size(); }
    bool empty() const noexcept { return nodes_.empty(); }
    std::string_view text_of(const Node& node) const noexcept { return {text_.data() + node.at, node.size}; }
    // The index after the node and everything it holds.
    std::size_t next(std::size_t i) const noexcept {
        const Node& n = nodes_[i];
        if (n.kind == Kind::Element) return i + 1 + n.size;
        return n.kind == Kind::Link ? i + 2 : i + 1;
    }

    static engine::Formatting formatting_of(const Node& node) noexcept;

    // Appends the child as one top-level node (its children below it),
    // or, for a name list, its children; returns the first appended index.
    std::size_t append(const engine::ElemChild& child);
    void append_children(const engine::ElemChildren& children);
    // Makes room for exactly what append_children(children) adds.
    void reserve_for(const engine::ElemChildren& children);
    // Appends text to the string alone (a key); returns where it starts.
    std::uint64_t append_text(std::string_view text);
    std::string_view text_at(std::uint64_t at, std::size_t size) const noexcept { return {text_.data() + at, size}; }

    std::size_t text_size() const noexcept { return text_.size(); }
    // Room for that many nodes and text bytes in all.
    void reserve(std::size_t nodes, std::size_t text_bytes) {
        nodes_.reserve(nodes);
        text_.reserve(text_bytes);
    }

    // Drops the slack of growth.
    void shrink_to_fit();
    // Drops it where it is more than an eighth of what is held: a block
    // reserved nearly to fit is kept rather than copied.
    void shrink_loose();

private:
    std::vector<Node> nodes_;
    std::string text_;
};

// One bibliography entry of a ShownTree: its key in the tree's string, its
// first field (a top-level node) if it has one, and its content, the
// top-level nodes [begin, end).
struct ShownItem {
    static constexpr std::uint32_t no_first_field = UINT32_MAX;

    std::uint64_t key_at = 0;
    std::uint32_t key_size = 0;
    std::uint32_t first_field = no_first_field;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

}  // namespace tessel::render
