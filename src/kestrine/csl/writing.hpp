// The writing state: the machinery that builds one item's element tree.
//
// Text goes into a pending buffer, the case folder, which folds it under the
// text case in force; it becomes a Text child only when the formatting or
// the structure changes (a flush), and a flushed text joins the previous
// Text child when their formatting is equal, so a run of writes under one
// formatting yields one child. Five stacks go with it: formatting, text
// case, inherited name options, delimiters and open element levels.
//
// The renderer pairs every push with the pop of the position or location it
// returned, innermost first. Closing a level that is not the innermost one,
// or finishing with levels or formattings left open, is a broken invariant
// and throws InternalError with the messages below; nothing else fails.
//
// One WritingState exists per rendered item, on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrine/csl/program.hpp"
#include "kestrine/csl/records.hpp"
#include "kestrine/csl/stack.hpp"
#include "kestrine/csl/tree.hpp"
#include "kestrine/lang/case_folder.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/csl/elements.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

// A single-thread cell that checks its borrows: any number of readers or one
// writer. A conflicting borrow throws InternalError ("already borrowed" for
// a writer among readers, "already mutably borrowed" for anyone beside a
// writer). Guards release on destruction.
template <class T>
class BorrowCell {
public:
    BorrowCell() = default;
    explicit BorrowCell(T value) : value_(std::move(value)) {}
    BorrowCell(const BorrowCell& other) : value_(other.borrow().get()) {}
    BorrowCell& operator=(const BorrowCell& other) {
        if (this != &other) *borrow_mut() = *other.borrow();
        return *this;
    }

    class Ref {
    public:
        explicit Ref(const BorrowCell& cell) : cell_(&cell) {
            if (cell.writers_) throw InternalError("already mutably borrowed");
            ++cell.readers_;
        }
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        ~Ref() { --cell_->readers_; }
        const T& get() const noexcept { return cell_->value_; }
        const T& operator*() const noexcept { return cell_->value_; }
        const T* operator->() const noexcept { return &cell_->value_; }

    private:
        const BorrowCell* cell_;
    };

    class RefMut {
    public:
        explicit RefMut(BorrowCell& cell) : cell_(&cell) {
            if (cell.writers_) throw InternalError("already mutably borrowed");
            if (cell.readers_) throw InternalError("already borrowed");
            cell.writers_ = true;
        }
        RefMut(const RefMut&) = delete;
        RefMut& operator=(const RefMut&) = delete;
        ~RefMut() { cell_->writers_ = false; }
        T& get() const noexcept { return cell_->value_; }
        T& operator*() const noexcept { return cell_->value_; }
        T* operator->() const noexcept { return &cell_->value_; }

    private:
        BorrowCell* cell_;
    };

    Ref borrow() const { return Ref(*this); }
    RefMut borrow_mut() { return RefMut(*this); }

private:
    T value_{};
    mutable std::size_t readers_ = 0;
    mutable bool writers_ = false;
};

// Where an element level was opened; closing it needs the same location.
struct ElemLocation {
    std::size_t elem_depth = 0;    // tail length of the element stack after the push
    std::size_t format_depth = 0;  // formatting stack length at that moment
    std::size_t prefix_len = 0;    // bytes of prefix written into the level
};

// A punctuation mark that an affix or delimiter left out because a name
// list ended with it, noted on the list (ElemMetaKind::NameList); a comma
// or period that a text or prefix moved inside the closing quote ending an
// enclosing level (quote_len is then the quote's length); or a mark of the
// written text that a prefix's "!" or "?" took the place of (replaced).
// Until the level holding the affix is committed into the item's base
// level the note may be undone: when that level, or one enclosing it, is
// discarded, the list gets its former mark back, the mark leaves the quote
// again and the quote waits for punctuation anew, or the replaced mark comes
// back (unless the list, quote or mark went too).
struct MarkNote {
    std::size_t affix_depth = 0;  // the level holding the affix (what came after the moved mark)
    std::size_t list_depth = 0;   // the level holding the list (the quote, the replaced mark)
    std::uint8_t previous = 0;    // the list's mark before the note (the moved mark, the replaced mark)
    std::uint8_t quote_len = 0;   // 0 for a list's note and a replaced mark's
    bool replaced = false;        // a replaced mark's note
    std::uint8_t from_end = 0;    // a replaced mark: its place, in bytes before the written text's end
};

