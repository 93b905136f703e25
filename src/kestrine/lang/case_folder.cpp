// The folding state machine.
//
// Every pushed character first moves the position state (a six-state
// automaton over punctuation, brackets, white space and word characters),
// then is written in the case the setting asks for at the old position, and
// last feeds the word tracker: a word opens on the first character that
// leaves a separator state and closes on the next separator. The word's span
// in the buffer and the class of its letters as they came in (plain, mixed,
// all capitals) are what the word rule needs to revise it in place once it
// is complete; nothing ever looks further back than the open word, so
// folding is one pass with constant work per character besides one table
// lookup per word.
//
// ASCII characters take table-driven fast paths; others go to the Unicode
// layer for their properties and full case mappings.
#include "kestrine/lang/case_folder.hpp"

#include <array>

#include "platform/base/internal_error.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::lang {
namespace {

using P = CasePosition;

enum class CharClass : std::uint8_t {
    Other,          // letters, digits, U+2019, other punctuation and symbols
    SentencePunct,  // "!", ".", ":", "?", U+2026, U+203D, U+3002
    ClausePunct,    // ",", ";"
    Opening,        // "(", "[", "{"
    QuoteLike,      // quotes and closing brackets: the position stays
    Space,          // White_Space
    Dash,           // "-", U+2013, U+2014: white space in title case when hyphens split words
};

constexpr auto ascii_classes = [] {
    std::array<CharClass, 128> table{};
    for (unsigned char c : std::string_view{"!.:?"}) table[c] = CharClass::SentencePunct;
    for (unsigned char c : std::string_view{",;"}) table[c] = CharClass::ClausePunct;
    for (unsigned char c : std::string_view{"([{"}) table[c] = CharClass::Opening;
    for (unsigned char c : std::string_view{"\"')]}"}) table[c] = CharClass::QuoteLike;
    for (unsigned char c : std::string_view{" \t\n\v\f\r"}) table[c] = CharClass::Space;
    table['-'] = CharClass::Dash;
    return table;
}();

CharClass classify(char32_t c) noexcept {
    if (c < 0x80) return ascii_classes[c];
    switch (c) {
        case 0x2026: case 0x203D: case 0x3002:
            return CharClass::SentencePunct;
        case 0xAB: case 0xBB: case 0x2018: case 0x201C: case 0x201D: case 0x2039: case 0x203A:
            return CharClass::QuoteLike;
        case 0x2013: case 0x2014:
            return CharClass::Dash;
        default:
            return unicode::is_white_space(c) ? CharClass::Space : CharClass::Other;
    }
}

bool after_word_or_punct(P p) noexcept {
    return p == P::AfterSentencePunct || p == P::AfterClausePunct || p == P::InWord;
}

bool is_separator_state(P p) noexcept {
    return p == P::SentenceStart || p == P::ClauseStart || p == P::BetweenWords;
}

P next_position(P old, CharClass cls, bool dash_is_space) noexcept {
    switch (cls) {
        case CharClass::SentencePunct:
            return after_word_or_punct(old) ? P::AfterSentencePunct : old;
        case CharClass::ClausePunct:
            return after_word_or_punct(old) ? P::AfterClausePunct : old;
        case CharClass::Opening:
            return P::ClauseStart;
        case CharClass::QuoteLike:
            return old;
        case CharClass::Dash:
            if (!dash_is_space) return P::InWord;
            [[fallthrough]];
        case CharClass::Space:
            switch (old) {
                case P::InWord: return P::BetweenWords;
                case P::AfterClausePunct: return P::ClauseStart;
                case P::AfterSentencePunct: return P::SentenceStart;
                default: return old;
            }
        case CharClass::Other:
            break;
    }
    return P::InWord;
}

bool is_upper_letter(char32_t c) noexcept {
    if (c < 0xC0) return c >= 'A' && c <= 'Z';
    return unicode::is_uppercase(c);
}

bool is_lower_letter(char32_t c) noexcept {
    if (c < 0xAA) return c >= 'a' && c <= 'z';
    return unicode::is_lowercase(c);
}

bool is_ascii_punct(char32_t c) noexcept {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

void append_upper(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
        return;
    }
    unicode::append_upper(out, c);
}

void append_lower(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        return;
    }
    unicode::append_lower(out, c);
}

