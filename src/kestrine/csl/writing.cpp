// The writing state: pending text in a case folder, flushed into the tree
// only when formatting or structure changes.
#include "kestrine/csl/writing.hpp"

#include <iterator>
#include <string>
#include <utility>

#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

namespace {

[[noreturn]] [[gnu::cold]] void throw_location_mismatch() {
    throw InternalError("stack location does not match");
}

bool ends_with_space_or_nbsp(std::string_view text) {
    return text.ends_with(' ') || text.ends_with("\u00A0");
}

// Moves the pending text into the tree (writing_flush_buffer without the
// call for the common case of nothing pending).
void flush_pending(WritingState& state) {
    if (!state.case_folder.buffer().empty()) writing_flush_buffer(state);
}

// Ill-formed UTF-8 goes in with U+FFFD in place of each bad sequence
// (rare, so kept out of the callers' frames).
[[gnu::noinline]] void push_repaired(lang::CaseFolder& folder, std::string_view text) {
    std::string valid;
    unicode::append_valid_utf8(valid, text);
    folder.push_str(valid);
}

[[noreturn]] [[gnu::cold]] void throw_base_level_closed() {
    throw InternalError("index out of range: the position is 0 but the stack holds 1");
}

// Steps 1 to 3 of closing a level: check, flush under the level's
// formatting, restore the formatting; the level's children are then the
// current ones.
inline void close_level(WritingState& state, const ElemLocation& location) {
    if (location.elem_depth != state.elem_stack.tail_len()) throw_location_mismatch();
    if (location.elem_depth == 0) throw_base_level_closed();
    flush_pending(state);
    state.format_stack.pop_to(location.format_depth);
}

// What finished writing states left on this thread: their stacks' storage
// and the pending text's buffer, emptied.
struct SpareStorage {
    std::vector<ElemChildren> levels;
    std::vector<Formatting> format_tail;
    std::vector<std::optional<csl::TextCase>> case_tail;
    std::vector<std::optional<std::string_view>> delimiter_tail;
    std::vector<csl::InheritableNameOptions> name_options;
    std::vector<MarkNote> mark_notes;
    std::string buffer;
};

SpareStorage& spare_storage() {
    thread_local SpareStorage spare;
    return spare;
}

// A long pending text (an abstract) leaves a buffer not worth keeping.
constexpr std::size_t max_spare_buffer = 1024;

// The larger storage of the two goes to `to`, emptied.
template <class Container>
void hand_over(Container& from, Container& to) {
    from.clear();
    if (from.capacity() > to.capacity()) from.swap(to);
}

}  // namespace

WritingState::WritingState()
    : own_arena(TreeArena::create()), arena(own_arena.get()), elem_stack(arena, std::move(spare_storage().levels)) {
    SpareStorage& spare = spare_storage();
    hand_over(spare.format_tail, format_stack.tail());
    hand_over(spare.case_tail, case_stack.tail());
    hand_over(spare.delimiter_tail, delimiter_stack.tail());
    hand_over(spare.name_options, name_options_stack);
    hand_over(spare.mark_notes, mark_notes);
    hand_over(spare.buffer, case_folder.buffer());
}

WritingState::~WritingState() {
    SpareStorage& spare = spare_storage();
    if (std::vector<ElemChildren> levels = elem_stack.release(); levels.capacity() > spare.levels.capacity())
        spare.levels = std::move(levels);
    hand_over(format_stack.tail(), spare.format_tail);
    hand_over(case_stack.tail(), spare.case_tail);
    hand_over(delimiter_stack.tail(), spare.delimiter_tail);
    hand_over(name_options_stack, spare.name_options);
    hand_over(mark_notes, spare.mark_notes);
    if (case_folder.buffer().capacity() <= max_spare_buffer) hand_over(case_folder.buffer(), spare.buffer);
}

