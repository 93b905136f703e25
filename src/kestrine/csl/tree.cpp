// Predicates and walks over output trees. Each keeps a stack of its own, so
// no walk recurses on the depth of a tree.
#include "kestrine/csl/tree.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/base/internal_error.hpp"
#include "platform/base/small_stack.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

// Starts from base and overrides only the attributes the style sets; an attribute the style leaves
// unset keeps base's value. For example, a style that sets only a Light weight yields base with
// font_weight Light.
Formatting formatting_over(const csl::Formatting& style_formatting, const Formatting& base) {
    Formatting out = base;
    // Any style font style other than Normal becomes Italic.
    if (style_formatting.font_style)
        out.font_style = *style_formatting.font_style == csl::FontStyle::Normal ? FontStyle::Normal : FontStyle::Italic;
    // Only SmallCaps maps to SmallCaps; any other style variant reads as Normal.
    if (style_formatting.font_variant)
        out.font_variant =
            *style_formatting.font_variant == csl::FontVariant::SmallCaps ? FontVariant::SmallCaps : FontVariant::Normal;
    // The switch has no default, so a weight outside the three listed cases leaves base's weight
    // in place.
    if (style_formatting.font_weight) {
        switch (*style_formatting.font_weight) {
            case csl::FontWeight::Normal: out.font_weight = FontWeight::Normal; break;
            case csl::FontWeight::Bold: out.font_weight = FontWeight::Bold; break;
            case csl::FontWeight::Light: out.font_weight = FontWeight::Light; break;
        }
    }
    // Only Underline is carried over; any other style decoration clears it to None.
    if (style_formatting.text_decoration)
        out.text_decoration = *style_formatting.text_decoration == csl::TextDecoration::Underline
                                  ? TextDecoration::Underline
                                  : TextDecoration::None;
    if (style_formatting.vertical_align) {
        switch (*style_formatting.vertical_align) {
            case csl::VerticalAlign::Baseline: out.vertical_align = VerticalAlign::Baseline; break;
            case csl::VerticalAlign::Sup: out.vertical_align = VerticalAlign::Sup; break;
            case csl::VerticalAlign::Sub: out.vertical_align = VerticalAlign::Sub; break;
        }
    }
    return out;
}

ElemDisplay elem_display_from(csl::Display display) noexcept {
    switch (display) {
        case csl::Display::Block: return ElemDisplay::Block;
        case csl::Display::LeftMargin: return ElemDisplay::LeftMargin;
        case csl::Display::RightInline: return ElemDisplay::RightInline;
        case csl::Display::Indent: return ElemDisplay::Indent;
    }
    // Reached only for a value outside the listed enumerators; it falls back to Block.
    return ElemDisplay::Block;
}

// ---------------------------------------------------------------------------
// Containers

namespace tree_detail {

// TreeText keeps its capacity in 32 bits, so grow raises this for any size above UINT32_MAX.
void throw_too_large() { throw InternalError("an output text or list is too large"); }
void throw_out_of_range() { throw std::out_of_range("output tree position out of range"); }

}  // namespace tree_detail

// Makes room for needed bytes. The first allocation takes exactly needed. Later ones take at least
// double the current capacity, capped at UINT32_MAX: with cap_ 40 and needed 50, capacity becomes
// 80.
void TreeText::grow(std::size_t needed) {
    if (needed > UINT32_MAX) tree_detail::throw_too_large();
    // A first allocation fits; later ones leave room to grow.
    std::size_t capacity = needed;
    if (data_) capacity = std::min<std::size_t>(std::max<std::size_t>(needed, std::size_t{cap_} * 2), UINT32_MAX);
    // Arena texts store whatever resolve() returns as their arena before allocating, so later
    // growth goes straight to it.
    if (arena_) {
        TreeArena* const home = arena_->resolve();
        arena_ = home;
        // Growing in place keeps data_ where it is; only the capacity changes.
        if (data_ && home->extend(data_, cap_, capacity)) {
            cap_ = static_cast<std::uint32_t>(capacity);
            return;
        }
        // Otherwise a new arena block is taken and the used bytes are copied into it. The old
        // block is not freed here; it is left to the arena.
        char* fresh = static_cast<char*>(home->allocate(capacity, 1));
        if (size_) std::memcpy(fresh, data_, size_);
        data_ = fresh;
    } else {
        // Heap texts use realloc, which keeps the contents. On a null result the old block is
        // still valid, and bad_alloc is thrown.
        char* fresh = static_cast<char*>(std::realloc(data_, capacity));
        if (!fresh) throw std::bad_alloc();
        data_ = fresh;
    }
    cap_ = static_cast<std::uint32_t>(capacity);
}

