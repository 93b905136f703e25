// The compiled form of a style: what the element renderer walks instead of
// the style model.
//
// A StyleProgram is built once per style (the style cache builds it when a
// style is loaded) and never changed; it may be read from any thread. It
// numbers every rendering element of the citation layout, the bibliography
// layout and the macros (each macro compiled once, however often it is
// called), and for every element it keeps:
//   - the element of the model it stands for, and its children, branches or
//     substitute as lists of node numbers;
//   - the macro a cs:text calls, as an index (no lookup by name at render
//     time; a missing macro is -1);
//   - the variables its subtree can read (through macros, choose tests and
//     names substitutes), as a bit set;
//   - what else its checks depend on besides the entry's variables and
//     type (the cite's position or locator, its disambiguation state, the
//     marks that reading citation-number and citation-label leave, the first
//     date of a collapsed cite), so a check can be answered from the entry's
//     present variables, or remembered for the item, where nothing else
//     can change it;
//   - for cs:choose, every branch's tests as a small predicate over the
//     entry's item types and present variables where the branch tests
//     nothing else;
// and for every macro an upper bound on the element steps of rendering it
// for a sort key.
// The names elements of a substitute (directly or in its groups and
// choose branches) are merged with the substituted element here, once,
// instead of at every render.
//
// The program holds pointers into the style it was compiled from, which
// must stay where it is while the program lives: compile_style_program is
// called on a style at its final place (inside its shared handle), and a
// copied or moved style starts without a program (style_program compiles
// one for it on first use).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/csl/elements.hpp"
#include "platform/csl/style.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

// ---------------------------------------------------------------------------
// Variables and item types as bits

// Every CSL variable has one slot: standard variables first, then page,
// number, date and name variables.
inline constexpr std::size_t variable_slot_count = csl::standard_variable_count + 1 + csl::number_variable_count +
                                                   csl::date_variable_count + csl::name_variable_count;

constexpr std::size_t variable_slot(csl::Variable v) noexcept {
    switch (v.kind) {
        case csl::VariableKind::Standard: return v.index;
        case csl::VariableKind::Page: return csl::standard_variable_count;
        case csl::VariableKind::Number: return csl::standard_variable_count + 1 + v.index;
        case csl::VariableKind::Date: return csl::standard_variable_count + 1 + csl::number_variable_count + v.index;
        case csl::VariableKind::Name:
            return csl::standard_variable_count + 1 + csl::number_variable_count + csl::date_variable_count + v.index;
    }
    return 0;
}

// The variable of a slot.
constexpr csl::Variable variable_of_slot(std::size_t slot) noexcept {
    constexpr std::size_t page = csl::standard_variable_count;
    constexpr std::size_t number = page + 1;
    constexpr std::size_t date = number + csl::number_variable_count;
    constexpr std::size_t name = date + csl::date_variable_count;
    if (slot < page) return {csl::VariableKind::Standard, static_cast<std::uint8_t>(slot)};
    if (slot == page) return csl::Variable::page();
    if (slot < date) return {csl::VariableKind::Number, static_cast<std::uint8_t>(slot - number)};
    if (slot < name) return {csl::VariableKind::Date, static_cast<std::uint8_t>(slot - date)};
    return {csl::VariableKind::Name, static_cast<std::uint8_t>(slot - name)};
}

class VariableSet {
public:
    constexpr VariableSet() = default;