void WritingState::write_into(TreeArena* shared) {
    if (elem_stack.tail_len() != 0 || !current().empty() || !case_folder.buffer().empty())
        throw InternalError("a writing state changes its arena after writing");
    own_arena.reset();
    arena = shared;
    elem_stack.reset_arena(shared);
}

WritingState writing_state_new(csl::InheritableNameOptions name_options) {
    WritingState state;
    state.name_options = std::move(name_options);
    return state;
}

void writing_flush_buffer(WritingState& state) {
    if (state.case_folder.buffer().empty()) return;
    // Copied out, so that the buffer keeps its storage and the tree's text
    // no more than it needs.
    const std::string_view text = state.case_folder.finish_in_place();
    const Formatting& head = state.format_stack.last();
    ElemChildren& children = state.current();
    Formatted* last = children.empty() ? nullptr : children.back().text();
    if (last && last->formatting == head) {
        last->text += text;
    } else {
        children.emplace_back(std::in_place_type<Formatted>, TreeText(state.arena, text), head);
    }
    state.case_folder.reset();
}

std::size_t writing_push_set_format(WritingState& state, const csl::Formatting& formatting) {
    flush_pending(state);
    Formatting merged = formatting_over(formatting, state.format_stack.last());
    return state.format_stack.push(merged);
}

void writing_push_name_options(WritingState& state, const csl::InheritableNameOptions& options) {
    writing_push_merged_name_options(state, options.over(state.name_options));
}

void writing_push_merged_name_options(WritingState& state, csl::InheritableNameOptions merged) {
    state.name_options_stack.push_back(std::move(state.name_options));
    state.name_options = std::move(merged);
}

bool writing_pop_saved_state(WritingState& state) {
    if (state.name_options_stack.empty()) return false;
    state.name_options = std::move(state.name_options_stack.back());
    state.name_options_stack.pop_back();
    return true;
}

void writing_push_prefix(WritingState& state, ElemLocation& location, std::string_view prefix) {
    if (unicode::leading_white_space(prefix) > 0) {
        // A prefix that opens with a space after text that ends with one
        // (a delimiter) would double it.
        const Formatted* last = writing_last_text_leaf(state);
        if (last && unicode::trailing_white_space(last->text) > 0) prefix = prefix.substr(unicode::leading_white_space(prefix));
    }
    if (unicode::is_valid_utf8(prefix)) {
        state.case_folder.push_str(prefix);
    } else {
        push_repaired(state.case_folder, prefix);
    }
    location.prefix_len = prefix.size();
}


namespace {

// The name list whose text ends the written text, with the depth of the
// level that holds it: the last leaf with more than white space is found
// walking backwards from the innermost level, and its nearest name-list
// ancestor is the answer. Pending text other than white space, or markup,
// a link or a placeholder at the end, means no list.
std::pair<Elem*, std::size_t> name_list_at_end(WritingState& state) {
    if (!unicode::trim_end(state.case_folder.buffer()).empty()) return {nullptr, 0};
    struct Frame {
        ElemChildren* list;
        std::size_t left;
        Elem* owner;  // whose children the list is; null for a level
    };
    const auto tail = state.elem_stack.tail();
    thread_local std::vector<Frame> walk;  // reused: the walk does not nest
    for (std::size_t depth = tail.size() + 1; depth-- > 0;) {
        ElemChildren& level = depth == tail.size() ? state.current() : tail[depth];
        walk.assign(1, Frame{&level, level.size(), nullptr});
        while (!walk.empty()) {
            Frame& frame = walk.back();
            if (frame.left == 0) {
                walk.pop_back();
                continue;
            }
            ElemChild& child = (*frame.list)[--frame.left];
            if (Elem* elem = child.elem()) {
                walk.push_back(Frame{&elem->children, elem->children.size(), elem});  // `frame` is not used after this
                continue;
            }
            const Formatted* text = child.text();
            if (!text) return {nullptr, 0};
            if (unicode::trim_end(text->text).empty()) continue;
            for (auto it = walk.rbegin(); it != walk.rend(); ++it)
                if (it->owner && it->owner->meta && it->owner->meta->kind == ElemMetaKind::NameList)
                    return {it->owner, depth};
            return {nullptr, 0};
        }
    }
    return {nullptr, 0};
}

// The mark of the note leaves the closing quote that ends the written text
// again, and the quote waits for punctuation anew.
[[gnu::noinline]] void take_mark_out_of_quote(WritingState& state, const MarkNote& note) {
    Formatted* quoted = writing_last_text_leaf(state);
    if (!quoted || quoted->text.size() <= note.quote_len) return;
    TreeText& text = quoted->text;
    const std::size_t at = text.size() - note.quote_len - 1;
    if (static_cast<std::uint8_t>(text[at]) != note.previous) return;
    text.erase(at, 1);
    state.punctuation_in_quote = true;
}

// The replaced mark comes back, unless something else has taken the place
// of the "!" or "?" since.
void put_back_replaced_mark(WritingState& state, const MarkNote& note) {
    std::size_t depth = 0;
    char* mark = writing_byte_from_end(state, note.from_end, &depth);
    if (mark && (*mark == '!' || *mark == '?')) *mark = static_cast<char>(note.previous);
}

}  // namespace

