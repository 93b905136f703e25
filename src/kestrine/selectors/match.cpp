// Matching selectors against one entry and against a list of entries.
//
// The two matchers call each other (a ">" matches its parent side against
// the entry's parents as a list; an "&" over a list matches each operand
// against single entries), and selectors may nest to any depth, so both run
// on one explicit stack of frames instead of the call stack. A frame is one
// node matched in one mode; it pushes a child frame and is resumed with the
// child's outcome, its loop counters and partial bindings kept in the frame.
// Each frame does the work its node needs and no more, so a match costs at
// most the selector's size times the entries it reaches.
#include <array>
#include <cstddef>
#include <memory_resource>
#include <span>
#include <vector>

#include "kestrine/selectors/arena.hpp"
#include "kestrine/selectors/selector.hpp"
#include "platform/base/internal_error.hpp"

namespace tessel::selectors {
namespace {

using NodeData = SelectorArena::NodeData;

struct Outcome {
    bool ok = false;
    Bindings bindings;
    std::vector<const Entry*> matched;  // list mode only
};

struct Frame {
    std::size_t node;
    bool list;                     // list mode: match `entries`; else match `entry`
    const Entry* entry;
    std::span<const Entry> entries;
    std::size_t step = 0;          // 0 on the first visit; the resume point afterwards
    std::size_t operand = 0;       // Any: next alternative; All: current operand
    std::size_t at = 0;            // All, Ancestors in list mode: next list position
    Bindings bindings{};           // collected so far
    std::vector<bool> taken{};     // All in list mode: entries taken by earlier operands
    std::vector<const Entry*> taken_order{};
};

bool has_fields(const Entry& entry, std::span<const std::string> fields) {
    for (const std::string& field : fields)
        if (!entry_has_field(entry, field)) return false;
    return true;
}

class Matcher {
public:
    explicit Matcher(const Selector& selector)
        : nodes_(SelectorArena::nodes(selector)),
          links_(SelectorArena::links(selector)),
          texts_(SelectorArena::texts(selector)),
          arena_(first_frames_.data(), first_frames_.size()),
          stack_(&arena_) {
        stack_.reserve(first_frames_.size() / sizeof(Frame));
    }

    Outcome run(std::size_t root, const Entry* entry, std::span<const Entry> entries, bool list);

private:
    std::size_t child(const NodeData& node, std::size_t i) const { return links_[node.child_begin + i]; }
    std::span<const std::string> texts(const NodeData& node) const {
        return std::span<const std::string>(texts_).subspan(node.text_begin, node.text_count);
    }

    void call(std::size_t node, const Entry& entry) {
        stack_.push_back(Frame{.node = node, .list = false, .entry = &entry, .entries = {}});
    }
    void call_list(std::size_t node, std::span<const Entry> entries) {
        stack_.push_back(Frame{.node = node, .list = true, .entry = nullptr, .entries = entries});
    }
    void fail() {
        stack_.pop_back();
        out_ = Outcome{};
    }
    void succeed(Bindings bindings, std::vector<const Entry*> matched = {}) {
        stack_.pop_back();
        out_.ok = true;
        out_.bindings = std::move(bindings);
        out_.matched = std::move(matched);
    }
    // Pops the frame and hands its child's outcome on unchanged.
    void pass_on() { stack_.pop_back(); }

    void step_single(std::size_t top);
    void step_list(std::size_t top);