    constexpr void add(csl::Variable v) noexcept { add_slot(variable_slot(v)); }
    constexpr void add_slot(std::size_t slot) noexcept { words_[slot / 64] |= std::uint64_t{1} << (slot % 64); }
    bool contains(csl::Variable v) const noexcept { return contains_slot(variable_slot(v)); }
    bool contains_slot(std::size_t slot) const noexcept { return (words_[slot / 64] >> (slot % 64)) & 1; }
    bool empty() const noexcept { return (words_[0] | words_[1]) == 0; }
    bool intersects(const VariableSet& other) const noexcept {
        return ((words_[0] & other.words_[0]) | (words_[1] & other.words_[1])) != 0;
    }
    // Every variable of other is here.
    bool covers(const VariableSet& other) const noexcept {
        return (other.words_[0] & ~words_[0]) == 0 && (other.words_[1] & ~words_[1]) == 0;
    }
    VariableSet& operator|=(const VariableSet& other) noexcept {
        words_[0] |= other.words_[0];
        words_[1] |= other.words_[1];
        return *this;
    }
    friend VariableSet operator&(VariableSet a, const VariableSet& b) noexcept {
        a.words_[0] &= b.words_[0];
        a.words_[1] &= b.words_[1];
        return a;
    }
    friend VariableSet operator|(VariableSet a, const VariableSet& b) noexcept { return a |= b; }
    // The variables here that are not in other.
    VariableSet without(const VariableSet& other) const noexcept {
        VariableSet rest = *this;
        rest.words_[0] &= ~other.words_[0];
        rest.words_[1] &= ~other.words_[1];
        return rest;
    }
    // Calls f(slot) for every variable slot in the set.
    template <class F>
    void for_each_slot(F f) const {
        for (std::size_t w = 0; w < 2; ++w)
            for (std::uint64_t bits = words_[w]; bits; bits &= bits - 1)
                f(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
    }
    // Word by word: the array's own comparison calls memcmp.
    friend bool operator==(const VariableSet& a, const VariableSet& b) noexcept {
        return ((a.words_[0] ^ b.words_[0]) | (a.words_[1] ^ b.words_[1])) == 0;
    }
    constexpr std::uint64_t word(std::size_t i) const noexcept { return words_[i]; }
    static constexpr VariableSet of_words(std::uint64_t low, std::uint64_t high) noexcept {
        VariableSet set;
        set.words_ = {low, high};
        return set;
    }

private:
    std::array<std::uint64_t, 2> words_{};
};

// The variables no longer rendered in an item (those a names substitute
// rendered): a set, so that a check tests one bit and masks them by a subtree's
// reads at once.
class SuppressedVariables {
public:
    // Adds the variable (once).
    void push_back(csl::Variable v) noexcept {
        if (set_.contains(v)) return;
        set_.add(v);
        ++size_;
    }
    bool contains(csl::Variable v) const noexcept { return set_.contains(v); }
    // Adds every variable of the set (each once).
    void add_all(const VariableSet& variables) {
        variables.without(set_).for_each_slot([this](std::size_t slot) { push_back(variable_of_slot(slot)); });
    }
    std::size_t size() const noexcept { return size_; }
    const VariableSet& set() const noexcept { return set_; }

private:
    VariableSet set_;
    std::size_t size_ = 0;
};

// Every standard variable (the first slots).
inline constexpr VariableSet standard_variables = [] {
    VariableSet set;
    for (std::size_t slot = 0; slot < csl::standard_variable_count; ++slot) set.add_slot(slot);
    return set;
}();

static_assert(variable_slot_count <= 128);
static_assert(csl::item_type_count <= 64);

class ItemTypeSet {
public:
    void add(csl::ItemType type) noexcept { bits_ |= std::uint64_t{1} << static_cast<unsigned>(type); }
    bool contains(csl::ItemType type) const noexcept { return (bits_ >> static_cast<unsigned>(type)) & 1; }
    bool empty() const noexcept { return bits_ == 0; }
    bool intersects(ItemTypeSet other) const noexcept { return (bits_ & other.bits_) != 0; }
    bool covers(ItemTypeSet other) const noexcept { return (other.bits_ & ~bits_) == 0; }
    ItemTypeSet without(ItemTypeSet other) const noexcept {
        ItemTypeSet rest = *this;
        rest.bits_ &= ~other.bits_;
        return rest;
    }
    ItemTypeSet& operator|=(ItemTypeSet other) noexcept {
        bits_ |= other.bits_;
        return *this;
    }
    friend ItemTypeSet operator&(ItemTypeSet a, ItemTypeSet b) noexcept {
        a.bits_ &= b.bits_;
        return a;
    }
    template <class F>
    void for_each(F f) const {
        for (std::uint64_t bits = bits_; bits; bits &= bits - 1)
            f(static_cast<csl::ItemType>(__builtin_ctzll(bits)));
    }
    friend bool operator==(const ItemTypeSet&, const ItemTypeSet&) = default;
    std::uint64_t bits() const noexcept { return bits_; }
    static ItemTypeSet of_bits(std::uint64_t bits) noexcept {
        ItemTypeSet set;
        set.bits_ = bits;
        return set;
    }

private:
    std::uint64_t bits_ = 0;
};

// What an element check can learn of an entry, as bits: which variables it
// supplies (a cs:text writes them; for standard variables also whether
// they hold text, as the variable condition asks, and whether their short
// form writes), the item types it matches, which variables are numeric,
// which number variables a contextual label calls plural, and which dates
// are uncertain. A check that reads nothing else of the item (no cite, no
// marks, no disambiguation state) is a function of these bits, under the
// node's mask, and of the suppressed variables.
class EntryFeatures {
public:
    static constexpr std::size_t word_count = 8;
    // The words: renders by variable slot (two), holds text and short form
    // by standard variable, item types, numeric by variable slot (two), and
    // the plural of page and number variables (by slot from the page's) with
    // the uncertain dates from bit 32.
    enum Word : std::size_t { renders = 0, holds_text = 2, short_form = 3, types = 4, numeric = 5, plural = 7 };
    static constexpr unsigned uncertain_shift = 32;

