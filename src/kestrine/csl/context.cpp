// The rendering context: text rules where written text meets new text, the
// checked variable resolvers, and the rendering of one citation item.
//
// The text rules look back at "the last written text": the pending buffer
// when it holds anything, else a Text leaf of the tree. The tree search
// differs by rule (the suffix check looks only at the current level; the
// other rules search outwards through the enclosing levels), so each rule
// below names its own search.
#include "kestrine/csl/context.hpp"

#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrine/csl/citation_label.hpp"
#include "kestrine/csl/conditions.hpp"
#include "kestrine/csl/label_plural.hpp"
#include "kestrine/csl/taxonomy/item_type.hpp"
#include "kestrine/lang/quote_marks.hpp"
#include "platform/unicode/unicode.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

using lang::CaseSetting;

namespace {

CaseSetting case_setting_of(const std::optional<csl::TextCase>& text_case) {
    if (!text_case) return CaseSetting::unchanged();
    switch (*text_case) {
        case csl::TextCase::Lowercase: return CaseSetting::lowercase();
        case csl::TextCase::Uppercase: return CaseSetting::uppercase();
        case csl::TextCase::CapitalizeFirst: return CaseSetting::capitalize_first();
        case csl::TextCase::CapitalizeAll: return CaseSetting::capitalize_all();
        case csl::TextCase::Sentence: return CaseSetting::sentence();
        case csl::TextCase::Title: return CaseSetting::title();
    }
    return CaseSetting::unchanged();
}

void apply_case(WritingState& ws) {
    // Most text is written under no text case, which the folder then has.
    if (!ws.case_stack.last() && ws.case_folder.setting().kind() == lang::CaseKind::Unchanged) return;
    ws.case_folder.reconfigure(case_setting_of(ws.case_stack.last()));
}

// The buffer is about to be shortened at its end: settle the word in
// progress first, so that no word range of the folder reaches past the new
// end, and keep the segment start inside the buffer.
void before_buffer_cut(lang::CaseFolder& folder) {
    if (folder.has_word()) {
        folder.case_last_word();
        folder.end_word();
    }
}
void after_buffer_cut(lang::CaseFolder& folder) {
    if (folder.segment_start() > folder.buffer().size()) folder.start_segment_at_end();
}

// Whether a child of the level is not empty; from the back, where the
// written text ends and content is likeliest.
bool level_has_content(const ElemChildren& level) {
    for (auto it = level.rbegin(); it != level.rend(); ++it)
        if (!elem_child_is_empty(*it)) return true;
    return false;
}

// From the current children outwards, the first level holding a child that
// is not empty.
ElemChildren* first_level_with_content(WritingState& ws) {
    if (ElemChildren& current = ws.current(); level_has_content(current)) return &current;
    const auto tail = ws.elem_stack.tail();
    for (auto it = tail.rbegin(); it != tail.rend(); ++it)
        if (level_has_content(*it)) return &*it;
    return nullptr;
}

// The same level's depth (the current level's when none has content).
std::size_t depth_of_level(WritingState& ws, const ElemChildren* level) {
    const auto tail = ws.elem_stack.tail();
    for (std::size_t depth = 0; depth < tail.size(); ++depth)
        if (&tail[depth] == level) return depth;
    return tail.size();
}

// A written text the rules may shorten or lengthen: the pending buffer or
// a Text leaf of the tree.
class WrittenText {
public:
    WrittenText() = default;
    explicit WrittenText(std::string& buffer) : buffer_(&buffer) {}
    explicit WrittenText(TreeText& leaf) : leaf_(&leaf) {}