    const std::vector<NodeData>& nodes_;
    const std::vector<std::size_t>& links_;
    const std::vector<std::string>& texts_;
    // The first frames live here, so a typical match does not allocate.
    alignas(Frame) std::array<std::byte, 16 * sizeof(Frame)> first_frames_;
    std::pmr::monotonic_buffer_resource arena_;
    std::pmr::vector<Frame> stack_;
    Outcome out_;
};

Outcome Matcher::run(std::size_t root, const Entry* entry, std::span<const Entry> entries, bool list) {
    if (list)
        call_list(root, entries);
    else
        call(root, *entry);
    while (!stack_.empty()) {
        const std::size_t top = stack_.size() - 1;
        if (stack_[top].list)
            step_list(top);
        else
            step_single(top);
    }
    return std::move(out_);
}

// One visit of a single-entry frame. Calls that push a child end the visit;
// the frame is resumed with the child's outcome in out_.
void Matcher::step_single(std::size_t top) {
    Frame& f = stack_[top];
    const NodeData& node = nodes_[f.node];
    const Entry& entry = *f.entry;
    switch (node.kind) {
        case SelectorKind::Wildcard:
            return succeed({});
        case SelectorKind::EntryType:
            return entry.entry_type == node.type ? succeed({}) : fail();
        case SelectorKind::Neg:
            if (f.step++ == 0) return call(child(node, 0), entry);
            return out_.ok ? fail() : succeed({});
        case SelectorKind::Binding:
            if (f.step++ == 0) return call(child(node, 0), entry);
            if (!out_.ok) return fail();
            out_.bindings.bind(texts(node)[0], entry);
            return pass_on();
        case SelectorKind::Attributes:
            if (f.step++ == 0) return call(child(node, 0), entry);
            if (out_.ok && !has_fields(entry, texts(node))) return fail();
            return pass_on();
        case SelectorKind::Any:
            if (f.step++ > 0 && out_.ok) return pass_on();
            if (f.operand == node.child_count) return fail();
            return call(child(node, f.operand++), entry);
        case SelectorKind::All:
            // Its operands need distinct entries; one entry never has them.
            return fail();
        case SelectorKind::Ancestors:
            switch (f.step++) {
                case 0:
                    return call(child(node, 0), entry);
                case 1:
                    if (!out_.ok) return fail();
                    f.bindings = std::move(out_.bindings);
                    return call_list(child(node, 1), entry.parents);
                default:
                    if (!out_.ok) return fail();
                    f.bindings.merge(std::move(out_.bindings));
                    return succeed(std::move(f.bindings));
            }
    }
    throw InternalError("selector node of unknown kind");
}

void Matcher::step_list(std::size_t top) {
    Frame& f = stack_[top];
    const NodeData& node = nodes_[f.node];
    const std::span<const Entry> entries = f.entries;
    switch (node.kind) {
        case SelectorKind::Wildcard: {
            if (entries.empty()) return fail();
            std::vector<const Entry*> all;
            all.reserve(entries.size());
            for (const Entry& entry : entries) all.push_back(&entry);
            return succeed({}, std::move(all));
        }
        case SelectorKind::EntryType:
            for (const Entry& entry : entries)
                if (entry.entry_type == node.type) return succeed({}, {&entry});
            return fail();
        case SelectorKind::Neg:
            if (f.step++ == 0) return call_list(child(node, 0), entries);
            return out_.ok ? fail() : succeed({});
        case SelectorKind::Binding:
            if (f.step++ == 0) return call_list(child(node, 0), entries);
            if (!out_.ok) return fail();
            if (!out_.matched.empty()) out_.bindings.bind(texts(node)[0], *out_.matched.front());
            out_.matched.clear();
            return pass_on();
        case SelectorKind::Attributes: {
            if (f.step++ == 0) return call_list(child(node, 0), entries);
            if (!out_.ok || out_.matched.empty()) return pass_on();
            const std::span<const std::string> fields = texts(node);
            for (const Entry* entry : out_.matched)
                if (has_fields(*entry, fields)) return pass_on();
            return fail();
        }
        case SelectorKind::Any:
            if (f.step++ > 0 && out_.ok) return pass_on();
            if (f.operand == node.child_count) return fail();
            return call_list(child(node, f.operand++), entries);
        case SelectorKind::All:
            // Operand by operand, the first entry not taken yet that matches it.
            if (f.step++ == 0) {
                f.taken.assign(entries.size(), false);
            } else if (out_.ok) {
                f.taken[f.at] = true;
                f.taken_order.push_back(&entries[f.at]);
                f.bindings.merge(std::move(out_.bindings));
                ++f.operand;
                f.at = 0;
            } else {
                ++f.at;
            }
            if (f.operand == node.child_count) return succeed(std::move(f.bindings), std::move(f.taken_order));
            while (f.at < entries.size() && f.taken[f.at]) ++f.at;
            if (f.at == entries.size()) return fail();
            return call(child(node, f.operand), entries[f.at]);
        case SelectorKind::Ancestors:
            // The first entry that matches the whole selector on its own.
            if (f.step++ > 0) {
                if (out_.ok) return succeed(std::move(out_.bindings), {&entries[f.at - 1]});
            }
            if (f.at == entries.size()) return fail();
            return call(f.node, entries[f.at++]);
    }
    throw InternalError("selector node of unknown kind");
}

}  // namespace

std::optional<Bindings> selector_match_bindings(const Selector& selector, const Entry& entry) {
    Outcome outcome = Matcher(selector).run(SelectorArena::root(selector), &entry, {}, false);
    if (!outcome.ok) return std::nullopt;
    return std::move(outcome.bindings);
}

std::optional<ListMatch> selector_match_list(const Selector& selector, std::span<const Entry> entries) {
    Outcome outcome = Matcher(selector).run(SelectorArena::root(selector), nullptr, entries, true);
    if (!outcome.ok) return std::nullopt;
    return ListMatch{std::move(outcome.bindings), std::move(outcome.matched)};
}

bool selector_apply(const Selector& selector, const Entry& entry) {
    return selector_match_bindings(selector, entry).has_value();
}

}  // namespace tessel::selectors