    void add_bit(std::size_t bit) noexcept { words_[bit / 64] |= std::uint64_t{1} << (bit % 64); }
    bool contains_bit(std::size_t bit) const noexcept { return (words_[bit / 64] >> (bit % 64)) & 1; }
    void add_renders(csl::Variable v) noexcept { add_bit(renders * 64 + variable_slot(v)); }
    // Standard variables only.
    void add_holds_text(csl::Variable v) noexcept { add_bit(holds_text * 64 + variable_slot(v)); }
    void add_short_form(csl::Variable v) noexcept { add_bit(short_form * 64 + variable_slot(v)); }
    void add_type(csl::ItemType type) noexcept { add_bit(types * 64 + static_cast<std::size_t>(type)); }
    void add_types(ItemTypeSet set) noexcept { words_[types] |= set.bits(); }
    // Standard, page and number variables only.
    void add_numeric(csl::Variable v) noexcept { add_bit(numeric * 64 + variable_slot(v)); }
    // Page and number variables only.
    void add_plural(csl::Variable v) noexcept { add_bit(plural_bit(v)); }
    void add_uncertain(csl::DateVariable v) noexcept { add_bit(uncertain_bit(v)); }
    static std::size_t plural_bit(csl::Variable v) noexcept {
        return plural * 64 + variable_slot(v) - csl::standard_variable_count;
    }
    static std::size_t uncertain_bit(csl::DateVariable v) noexcept {
        return plural * 64 + uncertain_shift + static_cast<std::size_t>(v);
    }
    void add_renders_all(const VariableSet& set) noexcept {
        words_[renders] |= set.word(0);
        words_[renders + 1] |= set.word(1);
    }
    void add_holds_text_all(const VariableSet& standard) noexcept { words_[holds_text] |= standard.word(0); }

    VariableSet renders_set() const noexcept { return VariableSet::of_words(words_[renders], words_[renders + 1]); }
    // Standard variables only.
    VariableSet holds_text_set() const noexcept { return VariableSet::of_words(words_[holds_text], 0); }
    ItemTypeSet type_set() const noexcept { return ItemTypeSet::of_bits(words_[types]); }
    std::uint64_t word(std::size_t i) const noexcept { return words_[i]; }