    explicit operator bool() const noexcept { return buffer_ || leaf_; }
    bool in_buffer() const noexcept { return buffer_ != nullptr; }
    std::string_view view() const noexcept { return buffer_ ? std::string_view(*buffer_) : leaf_->view(); }
    std::size_t size() const noexcept { return view().size(); }
    bool ends_with(std::string_view text) const noexcept { return view().ends_with(text); }
    void resize(std::size_t n) {
        if (buffer_) {
            buffer_->resize(n);
        } else {
            leaf_->resize(n);
        }
    }
    void push_back(char c) {
        if (buffer_) {
            buffer_->push_back(c);
        } else {
            leaf_->push_back(c);
        }
    }
    void append(std::string_view text) {
        if (buffer_) {
            buffer_->append(text);
        } else {
            leaf_->append(text);
        }
    }

private:
    std::string* buffer_ = nullptr;
    TreeText* leaf_ = nullptr;
};

// The written text that new text follows (rule of writing text, step 3):
// the pending buffer, else the last leaf of the first level with content.
WrittenText last_written_text(WritingState& ws) {
    if (!ws.case_folder.buffer().empty()) return WrittenText(ws.case_folder.buffer());
    ElemChildren* level = first_level_with_content(ws);
    if (!level) return {};
    ElemChild* leaf = elem_children_last_leaf(*level);
    Formatted* text = leaf ? leaf->text() : nullptr;
    return text ? WrittenText(text->text) : WrittenText();
}

// The target of punctuation moved into quotes: the pending buffer, else the
// last text of the first level with content; the (empty) buffer when that
// is no Text. `depth` is the level holding the target.
WrittenText quote_target(WritingState& ws, std::size_t* depth) {
    *depth = ws.elem_stack.tail_len();
    if (!ws.case_folder.buffer().empty()) return WrittenText(ws.case_folder.buffer());
    if (ElemChildren* level = first_level_with_content(ws)) {
        *depth = depth_of_level(ws, level);
        // The closing quote is the last text written, however deep: a title
        // with math or formatting inside has several children.
        ElemChild* child = &level->back();
        while (child->elem() && !child->elem()->children.empty()) child = &child->elem()->children.back();
        if (Formatted* text = child->text()) return WrittenText(text->text);
    }
    return WrittenText(ws.case_folder.buffer());
}

bool starts_with_white_space(std::string_view text) { return !text.empty() && unicode::white_space_at(text, 0) > 0; }

bool ends_with_white_space(std::string_view text) {
    return !text.empty() && unicode::white_space_before(text, text.size()) > 0;
}

// No letter (ASCII or alphabetic from U+00AA on) and no digit.
bool has_no_letter_or_digit(std::string_view text) {
    for (const auto cp : unicode::code_points(text)) {
        const char32_t c = cp.code_point;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
        if (c >= 0xAA && (unicode::is_alphabetic(c) || unicode::is_numeric(c))) return false;
    }
    return true;
}

CloseQuotes close_quotes_of(const LocaleData& data, std::optional<csl::Locator> locator) {
    return CloseQuotes{lookup_locale_term(data, locator, csl::Term::CloseQuote, csl::TermForm::Long, false),
                       lookup_locale_term(data, locator, csl::Term::CloseInnerQuote, csl::TermForm::Long, false)};
}

// The item's closing quotes, looked up once.
const CloseQuotes& context_close_quotes(RenderContext& context) {
    if (!context.close_quotes) context.close_quotes = close_quotes_of(context.locale_data, context.locator_kind());
    return *context.close_quotes;
}

// Moves the leading mark of `text` inside the closing quote that ends the
// written text; what follows the mark goes into the level at `level_depth`
// (the current one, or a level about to open), and a quote in an enclosing
// level gets a note, so that discarding what follows undoes the move.
[[gnu::noinline]] bool move_punctuation_into_quote(RenderContext& context, std::string_view& text,
                                                  std::size_t level_depth) {
    WritingState& ws = context.writing;
    const auto& [close, close_inner] = context_close_quotes(context);
    std::size_t quote_depth = 0;
    WrittenText target = quote_target(ws, &quote_depth);
    const bool in_buffer = target.in_buffer();
    std::optional<std::string_view> quote;
    if (close && !close->empty() && target.ends_with(*close))
        quote = close;
    else if (close_inner && !close_inner->empty() && target.ends_with(*close_inner))
        quote = close_inner;
    if (!quote) return false;
    const std::string quote_text(*quote);
    if (in_buffer) before_buffer_cut(ws.case_folder);
    target.resize(target.size() - quote_text.size());
    target.push_back(text.front());
    target.append(quote_text);
    if (in_buffer) {
        ws.case_folder.start_segment_at_end();
        ws.case_folder.end_word();
    }
    // (A closing quote term too long for a note is left without one.)
    if (quote_depth < level_depth && quote_text.size() <= 0xFF)
        ws.mark_notes.push_back(MarkNote{level_depth, quote_depth, static_cast<std::uint8_t>(text.front()),
                                         static_cast<std::uint8_t>(quote_text.size())});
    text.remove_prefix(1);
    return true;
}

// A closing bracket or quote pairs with an opening one earlier in the text,
// so a second one is never a repeat.
bool ends_with_closing_mark(std::string_view text) {
    if (text.empty()) return false;
    const std::size_t start = unicode::previous_boundary(text, text.size());
    switch (unicode::decode_at(text, start).code_point) {
        case U')': case U']': case U'}': case U'"': case U'\'':
        case U'\u00BB': case U'\u203A': case U'\u2019': case U'\u201D':
        case U'\u3009': case U'\u300B': case U'\u300D': case U'\u300F': case U'\uFF09':
            return true;
        default:
            return false;
    }
}

// Texts reach the tree as valid UTF-8: an ill-formed sequence becomes
// U+FFFD, so the case folder's word ranges always end on characters.
std::string_view valid_utf8(std::string_view text, std::string& scratch) {
    if (unicode::is_valid_utf8(text)) return text;
    scratch.clear();
    unicode::append_valid_utf8(scratch, text);
    return scratch;
}

// Only commas and periods go inside closing quotes.
bool is_moved_punctuation(char c) { return c == ',' || c == '.'; }

bool is_punctuation_mark(char c) {
    return c == ',' || c == '.' || c == '!' || c == ';' || c == '?' || c == ':';
}

// The last bytes of the written text, gathered backwards across formatting
// and element levels, without allocating. Gathering stops once the end
// decides the mark test by itself (its last character other than white
// space is ASCII and no quotation mark), when the buffer is full, or at
// markup or a placeholder.
class TextTail {
public:
    static constexpr std::size_t capacity = 32;  // white space and two closing quotes fit

    std::string_view view() const noexcept { return {bytes_ + capacity - size_, size_}; }
    bool done() const noexcept { return done_; }

    // Adds a leaf's text in front of what was gathered.
    void prepend(std::string_view text) {
        const std::size_t n = text.size() < capacity - size_ ? text.size() : capacity - size_;
        std::memcpy(bytes_ + capacity - size_ - n, text.data() + text.size() - n, n);
        size_ += n;
        const std::string_view end = unicode::trim_end(view());
        done_ = size_ == capacity || (!end.empty() && plain_ascii_end(end));
    }
    void end_run() noexcept { done_ = true; }

    // The last character decides alone: ASCII other than a quotation mark.
    static bool plain_ascii_end(std::string_view end) noexcept {
        const unsigned char last = static_cast<unsigned char>(end.back());
        return last < 0x80 && last != '"' && last != '\'';
    }