std::ostream& operator<<(std::ostream& out, const TreeText& text) { return out << text.view(); }

// Each push_back stores a copy, so a list built from persons owns every entry.
PersonList::PersonList(std::initializer_list<types::Person> persons) {
    refs_.reserve(persons.size());
    for (const types::Person& person : persons) push_back(person);
}

PersonList::PersonList(const std::vector<types::Person>& persons) {
    refs_.reserve(persons.size());
    for (const types::Person& person : persons) push_back(person);
}

// The pointers are copied first. If the source owned its persons, each pointer is then replaced by
// a fresh copy, so two lists never share owned persons.
PersonList::PersonList(const PersonList& other) : refs_(other.refs_), owned_(other.owned_) {
    if (owned_) own_copies();
}

PersonList& PersonList::operator=(const PersonList& other) {
    // Without this check, drop_owned would delete the persons before they were copied back.
    if (this == &other) return *this;
    drop_owned();
    refs_ = other.refs_;
    owned_ = other.owned_;
    if (owned_) own_copies();
    return *this;
}

PersonList& PersonList::operator=(PersonList&& other) {
    if (this == &other) return *this;
    // Owned persons live in their list's memory: unless both lists share
    // it (or this one may take the other's), they are copied.
    const bool free_here = !refs_.arena() || refs_.owns_arena();
    // The pointers can be taken over as they are when other only borrows, when this list is on the
    // heap or owns its arena, or when both lists use the same arena.
    if (!other.owned_ || free_here || refs_.arena() == other.refs_.arena()) {
        drop_owned();
        refs_ = std::move(other.refs_);
        owned_ = std::exchange(other.owned_, false);
        return *this;
    }
    *this = static_cast<const PersonList&>(other);
    other.drop_owned();
    other.refs_.clear();
    other.owned_ = false;
    return *this;
}

namespace {

// Finalizer the arena runs for persons copied into its memory.
void finalize_person(void* person) { static_cast<types::Person*>(person)->~Person(); }

// A copy of the person in the arena's memory (the heap for null).
const types::Person* person_copy(const types::Person& person, TreeArena* arena) {
    // A heap copy; drop_owned or rehome deletes it later.
    if (!arena) return new types::Person(person);
    void* memory = arena->allocate(sizeof(types::Person), alignof(types::Person));
    auto* copy = new (memory) types::Person(person);
    // If the arena cannot record the finalizer, the copy is destroyed here before rethrowing. Its
    // memory stays with the arena.
    try {
        arena->keep(copy, finalize_person);
    } catch (...) {
        copy->~Person();
        throw;
    }
    return copy;
}

}  // namespace

void PersonList::push_back(const types::Person& person) {
    // A list that so far borrows turns its persons into copies first, so owned_ always covers
    // every pointer and a list never mixes borrowed and owned entries.
    if (!owned_ && !refs_.empty()) own_copies();
    owned_ = true;
    refs_.push_back(person_copy(person, refs_.arena()));
}

// Replaces each pointer in place with a copy in the list's arena, or on the heap when there is
// none.
void PersonList::own_copies() {
    TreeArena* const arena = refs_.arena();
    for (const types::Person*& ref : refs_) ref = person_copy(*ref, arena);
    owned_ = true;
}

void PersonList::drop_owned() noexcept {
    // Only heap copies are deleted here. Arena copies are left to the finalizers registered with
    // keep, so an arena list returns unchanged.
    if (!owned_ || refs_.arena()) return;
    for (const types::Person* ref : refs_) delete ref;
    owned_ = false;
}

// Moves the list into the resolved arena; nothing happens when it is already there.
void PersonList::rehome(TreeArena* arena) {
    arena = tree_detail::resolved(arena);
    TreeArena* const before = refs_.arena();
    if (before == arena) return;
    // Read before refs_.rehome, which can change what the list's arena is.
    const bool root = refs_.owns_arena();
    refs_.rehome(arena);
    // A root keeps its arena or is absorbed: its persons come along.
    // Otherwise owned persons lie in the old memory and are copied.
    if (!owned_ || root) return;
    TreeArena* const after = refs_.arena();
    // Each owned person is copied into the new memory. A heap original is deleted; an arena
    // original is left to its arena's finalizer.
    for (const types::Person*& ref : refs_) {
        const types::Person* old = ref;
        ref = person_copy(*old, after);
        if (!before) delete old;
    }
}

