// The output element tree: what one rendered citation item or bibliography
// entry becomes.
//
// A tree is a list of children (ElemChildren); a child is a formatted text,
// a nested element (with an optional display and an optional meta that tells
// what the element rendered), mathematics written as it stands, a link, or a
// placeholder for a cite that renders nothing itself.
//
// A rendered tree lives in one arena (see tree_memory.hpp): its lists,
// texts and metas are bump-allocated there, and the root list owns the
// arena, so the tree is freed at once. Trees built from values (a test's,
// or a copy of such a tree) live on the heap instead. Either way a tree owns
// its texts and URLs but not the persons of a names meta, which the renderer
// borrows from the library: a tree outlives the style and the requests it
// was rendered from, and the library unless it holds persons. Copying a
// tree is a deep copy.
//
// The writing state (writing.hpp) builds trees; the driver, the tree
// post-processing and the outputs read them. Once built, trees may be read
// from any thread.
//
// Nesting depth follows the nesting of style elements, which the style reader
// bounds; the predicates below still keep their own stacks (copies recurse).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrine/csl/tree_memory.hpp"
#include "kestrine/types/person.hpp"
#include "platform/csl/elements.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

// ---------------------------------------------------------------------------
// Formatting of output text. The first value of each property is the default.

enum class FontStyle : std::uint8_t { Normal, Italic };
enum class FontVariant : std::uint8_t { Normal, SmallCaps };
enum class FontWeight : std::uint8_t { Normal, Bold, Light };
enum class TextDecoration : std::uint8_t { None, Underline };
enum class VerticalAlign : std::uint8_t { None, Baseline, Sup, Sub };

struct Formatting {
    FontStyle font_style = FontStyle::Normal;
    FontVariant font_variant = FontVariant::Normal;
    FontWeight font_weight = FontWeight::Normal;
    TextDecoration text_decoration = TextDecoration::None;
    VerticalAlign vertical_align = VerticalAlign::None;

    friend bool operator==(const Formatting&, const Formatting&) = default;
};

// The style's formatting (every property optional) laid over base: each set
// property wins, each unset one comes from base. Oblique is written italic.
Formatting formatting_over(const csl::Formatting& style_formatting, const Formatting& base);

struct Formatted {
    TreeText text;
    Formatting formatting;

    friend bool operator==(const Formatted&, const Formatted&) = default;
};

// ---------------------------------------------------------------------------
// Elements

enum class ElemDisplay : std::uint8_t { Block, LeftMargin, RightInline, Indent };

ElemDisplay elem_display_from(csl::Display display) noexcept;

// The persons of one name list. The renderer borrows them from the
// entries it renders, so a tree that holds borrowed persons is valid while
// the library is; persons given by value are copied in and owned (then the
// list owns all of its persons). Persons compare by value.
class PersonList {
public:
    PersonList() = default;
    explicit PersonList(TreeArena* arena) noexcept : refs_(arena) {}
    PersonList(std::initializer_list<types::Person> persons);
    PersonList(const std::vector<types::Person>& persons);  // NOLINT: copies, as a vector would
    PersonList(const PersonList& other);
    PersonList& operator=(const PersonList& other);
    PersonList(PersonList&& other) noexcept : refs_(std::move(other.refs_)), owned_(std::exchange(other.owned_, false)) {}
    PersonList& operator=(PersonList&& other);
    ~PersonList() { drop_owned(); }

    void borrow(const types::Person& person) {
        if (owned_) {
            push_back(person);
        } else {
            refs_.push_back(&person);
        }
    }
    void push_back(const types::Person& person);  // an owned copy
    void reserve(std::size_t n) { refs_.reserve(n); }

    std::size_t size() const noexcept { return refs_.size(); }
    bool empty() const noexcept { return refs_.empty(); }
    const types::Person& operator[](std::size_t i) const noexcept { return *refs_[i]; }
    const types::Person& at(std::size_t i) const { return *refs_.at(i); }
    const types::Person& front() const noexcept { return *refs_.front(); }
    const types::Person& back() const noexcept { return *refs_.back(); }

    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = types::Person;
        using difference_type = std::ptrdiff_t;
        using pointer = const types::Person*;
        using reference = const types::Person&;