    // Walks a child list backwards (the deepest nesting a style gives one
    // level stays far below the frame limit; beyond it the walk stops).
    void gather(const ElemChildren& children) {
        struct Frame {
            const ElemChildren* list;
            std::size_t left;
        };
        constexpr std::size_t max_frames = 64;
        Frame frames[max_frames];
        std::size_t depth = 0;
        frames[depth++] = Frame{&children, children.size()};
        while (depth > 0 && !done_) {
            Frame& frame = frames[depth - 1];
            if (frame.left == 0) {
                --depth;
                continue;
            }
            const ElemChild& child = (*frame.list)[--frame.left];
            if (const Elem* elem = child.elem()) {
                if (depth == max_frames) return end_run();
                frames[depth++] = Frame{&elem->children, elem->children.size()};
            } else if (const Formatted* text = child.text()) {
                if (!text->text.empty()) prepend(text->text);
            } else if (const Link* link = child.link()) {
                if (!link->text.text.empty()) prepend(link->text.text);
            } else {
                end_run();
            }
        }
    }

private:
    char bytes_[capacity];
    std::size_t size_ = 0;
    bool done_ = false;
};

// The end of the written text: the pending buffer, then the leaves before
// it, from the innermost level out.
void gather_written_tail(const WritingState& ws, TextTail& tail) {
    if (!ws.case_folder.buffer().empty()) tail.prepend(ws.case_folder.buffer());
    if (!tail.done()) tail.gather(ws.current());
    const auto& levels = ws.elem_stack.tail();
    for (auto it = levels.rbegin(); it != levels.rend() && !tail.done(); ++it) tail.gather(*it);
}

// How the leading mark of an affix meets the mark that the written text
// ends with: a repeated mark is not written, nor a period after any of
// ";:!?", nor a colon after ";!?"; "!" and "?" take the place of ":" and
// ";". Other pairs ("Ed." and ", ") are both written.
enum class MarkMeeting : std::uint8_t { Write, Drop, Replace };

constexpr MarkMeeting mark_meeting(char written, char leading) noexcept {
    if (written == leading) return MarkMeeting::Drop;
    switch (leading) {
        case '.':
            return written == ';' || written == ':' || written == '!' || written == '?' ? MarkMeeting::Drop
                                                                                         : MarkMeeting::Write;
        case ':':
            return written == ';' || written == '!' || written == '?' ? MarkMeeting::Drop : MarkMeeting::Write;
        case '!':
        case '?':
            return written == ':' || written == ';' ? MarkMeeting::Replace : MarkMeeting::Write;
        default:
            return MarkMeeting::Write;
    }
}

struct EndMark {
    MarkMeeting meeting = MarkMeeting::Write;
    std::size_t from_end = 0;  // the written mark's place, in bytes before the end
};

// How `c` meets the end of `written`, looking through trailing white space
// and the closing quotes that quoted text ends with (looked up only when
// the end is not plain).
template <class Quotes>
EndMark meet_written_end(std::string_view written, char c, Quotes quotes) {
    std::string_view end = unicode::trim_end(written);
    if (end.empty()) return {};
    if (!TextTail::plain_ascii_end(end)) {
        const CloseQuotes& close = quotes();
        for (int n = 0; n < 2; ++n) {
            if (close.outer && !close.outer->empty() && end.ends_with(*close.outer)) {
                end.remove_suffix(close.outer->size());
            } else if (close.inner && !close.inner->empty() && end.ends_with(*close.inner)) {
                end.remove_suffix(close.inner->size());
            } else {
                break;
            }
        }
        if (end.empty()) return {};
    }
    return EndMark{mark_meeting(end.back(), c), written.size() - end.size()};
}

EndMark leading_mark_meeting(RenderContext& context, std::string_view text) {
    if (text.empty() || !is_punctuation_mark(text.front())) return {};
    TextTail tail;
    gather_written_tail(context.writing, tail);
    return meet_written_end(tail.view(), text.front(),
                            [&context]() -> const CloseQuotes& { return context_close_quotes(context); });
}

// Returns true when the variable is suppressed; otherwise records it among
// the substitute's reads while a substitute renders.
bool check_suppressed(RenderContext& context, csl::Variable variable) {
    WritingState& ws = context.writing;
    if (ws.suppressed.borrow()->contains(variable)) return true;
    if (ws.suppress_queried) ws.substitute_reads.add(variable);
    return false;
}

bool chunks_have_text(const types::ChunkedString& text) {
    for (const types::StringChunk& chunk : text.chunks)
        if (!chunk.value.empty()) return true;
    return false;
}

// Variables the driver resolves, or whose reading marks the item.
constexpr VariableSet driver_variables = [] {
    VariableSet set;
    set.add(csl::Variable::standard(csl::StandardVariable::YearSuffix));
    set.add(csl::Variable::standard(csl::StandardVariable::CitationLabel));
    set.add(csl::Variable::number(csl::NumberVariable::CitationNumber));
    set.add(csl::Variable::number(csl::NumberVariable::Locator));
    set.add(csl::Variable::number(csl::NumberVariable::FirstReferenceNoteNumber));
    return set;
}();

bool read_by_driver(csl::Variable variable) { return driver_variables.contains(variable); }

std::uint64_t next_item_serial() noexcept {
    thread_local std::uint64_t serial = 0;
    return ++serial;
}

std::uint8_t read_usage(const RenderContext& context) { return *context.usage_state.borrow(); }

void add_usage(RenderContext& context, std::uint8_t mark) { *context.usage_state.borrow_mut() |= mark; }

}  // namespace

bool entry_supplies(const types::Entry& entry, csl::Variable variable, bool holds_text) {
    // The kind is known here: the index is the variable (no checked conversion).
    switch (variable.kind) {
        case csl::VariableKind::Standard: {
            const TextValue value = resolve_standard_variable(entry, csl::TermForm::Long,
                                                              static_cast<csl::StandardVariable>(variable.index));
            if (!value) return false;
            return holds_text ? text_value_has_non_white_space(*value) : chunks_have_text(*value);
        }
        case csl::VariableKind::Page: return resolve_page_variable(entry).has_value();
        case csl::VariableKind::Number:
            return resolve_number_variable(entry, static_cast<csl::NumberVariable>(variable.index)).has_value();
        case csl::VariableKind::Date:
            return resolve_date_variable(entry, static_cast<csl::DateVariable>(variable.index)) != nullptr;
        case csl::VariableKind::Name:
            return !resolve_name_variable(entry, static_cast<csl::NameVariable>(variable.index)).empty();
    }
    return false;
}