// Placement-constructs an empty list at where in arena and copies source's pointers. If source
// owned its persons, they are copied too, so the new list never points into source's memory.
void PersonList::copy_into(PersonList* where, const PersonList& source, TreeArena* arena) {
    auto* list = new (where) PersonList(arena);
    list->refs_.copy_elements_from(source.refs_);
    if (source.owned_) list->own_copies();
}

bool operator==(const PersonList& a, const PersonList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.refs_[i] != b.refs_[i] && !(*a.refs_[i] == *b.refs_[i])) return false;
    return true;
}

ElemMeta ElemMeta::names_meta(std::vector<NamesMetaList> lists) {
    NamesLists names;
    names.reserve(lists.size());
    // Each list is moved into the NamesLists container that of_names takes.
    for (NamesMetaList& list : lists) names.push_back(std::move(list));
    return of_names(std::move(names));
}

// ---------------------------------------------------------------------------
// Moving and copying children between memories

namespace {

void rehome_formatted(Formatted& text, TreeArena* arena) { text.text.rehome(arena); }

void rehome_meta(std::optional<ElemMeta>& meta, TreeArena* arena) {
    if (meta) meta->names.rehome(arena);
}

}  // namespace

// Switches on the variant index: 0 is Formatted, 1 is Elem (its children and names meta), 2 is
// Markup, 3 is Link (text and url). Any other alternative is left unchanged.
void tree_rehome_child(ElemChild& child, TreeArena* arena) {
    switch (child.value.index()) {
        case 0: rehome_formatted(*std::get_if<Formatted>(&child.value), arena); break;
        case 1: {
            Elem& elem = *std::get_if<Elem>(&child.value);
            elem.children.rehome(arena);
            rehome_meta(elem.meta, arena);
            break;
        }
        case 2: std::get_if<Markup>(&child.value)->text.rehome(arena); break;
        case 3: {
            Link& link = *std::get_if<Link>(&child.value);
            rehome_formatted(link.text, arena);
            link.url.rehome(arena);
            break;
        }
        default: break;
    }
}

// Placement-constructs at where a copy of source whose texts and lists live in arena. The
// Transparent alternative is copied as it stands.
void tree_copy_into(ElemChild* where, const ElemChild& source, TreeArena* arena) {
    switch (source.value.index()) {
        case 0: {
            const Formatted& text = *std::get_if<Formatted>(&source.value);
            new (where) ElemChild(std::in_place_type<Formatted>, TreeText::in_arena(arena, text.text), text.formatting);
            break;
        }
        case 1: {
            const Elem& elem = *std::get_if<Elem>(&source.value);
            Elem& copy = *std::get_if<Elem>(
                &(new (where) ElemChild(std::in_place_type<Elem>, ElemChildren(arena), elem.display, std::nullopt))->value);
            copy.children.copy_elements_from(elem.children);
            if (elem.meta) {
                // The meta is rebuilt field by field around an empty names list in arena; persons
                // are copied only when there are any.
                copy.meta.emplace(ElemMeta{elem.meta->kind, elem.meta->variable, elem.meta->place, ElemMeta::NamesLists(arena)});
                if (!elem.meta->names.empty()) copy.meta->names.copy_elements_from(elem.meta->names);
            }
            break;
        }
        case 2:
            new (where) ElemChild(std::in_place_type<Markup>, TreeText::in_arena(arena, std::get_if<Markup>(&source.value)->text));
            break;
        case 3: {
            const Link& link = *std::get_if<Link>(&source.value);
            new (where) ElemChild(std::in_place_type<Link>,
                                  Formatted{TreeText::in_arena(arena, link.text.text), link.text.formatting},
                                  TreeText::in_arena(arena, link.url));
            break;
        }
        default: new (where) ElemChild(*std::get_if<Transparent>(&source.value)); break;
    }
}

// Sums copy_bytes over every text and list the child holds; other alternatives add 0.
std::size_t tree_copy_bytes(const ElemChild& child) {
    switch (child.value.index()) {
        case 0: return std::get_if<Formatted>(&child.value)->text.copy_bytes();
        case 1: {
            const Elem& elem = *std::get_if<Elem>(&child.value);
            std::size_t bytes = elem.children.copy_bytes();
            if (elem.meta) bytes += elem.meta->names.copy_bytes();
            return bytes;
        }
        case 2: return std::get_if<Markup>(&child.value)->text.copy_bytes();
        case 3: {
            const Link& link = *std::get_if<Link>(&child.value);
            return link.text.text.copy_bytes() + link.url.copy_bytes();
        }
        default: return 0;
    }
}