char* writing_byte_from_end(WritingState& state, std::size_t from_end, std::size_t* depth) {
    std::string& pending = state.case_folder.buffer();
    *depth = state.elem_stack.tail_len();
    if (from_end < pending.size()) return pending.data() + (pending.size() - 1 - from_end);
    from_end -= pending.size();
    ByteFromEnd found = elem_children_byte_from_end(state.current(), from_end);
    const auto tail = state.elem_stack.tail();
    for (std::size_t level = tail.size(); !found.stopped && level-- > 0;) {
        *depth = level;
        found = elem_children_byte_from_end(tail[level], from_end);
    }
    return found.byte;
}

void writing_note_mark_after_name_list(WritingState& state, char mark) {
    auto [list, list_depth] = name_list_at_end(state);
    if (!list) return;
    const auto previous = static_cast<std::uint8_t>(list->meta->place);
    list->meta->place = static_cast<unsigned char>(mark);
    const std::size_t affix_depth = state.elem_stack.tail().size();
    if (affix_depth > 0) state.mark_notes.push_back(MarkNote{affix_depth, list_depth, previous});
}

namespace {

// Notes made inside the level now belong to its parent; in the base level
// they are final.
inline void lift_mark_notes(WritingState& state, std::size_t depth) {
    if (state.mark_notes.empty()) return;
    for (MarkNote& note : state.mark_notes) {
        if (note.affix_depth >= depth) note.affix_depth = depth - 1;
        if (note.list_depth >= depth) note.list_depth = depth - 1;
    }
    while (!state.mark_notes.empty() && state.mark_notes.back().affix_depth == 0) state.mark_notes.pop_back();
}

}  // namespace

void writing_commit_level(WritingState& state, const ElemLocation& location) {
    lift_mark_notes(state, location.elem_depth);
    close_level(state, location);
    state.elem_stack.pop_into_parent();
}

void writing_commit_elem(WritingState& state, ElemLocation location, std::optional<ElemDisplay> display,
                         std::optional<ElemMeta> meta) {
    if (!display && !meta) {
        writing_commit_level(state, location);
        return;
    }
    lift_mark_notes(state, location.elem_depth);
    close_level(state, location);
    // The element's children in a list of their own size (the tree keeps
    // it); the level's list stays for the next level.
    ElemChildren& parent = state.elem_stack.tail().back();
    Elem& elem =
        *parent.emplace_back(std::in_place_type<Elem>, ElemChildren(state.arena), display, std::move(meta)).elem();
    elem.children.splice_back(state.current());
    state.elem_stack.pop();
}