RenderContext::RenderContext(const LocaleData& data, const types::Entry& entry_ref, CiteInfo cite_info,
                             std::optional<std::string_view> cite_code, std::optional<std::string_view> request_code)
    : cite(std::move(cite_info)),
      entry(&entry_ref),
      cite_locale(cite_code),
      request_locale(request_code),
      usage_state(cite.usage_state),
      writing(writing_state_new(data.style ? data.style->name_options : csl::InheritableNameOptions{})),
      locale_data(data),
      program(data.style ? &style_program(*data.style) : nullptr),
      item_serial(next_item_serial()) {
    if (!locale_data.table) {
        own_locale_table = std::make_shared<const LocaleTable>(data);
        locale_data.table = own_locale_table.get();
    }
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// The roles of the typed marks of a data text, taken one by one as the text
// is written (AsTyped once they run out).
class MarkRoles {
public:
    explicit MarkRoles(const std::vector<lang::QuoteMarkRole>& roles)
        : next_(roles.data()), end_(roles.data() + roles.size()) {}
    lang::QuoteMarkRole take() noexcept { return next_ == end_ ? lang::QuoteMarkRole::AsTyped : *next_++; }

private:
    const lang::QuoteMarkRole* next_;
    const lang::QuoteMarkRole* end_;
};

void push_text(RenderContext& context, std::string_view text, MarkRoles* marks);

// Ill-formed UTF-8 is written repaired (rare, so kept out of the writer's
// frame).
[[gnu::noinline]] void push_repaired_str(RenderContext& context, std::string_view text, MarkRoles* marks) {
    std::string scratch;
    push_text(context, valid_utf8(text, scratch), marks);
}

// Text into the case folder, without periods under strip-periods.
[[gnu::always_inline]] inline void fold_plain(WritingState& ws, std::string_view text) {
    if (ws.strip_periods) {
        char32_t previous = 0;
        for (const auto cp : unicode::code_points(text)) {
            const char32_t c = cp.code_point;
            if (c != U'.' || previous == U'.') ws.case_folder.push_char(c);
            previous = c;
        }
    } else {
        ws.case_folder.push_str(text);
    }
}

const OpenQuotes& context_open_quotes(RenderContext& context) {
    if (!context.open_quotes)
        context.open_quotes =
            OpenQuotes{lookup_locale_term(context, csl::Term::OpenQuote, csl::TermForm::Long, false),
                       lookup_locale_term(context, csl::Term::OpenInnerQuote, csl::TermForm::Long, false)};
    return *context.open_quotes;
}

// What a mark of the role is written as; empty: the mark as typed (also
// when the locale lacks the quote).
std::string_view written_mark(RenderContext& context, lang::QuoteMarkRole role) {
    std::optional<std::string_view> quote;
    switch (role) {
        case lang::QuoteMarkRole::AsTyped: return {};
        case lang::QuoteMarkRole::Apostrophe: return "\u2019";
        case lang::QuoteMarkRole::OpenOuter: quote = context_open_quotes(context).outer; break;
        case lang::QuoteMarkRole::OpenInner: quote = context_open_quotes(context).inner; break;
        case lang::QuoteMarkRole::CloseOuter: quote = context_close_quotes(context).outer; break;
        case lang::QuoteMarkRole::CloseInner: quote = context_close_quotes(context).inner; break;
    }
    return quote.value_or(std::string_view());
}

// Walks the text's typed marks in order: `plain` takes each run of text
// up to a mark written otherwise than typed, `mark` the position of that
// mark and what it is written as.
template <class Plain, class Mark>
void walk_typed_marks(RenderContext& context, std::string_view text, MarkRoles& marks, Plain plain, Mark mark) {
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = lang::typed_quote_mark_at(text, at);
        if (size == 0) {
            ++at;
            continue;
        }
        if (const std::string_view written = written_mark(context, marks.take()); !written.empty()) {
            plain(text.substr(start, at - start));
            mark(at, written);
            start = at + size;
        }
        at += size;
    }
    plain(text.substr(start));
}

// Text into the case folder, each typed mark in the place its role gives
// it (folded as the typed mark).
void fold_marked(RenderContext& context, std::string_view text, MarkRoles& marks) {
    WritingState& ws = context.writing;
    walk_typed_marks(
        context, text, marks, [&](std::string_view run) { fold_plain(ws, run); },
        [&](std::size_t at, std::string_view written) {
            ws.case_folder.push_in_place_of(unicode::decode_at(text, at).code_point, written);
        });
}

// The text as fold_marked writes it, folding aside (the marks are taken
// from a copy).
std::string typeset_copy(RenderContext& context, std::string_view text, MarkRoles marks) {
    std::string out;
    walk_typed_marks(
        context, text, marks, [&](std::string_view run) { out.append(run); },
        [&](std::size_t, std::string_view written) { out.append(written); });
    return out;
}

void push_text(RenderContext& context, std::string_view text, MarkRoles* marks) {
    if (!unicode::is_valid_utf8(text)) {
        push_repaired_str(context, text, marks);
        return;
    }
    WritingState& ws = context.writing;
    if (ws.punctuation_in_quote && !text.empty() && is_moved_punctuation(text.front()))
        move_punctuation_into_quote(context, text, ws.elem_stack.tail_len());
    apply_case(ws);

    WrittenText last = last_written_text(ws);
    bool cut = false;
    if (last && ends_with_white_space(last.view())) {
        if (text.empty()) {
            ws.punctuation_in_quote = false;
            return;
        }
        const char first = text.front();
        if (starts_with_white_space(text) || first == ')' || first == ',' || first == '.' || first == ']') {
            if (last.in_buffer()) before_buffer_cut(ws.case_folder);
            last.resize(last.size() - unicode::trailing_white_space(last.view()));
            if (last.in_buffer()) after_buffer_cut(ws.case_folder);
            cut = true;
        }
    }
    if (text.empty()) {
        ws.punctuation_in_quote = false;
        return;
    }

    // Punctuation is not doubled: a text of neither letters nor digits drops
    // what the written text already ends with. Digits are excluded so that
    // "0" after "10" is written, and closing brackets and quotes so that
    // "(ed.)" closed by ")" keeps both.
    if (has_no_letter_or_digit(text)) {
        // Data text is compared as it will show.
        std::string shown;
        if (marks) shown = typeset_copy(context, text, *marks);
        const std::string_view core = unicode::trim_end(marks ? std::string_view(shown) : text);
        // The written text found above, unless the cut may have emptied it.
        if (cut) last = last_written_text(ws);
        if (last && !core.empty() && !ends_with_closing_mark(core) && last.ends_with(core)) {
            if (last.in_buffer()) before_buffer_cut(ws.case_folder);
            last.resize(last.size() - core.size());
            if (last.in_buffer()) after_buffer_cut(ws.case_folder);
        }
    }

    if (marks) {
        fold_marked(context, text, *marks);
    } else {
        fold_plain(ws, text);
    }
    ws.punctuation_in_quote = false;
}