void tree_rehome(NamesMetaList& list, TreeArena* arena) { list.persons.rehome(arena); }

void tree_copy_into(NamesMetaList* where, const NamesMetaList& source, TreeArena* arena) {
    auto* list = new (where) NamesMetaList{source.variable, {}};
    // The default person list is destroyed before PersonList::copy_into placement-constructs the
    // arena copy in its place.
    list->persons.~PersonList();
    PersonList::copy_into(&list->persons, source.persons, arena);
}

std::size_t tree_copy_bytes(const NamesMetaList& list) { return list.persons.copy_bytes(); }

ElemChildren elem_children_compact(ElemChildren&& children) {
    // Heap lists are returned as they are. Arena lists are returned as a copy made by the copy
    // constructor, and the source is reset to an empty list.
    if (!children.arena()) return std::move(children);
    ElemChildren compact(children);
    children = ElemChildren();
    return compact;
}

bool operator==(const ElemMeta& a, const ElemMeta& b) {
    if (a.kind != b.kind) return false;
    // Names compares the person lists, Name compares variable and place, and Entry compares place.
    // Every other kind is equal once the kinds match.
    switch (a.kind) {
        case ElemMetaKind::Names: return a.names == b.names;
        case ElemMetaKind::Name: return a.variable == b.variable && a.place == b.place;
        case ElemMetaKind::Entry: return a.place == b.place;
        default: return true;
    }
}

bool operator==(const ElemChild& a, const ElemChild& b) {
    if (a.value.index() != b.value.index()) return false;
    const Elem* ea = a.elem();
    // Non-elements use the variant's equality. Elements go through elems_equal, meta included,
    // which does not recurse.
    if (!ea) return a.value == b.value;
    return elems_equal(*ea, *b.elem(), true);
}

bool elems_equal(const Elem& a, const Elem& b, bool with_meta) {
    // Compare with a stack of element pairs instead of recursing: most
    // trees fit its fixed part, on the machine stack; more spill to the heap.
    SmallStack<std::pair<const Elem*, const Elem*>, 32> pending;
    // Each popped pair must match in display, in meta when with_meta is set (at every depth), and
    // in child count. Leaves compare by value, and nested element pairs are pushed. The first
    // mismatch returns false, so visiting order does not affect the result.
    pending.push({&a, &b});
    while (!pending.empty()) {
        const auto top = pending.pop();
        auto [x, y] = top;
        if (x->display != y->display || (with_meta && x->meta != y->meta) ||
            x->children.size() != y->children.size())
            return false;
        for (std::size_t i = 0; i < x->children.size(); ++i) {
            const ElemChild& cx = x->children[i];
            const ElemChild& cy = y->children[i];
            // Equal indexes guarantee cy.elem() is non-null whenever cx holds an element.
            if (cx.value.index() != cy.value.index()) return false;
            if (const Elem* inner = cx.elem())
                pending.push({inner, cy.elem()});
            else if (!(cx.value == cy.value))
                return false;
        }
    }
    return true;
}

namespace {

bool has_non_white_space(std::string_view text) {
    // skip_white_space returns the first index at or after 0 that is not white space. For "  a"
    // that is 2, which is below 3, so the text counts.
    return unicode::skip_white_space(text, 0) < text.size();
}

// The element lists a walk is inside, innermost last, each with the next
// child to visit; most trees nest a few levels.
struct OpenList {
    const ElemChild* next;
    const ElemChild* end;
};
OpenList open_list(const ElemChildren& list) noexcept { return {list.data(), list.data() + list.size()}; }

// Visits every non-element leaf of child in pre-order until visit returns
// true; returns whether it did. An element's first leaf is reached without
// touching its later children, which is where most walks end.
template <class Visit>
bool any_leaf(const ElemChild& child, Visit visit) {
    const Elem* root = child.elem();
    // A non-element child is itself the only leaf.
    if (!root) return visit(child);
    SmallStack<OpenList, 24> open;
    open.push(open_list(root->children));
    while (!open.empty()) {
        OpenList& range = open.top();
        if (range.next == range.end) {
            open.pop();
            continue;
        }
        // The cursor moves past c before descending, so the walk resumes at the next sibling once
        // the inner list is done.
        const ElemChild& c = *range.next++;
        if (const Elem* e = c.elem()) {
            open.push(open_list(e->children));  // `range` is not used after this
        } else if (visit(c)) {
            return true;
        }
    }
    return false;
}

// Whether the leaf that the first children of child lead to passes test;
// most trees open with a text, which then decides a predicate that asks
// for any leaf. False when an element on the way is empty.
template <class Test>
bool first_leaf_passes(const ElemChild& child, Test test) {
    // Follows only first children, ignoring later siblings. This is just a fast path: callers fall
    // back to a full walk when it returns false.
    const ElemChild* c = &child;
    while (const Elem* e = c->elem()) {
        if (e->children.empty()) return false;
        c = &e->children.front();
    }
    return test(*c);
}

}  // namespace