// The open element levels: the item's base level first, the one being
// written last. Their children live in the item's arena, their lists on the
// heap: a closed level's list stays in its place, emptied, for the next
// level opened at that depth, and the lists pass from one item to the next
// (see WritingState), so opening a level rarely allocates. Opening a level
// may move the lists (not their children): a reference to a level does not
// outlive a push.
class ElemLevels {
public:
    // Reuses the lists of storage (a finished state's, emptied).
    ElemLevels(TreeArena* arena, std::vector<ElemChildren> storage) : lists_(std::move(storage)), arena_(arena) {
        for (ElemChildren& list : lists_) list.reset_arena(arena);
        if (lists_.empty()) lists_.emplace_back(arena, ElemChildren::HeapStorage{});
    }

    ElemChildren& last() noexcept { return lists_[depth_]; }
    const ElemChildren& last() const noexcept { return lists_[depth_]; }
    // The enclosing levels, base first.
    std::span<ElemChildren> tail() noexcept { return {lists_.data(), depth_}; }
    std::span<const ElemChildren> tail() const noexcept { return {lists_.data(), depth_}; }
    std::size_t tail_len() const noexcept { return depth_; }

    // Opens an empty level; returns the new tail length (a position).
    std::size_t push() {
        if (depth_ + 1 == lists_.size()) lists_.emplace_back(arena_, ElemChildren::HeapStorage{});
        return ++depth_;
    }
    // Closes the current level (not the base); its list is emptied, and
    // dropped when a level of many children made it large.
    void pop() noexcept {
        ElemChildren& list = lists_[depth_];
        list.clear();
        if (list.capacity() > max_kept) list = ElemChildren(arena_, ElemChildren::HeapStorage{});
        --depth_;
    }
    // Closes the current level (not the base) into its parent, which
    // takes its children: most levels close into a parent that is still
    // empty, and the lists trade places; otherwise the parent grows
    // geometrically.
    void pop_into_parent() {
        ElemChildren& list = lists_[depth_];
        if (!list.empty()) {
            ElemChildren& parent = lists_[depth_ - 1];
            if (parent.empty()) {
                parent.swap(list);
            } else {
                parent.splice_back(list);
            }
        }
        pop();
    }
    // Empty levels only: their children go into another arena.
    void reset_arena(TreeArena* arena) noexcept {
        arena_ = arena;
        for (ElemChildren& list : lists_) list.reset_arena(arena);
    }
    // Closes every level and hands out all lists, empty, for the next
    // state to reuse. Lists past the current level were emptied when their
    // levels closed.
    std::vector<ElemChildren> release() noexcept {
        for (std::size_t i = 0; i <= depth_ && i < lists_.size(); ++i) {
            ElemChildren& list = lists_[i];
            list.clear();
            if (list.capacity() > max_kept) list = ElemChildren(arena_, ElemChildren::HeapStorage{});
        }
        depth_ = 0;
        return std::move(lists_);
    }

    static constexpr std::size_t max_kept = 64;

private:
    std::vector<ElemChildren> lists_;  // never empty but when released
    TreeArena* arena_;
    std::size_t depth_ = 0;
};

struct WritingState {
    // A new state takes the storage that the last finished one left on this
    // thread (its stacks, the pending text's buffer), emptied, and gives its
    // own back when it goes: items render one after another, and each would
    // otherwise grow the same stacks again.
    WritingState();
    ~WritingState();
    WritingState(WritingState&&) = default;
    WritingState& operator=(WritingState&&) = default;