// The roles of the typed marks of data pieces, in reused storage (one data
// text is written at a time).
const std::vector<lang::QuoteMarkRole>& read_data_marks(RenderContext& context,
                                                        std::span<const lang::QuoteMarkPiece> pieces) {
    thread_local std::vector<lang::QuoteMarkRole> roles;
    roles.clear();
    const WritingState& ws = context.writing;
    lang::read_quote_marks(pieces, ws.open_quotes > 0, ws.inner_quote, roles);
    return roles;
}

void push_chunks(RenderContext& context, const types::ChunkedString& text, MarkRoles* marks);

[[gnu::noinline]] void push_marked_str(RenderContext& context, std::string_view text) {
    const lang::QuoteMarkPiece piece{text};
    MarkRoles marks(read_data_marks(context, std::span(&piece, 1)));
    push_text(context, text, &marks);
}

[[gnu::noinline]] void push_marked_chunks(RenderContext& context, const types::ChunkedString& text) {
    std::vector<lang::QuoteMarkPiece> pieces;
    pieces.reserve(text.chunks.size());
    for (const types::StringChunk& chunk : text.chunks)
        pieces.push_back(lang::QuoteMarkPiece{chunk.value, chunk.kind == types::ChunkKind::Normal});
    MarkRoles marks(read_data_marks(context, pieces));
    push_chunks(context, text, &marks);
}

// Sort keys keep the marks as typed.
bool typesets_marks(const RenderContext& context) noexcept { return context.purpose == RenderPurpose::Display; }

}  // namespace

void context_push_str(RenderContext& context, std::string_view text) { push_text(context, text, nullptr); }

void context_push_data_str(RenderContext& context, std::string_view text) {
    if (typesets_marks(context) && lang::has_typed_quote_mark(text)) {
        push_marked_str(context, text);
    } else {
        push_text(context, text, nullptr);
    }
}

void context_push_data_chunked(RenderContext& context, const types::ChunkedString& text) {
    if (typesets_marks(context)) {
        for (const types::StringChunk& chunk : text.chunks) {
            if (chunk.kind == types::ChunkKind::Normal && lang::has_typed_quote_mark(chunk.value)) {
                push_marked_chunks(context, text);
                return;
            }
        }
    }
    push_chunks(context, text, nullptr);
}

void context_push_affix(RenderContext& context, std::string_view text) {
    // Trailing white space of the written text goes before what is left
    // (the white space rule of context_push_str).
    const EndMark meet = leading_mark_meeting(context, text);
    if (meet.meeting == MarkMeeting::Drop) {
        writing_note_mark_after_name_list(context.writing, text.front());
        text.remove_prefix(1);
    } else if (meet.meeting == MarkMeeting::Replace) {
        std::size_t depth = 0;
        if (char* mark = writing_byte_from_end(context.writing, meet.from_end, &depth)) {
            *mark = text.front();
            text.remove_prefix(1);
        }
    }
    context_push_str(context, text);
}

ElemLocation context_push_prefix_level(RenderContext& context, std::optional<std::string_view> prefix) {
    WritingState& ws = context.writing;
    const EndMark meet = prefix ? leading_mark_meeting(context, *prefix) : EndMark{};
    // A prefix's comma or period after a quoted text goes inside the quote,
    // as a text's would; the level it opens owns the move.
    if (meet.meeting == MarkMeeting::Write && prefix && ws.punctuation_in_quote && !prefix->empty() &&
        is_moved_punctuation(prefix->front())) {
        std::string_view rest = *prefix;
        if (move_punctuation_into_quote(context, rest, ws.elem_stack.tail_len() + 1)) {
            ws.punctuation_in_quote = false;
            return writing_push_elem(ws, rest);
        }
    }
    // writing_push_elem leaves out the prefix's own leading white space
    // after written white space.
    switch (meet.meeting) {
        case MarkMeeting::Write:
            return writing_push_elem(ws, prefix);
        case MarkMeeting::Drop: {
            const ElemLocation location = writing_push_elem(ws, prefix->substr(1));
            // Noted from inside the new level, so that discarding it undoes the note.
            writing_note_mark_after_name_list(ws, prefix->front());
            return location;
        }
        case MarkMeeting::Replace: {
            // The written text is in the tree before the mark is replaced,
            // so that its place counts from the tree's end.
            writing_flush_buffer(ws);
            std::size_t depth = 0;
            char* mark = writing_byte_from_end(ws, meet.from_end, &depth);
            if (!mark || meet.from_end > 0xFF) return writing_push_elem(ws, prefix);
            const auto previous = static_cast<std::uint8_t>(*mark);
            *mark = prefix->front();
            const ElemLocation location = writing_push_elem(ws, prefix->substr(1));
            MarkNote note{location.elem_depth, depth, previous};
            note.replaced = true;
            note.from_end = static_cast<std::uint8_t>(meet.from_end);
            ws.mark_notes.push_back(note);
            return location;
        }
    }
    return writing_push_elem(ws, prefix);
}

std::string_view citation_affix_to_write(const LocaleData& data, ElemChildren& written, std::string_view text) {
    if (text.empty() || !is_punctuation_mark(text.front())) return text;
    TextTail tail;
    tail.gather(written);
    const auto quotes = [&data, close = std::optional<CloseQuotes>()]() mutable -> const CloseQuotes& {
        if (!close) close = close_quotes_of(data, std::nullopt);
        return *close;
    };
    const EndMark meet = meet_written_end(tail.view(), text.front(), quotes);
    switch (meet.meeting) {
        case MarkMeeting::Write:
            return text;
        case MarkMeeting::Drop:
            return text.substr(1);
        case MarkMeeting::Replace: {
            std::size_t from_end = meet.from_end;
            const ByteFromEnd mark = elem_children_byte_from_end(written, from_end);
            if (!mark.byte) return text;
            *mark.byte = text.front();
            return text.substr(1);
        }
    }
    return text;
}