void append_as_is(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    unicode::append_utf8(out, c);
}

bool is_char_boundary(std::string_view text, std::size_t index) noexcept {
    if (index == text.size()) return true;
    return index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

// Decodes the character at text[pos] without moving a caller's cursor.
char32_t char_at(std::string_view text, std::size_t pos, std::size_t* next = nullptr) noexcept {
    std::size_t at = pos;
    char32_t c = unicode::decode_utf8(text, at);
    if (next) *next = at;
    return c;
}

// The lookup key of a word: its leading run of letters and digits.
std::string_view word_key(std::string_view word) noexcept {
    std::size_t pos = 0;
    while (pos < word.size()) {
        std::size_t next = pos;
        char32_t c = unicode::decode_utf8(word, next);
        if (!unicode::is_alphabetic(c) && !unicode::is_numeric(c)) break;
        pos = next;
    }
    return word.substr(0, pos);
}

}  // namespace

void CaseFolder::reconfigure(const CaseSetting& setting) {
    if (setting == setting_) return;
    finish_segment();
    segment_start_ = buffer_.size();
    at_start_ = true;
    setting_ = setting;
}

void CaseFolder::push_char(char32_t c) { push_one(c); }

void CaseFolder::push_str(std::string_view text) {
    switch (setting_.kind()) {
        case CaseKind::Uppercase:
            buffer_ += unicode::to_upper(text);
            position_ = P::SentenceStart;
            break;
        case CaseKind::Lowercase:
            buffer_ += unicode::to_lower(text);
            position_ = P::SentenceStart;
            break;
        case CaseKind::Unchanged:
            buffer_.append(text);
            position_ = P::SentenceStart;
            break;
        default:
            buffer_.reserve(buffer_.size() + text.size());
            for (std::size_t pos = 0; pos < text.size();) {
                const auto byte = static_cast<unsigned char>(text[pos]);
                char32_t c = byte;
                if (byte < 0x80)
                    ++pos;
                else
                    c = unicode::decode_utf8(text, pos);
                push_one(c);
            }
            break;
    }
    at_start_ = false;
}

void CaseFolder::push_one(char32_t c) {
    const CharClass cls = classify(c);
    const bool title = setting_.kind() == CaseKind::Title;
    const bool dash_is_space = title && setting_.title_options().hyphen_splits_words;
    const P old = position_;
    const P now = next_position(old, cls, dash_is_space);
    position_ = now;

    const bool white = cls == CharClass::Space;
    const std::size_t before = buffer_.size();
    switch (setting_.kind()) {
        case CaseKind::Title:
            if (white && at_start_ && setting_.title_options().trim_leading_space) break;
            if (is_separator_state(old))
                append_upper(buffer_, c);
            else
                append_lower(buffer_, c);
            break;
        case CaseKind::Sentence: {
            const SentenceCaseOptions& options = setting_.sentence_options();
            if (white && at_start_ && options.trim_leading_space) break;
            if (old == P::SentenceStart)
                append_upper(buffer_, c);
            else if (options.keep_after_punctuation &&
                     (old == P::AfterSentencePunct || old == P::AfterClausePunct))
                append_as_is(buffer_, c);
            else
                append_lower(buffer_, c);
            break;
        }
        case CaseKind::Uppercase:
            append_upper(buffer_, c);
            break;
        case CaseKind::Lowercase:
            append_lower(buffer_, c);
            break;
        case CaseKind::Unchanged:
            append_as_is(buffer_, c);
            break;
        case CaseKind::CapitalizeFirst:
            if (at_start_ && is_lower_letter(c))
                append_upper(buffer_, c);
            else
                append_as_is(buffer_, c);
            break;
        case CaseKind::CapitalizeAll:
            if (is_separator_state(old) && is_lower_letter(c))
                append_upper(buffer_, c);
            else
                append_as_is(buffer_, c);
            break;
    }
    const std::size_t after = buffer_.size();

    const auto open_word = [&] {
        word_start_ = before;
        word_end_ = after;
        word_class_ = is_upper_letter(c) ? WordClass::AllCaps : WordClass::Plain;
        opens_clause_ = old == P::SentenceStart || old == P::ClauseStart;
        word_in_progress_ = true;
    };
    if (!word_in_progress_) {
        if (!is_separator_state(now)) open_word();
    } else if (is_separator_state(now)) {
        case_last_word();
        word_in_progress_ = false;
    } else if (is_separator_state(old) && now == P::InWord) {
        if (word_start_ != before) case_last_word();
        open_word();
    } else {
        update_word_class(c);
        word_end_ = after;
    }

    at_start_ = at_start_ && white;
}