        iterator() = default;
        explicit iterator(const types::Person* const* at) : at_(at) {}
        reference operator*() const noexcept { return **at_; }
        pointer operator->() const noexcept { return *at_; }
        reference operator[](difference_type n) const noexcept { return *at_[n]; }
        iterator& operator++() noexcept { ++at_; return *this; }
        iterator operator++(int) noexcept { iterator old = *this; ++at_; return old; }
        iterator& operator--() noexcept { --at_; return *this; }
        iterator operator--(int) noexcept { iterator old = *this; --at_; return old; }
        iterator& operator+=(difference_type n) noexcept { at_ += n; return *this; }
        iterator& operator-=(difference_type n) noexcept { at_ -= n; return *this; }
        friend iterator operator+(iterator it, difference_type n) noexcept { return it += n; }
        friend iterator operator+(difference_type n, iterator it) noexcept { return it += n; }
        friend iterator operator-(iterator it, difference_type n) noexcept { return it -= n; }
        friend difference_type operator-(iterator a, iterator b) noexcept { return a.at_ - b.at_; }
        friend bool operator==(iterator a, iterator b) noexcept { return a.at_ == b.at_; }
        friend auto operator<=>(iterator a, iterator b) noexcept { return a.at_ <=> b.at_; }

    private:
        const types::Person* const* at_ = nullptr;
    };
    using const_iterator = iterator;
    iterator begin() const noexcept { return iterator(refs_.data()); }
    iterator end() const noexcept { return iterator(refs_.data() + refs_.size()); }

    // Into the arena's memory (the heap for null); see tree_memory.hpp.
    void rehome(TreeArena* arena);
    std::size_t copy_bytes() const { return refs_.copy_bytes(); }
    // Constructs a copy of source at `where`, in the arena.
    static void copy_into(PersonList* where, const PersonList& source, TreeArena* arena);

    friend bool operator==(const PersonList& a, const PersonList& b);

private:
    // Replaces every person by a copy of its own, in the list's memory.
    void own_copies();
    // Frees owned persons that live on the heap.
    void drop_owned() noexcept;

    TreeVec<const types::Person*> refs_;
    bool owned_ = false;  // every person is the list's own copy
};

// The persons that one name variable supplied to a names element.
struct NamesMetaList {
    csl::NameVariable variable = csl::NameVariable::Author;
    PersonList persons;

    friend bool operator==(const NamesMetaList&, const NamesMetaList&) = default;
};

enum class ElemMetaKind : std::uint8_t {
    Names,           // a names element; `names` holds what it rendered
    Date,
    Text,
    Number,
    Label,
    CitationNumber,
    Name,            // one person: `variable` and its 0-based `place` in the list
    Entry,           // a whole cite: `place` is the cite's index
    CitationLabel,
    // One name list of a names element: its names with the delimiters, the
    // "and" and the et-al term between and after them, and the name child's
    // affixes; not its label. It marks what subsequent-author substitution
    // replaces, is written only in bibliography entries of a style that
    // substitutes, and is left out of the plain tree (its children take its
    // place). `place` holds the punctuation mark (a byte, 0 for none) that
    // the text after the list left out because the list ended with it, so
    // that a substitute for the list can write it back.
    NameList,
};

// What an element rendered. Only the fields of its kind are meaningful, and
// only they take part in equality.
struct ElemMeta {
    using NamesLists = TreeVec<NamesMetaList>;

    ElemMetaKind kind = ElemMetaKind::Text;
    csl::NameVariable variable = csl::NameVariable::Author;  // Name
    std::uint32_t place = 0;                                 // Name, Entry, NameList
    NamesLists names;                                        // Names

    static ElemMeta of(ElemMetaKind kind) { return ElemMeta{kind, csl::NameVariable::Author, 0, {}}; }
    static ElemMeta names_meta(std::vector<NamesMetaList> lists);
    // The lists (in an arena) become the meta's.
    static ElemMeta of_names(NamesLists lists) {
        return ElemMeta{ElemMetaKind::Names, csl::NameVariable::Author, 0, std::move(lists)};
    }
    static ElemMeta name(csl::NameVariable variable, std::size_t place) {
        return ElemMeta{ElemMetaKind::Name, variable, tree_detail::checked_u32(place), {}};
    }
    static ElemMeta entry(std::size_t index) {
        return ElemMeta{ElemMetaKind::Entry, csl::NameVariable::Author, tree_detail::checked_u32(index), {}};
    }
    static ElemMeta name_list() { return ElemMeta{ElemMetaKind::NameList, csl::NameVariable::Author, 0, {}}; }

