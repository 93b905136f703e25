// Reading typed marks: one pass pairs the marks with a stack of open ones
// (a closing "'" pairs only with an open "'" on top, a closing double mark
// with the innermost open double mark, whose open "'"s above it are then
// apostrophes), a second pass gives every pair its nesting level.
#include "kestrine/lang/quote_marks.hpp"

#include <cstring>
#include <optional>
#include <string>

#include "platform/base/ascii.hpp"
#include "platform/unicode/unicode.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::lang {

namespace {

constexpr std::string_view curly_open = "\u201C";
constexpr std::string_view curly_close = "\u201D";

enum class Kind : std::uint8_t { Single, Double, CurlyOpen, CurlyClose };
enum class State : std::uint8_t { Lone, Apostrophe, Pending, Open, Close };

struct Mark {
    std::size_t at;    // in the whole text
    std::size_t size;
    Kind kind;
    State state = State::Lone;
};

bool is_double(Kind kind) noexcept { return kind != Kind::Single; }

bool is_letter_or_digit(char32_t c) noexcept {
    if (c < 0x80) return ascii_is_alnum(static_cast<char>(c));
    return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

// A mark after this opens rather than closes.
bool opens_after(char32_t c) noexcept {
    switch (c) {
        case U'(': case U'[': case U'{': case U'\u2013': case U'\u2014': case U'/':
        case U'\u2018': case U'\u201C':
            return true;
        default:
            return unicode::is_white_space(c);
    }
}

std::optional<char32_t> char_before(std::string_view text, std::size_t at) noexcept {
    if (at == 0) return std::nullopt;
    return unicode::decode_at(text, unicode::previous_boundary(text, at)).code_point;
}

std::optional<char32_t> char_after(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size()) return std::nullopt;
    return unicode::decode_at(text, at).code_point;
}

class Pairing {
public:
    explicit Pairing(std::string_view whole) : whole_(whole) {}

    void add(std::size_t at, std::size_t size) {
        const std::string_view mark = whole_.substr(at, size);
        const Kind kind = size == 1 ? (mark[0] == '\'' ? Kind::Single : Kind::Double)
                          : mark == curly_open ? Kind::CurlyOpen
                                               : Kind::CurlyClose;
        const std::size_t index = marks_.size();
        marks_.push_back(Mark{at, size, kind});
        const std::optional<char32_t> before = char_before(whole_, at);
        const std::optional<char32_t> after = char_after(whole_, at + size);
        // A mark right after an opening one opens too ("'Tis" inside '"').
        const bool after_open_mark = index > 0 && marks_[index - 1].at + marks_[index - 1].size == at &&
                                     marks_[index - 1].state == State::Pending;
        const bool after_opening = !before || opens_after(*before) || after_open_mark;
        const bool before_text = after && !unicode::is_white_space(*after);
        switch (kind) {
            case Kind::Single:
                if (before && after && is_letter_or_digit(*before) && is_letter_or_digit(*after)) {
                    marks_[index].state = State::Apostrophe;
                } else if (!after_opening && !(after && is_letter_or_digit(*after))) {
                    if (!open_.empty() && marks_[open_.back()].kind == Kind::Single) {
                        close_pair(index);
                    } else {
                        marks_[index].state = State::Apostrophe;
                    }
                } else if (after_opening && before_text) {
                    open(index);
                } else {
                    marks_[index].state = State::Apostrophe;
                }
                break;
            case Kind::Double:
                if (open_doubles_ > 0 && !after_opening) {
                    close_double(index);
                } else if (before_text) {
                    open(index);
                } else if (open_doubles_ > 0) {
                    close_double(index);
                }
                break;
            case Kind::CurlyOpen:
                open(index);
                break;
            case Kind::CurlyClose:
                if (open_doubles_ > 0) close_double(index);
                break;
        }
    }

    // Unpaired openers: "'" is an apostrophe, a double mark stays.
    void finish() {
        for (const std::size_t index : open_)
            marks_[index].state = marks_[index].kind == Kind::Single ? State::Apostrophe : State::Lone;
        open_.clear();
    }

    const std::vector<Mark>& marks() const noexcept { return marks_; }

private:
    void open(std::size_t index) {
        marks_[index].state = State::Pending;
        open_.push_back(index);
        if (is_double(marks_[index].kind)) ++open_doubles_;
    }