void CaseFolder::update_word_class(char32_t c) {
    if (is_ascii_punct(c)) return;
    // The length so far is in bytes: a word opening with a capital beyond
    // ASCII ("Élan") turns mixed on its next small letter.
    const bool one_byte = word_end_ - word_start_ == 1;
    const bool upper = c < 0xC0 ? (c >= 'A' && c <= 'Z') : unicode::is_uppercase(c);
    if (upper) {
        if (word_class_ == WordClass::Plain) word_class_ = WordClass::Mixed;
    } else if (word_class_ == WordClass::AllCaps) {
        word_class_ = one_byte ? WordClass::Plain : WordClass::Mixed;
    }
}

void CaseFolder::case_last_word() {
    if (!word_in_progress_) return;
    if (setting_.kind() == CaseKind::Title)
        apply_title_rule();
    else if (setting_.kind() == CaseKind::Sentence)
        apply_sentence_rule();
}

void CaseFolder::apply_title_rule() {
    const TitleCaseOptions& options = setting_.title_options();
    check_range(word_start_, word_end_);
    const std::size_t length = word_end_ - word_start_;
    if (options.keep_all_caps && word_class_ == WordClass::AllCaps && length >= 2) {
        raise_small_letters();
        return;
    }
    if (!options.lowercase_minor_words) return;
    if (options.capitalize_first_word && opens_clause_) return;
    if (options.minor_word_length_limit && length >= *options.minor_word_length_limit) return;
    const std::string_view word = std::string_view(buffer_).substr(word_start_, length);
    if (word.empty() || !is_minor_word(word_key(word))) return;
    std::size_t next = 0;
    const char32_t first = char_at(word, 0, &next);
    if (!is_upper_letter(first)) return;
    std::string lowered;
    append_lower(lowered, first);
    replace_range(word_start_, word_start_ + next, lowered);
}

void CaseFolder::apply_sentence_rule() {
    const SentenceCaseOptions& options = setting_.sentence_options();
    check_range(word_start_, word_end_);
    const std::size_t length = word_end_ - word_start_;
    if (options.capitalize_mixed_case && word_class_ == WordClass::Mixed) {
        raise_first_letter(word_start_, word_end_);
        return;
    }
    if (options.keep_all_caps && word_class_ == WordClass::AllCaps && length >= 2) {
        raise_small_letters();
        return;
    }
    const std::string_view word = std::string_view(buffer_).substr(word_start_, length);
    if (options.capitalize_proper_nouns && is_proper_noun(word_key(word)))
        raise_first_letter(word_start_, word_end_);
}