    // Same kind; Names: lists pairwise equal (variable and persons); Name:
    // variable and place; Entry: index.
    friend bool operator==(const ElemMeta& a, const ElemMeta& b);
};

struct ElemChild;
using ElemChildren = TreeVec<ElemChild>;

struct Elem {
    ElemChildren children;
    std::optional<ElemDisplay> display;  // none: inline
    std::optional<ElemMeta> meta;

    friend bool operator==(const Elem&, const Elem&);
};

// Whether two elements are equal; without their metas, whether they show
// the same (names elements of two cites, compared for grouping).
bool elems_equal(const Elem& a, const Elem& b, bool with_meta);

// Mathematics, written as it stands.
struct Markup {
    TreeText text;
    friend bool operator==(const Markup&, const Markup&) = default;
};

struct Link {
    Formatted text;
    TreeText url;
    friend bool operator==(const Link&, const Link&) = default;
};

// A placeholder for a cite; renders nothing.
struct Transparent {
    std::size_t cite_idx = 0;
    Formatting format;
    friend bool operator==(const Transparent&, const Transparent&) = default;
};

// The five variants, in this order: Text, Elem, Markup, Link, Transparent.
struct ElemChild {
    std::variant<Formatted, Elem, Markup, Link, Transparent> value;

    ElemChild() = default;
    ElemChild(Formatted text) : value(std::move(text)) {}
    ElemChild(Elem elem) : value(std::move(elem)) {}
    ElemChild(Markup markup) : value(std::move(markup)) {}
    ElemChild(Link link) : value(std::move(link)) {}
    ElemChild(Transparent transparent) : value(std::move(transparent)) {}
    template <class T, class... Args>
    // Braces: the members are aggregates, which not every compiler builds
    // from parentheses.
    explicit ElemChild(std::in_place_type_t<T> type, Args&&... args) : value(type, T{std::forward<Args>(args)...}) {}

    const Formatted* text() const noexcept { return std::get_if<Formatted>(&value); }
    Formatted* text() noexcept { return std::get_if<Formatted>(&value); }
    const Elem* elem() const noexcept { return std::get_if<Elem>(&value); }
    Elem* elem() noexcept { return std::get_if<Elem>(&value); }
    const Markup* markup() const noexcept { return std::get_if<Markup>(&value); }
    const Link* link() const noexcept { return std::get_if<Link>(&value); }
    const Transparent* transparent() const noexcept { return std::get_if<Transparent>(&value); }

    // Structural equality: texts with their formatting, links with URL,
    // placeholders with index and formatting, elements recursively with
    // display and meta.
    friend bool operator==(const ElemChild&, const ElemChild&);
};

inline bool operator==(const Elem& a, const Elem& b) {
    return a.display == b.display && a.meta == b.meta && a.children == b.children;
}

// What tree lists need of their elements (see tree_memory.hpp).
template <>
inline constexpr bool tree_relocatable_v<ElemChild> = true;
template <>
inline constexpr bool tree_relocatable_v<NamesMetaList> = true;

// Whether every container of the child was given exactly this arena.
inline bool tree_child_in(const ElemChild& child, const TreeArena* arena) noexcept {
    switch (child.value.index()) {
        case 0: return std::get_if<Formatted>(&child.value)->text.raw_arena() == arena;
        case 1: {
            const Elem& elem = *std::get_if<Elem>(&child.value);
            return elem.children.raw_arena() == arena && !elem.children.owns_arena() &&
                   (!elem.meta || elem.meta->names.raw_arena() == arena);
        }
        case 2: return std::get_if<Markup>(&child.value)->text.raw_arena() == arena;
        case 3: {
            const Link& link = *std::get_if<Link>(&child.value);
            return link.text.text.raw_arena() == arena && link.url.raw_arena() == arena;
        }
        default: return true;
    }
}
void tree_rehome_child(ElemChild& child, TreeArena* arena);
inline void tree_rehome(ElemChild& child, TreeArena* arena) {
    if (!tree_child_in(child, arena)) tree_rehome_child(child, arena);
}
void tree_copy_into(ElemChild* where, const ElemChild& source, TreeArena* arena);
std::size_t tree_copy_bytes(const ElemChild& child);
void tree_rehome(NamesMetaList& list, TreeArena* arena);
void tree_copy_into(NamesMetaList* where, const NamesMetaList& source, TreeArena* arena);
std::size_t tree_copy_bytes(const NamesMetaList& list);