void writing_discard_elem(WritingState& state, ElemLocation location) {
    close_level(state, location);
    state.elem_stack.pop();
    // Affixes dropped with the level no longer leave a mark out: the list
    // (when it was not dropped too) ends the written text again.
    const std::size_t depth = location.elem_depth;
    while (!state.mark_notes.empty() && state.mark_notes.back().affix_depth >= depth) {
        const MarkNote note = state.mark_notes.back();
        state.mark_notes.pop_back();
        if (note.list_depth >= depth) continue;
        if (note.replaced) {
            put_back_replaced_mark(state, note);
        } else if (note.quote_len != 0) {
            take_mark_out_of_quote(state, note);
        } else if (Elem* list = name_list_at_end(state).first) {
            list->meta->place = note.previous;
        }
    }
}

bool writing_has_content_since(WritingState& state, ElemLocation location) {
    flush_pending(state);
    const ElemChildren& children = state.current();
    if (children.empty()) return false;
    const ElemChild& first = children.front();
    if (const Formatted* text = first.text()) {
        // The prefix length was measured before folding, which may have
        // shortened or lengthened the text: keep the offset inside the text
        // and on a character boundary.
        const std::string_view t = text->text;
        std::size_t offset = location.prefix_len < t.size() ? location.prefix_len : t.size();
        while (offset < t.size() && (static_cast<unsigned char>(t[offset]) & 0xC0) == 0x80) ++offset;
        if (unicode::skip_white_space(t, offset) < t.size()) return true;
    } else if (first.elem()) {
        if (elem_child_has_content(first)) return true;
    } else {
        return true;  // markup, link or placeholder
    }
    for (std::size_t i = 1; i < children.size(); ++i)
        if (elem_child_has_content(children[i])) return true;
    return false;
}

Formatted* writing_last_text_leaf(WritingState& state) {
    flush_pending(state);
    // From the back: the last child is the likeliest to have content.
    const auto has_content = [](const ElemChildren& level) {
        for (auto it = level.rbegin(); it != level.rend(); ++it)
            if (!elem_child_is_empty(*it)) return true;
        return false;
    };
    ElemChildren* level = nullptr;
    if (has_content(state.current())) {
        level = &state.current();
    } else {
        const auto tail = state.elem_stack.tail();
        for (auto it = tail.rbegin(); it != tail.rend() && !level; ++it)
            if (has_content(*it)) level = &*it;
    }
    if (!level) return nullptr;
    ElemChild* leaf = elem_children_last_leaf(*level);
    return leaf ? leaf->text() : nullptr;
}

void writing_ensure_space(WritingState& state) {
    if (!state.case_folder.buffer().empty()) {
        if (!ends_with_space_or_nbsp(state.case_folder.buffer())) state.case_folder.push_char(U' ');
        return;
    }
    ElemChild* leaf = elem_children_last_leaf(state.current());
    if (!leaf) return;
    if (Formatted* text = leaf->text(); text && !ends_with_space_or_nbsp(text->text)) text->text += ' ';
}

namespace {

std::size_t level_text_len(const ElemChildren& level) {
    std::size_t total = 0;
    for (const ElemChild& child : level) {
        if (const Formatted* text = child.text()) {
            total += text->text.size();
        } else {
            total += elem_child_text_len(child);
        }
    }
    return total;
}

}  // namespace

std::size_t writing_text_len(const WritingState& state) {
    std::size_t total = state.case_folder.buffer().size();
    for (const ElemChildren& level : state.elem_stack.tail()) total += level_text_len(level);
    return total + level_text_len(state.current());
}

ElemChildren writing_finish(WritingState&& state) {
    writing_flush_buffer(state);
    if (state.format_stack.len() != 1)
        throw InternalError("formatting stack is not one but " + std::to_string(state.format_stack.len()));
    if (state.elem_stack.tail_len() != 0) throw InternalError("NonEmptyStack::finish called with non-empty stack");
    // The tree's root owns the arena; the base level's list stays for reuse.
    ElemChildren tree(state.arena);
    tree.splice_back(state.current());
    if (state.own_arena) tree.own_arena(state.own_arena.release());
    return tree;
}

}  // namespace tessel::engine