// The word was lowered after its first letter while it was written; an
// acronym gets its capitals back.
void CaseFolder::raise_small_letters() {
    const std::string_view word = std::string_view(buffer_).substr(word_start_, word_end_ - word_start_);
    std::string raised;
    bool changed = false;
    for (std::size_t pos = 0; pos < word.size();) {
        const std::size_t from = pos;
        const char32_t c = unicode::decode_utf8(word, pos);
        if (is_lower_letter(c)) {
            if (!changed) {
                raised.reserve(word.size() + 8);
                raised.append(word.substr(0, from));
                changed = true;
            }
            append_upper(raised, c);
        } else if (changed) {
            raised.append(word.substr(from, pos - from));
        }
    }
    if (changed) replace_range(word_start_, word_end_, raised);
}

// Raises the character at start when it is a small letter and lies before end.
void CaseFolder::raise_first_letter(std::size_t start, std::size_t end) {
    if (start >= end || start >= buffer_.size()) return;
    std::size_t next = 0;
    const char32_t c = char_at(buffer_, start, &next);
    if (!is_lower_letter(c)) return;
    std::string raised;
    append_upper(raised, c);
    replace_range(start, next, raised);
}

void CaseFolder::finish_segment() {
    const CaseKind kind = setting_.kind();
    const bool trim = (kind == CaseKind::Title && setting_.title_options().trim_trailing_space) ||
                      (kind == CaseKind::Sentence && setting_.sentence_options().trim_trailing_space);
    if (trim) {
        const std::size_t floor = std::min(segment_start_, buffer_.size());
        std::string_view segment = std::string_view(buffer_).substr(floor);
        buffer_.resize(floor + segment.size() - unicode::trailing_white_space(segment));
        word_start_ = std::min(word_start_, buffer_.size());
        word_end_ = std::min(word_end_, buffer_.size());
    }
    if (kind == CaseKind::Title && setting_.title_options().capitalize_last_word) {
        std::size_t start = std::string::npos;
        if (word_in_progress_) {
            start = word_start_;
        } else {
            // Just after the last white space; only white space inside the
            // segment can put the start there, so the walk stops at its start.
            const std::string_view text = buffer_;
            std::size_t end = text.size();
            while (end > segment_start_) {
                std::size_t from = end - 1;
                while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
                if (unicode::is_white_space(char_at(text, from))) {
                    start = end;
                    break;
                }
                end = from;
            }
        }
        if (start != std::string::npos && start >= segment_start_) raise_first_letter(start, buffer_.size());
    }
}

std::string CaseFolder::finish() {
    case_last_word();
    finish_segment();
    std::string text = std::move(buffer_);
    reset();
    return text;
}

void CaseFolder::reset() noexcept {
    setting_ = CaseSetting();
    buffer_.clear();
    word_start_ = 0;
    word_end_ = 0;
    word_class_ = WordClass::Plain;
    opens_clause_ = false;
    word_in_progress_ = false;
    segment_start_ = 0;
    at_start_ = true;
    position_ = P::SentenceStart;
}

std::optional<char32_t> CaseFolder::last_char() const noexcept {
    if (buffer_.empty()) return std::nullopt;
    std::size_t start = buffer_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(buffer_[start]) & 0xC0) == 0x80) --start;
    return char_at(buffer_, start);
}

void CaseFolder::check_range(std::size_t start, std::size_t end) const {
    if (!is_char_boundary(buffer_, start)) throw InternalError("start of range should be a character boundary");
    if (end < start || !is_char_boundary(buffer_, end))
        throw InternalError("end of range should be a character boundary");
}

// Rewrites buffer[start, end) and keeps the offsets behind it in place.
void CaseFolder::replace_range(std::size_t start, std::size_t end, std::string_view text) {
    check_range(start, end);
    buffer_.replace(start, end - start, text);
    const std::size_t new_end = start + text.size();
    const auto shift = [&](std::size_t& offset) {
        if (offset >= end)
            offset = offset - end + new_end;
        else if (offset > start)
            offset = std::min(offset, new_end);
    };
    shift(word_start_);
    shift(word_end_);
    shift(segment_start_);
}

}  // namespace tessel::lang