namespace {

// The last text with something in it, looking through empty elements and
// texts; null when markup, a link or a placeholder comes after it.
Formatted* last_text_with_content(ElemChildren& children) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Elem* elem = it->elem()) {
            if (elem_child_is_empty(*it)) continue;
            return last_text_with_content(elem->children);
        }
        Formatted* text = it->text();
        if (!text) return nullptr;
        if (!text->text.empty()) return text;
    }
    return nullptr;
}

}  // namespace

std::string_view citation_text_into_quote(const LocaleData& data, ElemChildren& written, std::string_view text) {
    if (text.empty() || !is_moved_punctuation(text.front())) return text;
    Formatted* last = last_text_with_content(written);
    if (!last) return text;
    const auto& [close, close_inner] = close_quotes_of(data, std::nullopt);
    std::size_t quote = 0;
    if (close && !close->empty() && last->text.ends_with(*close))
        quote = close->size();
    else if (close_inner && !close_inner->empty() && last->text.ends_with(*close_inner))
        quote = close_inner->size();
    if (quote == 0) return text;
    last->text.insert(last->text.size() - quote, 1, text.front());
    return text.substr(1);
}

void context_push_chunked(RenderContext& context, const types::ChunkedString& text) {
    push_chunks(context, text, nullptr);
}

namespace {

void push_chunks(RenderContext& context, const types::ChunkedString& text, MarkRoles* marks) {
    WritingState& ws = context.writing;
    lang::CaseFolder& folder = ws.case_folder;
    for (const types::StringChunk& chunk : text.chunks) {
        switch (chunk.kind) {
            case types::ChunkKind::Normal:
                push_text(context, chunk.value, marks);
                break;
            case types::ChunkKind::Verbatim: {
                // The text's own case is set first, so that protected text
                // opening a title lies inside it: the title starts before
                // it, and the space after it is no title's leading space.
                apply_case(ws);
                const CaseSetting saved = folder.setting();
                folder.replace_setting(CaseSetting::unchanged());
                folder.start_segment_at_end();
                std::string scratch;
                folder.push_str(valid_utf8(chunk.value, scratch));
                folder.start_segment_at_end();
                folder.replace_setting(saved);
                folder.set_position(lang::CasePosition::InWord);
                ws.punctuation_in_quote = false;
                break;
            }
            case types::ChunkKind::Math:
                folder.start_segment_at_end();
                folder.clear_at_start();
                writing_flush_buffer(ws);
                ws.current().emplace_back(Markup{TreeText(ws.arena, chunk.value)});
                apply_case(ws);
                folder.start_segment_at_end();
                folder.clear_at_start();
                break;
        }
    }
}

}  // namespace

void context_push_link(RenderContext& context, const types::ChunkedString& text, std::string_view url) {
    WritingState& ws = context.writing;
    const Formatting formatting = ws.format_stack.last();
    writing_flush_buffer(ws);
    TreeArena* const arena = ws.arena;
    ws.current().emplace_back(
        Link{Formatted{TreeText(arena, chunked_string_to_plain(text)), formatting}, TreeText(arena, url)});
}

void context_push_transparent(RenderContext& context, std::size_t cite_idx) {
    WritingState& ws = context.writing;
    writing_flush_buffer(ws);
    ws.current().emplace_back(Transparent{cite_idx, ws.format_stack.last()});
}

void context_commit_with_suffix(RenderContext& context, std::optional<std::string_view> suffix,
                                ElemLocation location) {
    WritingState& ws = context.writing;
    if (!writing_has_content_since(ws, location)) {
        writing_discard_elem(ws, location);
        return;
    }
    if (suffix && !suffix->empty()) context_push_affix(context, *suffix);
    writing_commit_elem(ws, location, std::nullopt, std::nullopt);
}

// ---------------------------------------------------------------------------
// Checked resolvers

const types::Date* resolve_date_variable_checked(RenderContext& context, csl::DateVariable variable) {
    if (check_suppressed(context, csl::Variable::date(variable))) return nullptr;
    return resolve_date_variable(*context.entry, variable);
}

PersonRefs resolve_name_variable_checked(RenderContext& context, csl::NameVariable variable) {
    if (check_suppressed(context, csl::Variable::name(variable))) return {};
    return resolve_name_variable(*context.entry, variable);
}

std::optional<PageValue> resolve_page_variable_checked(RenderContext& context) {
    if (check_suppressed(context, csl::Variable::page())) return std::nullopt;
    return resolve_page_variable(*context.entry);
}

std::optional<NumberValue> resolve_number_variable_checked(RenderContext& context, csl::NumberVariable variable) {
    if (check_suppressed(context, csl::Variable::number(variable))) return std::nullopt;
    return read_number_variable(context, variable);
}

std::optional<NumberValue> read_number_variable(RenderContext& context, csl::NumberVariable variable) {
    if (variable == csl::NumberVariable::CitationNumber) {
        if (!context.in_bibliography) {
            add_usage(context, usage_number_mark);
        } else if (read_usage(context) == usage_label_mark) {
            // The citations showed labels: the bibliography shows the label.
            const TextValue label =
                resolve_standard_variable(*context.entry, csl::TermForm::Long, csl::StandardVariable::CitationLabel);
            return NumberValue{chunked_string_to_plain(*label)};
        }
    }
    return number_variable_value(context.cite, *context.entry, variable);
}

TextValue resolve_standard_variable_checked(RenderContext& context, csl::TermForm form,
                                            csl::StandardVariable variable) {
    if (check_suppressed(context, csl::Variable::standard(variable))) return {};
    return read_standard_variable(context, form, variable);
}

TextValue read_standard_variable(RenderContext& context, csl::TermForm form, csl::StandardVariable variable) {
    if (variable == csl::StandardVariable::YearSuffix) {
        const std::optional<std::uint32_t> number = year_suffix_of(context.cite.disambiguation);
        if (!number) return {};
        return TextValue::owned_chunk(year_suffix_letters(*number), types::ChunkKind::Normal);
    }
    if (variable == csl::StandardVariable::CitationLabel) {
        if (!context.in_bibliography) {
            add_usage(context, usage_label_mark);
        } else if (read_usage(context) == usage_number_mark) {
            // The citations showed numbers: the bibliography shows the number.
            const std::uint64_t shown = static_cast<std::uint64_t>(context.cite.citation_number) + 1;
            return TextValue::owned_chunk(std::to_string(shown), types::ChunkKind::Normal);
        }
    }
    return resolve_standard_variable(*context.entry, form, variable);
}