    bool empty() const noexcept {
        std::uint64_t any = 0;
        for (std::uint64_t w : words_) any |= w;
        return any == 0;
    }
    bool covers(const EntryFeatures& other) const noexcept {
        std::uint64_t missing = 0;
        for (std::size_t i = 0; i < word_count; ++i) missing |= other.words_[i] & ~words_[i];
        return missing == 0;
    }
    EntryFeatures without(const EntryFeatures& other) const noexcept {
        EntryFeatures rest;
        for (std::size_t i = 0; i < word_count; ++i) rest.words_[i] = words_[i] & ~other.words_[i];
        return rest;
    }
    EntryFeatures& operator|=(const EntryFeatures& other) noexcept {
        for (std::size_t i = 0; i < word_count; ++i) words_[i] |= other.words_[i];
        return *this;
    }
    friend EntryFeatures operator&(EntryFeatures a, const EntryFeatures& b) noexcept {
        for (std::size_t i = 0; i < word_count; ++i) a.words_[i] &= b.words_[i];
        return a;
    }
    friend bool operator==(const EntryFeatures& a, const EntryFeatures& b) noexcept {
        std::uint64_t differ = 0;
        for (std::size_t i = 0; i < word_count; ++i) differ |= a.words_[i] ^ b.words_[i];
        return differ == 0;
    }
    // Calls f(bit) for every bit set.
    template <class F>
    void for_each_bit(F f) const {
        for (std::size_t w = 0; w < word_count; ++w)
            for (std::uint64_t bits = words_[w]; bits; bits &= bits - 1)
                f(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
    }

private:
    std::array<std::uint64_t, word_count> words_{};
};

static_assert(csl::standard_variable_count <= 64);
static_assert(csl::standard_variable_count + 1 + csl::number_variable_count <= 128);
static_assert(1 + csl::number_variable_count <= EntryFeatures::uncertain_shift);
static_assert(EntryFeatures::uncertain_shift + csl::date_variable_count <= 64);

// ---------------------------------------------------------------------------
// Nodes

using NodeId = std::uint32_t;

// A list of nodes: `count` node numbers from `offset` in StyleProgram::lists.
struct NodeList {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
};

enum class NodeKind : std::uint8_t { Text, Number, Label, Date, Names, Group, Choose };

// What a check of the subtree reads besides the entry's variables and type.
enum NodeDepends : std::uint8_t {
    depends_cite = 1,            // position or locator tests, locator or first-reference-note-number
    depends_disambiguation = 2,  // a disambiguate test, year-suffix
    depends_marks = 4,           // citation-number or citation-label: reading them marks the item
    depends_first_date = 8,      // a date: a cite collapsed to its year suffix renders only its first date
    depends_values = 16,         // is-numeric, is-uncertain-date, labels: the value, not only its presence
    depends_terms = 32,          // labels: whether the locale has the term
};
// A standard variable read in its short form is also depends_values: its
// presence is not that of the long form, which is what the item caches.

// One branch of a cs:choose. `presence_only` branches test nothing but
// item types and entry variables that are neither the driver's nor marked
// when read; their result is then
//   all:  every listed type matches and every listed variable is present;
//   any:  some listed type matches or some listed variable is present;
//   none: no listed type matches and no listed variable is present.
struct ProgramBranch {
    const csl::Conditions* conditions = nullptr;  // null: the else branch
    NodeList children;
    bool presence_only = false;
    ItemTypeSet types;
    VariableSet variables;

    // Whether a presence-only branch holds, its types and variables tested
    // all at once against those the item has (present, types).
    bool presence_holds(const VariableSet& present, ItemTypeSet types_held) const noexcept {
        const VariableSet tested = present & variables;
        switch (conditions->match) {
            case csl::Match::All: return types_held.covers(types) && tested == variables;
            case csl::Match::Any: return types_held.intersects(types) || !tested.empty();
            case csl::Match::None: return !types_held.intersects(types) && tested.empty();
        }
        return false;
    }
};

struct ProgramNode {
    const csl::Element* element = nullptr;  // into the style
    NodeKind kind = NodeKind::Text;
    std::uint8_t depends = 0;  // NodeDepends of the whole subtree, macros and substitutes included
    NodeList children;         // group children; the substitute of names
    std::uint32_t first_branch = 0;  // choose: branches in StyleProgram::branches, else last when present
    std::uint32_t branch_count = 0;
    bool has_else = false;
    bool presence_only = false;  // choose: every branch with tests is presence-only
    // choose: the presence (standard variables: holding text) and item types
    // its presence-only branches test
    EntryFeatures branch_features;
    // names inside a substitute: the names element it substitutes, and the
    // merge of the two where it differs from the element (null otherwise)
    const csl::Names* substituted = nullptr;
    const csl::Names* merged = nullptr;
    std::int32_t macro = -1;  // text calling a macro: its index in the style's macros; -1 for none
    VariableSet reads;        // variables the subtree can read
    VariableSet tests;        // standard variables its variable conditions test (for text, not presence)
    ItemTypeSet types;        // item types its type conditions test
    EntryFeatures features;   // what its check can read of the entry (the driver's variables left out)

