// Selector values: builders, node views, equality, error texts, bindings and
// the field and type names the language knows.
#include <algorithm>
#include <array>

#include "kestrine/selectors/arena.hpp"
#include "kestrine/selectors/selector.hpp"

namespace tessel::selectors {

// ---------------------------------------------------------------- builders

Selector::Selector() {
    SelectorArena arena(*this);
    arena.set_root(arena.leaf(SelectorKind::Wildcard));
}

Selector Selector::wildcard() { return Selector(); }

Selector Selector::entry_type(EntryType type) {
    Selector s;
    SelectorArena arena(s);
    arena.clear();
    arena.set_root(arena.leaf(SelectorKind::EntryType, type));
    return s;
}

namespace {

Selector combine(SelectorKind kind, std::vector<Selector> parts, std::vector<std::string> texts = {}) {
    Selector s;
    SelectorArena arena(s);
    arena.clear();
    std::vector<std::size_t> children;
    children.reserve(parts.size());
    for (Selector& part : parts) children.push_back(arena.absorb(std::move(part)));
    arena.set_root(arena.node(kind, children, std::move(texts)));
    return s;
}

std::vector<Selector> one(Selector a) {
    std::vector<Selector> parts;
    parts.push_back(std::move(a));
    return parts;
}

}  // namespace

Selector Selector::neg(Selector inner) { return combine(SelectorKind::Neg, one(std::move(inner))); }

Selector Selector::binding(Selector inner, std::string name) {
    std::vector<std::string> texts;
    texts.push_back(std::move(name));
    return combine(SelectorKind::Binding, one(std::move(inner)), std::move(texts));
}

Selector Selector::attributes(Selector inner, std::vector<std::string> fields) {
    return combine(SelectorKind::Attributes, one(std::move(inner)), std::move(fields));
}

Selector Selector::any(std::vector<Selector> alternatives) {
    return combine(SelectorKind::Any, std::move(alternatives));
}

Selector Selector::all(std::vector<Selector> operands) { return combine(SelectorKind::All, std::move(operands)); }

Selector Selector::ancestors(Selector entry_side, Selector parent_side) {
    std::vector<Selector> parts = one(std::move(entry_side));
    parts.push_back(std::move(parent_side));
    return combine(SelectorKind::Ancestors, std::move(parts));
}

// ---------------------------------------------------------------- node views

SelectorKind Selector::Node::kind() const noexcept { return selector_->nodes_[index_].kind; }

EntryType Selector::Node::entry_type() const noexcept { return selector_->nodes_[index_].type; }

std::string_view Selector::Node::name() const noexcept {
    const NodeData& node = selector_->nodes_[index_];
    if (node.kind != SelectorKind::Binding || node.text_count == 0) return {};
    return selector_->texts_[node.text_begin];
}

std::span<const std::string> Selector::Node::fields() const noexcept {
    const NodeData& node = selector_->nodes_[index_];
    if (node.kind != SelectorKind::Attributes) return {};
    return std::span<const std::string>(selector_->texts_).subspan(node.text_begin, node.text_count);
}

std::size_t Selector::Node::child_count() const noexcept { return selector_->nodes_[index_].child_count; }

Selector::Node Selector::Node::child(std::size_t i) const noexcept {
    return Node(selector_, selector_->links_[selector_->nodes_[index_].child_begin + i]);
}

bool operator==(const Selector& a, const Selector& b) {
    // Walk both trees in step with one stack of node pairs.
    std::vector<std::pair<std::size_t, std::size_t>> pending{{a.root_, b.root_}};
    while (!pending.empty()) {
        const auto [i, j] = pending.back();
        pending.pop_back();
        const Selector::NodeData& x = a.nodes_[i];
        const Selector::NodeData& y = b.nodes_[j];
        if (x.kind != y.kind || x.child_count != y.child_count || x.text_count != y.text_count) return false;
        if (x.kind == SelectorKind::EntryType && x.type != y.type) return false;
        for (std::size_t k = 0; k < x.text_count; ++k)
            if (a.texts_[x.text_begin + k] != b.texts_[y.text_begin + k]) return false;
        for (std::size_t k = 0; k < x.child_count; ++k)
            pending.emplace_back(a.links_[x.child_begin + k], b.links_[y.child_begin + k]);
    }
    return true;
}

// ---------------------------------------------------------------- errors

std::string SelectorError::message() const {
    switch (kind) {
        case SelectorErrorKind::MissingValue: return "missing value";
        case SelectorErrorKind::MalformedAttribute: return "malformed attribute";
        case SelectorErrorKind::MissingComma: return "missing comma";
        case SelectorErrorKind::UnbalancedParentheses: return "unbalanced parentheses";
        case SelectorErrorKind::UnknownEntryType: return "unknown entry type: `" + detail + "`";
        case SelectorErrorKind::TrailingToken: return "unexpected token after selector: `" + detail + "`";
    }
    return "missing value";
}

std::string selector_error_display(const SelectorError& error) { return error.message(); }

// ---------------------------------------------------------------- bindings

const Entry* Bindings::get(std::string_view name) const noexcept {
    for (const Item& item : items_)
        if (item.first == name) return item.second;
    return nullptr;
}

void Bindings::bind(std::string_view name, const Entry& entry) {
    for (Item& item : items_) {
        if (item.first == name) {
            item.second = &entry;
            return;
        }
    }
    items_.emplace_back(std::string(name), &entry);
}

void Bindings::merge(Bindings&& other) {
    if (items_.empty()) {
        items_ = std::move(other.items_);
        return;
    }
    for (Item& item : other.items_) bind(item.first, *item.second);
}

// ---------------------------------------------------------------- names

namespace {

struct FieldTest {
    std::string_view name;
    bool (*present)(const Entry&);
};

// Byte order, for a binary search.
constexpr std::array<FieldTest, 26> field_tests = {{
    {"abstract", [](const Entry& e) { return e.abstract().has_value(); }},
    {"affiliated", [](const Entry& e) { return e.affiliated().has_value(); }},
    {"archive", [](const Entry& e) { return e.archive().has_value(); }},
    {"archive-location", [](const Entry& e) { return e.archive_location().has_value(); }},
    {"author", [](const Entry& e) { return e.author.has_value(); }},
    {"call-number", [](const Entry& e) { return e.call_number().has_value(); }},
    {"chapter", [](const Entry& e) { return e.chapter().has_value(); }},
    {"date", [](const Entry& e) { return e.date.has_value(); }},
    {"edition", [](const Entry& e) { return e.edition().has_value(); }},
    {"editor", [](const Entry& e) { return e.editor().has_value(); }},
    {"genre", [](const Entry& e) { return e.genre().has_value(); }},
    {"issue", [](const Entry& e) { return e.issue().has_value(); }},
    {"language", [](const Entry& e) { return e.language().has_value(); }},
    {"location", [](const Entry& e) { return e.location().has_value(); }},
    {"note", [](const Entry& e) { return e.note().has_value(); }},
    {"organization", [](const Entry& e) { return e.organization().has_value(); }},
    {"page-range", [](const Entry& e) { return e.page_range().has_value(); }},
    {"page-total", [](const Entry& e) { return e.page_total().has_value(); }},
    {"publisher", [](const Entry& e) { return e.publisher().has_value(); }},
    {"runtime", [](const Entry& e) { return e.runtime().has_value(); }},
    {"serial-number", [](const Entry& e) { return e.serial_number().has_value(); }},
    {"time-range", [](const Entry& e) { return e.time_range().has_value(); }},
    {"title", [](const Entry& e) { return e.title.has_value(); }},
    {"url", [](const Entry& e) { return e.url().has_value(); }},
    {"volume", [](const Entry& e) { return e.volume().has_value(); }},
    {"volume-total", [](const Entry& e) { return e.volume_total().has_value(); }},
}};

static_assert(std::ranges::is_sorted(field_tests, {}, &FieldTest::name));

}  // namespace

bool entry_has_field(const Entry& entry, std::string_view field) {
    const auto it = std::ranges::lower_bound(field_tests, field, {}, &FieldTest::name);
    return it != field_tests.end() && it->name == field && it->present(entry);
}

std::optional<EntryType> entry_type_from_selector_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < types::entry_type_count; ++i) {
        const auto type = static_cast<EntryType>(i);
        if (types::entry_type_lower_name(type) == name) return type;
    }
    return std::nullopt;
}

}  // namespace tessel::selectors