bool elem_child_is_empty(const ElemChild& child) {
    // A first leaf with non-empty text settles it. Otherwise the child is empty only when every
    // leaf is an empty text, markup or link text. Elements without children add no leaves, so
    // nesting of only such elements counts as empty.
    if (first_leaf_passes(child, [](const ElemChild& leaf) {
            const Formatted* t = leaf.text();
            return t && !t->text.empty();
        }))
        return false;
    return !any_leaf(child, [](const ElemChild& leaf) {
        if (const Formatted* t = leaf.text()) return !t->text.empty();
        if (const Markup* m = leaf.markup()) return !m->text.empty();
        if (const Link* l = leaf.link()) return !l->text.text.empty();
        return true;  // a placeholder is never empty
    });
}

bool elem_child_has_content(const ElemChild& child) {
    if (first_leaf_passes(child, [](const ElemChild& leaf) {
            const Formatted* t = leaf.text();
            return t && has_non_white_space(t->text);
        }))
        return true;
    // Links count as content even when their text is blank.
    return any_leaf(child, [](const ElemChild& leaf) {
        if (const Formatted* t = leaf.text()) return has_non_white_space(t->text);
        if (const Markup* m = leaf.markup()) return has_non_white_space(m->text);
        return true;  // links and placeholders
    });
}

bool elem_children_have_content(const ElemChildren& children) {
    for (const ElemChild& child : children)
        if (elem_child_has_content(child)) return true;
    return false;
}

std::size_t elem_child_text_len(const ElemChild& child) {
    std::size_t total = 0;
    // Returning false keeps the walk going over every leaf; sizes are in bytes, and placeholders
    // add 0.
    any_leaf(child, [&](const ElemChild& leaf) {
        if (const Formatted* t = leaf.text()) total += t->text.size();
        else if (const Markup* m = leaf.markup()) total += m->text.size();
        else if (const Link* l = leaf.link()) total += l->text.text.size();
        return false;
    });
    return total;
}

const ElemChild* elem_children_last_leaf(const ElemChildren& children) {
    const ElemChildren* list = &children;
    for (;;) {
        // Descends through last children only. An empty list on the way gives null even when
        // earlier siblings hold leaves: for [text "a", empty element] the result is null.
        if (list->empty()) return nullptr;
        const ElemChild& last = list->back();
        const Elem* e = last.elem();
        if (!e) return &last;
        list = &e->children;
    }
}

ElemChild* elem_children_last_leaf(ElemChildren& children) {
    // Safe to cast away const because children itself is non-const.
    return const_cast<ElemChild*>(elem_children_last_leaf(std::as_const(children)));
}

// Walks leaves from last to first, subtracting each text's size from from_end until it falls
// inside a text. With leaves "ab" and "cd", from_end 1 points at 'c'; from_end 3 skips "cd",
// leaving 1, and points at 'a'.
ByteFromEnd elem_children_byte_from_end(ElemChildren& children, std::size_t& from_end) {
    struct Frame {
        ElemChildren* list;
        std::size_t left;
    };
    // Deeper nesting than a style gives one item ends the walk.
    constexpr std::size_t max_frames = 64;
    Frame frames[max_frames];
    std::size_t depth = 0;
    frames[depth++] = Frame{&children, children.size()};
    while (depth > 0) {
        Frame& frame = frames[depth - 1];
        if (frame.left == 0) {
            --depth;
            continue;
        }
        ElemChild& child = (*frame.list)[--frame.left];
        if (Elem* elem = child.elem()) {
            // Nesting deeper than 64 frames ends the walk with no byte.
            if (depth == max_frames) return {nullptr, true};
            frames[depth++] = Frame{&elem->children, elem->children.size()};
        } else if (Formatted* text = child.text()) {
            if (from_end < text->text.size()) return {text->text.data() + (text->text.size() - 1 - from_end), true};
            from_end -= text->text.size();
        } else if (const Link* link = child.link()) {
            // A byte inside link text, or any markup or placeholder leaf, also ends the walk with
            // a null byte and true.
            if (from_end < link->text.text.size()) return {nullptr, true};
            from_end -= link->text.text.size();
        } else {
            return {nullptr, true};
        }
    }
    // The texts ran out first: from_end keeps whatever was not used up.
    return {};
}