    // The state's own arena, which the finished tree takes; none when the
    // tree is written into another one (write_into).
    TreeArenaPtr own_arena;
    TreeArena* arena;  // where the item's tree is written
    lang::CaseFolder case_folder;  // the pending text
    NonEmptyStack<Formatting> format_stack{Formatting{}};
    NonEmptyStack<std::optional<csl::TextCase>> case_stack{std::nullopt};
    std::vector<csl::InheritableNameOptions> name_options_stack;  // saved sets
    csl::InheritableNameOptions name_options;  // current inherited name options
    // Views into the style, which outlives the rendering.
    NonEmptyStack<std::optional<std::string_view>> delimiter_stack{std::nullopt};
    // Head: the children being written; tail: those of the enclosing levels.
    ElemLevels elem_stack;
    // The first names element of the item records its forms here.
    std::optional<NameDisambiguation> names_record;
    // Variables that may no longer render in this item.
    BorrowCell<SuppressedVariables> suppressed;
    // The variables the substitute child being rendered has read to render
    // them (while suppress_queried is set). Inside a substitute every
    // variable still renders; those of the child that wrote something join
    // `suppressed` when the outermost substitute is done.
    VariableSet substitute_reads;
    bool punctuation_in_quote = false;  // pending after a closing quote
    bool inner_quote = false;           // the next quote is an inner one
    std::size_t open_quotes = 0;        // quotes written by elements and not yet closed
    bool strip_periods = false;
    bool suppress_queried = false;      // resolved variables join `substitute_reads`
    bool disambiguate_consulted = false;
    // The renderer's flag for the first date of an item (render mode 6
    // consults it).
    bool first_date_pending = true;
    // A collapsed cite (render mode 5) has yet to leave out its names.
    bool collapsed_names_pending = true;
    std::vector<MarkNote> mark_notes;  // innermost last

    // Writes the tree into `shared`, which outlives it, instead of an arena
    // of its own; only before anything is written.
    void write_into(TreeArena* shared);

    // The children being written.
    ElemChildren& current() noexcept { return elem_stack.last(); }
    const ElemChildren& current() const noexcept { return elem_stack.last(); }
};

WritingState writing_state_new(csl::InheritableNameOptions name_options);

// Moves the pending text into the current children: appended to a last Text
// child of the head formatting, else as a new Text child.
void writing_flush_buffer(WritingState& state);

// Flushes and pushes the style formatting laid over the head (see
// writing_push_format).
std::size_t writing_push_set_format(WritingState& state, const csl::Formatting& formatting);

// Flushes and pushes the style formatting laid over the head. A formatting
// with every property unset pushes nothing and returns the current length.
inline std::size_t writing_push_format(WritingState& state, const csl::Formatting& formatting) {
    if (formatting.is_empty()) return state.format_stack.len();
    return writing_push_set_format(state, formatting);
}
// Flushes (unless position is the current length), then pops to position.
inline void writing_pop_format(WritingState& state, std::size_t position) {
    if (position != state.format_stack.len() && !state.case_folder.buffer().empty()) writing_flush_buffer(state);
    state.format_stack.pop_to(position);
}

inline std::size_t writing_push_case(WritingState& state, std::optional<csl::TextCase> text_case) {
    return state.case_stack.push(text_case);
}
inline void writing_pop_case(WritingState& state, std::size_t position) { state.case_stack.pop_to(position); }

inline std::size_t writing_push_delimiter(WritingState& state, std::optional<std::string_view> delimiter) {
    return state.delimiter_stack.push(delimiter);
}
inline void writing_pop_delimiter(WritingState& state, std::size_t position) {
    state.delimiter_stack.pop_to(position);
}