bool variable_present_checked(RenderContext& context, csl::Variable variable, bool holds_text) {
    if (check_suppressed(context, variable)) return false;
    return variable_present(context, variable, holds_text);
}

bool variable_present(RenderContext& context, csl::Variable variable, bool holds_text) {
    if (read_by_driver(variable)) {
        if (auto standard = variable.as_standard()) {
            const TextValue value = read_standard_variable(context, csl::TermForm::Long, *standard);
            return value && (holds_text ? text_value_has_non_white_space(*value) : chunks_have_text(*value));
        }
        return read_number_variable(context, *variable.as_number()).has_value();
    }
    // Both notions agree except for standard variables.
    const bool text_notion = holds_text && variable.kind == csl::VariableKind::Standard;
    const std::size_t bit =
        (text_notion ? EntryFeatures::holds_text : EntryFeatures::renders) * 64 + variable_slot(variable);
    EntryPresence& presence = context.presence();
    if (!presence.known.contains_bit(bit)) {
        presence.known.add_bit(bit);
        if (entry_supplies(*context.entry, variable, text_notion)) presence.present.add_bit(bit);
    }
    return presence.present.contains_bit(bit);
}

namespace {

// One feature of the entry (EntryFeatures) by its bit.
bool entry_feature(RenderContext& context, std::size_t bit) {
    const types::Entry& entry = *context.entry;
    const std::size_t word = bit / 64;
    const std::size_t index = bit % 64;
    switch (word) {
        case EntryFeatures::renders:
        case EntryFeatures::renders + 1:
            return entry_supplies(entry, variable_of_slot(bit - EntryFeatures::renders * 64), false);
        case EntryFeatures::holds_text: return entry_supplies(entry, variable_of_slot(index), true);
        case EntryFeatures::short_form: {
            const TextValue value =
                resolve_standard_variable(entry, csl::TermForm::Short, static_cast<csl::StandardVariable>(index));
            return value && chunks_have_text(*value);
        }
        case EntryFeatures::types: return entry_matches_item_type(entry, static_cast<csl::ItemType>(index));
        case EntryFeatures::numeric:
        case EntryFeatures::numeric + 1:
            return entry_variable_is_numeric(entry, variable_of_slot(bit - EntryFeatures::numeric * 64));
        case EntryFeatures::plural: {
            if (index >= EntryFeatures::uncertain_shift) {
                const types::Date* date = resolve_date_variable(
                    entry, static_cast<csl::DateVariable>(index - EntryFeatures::uncertain_shift));
                return date && date->approximate;
            }
            // The plural a contextual label gives the value (none: no label).
            static const csl::Label contextual{};
            const csl::Variable variable = variable_of_slot(csl::standard_variable_count + index);
            if (variable.is_page()) {
                const std::optional<PageValue> page = resolve_page_variable(entry);
                return page && page_label_plural(contextual, *page, context);
            }
            const csl::NumberVariable number = *variable.as_number();
            const std::optional<NumberValue> value = resolve_number_variable(entry, number);
            return value && label_plural(contextual, number, *value, context);
        }
        default: return false;
    }
}

// The bits of the driver's variables: never a feature of the entry.
const EntryFeatures driver_feature_bits = [] {
    EntryFeatures bits;
    driver_variables.for_each_slot([&](std::size_t slot) {
        const csl::Variable v = variable_of_slot(slot);
        bits.add_renders(v);
        if (v.as_standard()) {
            bits.add_holds_text(v);
            bits.add_short_form(v);
        }
        if (v.as_standard() || v.as_number()) bits.add_numeric(v);
        if (v.as_number()) bits.add_plural(v);
    });
    return bits;
}();

// The bits one resolve of a variable answers together: a standard
// variable's long form gives renders, holds text and numeric; a page or
// number variable renders, numeric and plural; a date renders and
// uncertain.
const EntryFeatures standard_value_bits = [] {
    EntryFeatures bits;
    for (std::size_t slot = 0; slot < csl::standard_variable_count; ++slot) {
        const csl::Variable v = variable_of_slot(slot);
        bits.add_renders(v);
        bits.add_holds_text(v);
        bits.add_numeric(v);
    }
    return bits;
}();
const EntryFeatures value_bits = [] {
    EntryFeatures bits = standard_value_bits;
    for (std::size_t slot = csl::standard_variable_count; slot < variable_slot_count; ++slot) {
        const csl::Variable v = variable_of_slot(slot);
        if (v.is_page() || v.as_number()) {
            bits.add_renders(v);
            bits.add_numeric(v);
            bits.add_plural(v);
        } else if (const auto date = v.as_date()) {
            bits.add_renders(v);
            bits.add_uncertain(*date);
        }
    }
    return bits;
}();

}  // namespace

