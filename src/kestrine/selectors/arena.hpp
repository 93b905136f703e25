// Building and reading the flat node array of a Selector. Internal to this
// folder: the parser and the builders append nodes, the matcher reads them.
//
// Nodes are appended children first, so a node's children always have
// smaller indices than the node; the root is the node set last.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "kestrine/selectors/selector.hpp"

namespace tessel::selectors {

class SelectorArena {
public:
    using NodeData = Selector::NodeData;

    explicit SelectorArena(Selector& selector) : s_(selector) {}

    std::size_t leaf(SelectorKind kind, EntryType type = EntryType::Article) {
        NodeData node;
        node.kind = kind;
        node.type = type;
        return push(node);
    }

    // A node over child nodes already in the arena, with its texts.
    std::size_t node(SelectorKind kind, std::span<const std::size_t> children, std::vector<std::string> texts = {}) {
        NodeData node;
        node.kind = kind;
        node.child_begin = s_.links_.size();
        node.child_count = children.size();
        s_.links_.insert(s_.links_.end(), children.begin(), children.end());
        node.text_begin = s_.texts_.size();
        node.text_count = texts.size();
        for (std::string& text : texts) s_.texts_.push_back(std::move(text));
        return push(node);
    }
    std::size_t node(SelectorKind kind, std::initializer_list<std::size_t> children, std::vector<std::string> texts = {}) {
        return node(kind, std::span<const std::size_t>(children.begin(), children.size()), std::move(texts));
    }

    // Copies the nodes of another selector in; returns the index of its root.
    std::size_t absorb(Selector&& other) {
        const std::size_t node_shift = s_.nodes_.size();
        const std::size_t link_shift = s_.links_.size();
        const std::size_t text_shift = s_.texts_.size();
        for (NodeData node : other.nodes_) {
            node.child_begin += link_shift;
            node.text_begin += text_shift;
            s_.nodes_.push_back(node);
        }
        for (std::size_t link : other.links_) s_.links_.push_back(link + node_shift);
        for (std::string& text : other.texts_) s_.texts_.push_back(std::move(text));
        return other.root_ + node_shift;
    }

    void set_root(std::size_t index) { s_.root_ = index; }
    void clear() {
        s_.nodes_.clear();
        s_.links_.clear();
        s_.texts_.clear();
        s_.root_ = 0;
    }

    static const std::vector<NodeData>& nodes(const Selector& s) noexcept { return s.nodes_; }
    static const std::vector<std::size_t>& links(const Selector& s) noexcept { return s.links_; }
    static const std::vector<std::string>& texts(const Selector& s) noexcept { return s.texts_; }
    static std::size_t root(const Selector& s) noexcept { return s.root_; }

private:
    std::size_t push(const NodeData& node) {
        s_.nodes_.push_back(node);
        return s_.nodes_.size() - 1;
    }

    Selector& s_;
};

}  // namespace tessel::selectors
