// BufferedContent: one YAML value copied out of the event stream so that
// readers can try several forms on it.
//
// The tree is stored flat, in pre-order: a sequence or mapping node is
// followed by its children, and every node knows the index past its subtree.
// Walking, copying and releasing a buffer are therefore loops, never
// recursion, and a Content view of a node inside a buffer is as good as a
// copy of it, since buffers are never changed after they are built.
//
// Text nodes point into the Document the value was read from; a buffer must
// not outlive that document. Values built from a buffer copy their texts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::yaml {

enum class ContentKind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, Text, Sequence, Mapping };

struct ContentNode {
    std::string_view text;    // Text
    std::uint64_t bits = 0;   // Bool (0/1), Unsigned, Signed and Float values
    std::uint32_t end = 0;    // index past this node's subtree
    std::uint32_t count = 0;  // Sequence: elements; Mapping: pairs
    ContentKind kind = ContentKind::Null;
    bool source_unchanged = false;  // Text: see Event::source_unchanged
};

// A node of a buffer, with its subtree.
class Content {
public:
    Content(const ContentNode* nodes, std::uint32_t index) noexcept : nodes_(nodes), index_(index) {}

    ContentKind kind() const noexcept { return node().kind; }
    bool is_null() const noexcept { return kind() == ContentKind::Null; }
    bool boolean() const noexcept { return node().bits != 0; }
    std::uint64_t unsigned_value() const noexcept { return node().bits; }
    std::int64_t signed_value() const noexcept { return static_cast<std::int64_t>(node().bits); }
    double float_value() const noexcept { return std::bit_cast<double>(node().bits); }
    std::string_view text() const noexcept { return node().text; }
    bool is_source_unchanged() const noexcept { return node().source_unchanged; }
    // Elements of a sequence, pairs of a mapping.
    std::size_t size() const noexcept { return node().count; }

    // Children in order: the elements of a sequence, or the keys and values
    // of a mapping alternately.
    class Iterator {
    public:
        using value_type = Content;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const ContentNode* nodes, std::uint32_t index) noexcept : nodes_(nodes), index_(index) {}
        Content operator*() const noexcept { return Content(nodes_, index_); }
        Iterator& operator++() noexcept {
            index_ = nodes_[index_].end;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.index_ == b.index_; }

    private:
        const ContentNode* nodes_ = nullptr;
        std::uint32_t index_ = 0;
    };

    struct Children {
        Iterator first, last;
        Iterator begin() const noexcept { return first; }
        Iterator end() const noexcept { return last; }
    };
    Children children() const noexcept {
        return {Iterator(nodes_, index_ + 1), Iterator(nodes_, node().end)};
    }

    // Pairs of a mapping.
    class PairIterator {
    public:
        using value_type = std::pair<Content, Content>;
        using difference_type = std::ptrdiff_t;
        PairIterator() = default;
        explicit PairIterator(Iterator at) noexcept : at_(at) {}
        value_type operator*() const noexcept {
            Iterator value = at_;
            ++value;
            return {*at_, *value};
        }
        PairIterator& operator++() noexcept {
            ++at_;
            ++at_;
            return *this;
        }
        friend bool operator==(const PairIterator& a, const PairIterator& b) noexcept { return a.at_ == b.at_; }

    private:
        Iterator at_;
    };

    struct Pairs {
        PairIterator first, last;
        PairIterator begin() const noexcept { return first; }
        PairIterator end() const noexcept { return last; }
    };
    Pairs pairs() const noexcept {
        Children c = children();
        return {PairIterator(c.first), PairIterator(c.last)};
    }

private:
    const ContentNode& node() const noexcept { return nodes_[index_]; }

    const ContentNode* nodes_;
    std::uint32_t index_;
};

class BufferedContent {
public:
    BufferedContent() = default;
    // A lone scalar is kept inline: most buffered values are one.
    explicit BufferedContent(ContentNode scalar) noexcept : single_(scalar) {}
    explicit BufferedContent(std::vector<ContentNode> nodes) noexcept : nodes_(std::move(nodes)) {}

    // The buffered value.
    Content root() const noexcept { return nodes_.empty() ? Content(&single_, 0) : Content(nodes_.data(), 0); }
    // Nodes in the tree.
    std::size_t size() const noexcept { return nodes_.empty() ? 1 : nodes_.size(); }

private:
    ContentNode single_;
    std::vector<ContentNode> nodes_;
};

// What a node is, as messages name it: "unit value", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string found_content(Content content);

}  // namespace tessel::yaml