    template <class T>
    const T& as() const {
        return std::get<T>(element->value);
    }
};

// A macro's text for a sort key as the entry alone decides it, where the
// macro is no more than choices by item type and presence (presence-only
// branches) among constant texts and standard variables written as they
// stand (no affixes, case, period stripping or display), one element at
// each step, through calls of such macros: what rendering the macro for a
// sort key gives, lower-cased, without a render.
struct SortPlan {
    enum class Kind : std::uint8_t { Empty, Constant, Variable, Choose };
    Kind kind = Kind::Empty;
    std::string constant;                         // Constant: lower-cased
    csl::StandardVariable variable{};             // Variable
    NodeId choose = 0;                            // Choose: its node
    std::vector<SortPlan> branches;               // Choose: one per branch of the node
};

struct ProgramMacro {
    NodeList children;
    std::uint8_t depends = 0;
    // An upper bound on the element steps (context.hpp) of rendering the
    // macro for a sort key, whatever the entry; past any budget for a macro
    // that would call itself.
    std::uint64_t sort_steps = 0;
    std::optional<SortPlan> sort_plan;
    VariableSet reads;
    VariableSet tests;
    ItemTypeSet types;
    EntryFeatures features;
};

// The address of the element's value (its cs:text, cs:group, ...), by which
// the program finds its node.
inline const void* element_key(const csl::Element& element) noexcept {
    return std::visit([](const auto& value) -> const void* { return &value; }, element.value);
}

// Node numbers by the address of the element's value, for callers that
// hold an element (or its value) of the style: open addressing over a
// table at most half full.
class ElementIndex {
public:
    void build(const std::vector<ProgramNode>& nodes);
    // The node standing for the element value; none for one the program
    // does not know (one of another copy of the style).
    std::optional<NodeId> find(const void* element) const noexcept {
        if (slots_.empty()) return std::nullopt;
        for (std::size_t i = slot_of(element);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.element == element) return slot.node;
            if (!slot.element) return std::nullopt;
        }
    }

private:
    struct Slot {
        const void* element = nullptr;
        NodeId node = 0;
    };
    std::size_t slot_of(const void* element) const noexcept {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(element));
        return static_cast<std::size_t>((bits >> 3) * 0x9E3779B97F4A7C15ull >> 32) & mask_;
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

class StyleProgram {
public:
    std::uint64_t serial = 0;  // unique among the programs of the process
    const csl::IndependentStyle* style = nullptr;
    std::vector<ProgramNode> nodes;
    std::vector<NodeId> lists;
    std::vector<ProgramBranch> branches;
    std::vector<ProgramMacro> macros;  // parallel to the style's macros
    NodeList citation_layout;
    // An upper bound on the element steps of rendering a cite's citation
    // layout, whatever the entry and cite.
    std::uint64_t citation_steps = 0;
    NodeList bibliography_layout;  // empty without a bibliography
    // Substitute names elements merged with the element they substitute.
    std::vector<std::unique_ptr<csl::Names>> merged_names;
    ElementIndex index;

    const ProgramNode& node(NodeId id) const noexcept { return nodes[id]; }
    // The node of an element of the style; null for one it does not know.
    const ProgramNode* node_of(const csl::Element& element) const noexcept { return node_of_value(element_key(element)); }
    // The same, from the element's value (a csl::Names, csl::Choose, ...).
    const ProgramNode* node_of_value(const void* value) const noexcept {
        const std::optional<NodeId> id = index.find(value);
        return id ? &nodes[*id] : nullptr;
    }
    std::optional<NodeId> id_of(const csl::Element& element) const noexcept { return index.find(element_key(element)); }
    const NodeId* begin(NodeList list) const noexcept { return lists.data() + list.offset; }
    const NodeId* end(NodeList list) const noexcept { return lists.data() + list.offset + list.count; }
    const ProgramBranch* branches_of(const ProgramNode& node) const noexcept { return branches.data() + node.first_branch; }
    // The layout's node list: the citation's or the bibliography's.
    NodeList layout_nodes(const csl::Layout& layout) const noexcept;
    // Whether the style's element lists are still those compiled (a style
    // changed after compiling is compiled again).
    bool compiled_from(const csl::IndependentStyle& style) const noexcept;

    struct Shape {
        const void* citation = nullptr;
        std::size_t citation_count = 0;
        const void* bibliography = nullptr;
        std::size_t bibliography_count = 0;
        const void* macros = nullptr;
        std::size_t macro_count = 0;
        friend bool operator==(const Shape&, const Shape&) = default;
    };
    Shape shape;
};

// Compiles the style as it stands; the style must outlive the program and
// stay where it is.
std::shared_ptr<const StyleProgram> compile_style_program(const csl::IndependentStyle& style);

// The program of a style: the one the style cache compiled at load, else
// one compiled now and kept with the style (once, also when threads ask at
// the same time). A style whose layouts or macros were replaced since is
// compiled again.
const StyleProgram& style_program(const csl::IndependentStyle& style);

}  // namespace tessel::engine