// The tree in an arena of its own that fits it exactly (the tree's root
// owns it); a tree on the heap is returned as it is. For trees that are
// kept: a render's arena holds what it discarded too, and room to grow.
ElemChildren elem_children_compact(ElemChildren&& children);

// ---------------------------------------------------------------------------
// Predicates and small walks

// The pending children of a walk: most trees are shallow and narrow, so
// they fit the fixed part, kept on the machine stack; a deeper or wider
// one spills the rest to the heap. Null entries may serve as marks.
class PendingChildren {
public:
    explicit PendingChildren(const ElemChild* first) { push(first); }
    bool empty() const noexcept { return size_ == 0 && spilled_.empty(); }
    void push(const ElemChild* child) {
        if (size_ < fixed_.size() && spilled_.empty()) {
            fixed_[size_++] = child;
        } else {
            spilled_.push_back(child);
        }
    }
    const ElemChild* pop() noexcept {
        if (!spilled_.empty()) {
            const ElemChild* child = spilled_.back();
            spilled_.pop_back();
            return child;
        }
        return fixed_[--size_];
    }
    // Pushes the children of e so that the first is popped first.
    void push_children(const Elem& e) {
        for (auto it = e.children.rbegin(); it != e.children.rend(); ++it) push(&*it);
    }

private:
    std::array<const ElemChild*, 48> fixed_;
    std::size_t size_ = 0;
    std::vector<const ElemChild*> spilled_;
};

// A text, markup or link whose text is empty, or an element all of whose
// children are empty. A placeholder is never empty.
bool elem_child_is_empty(const ElemChild& child);
// A link or placeholder; a text or markup holding a character that is not
// White_Space; an element one of whose children has content.
bool elem_child_has_content(const ElemChild& child);
bool elem_children_have_content(const ElemChildren& children);
// Bytes of text: texts, markup and links by their text, elements summed,
// placeholders 0.
std::size_t elem_child_text_len(const ElemChild& child);

// The last leaf of a child list: its last child, descending into the last
// child of every element met; null when the list (or an element on the way)
// is empty.
const ElemChild* elem_children_last_leaf(const ElemChildren& children);
ElemChild* elem_children_last_leaf(ElemChildren& children);

// A byte near the end of a child list's text, found walking its texts and
// links backwards through elements: `from_end` bytes before the end (0: the
// last byte), lessened by the bytes walked past. `byte` is null when the
// list holds fewer bytes (`stopped` false: look further back), or when the
// byte lies in a link or behind markup or a placeholder (`stopped` true).
struct ByteFromEnd {
    char* byte = nullptr;
    bool stopped = false;
};
ByteFromEnd elem_children_byte_from_end(ElemChildren& children, std::size_t& from_end);

// The first element in pre-order (the child itself, then its descendants)
// whose meta is Date, or, with citation_label set, Date or CitationLabel.
const Elem* elem_find_child(bool citation_label, const ElemChild& child);

// Appends the plain text: texts, markup and links by their text; elements by
// their children, between line feeds when the display is Block; nothing for
// placeholders. A display element that follows another one with nothing
// written between them is set one space apart from it, unless white space
// already ends the text.
void elem_child_to_plain_text(const ElemChild& child, std::string& out);
void elem_children_append_plain_text(const ElemChildren& children, std::string& out);
std::string elem_children_to_plain_text(const ElemChildren& children);

// Deep copies (the copy constructor, named for the callers that ask for them).
inline ElemChildren elem_children_clone(const ElemChildren& children) { return children; }

}  // namespace tessel::engine