    // Pairs the mark with the open mark on top of the stack.
    void close_pair(std::size_t index) {
        const std::size_t opener = open_.back();
        open_.pop_back();
        if (is_double(marks_[opener].kind)) --open_doubles_;
        Mark& open = marks_[opener];
        Mark& close = marks_[index];
        // Quotes go around words: marks with nothing but white space
        // between them are no pair ('""' stays as typed); and "'n'" is the
        // contraction of "and".
        const std::size_t inner_start = open.at + open.size;
        const std::string_view inner = whole_.substr(inner_start, close.at - inner_start);
        const bool contraction = close.kind == Kind::Single && (inner == "n" || inner == "N");
        if (unicode::trim_end(inner).empty() || contraction) {
            open.state = close.state = close.kind == Kind::Single ? State::Apostrophe : State::Lone;
            return;
        }
        open.state = State::Open;
        close.state = State::Close;
    }

    // Open "'"s above the innermost open double mark never closed: they
    // were apostrophes.
    void close_double(std::size_t index) {
        while (!open_.empty() && marks_[open_.back()].kind == Kind::Single) {
            marks_[open_.back()].state = State::Apostrophe;
            open_.pop_back();
        }
        close_pair(index);
    }

    std::string_view whole_;
    std::vector<Mark> marks_;
    std::vector<std::size_t> open_;  // indices into marks_
    std::size_t open_doubles_ = 0;
};

}  // namespace

std::size_t typed_quote_mark_at(std::string_view text, std::size_t at) noexcept {
    const char c = text[at];
    if (c == '\'' || c == '"') return 1;
    if (static_cast<unsigned char>(c) != 0xE2 || text.size() - at < 3) return 0;
    const std::string_view mark = text.substr(at, 3);
    return mark == curly_open || mark == curly_close ? 3 : 0;
}

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ull;

// Whether one of the eight bytes of `word` is `byte`.
constexpr bool word_has_byte(std::uint64_t word, unsigned char byte) noexcept {
    const std::uint64_t x = word ^ (ones * byte);
    return ((x - ones) & ~x & (ones << 7)) != 0;
}

}  // namespace

bool has_typed_quote_mark(std::string_view text) noexcept {
    // Most texts hold none of the three lead bytes: eight bytes are tested
    // at a time, and only a word that may hold one is read byte by byte.
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (!word_has_byte(word, '\'') && !word_has_byte(word, '"') && !word_has_byte(word, 0xE2)) continue;
        break;
    }
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\'' || c == '"') return true;
        if (static_cast<unsigned char>(c) == 0xE2 && typed_quote_mark_at(text, at) != 0) return true;
    }
    return false;
}

void read_quote_marks(std::span<const QuoteMarkPiece> pieces, bool inside_quotes, bool inner_first,
                      std::vector<QuoteMarkRole>& roles) {
    // Characters around a mark are read across pieces, in the whole text.
    std::string joined;
    std::string_view whole;
    if (pieces.size() == 1) {
        whole = pieces[0].text;
    } else {
        for (const QuoteMarkPiece& piece : pieces) joined += piece.text;
        whole = joined;
    }
    Pairing pairing(whole);
    std::size_t start = 0;
    for (const QuoteMarkPiece& piece : pieces) {
        if (piece.read) {
            for (std::size_t at = 0; at < piece.text.size();) {
                const std::size_t size = typed_quote_mark_at(piece.text, at);
                if (size == 0) {
                    ++at;
                    continue;
                }
                pairing.add(start + at, size);
                at += size;
            }
        }
        start += piece.text.size();
    }
    pairing.finish();

    std::size_t level = 0;
    const auto quote_role = [&](bool opens) {
        const bool inner = level % 2 == 1 ? inner_first : !inner_first;
        if (opens) return inner ? QuoteMarkRole::OpenInner : QuoteMarkRole::OpenOuter;
        return inner ? QuoteMarkRole::CloseInner : QuoteMarkRole::CloseOuter;
    };
    for (const Mark& mark : pairing.marks()) {
        QuoteMarkRole role = QuoteMarkRole::AsTyped;
        switch (mark.state) {
            case State::Lone:
            case State::Pending:
                break;
            case State::Apostrophe:
                role = QuoteMarkRole::Apostrophe;
                break;
            case State::Open:
                ++level;
                role = quote_role(true);
                break;
            case State::Close:
                role = quote_role(false);
                --level;
                break;
        }
        const bool typeset = mark.kind == Kind::CurlyOpen || mark.kind == Kind::CurlyClose;
        if (typeset && !inside_quotes) role = QuoteMarkRole::AsTyped;
        roles.push_back(role);
    }
}

}  // namespace tessel::lang