// Returns the first element that PendingChildren yields, child included, whose meta is Date, or
// CitationLabel when citation_label is set; null if none.
const Elem* elem_find_child(bool citation_label, const ElemChild& child) {
    PendingChildren pending(&child);
    while (!pending.empty()) {
        const ElemChild* c = pending.pop();
        const Elem* e = c->elem();
        if (!e) continue;
        if (e->meta && (e->meta->kind == ElemMetaKind::Date ||
                        (citation_label && e->meta->kind == ElemMetaKind::CitationLabel)))
            return e;
        pending.push_children(*e);
    }
    return nullptr;
}

namespace {

// Closes an element of another display than Block in a plain-text walk.
const ElemChild display_end{};

// Writes children as plain text. `after_display` holds across calls: a
// display element ended and nothing has been written since; `space_due`: a
// display element began right after one, so the first text inside it stands
// one space apart, unless it opens with punctuation that follows a word.
struct PlainTextState {
    bool after_display = false;
    bool space_due = false;
};

bool opens_with_closing_punctuation(std::string_view text) noexcept {
    // True only when the first byte is one of , . ; : ) ].
    return !text.empty() && std::string_view(",.;:)]").find(text.front()) != std::string_view::npos;
}

void write_plain_text(const ElemChild& child, std::string& out, PlainTextState& state) {
    // A null entry closes a Block element: its line feed comes after the children.
    PendingChildren pending(&child);
    const auto write = [&](std::string_view text) {
        // Empty texts return early so they do not clear the display flags.
        if (text.empty()) return;
        // The due space is dropped when the text opens with closing punctuation or out already
        // ends in white space.
        if (state.space_due && !opens_with_closing_punctuation(text) &&
            unicode::white_space_before(out, out.size()) == 0)
            out += ' ';
        out += text;
        state.after_display = false;
        state.space_due = false;
    };
    while (!pending.empty()) {
        const ElemChild* c = pending.pop();
        // The null pushed for a Block element pops after its children: a line feed ends the block.
        if (!c) {
            out += '\n';
            state.after_display = true;
            state.space_due = false;
            continue;
        }
        // A non-Block display element ended. Nothing is written, but the next display element that
        // opens will get a space.
        if (c == &display_end) {
            state.after_display = true;
        } else if (const Formatted* t = c->text()) {
            write(t->text);
        } else if (const Markup* m = c->markup()) {
            write(m->text);
        } else if (const Link* l = c->link()) {
            write(l->text.text);
        } else if (const Elem* e = c->elem()) {
            if (e->display) {
                // Display blocks that meet stand one space apart.
                if (state.after_display) state.space_due = true;
                state.after_display = false;
                // A Block opens on a new line, and the line feed replaces any pending space.
                if (e->display == ElemDisplay::Block) {
                    out += '\n';
                    state.space_due = false;
                    pending.push(nullptr);
                } else {
                    pending.push(&display_end);
                }
            }
            pending.push_children(*e);
        }
    }
}

}  // namespace

void elem_child_to_plain_text(const ElemChild& child, std::string& out) {
    // Each call starts with fresh state, so nothing carries over from earlier writes into out.
    PlainTextState state;
    write_plain_text(child, out, state);
}

void elem_children_append_plain_text(const ElemChildren& children, std::string& out) {
    // One state is shared across siblings, so display elements that meet across two top-level
    // children still stand a space apart.
    PlainTextState state;
    for (const ElemChild& child : children) write_plain_text(child, out, state);
}

std::string elem_children_to_plain_text(const ElemChildren& children) {
    std::string out;
    elem_children_append_plain_text(children, out);
    return out;
}

}  // namespace tessel::engine