// Lays the options over the current set (the style model's inheritance);
// the old set is saved.
void writing_push_name_options(WritingState& state, const csl::InheritableNameOptions& options);
// Makes the merged set current (already laid over the current one); the
// old set is saved.
void writing_push_merged_name_options(WritingState& state, csl::InheritableNameOptions merged);
// Restores the last saved set; false when none is saved.
bool writing_pop_saved_state(WritingState& state);

// Writes the prefix of the level just opened at `location` (see
// writing_push_elem).
void writing_push_prefix(WritingState& state, ElemLocation& location, std::string_view prefix);

// Flushes, opens a level and writes the prefix into the case folder (folded
// under the current setting, without the text rules of the context).
inline ElemLocation writing_push_elem(WritingState& state, std::optional<std::string_view> prefix) {
    if (!state.case_folder.buffer().empty()) writing_flush_buffer(state);
    ElemLocation location;
    location.elem_depth = state.elem_stack.push();
    location.format_depth = state.format_stack.len();
    if (prefix) writing_push_prefix(state, location, *prefix);
    return location;
}
// A level without prefix, then the formatting; returns both positions.
inline std::pair<ElemLocation, std::size_t> writing_push_elem_formatted(WritingState& state,
                                                                         const csl::Formatting& formatting) {
    const ElemLocation location = writing_push_elem(state, std::nullopt);
    return {location, writing_push_format(state, formatting)};
}

// Closes the innermost level: with neither display nor meta its children
// join the parent, otherwise one Elem holds them (even when empty).
// "stack location does not match" when the location is not the innermost.
void writing_commit_elem(WritingState& state, ElemLocation location, std::optional<ElemDisplay> display,
                         std::optional<ElemMeta> meta);
// The same without display and meta (most levels): the children join the parent.
void writing_commit_level(WritingState& state, const ElemLocation& location);
inline void writing_commit_elem(WritingState& state, const ElemLocation& location, std::nullopt_t, std::nullopt_t) {
    // Without notes to lift, or a location to reject, inline.
    if (!state.mark_notes.empty() || location.elem_depth != state.elem_stack.tail_len() || location.elem_depth == 0) {
        writing_commit_level(state, location);
        return;
    }
    if (!state.case_folder.buffer().empty()) writing_flush_buffer(state);
    state.format_stack.pop_to(location.format_depth);
    state.elem_stack.pop_into_parent();
}
// Closes the innermost level and drops what it holds; same error.
void writing_discard_elem(WritingState& state, ElemLocation location);

// Notes `mark` on the name list that ends the written text (nothing but
// white space after it, pending text included), if a list ends it; the
// affix that leaves the mark out is being written into the current level.
void writing_note_mark_after_name_list(WritingState& state, char mark);

// The byte `from_end` bytes before the end of the written text (0: the
// last byte of the pending text or, when none is pending, of the tree),
// walking texts and links backwards from the innermost level out; null
// when it lies in a link, behind markup or a placeholder, or before the
// start. `depth` receives the level that holds it (the current one for
// pending text).
char* writing_byte_from_end(WritingState& state, std::size_t from_end, std::size_t* depth);

// Whether the innermost level holds content beyond its prefix (flushes).
bool writing_has_content_since(WritingState& state, ElemLocation location);

// The text leaf that new text follows once the pending text is flushed:
// the last leaf of the first level, from the current one outwards, with a
// child that is not empty; null when that leaf is not text (flushes).
Formatted* writing_last_text_leaf(WritingState& state);

// Ends the written text with a space unless it ends with a space or U+00A0.
void writing_ensure_space(WritingState& state);

// Pending text plus the text lengths of all open levels, in bytes.
std::size_t writing_text_len(const WritingState& state);

// Flushes and hands out the tree, which owns the item's arena (or lives
// in the arena given to write_into).
// "formatting stack is not one but {}" with formattings left;
// "NonEmptyStack::finish called with non-empty stack" with levels left open.
ElemChildren writing_finish(WritingState&& state);

}  // namespace tessel::engine