void entry_presence_fill_missing(RenderContext& context, const EntryFeatures& wanted) {
    EntryPresence& presence = context.presence();
    const EntryFeatures missing = wanted.without(presence.known);
    presence.known |= missing;
    const EntryFeatures todo = missing.without(driver_feature_bits);
    const types::Entry& entry = *context.entry;
    EntryFeatures& present = presence.present;
    const auto wants = [&todo](std::size_t bit) { return todo.contains_bit(bit); };

    const EntryFeatures standard = todo & standard_value_bits;
    const std::uint64_t renders = standard.word(EntryFeatures::renders);
    const std::uint64_t holds_text = standard.word(EntryFeatures::holds_text);
    const std::uint64_t numeric = standard.word(EntryFeatures::numeric);
    for (std::uint64_t slots = renders | holds_text | numeric; slots; slots &= slots - 1) {
        const unsigned slot = static_cast<unsigned>(__builtin_ctzll(slots));
        const std::uint64_t one = std::uint64_t{1} << slot;
        const TextValue value =
            resolve_standard_variable(entry, csl::TermForm::Long, static_cast<csl::StandardVariable>(slot));
        if (!value) continue;
        if ((renders & one) && chunks_have_text(*value)) present.add_bit(EntryFeatures::renders * 64 + slot);
        if ((holds_text & one) && text_value_has_non_white_space(*value))
            present.add_bit(EntryFeatures::holds_text * 64 + slot);
        if ((numeric & one) && text_value_is_numeric(*value)) present.add_bit(EntryFeatures::numeric * 64 + slot);
    }

    // The plural a contextual label gives a value (none: no label).
    static const csl::Label contextual{};
    const auto fill_variable = [&](std::size_t slot) {
        const csl::Variable variable = variable_of_slot(slot);
        const std::size_t renders_bit = EntryFeatures::renders * 64 + slot;
        if (const auto date = variable.as_date()) {
            const std::size_t uncertain_bit = EntryFeatures::uncertain_bit(*date);
            const types::Date* value = resolve_date_variable(entry, *date);
            if (!value) return;
            if (wants(renders_bit)) present.add_bit(renders_bit);
            if (wants(uncertain_bit) && value->approximate) present.add_bit(uncertain_bit);
            return;
        }
        const std::size_t numeric_bit = EntryFeatures::numeric * 64 + slot;
        const std::size_t plural_bit = EntryFeatures::plural_bit(variable);
        if (variable.is_page()) {
            const std::optional<PageValue> page = resolve_page_variable(entry);
            if (!page) return;
            if (wants(renders_bit)) present.add_bit(renders_bit);
            if (wants(numeric_bit) && page->ranges() != nullptr) present.add_bit(numeric_bit);
            if (wants(plural_bit) && page_label_plural(contextual, *page, context)) present.add_bit(plural_bit);
            return;
        }
        const csl::NumberVariable number = *variable.as_number();
        const std::optional<NumberValue> value = resolve_number_variable(entry, number);
        if (!value) return;
        if (wants(renders_bit)) present.add_bit(renders_bit);
        if (wants(numeric_bit) && value->is_number()) present.add_bit(numeric_bit);
        if (wants(plural_bit) && label_plural(contextual, number, *value, context)) present.add_bit(plural_bit);
    };
    // Each page, number and date variable once, whichever of its bits asks.
    VariableSet filled;
    (todo & value_bits).without(standard_value_bits).for_each_bit([&](std::size_t bit) {
        const std::size_t word = bit / 64;
        std::size_t slot;
        if (word == EntryFeatures::renders || word == EntryFeatures::renders + 1)
            slot = bit - EntryFeatures::renders * 64;
        else if (word == EntryFeatures::numeric || word == EntryFeatures::numeric + 1)
            slot = bit - EntryFeatures::numeric * 64;
        else if (bit % 64 >= EntryFeatures::uncertain_shift)
            slot = variable_slot(
                csl::Variable::date(static_cast<csl::DateVariable>(bit % 64 - EntryFeatures::uncertain_shift)));
        else
            slot = csl::standard_variable_count + bit % 64;
        if (filled.contains_slot(slot)) return;
        filled.add_slot(slot);
        fill_variable(slot);
    });

    todo.without(value_bits).for_each_bit([&](std::size_t bit) {
        if (entry_feature(context, bit)) present.add_bit(bit);
    });
}

std::optional<NumberOrPageValue> resolve_number_or_page_variable_checked(RenderContext& context,
                                                                          csl::Variable variable) {
    if (variable.is_page()) {
        if (auto page = resolve_page_variable_checked(context)) return NumberOrPageValue{*page};
        return std::nullopt;
    }
    if (auto number = variable.as_number()) {
        if (auto value = resolve_number_variable_checked(context, *number)) return NumberOrPageValue{std::move(*value)};
    }
    return std::nullopt;
}

std::optional<NumberValue> number_variable_value(const CiteInfo& cite, const types::Entry& entry,
                                                 csl::NumberVariable variable) {
    switch (variable) {
        case csl::NumberVariable::CitationNumber:
            return NumberValue{static_cast<std::uint64_t>(cite.citation_number) + 1};
        case csl::NumberVariable::FirstReferenceNoteNumber:
            if (!cite.first_note_number) return std::nullopt;
            return NumberValue{static_cast<std::uint64_t>(*cite.first_note_number)};
        case csl::NumberVariable::Locator:
            if (!cite.locator) return std::nullopt;
            return numeric_or_text_from_str(cite.locator->text);
        default:
            return resolve_number_variable(entry, variable);
    }
}

// ---------------------------------------------------------------------------
// Locale lookups

std::optional<std::string_view> lookup_locale_term(const RenderContext& context, csl::Term term, csl::TermForm form,
                                                   bool plural) {
    return lookup_locale_term(context.locale_table(), context.locator_kind(), term, form, plural);
}

bool lookup_punctuation_in_quote(const RenderContext& context) { return context.locale_table().punctuation_in_quote(); }

// ---------------------------------------------------------------------------
// One citation item

RenderContext render_cite_item(const ElementRenderer& renderer, const LocaleData& locale_data,
                               const types::Entry& entry, CiteInfo cite,
                               std::optional<std::string_view> cite_locale,
                               std::optional<std::string_view> request_locale, CollapseMode collapse_mode,
                               TreeArena* arena) {
    RenderContext context(locale_data, entry, std::move(cite), cite_locale, request_locale);
    if (arena) context.writing.write_into(arena);
    switch (collapse_mode) {
        case CollapseMode::SuppressNames: context.render_mode = RenderMode::SuppressNames; break;
        case CollapseMode::YearSuffixOnly: context.render_mode = RenderMode::YearSuffixOnly; break;
        case CollapseMode::Full: break;
    }
    const csl::Citation& citation = context.style().citation;
    writing_push_name_options(context.writing, citation.name_options);
    renderer.render_layout_children(citation.layout, context);
    writing_pop_saved_state(context.writing);
    context.render_mode = RenderMode::Unrestricted;
    return context;
}

}  // namespace tessel::engine
