// The folding state machine.
//
// Every pushed character first moves the position state (a six-state
// automaton over punctuation, brackets, white space and word characters),
// then is written in the case the setting asks for at the old position, and
// last feeds the word tracker: a word opens on the first character that
// leaves a separator state and closes on the next separator. The word's span
// in the buffer and the class of its letters as they came in (plain, mixed,
// all capitals) are what the word rule needs to revise it in place once it
// is complete. Title case writes characters as they come and decides each
// word at its end: a plain word gets its first letter raised (or lowered,
// for a minor word inside a clause), a mixed or all-caps word stays as it
// is. Nothing looks further back than the open word, except for up to four
// name particles of a title ("van der") that wait for the next word: a
// capitalised word keeps them lower case. So folding is one pass with
// constant work per character besides one table lookup per word.
//
// Each setting has its own loop, with the marks in locals. ASCII characters
// take table-driven paths, and a run of ASCII letters and digits inside a
// word (which can neither move the position nor end the word) is copied and
// folded in one step; other characters go to the Unicode layer for their
// properties and full case mappings.
#include "kestrine/lang/case_folder.hpp"

#include <algorithm>
#include <array>

#include "platform/base/ascii.hpp"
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
    Dash,           // "-", "/", U+2013, U+2014: white space in title case when hyphens split words
};

constexpr auto ascii_classes = [] {
    std::array<CharClass, 128> table{};
    for (unsigned char c : std::string_view{"!.:?"}) table[c] = CharClass::SentencePunct;
    for (unsigned char c : std::string_view{",;"}) table[c] = CharClass::ClausePunct;
    for (unsigned char c : std::string_view{"([{"}) table[c] = CharClass::Opening;
    for (unsigned char c : std::string_view{"\"')]}"}) table[c] = CharClass::QuoteLike;
    for (unsigned char c : std::string_view{" \t\n\v\f\r"}) table[c] = CharClass::Space;
    // "input/output" is two words, as "state-of-the-art" is four.
    table['-'] = CharClass::Dash;
    table['/'] = CharClass::Dash;
    return table;
}();

[[gnu::always_inline]] inline CharClass classify(char32_t c) noexcept {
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

bool is_separator_state(P p) noexcept {
    return p == P::SentenceStart || p == P::ClauseStart || p == P::BetweenWords;
}

// The next position by the old position and the class of a character (a
// dash arrives here as Space or Other, as the setting wants it).
constexpr auto transitions = [] {
    std::array<std::array<P, 7>, 6> table{};
    for (int from = 0; from < 6; ++from) {
        const auto old = static_cast<P>(from);
        const bool after_word_or_punct = old == P::AfterSentencePunct || old == P::AfterClausePunct || old == P::InWord;
        auto& row = table[from];
        row[static_cast<int>(CharClass::Other)] = P::InWord;
        row[static_cast<int>(CharClass::SentencePunct)] = after_word_or_punct ? P::AfterSentencePunct : old;
        row[static_cast<int>(CharClass::ClausePunct)] = after_word_or_punct ? P::AfterClausePunct : old;
        row[static_cast<int>(CharClass::Opening)] = P::ClauseStart;
        row[static_cast<int>(CharClass::QuoteLike)] = old;
        row[static_cast<int>(CharClass::Space)] = old == P::InWord             ? P::BetweenWords
                                                  : old == P::AfterClausePunct  ? P::ClauseStart
                                                  : old == P::AfterSentencePunct ? P::SentenceStart
                                                                                 : old;
        row[static_cast<int>(CharClass::Dash)] = P::InWord;
    }
    return table;
}();

[[gnu::always_inline]] inline bool is_upper_letter(char32_t c) noexcept {
    if (c < 0xC0) return c >= 'A' && c <= 'Z';
    return unicode::is_uppercase(c);
}

[[gnu::always_inline]] inline bool is_lower_letter(char32_t c) noexcept {
    if (c < 0xAA) return c >= 'a' && c <= 'z';
    return unicode::is_lowercase(c);
}

constexpr auto ascii_alnum = [] {
    std::array<bool, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    return table;
}();

[[gnu::always_inline]] inline bool is_ascii_alnum(unsigned char byte) noexcept { return ascii_alnum[byte]; }

[[gnu::always_inline]] inline bool is_ascii_punct(char32_t c) noexcept {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// A letter of another script than Latin (Greek, Cyrillic, Han, ...).
bool is_non_latin_letter(char32_t c) noexcept {
    if (c < 0x80) return false;
    return unicode::is_alphabetic(c) && !unicode::is_latin_script(c);
}

bool is_char_boundary(std::string_view text, std::size_t index) noexcept {
    const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    if (index == text.size()) return true;
    if (index > text.size()) return false;
    if (!continues(index)) return true;
    // A continuation byte that no sequence before it reaches stands alone
    // (ill-formed text) and begins a character of its own.
    std::size_t lead = index;
    const std::size_t limit = index >= 3 ? index - 3 : 0;
    while (lead > limit && continues(lead)) --lead;
    return continues(lead) || lead + unicode::decode_at(text, lead).size <= index;
}

// The lookup key of a word: its leading run of letters and digits. No table
// word is near this long, so the scan stops there and a longer key fails the
// lookup as it would whole.
constexpr std::size_t key_scan_limit = 32;

std::string_view word_key(std::string_view word) noexcept {
    std::size_t pos = 0;
    while (pos < word.size() && pos <= key_scan_limit) {
        const auto byte = static_cast<unsigned char>(word[pos]);
        if (byte < 0x80) {
            if (!((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') && !(byte >= '0' && byte <= '9')) break;
            ++pos;
            continue;
        }
        std::size_t next = pos;
        const char32_t c = unicode::decode_utf8(word, next);
        if (!unicode::is_alphabetic(c) && !unicode::is_numeric(c)) break;
        pos = next;
    }
    return word.substr(0, pos);
}

// Minor words are kept capitalised ("Of"); a title word may come in either
// case, and only its first letter can differ from the table's.
bool is_minor_key(std::string_view key) noexcept {
    if (key.empty() || key.size() > 10) return false;
    char buffer[10];
    std::copy(key.begin(), key.end(), buffer);
    buffer[0] = ascii_upper(buffer[0]);
    return is_minor_word(std::string_view(buffer, key.size()));
}

bool trims_trailing_space(const CaseSetting& setting) noexcept {
    return (setting.kind() == CaseKind::Title && setting.title_options().trim_trailing_space) ||
           (setting.kind() == CaseKind::Sentence && setting.sentence_options().trim_trailing_space);
}

}  // namespace

void CaseFolder::reconfigure(const CaseSetting& setting) {
    if (setting == setting_) return;
    if (suspended_) {
        if (setting == *suspended_) return resume();
        end_suspension();
    } else if (setting.kind() == CaseKind::Unchanged &&
               (setting_.kind() == CaseKind::Title || setting_.kind() == CaseKind::Sentence)) {
        return suspend();
    }
    if (setting_.kind() == CaseKind::Title) {
        // A title word decides its capital when it ends; one still open
        // would end under a setting that never raises it.
        if (marks_.word_in_progress && marks_.title_word) apply_title_rule();
        raise_pending_particles();
    }
    finish_segment();
    segment_start_ = buffer_.size();
    marks_.at_start = true;
    setting_ = setting;
}

// Title or sentence case switching to Unchanged. What the switch would do
// happens now (the open word is judged and ends, trailing white space goes),
// except what only the end of the text may do: the trimmed white space is
// kept aside, and waiting particles and the last-word rule wait.
void CaseFolder::suspend() {
    if (marks_.word_in_progress) {
        if (setting_.kind() == CaseKind::Sentence || marks_.title_word) case_last_word();
        marks_.word_in_progress = false;
    }
    suspension_.space.clear();
    if (trims_trailing_space(setting_)) {
        const std::size_t floor = std::min(segment_start_, buffer_.size());
        const std::size_t n = unicode::trailing_white_space(std::string_view(buffer_).substr(floor));
        suspension_.space.assign(buffer_, buffer_.size() - n, n);
        buffer_.resize(buffer_.size() - n);
    }
    suspension_.last_word = std::string::npos;
    if (setting_.kind() == CaseKind::Title && setting_.title_options().capitalize_last_word)
        suspension_.last_word = last_word_start();
    suspension_.at = buffer_.size();
    suspended_ = setting_;
    setting_ = CaseSetting::unchanged();
    segment_start_ = buffer_.size();
    marks_.at_start = true;
}

// The suspended setting comes back: the Unchanged text was protected text
// inside it. The white space before it returns, and waiting particles are
// decided by its first character as by a word's.
void CaseFolder::resume() {
    cut_suspended_text();
    setting_ = *suspended_;
    suspended_.reset();
    const std::size_t at = suspension_.at;
    if (!suspension_.space.empty()) buffer_.insert(at, suspension_.space);
    const std::size_t protected_start = at + suspension_.space.size();
    if (particle_count_ != 0 && protected_start < buffer_.size()) {
        const char32_t c = unicode::decode_at(buffer_, protected_start).code_point;
        if (is_upper_letter(c)) {
            particle_count_ = 0;
        } else if (!is_lower_letter(c) && !unicode::is_white_space(c)) {
            raise_pending_particles();
        }
    }
    suspension_.space.clear();
    marks_.word_in_progress = false;
    marks_.at_start = false;
    segment_start_ = buffer_.size();
}

// Another setting, or the end of the text: the suspended text ended where
// the Unchanged text began.
void CaseFolder::end_suspension() {
    cut_suspended_text();
    const CaseKind kind = suspended_->kind();
    suspended_.reset();
    if (kind == CaseKind::Title) {
        raise_pending_particles();
        if (suspension_.last_word != std::string::npos) raise_first_letter(suspension_.last_word, suspension_.at);
    }
    suspension_.space.clear();
}

// The owner may cut the buffer's end while a text is suspended; a cut into
// the suspended text leaves nothing of what was kept for its end.
void CaseFolder::cut_suspended_text() noexcept {
    const std::size_t size = buffer_.size();
    if (size >= suspension_.at) return;
    suspension_.at = size;
    suspension_.space.clear();
    if (suspension_.last_word != std::string::npos && suspension_.last_word >= size)
        suspension_.last_word = std::string::npos;
    while (particle_count_ != 0 && particles_[particle_count_ - 1] >= size) --particle_count_;
}

// The position moves over Unchanged text written inside a suspended text as
// it would over the suspended setting's own text; no words are tracked.
void CaseFolder::follow_position(std::string_view text) noexcept {
    const bool title = suspended_->kind() == CaseKind::Title;
    const bool hyphens = title && suspended_->title_options().hyphen_splits_words;
    P position = marks_.position;
    for (const auto cp : unicode::code_points(text)) {
        CharClass cls = classify(cp.code_point);
        if (title) {
            if (cp.code_point == 0x2014)
                cls = CharClass::Opening;
            else if (cls == CharClass::Dash && hyphens)
                cls = CharClass::Space;
        }
        const P now = transitions[static_cast<int>(position)][static_cast<int>(cls)];
        if (title && now == P::ClauseStart) {
            if (cls == CharClass::Opening)
                marks_.comma_clause = false;
            else if (position == P::AfterClausePunct)
                marks_.comma_clause = true;
        }
        position = now;
    }
    marks_.position = position;
}

template <CaseKind K>
[[gnu::always_inline]] inline void CaseFolder::fold_char(Marks& m, char32_t c) {
    const CharClass raw = classify(c);
    const bool white = raw == CharClass::Space;
    CharClass cls = raw;
    if constexpr (K == CaseKind::Title) {
        // An em dash opens a clause like a colon; hyphens, slashes and en
        // dashes only split words.
        if (c == 0x2014)
            cls = CharClass::Opening;
        else if (raw == CharClass::Dash && setting_.title_options().hyphen_splits_words)
            cls = CharClass::Space;
    }
    const P old = m.position;
    const P now = transitions[static_cast<int>(old)][static_cast<int>(cls)];
    m.position = now;
    if constexpr (K == CaseKind::Title) {
        if (now == P::ClauseStart) {
            if (cls == CharClass::Opening)
                m.comma_clause = false;
            else if (old == P::AfterClausePunct)
                m.comma_clause = true;
        }
    }

    const std::size_t before = buffer_.size();
    if constexpr (K == CaseKind::Title) {
        if (!(white && m.at_start && setting_.title_options().trim_leading_space)) unicode::append_utf8(buffer_, c);
    } else if constexpr (K == CaseKind::Sentence) {
        const SentenceCaseOptions& options = setting_.sentence_options();
        if (!(white && m.at_start && options.trim_leading_space)) {
            if (old == P::SentenceStart)
                unicode::append_upper(buffer_, c);
            else if (options.keep_after_punctuation && (old == P::AfterSentencePunct || old == P::AfterClausePunct))
                unicode::append_utf8(buffer_, c);
            else
                unicode::append_lower(buffer_, c);
        }
    } else if constexpr (K == CaseKind::Uppercase) {
        unicode::append_upper(buffer_, c);
    } else if constexpr (K == CaseKind::Lowercase) {
        unicode::append_lower(buffer_, c);
    } else if constexpr (K == CaseKind::Unchanged) {
        unicode::append_utf8(buffer_, c);
    } else if constexpr (K == CaseKind::CapitalizeFirst) {
        if (m.at_start && is_lower_letter(c))
            unicode::append_upper(buffer_, c);
        else
            unicode::append_utf8(buffer_, c);
    } else {
        if (is_separator_state(old) && is_lower_letter(c))
            unicode::append_upper(buffer_, c);
        else
            unicode::append_utf8(buffer_, c);
    }
    const std::size_t after = buffer_.size();

    // Words: a separator state closes the open word, a word character after
    // a separator opens the next one. A word rule works on the members, so
    // the marks go there and back around it.
    const auto word_rule = [&] {
        marks_ = m;
        case_last_word();
        m = marks_;
    };
    const auto open_word = [&] {
        m.word_start = before;
        m.word_end = after;
        m.word_class = is_upper_letter(c) ? WordClass::AllCaps : WordClass::Plain;
        m.word_in_progress = true;
        if constexpr (K == CaseKind::Title) {
            m.opens_clause = old == P::SentenceStart || (old == P::ClauseStart && !m.comma_clause);
            m.title_word = is_separator_state(old);
            // Waiting particles: a capital keeps them lower case, a small
            // letter leaves it to this word's rule, anything else raises them.
            if (particle_count_ != 0) {
                if (is_upper_letter(c)) {
                    particle_count_ = 0;
                } else if (!is_lower_letter(c)) {
                    raise_pending_particles();
                }
            }
        } else {
            m.opens_clause = old == P::SentenceStart || old == P::ClauseStart;
            m.title_word = false;
        }
    };
    if (!m.word_in_progress) {
        if (!is_separator_state(now)) open_word();
    } else if (is_separator_state(now)) {
        if constexpr (K == CaseKind::Title || K == CaseKind::Sentence) word_rule();
        m.word_in_progress = false;
    } else if (is_separator_state(old) && now == P::InWord) {
        if constexpr (K == CaseKind::Title || K == CaseKind::Sentence)
            if (m.word_start != before) word_rule();
        open_word();
    } else {
        // The class follows the characters as they came, before folding. The
        // length so far is in bytes: a word opening with a capital beyond
        // ASCII ("Élan") turns mixed on its next small letter.
        if (!is_ascii_punct(c)) {
            if (is_upper_letter(c)) {
                if (m.word_class == WordClass::Plain) m.word_class = WordClass::Mixed;
            } else if (m.word_class == WordClass::AllCaps) {
                m.word_class = m.word_end - m.word_start == 1 ? WordClass::Plain : WordClass::Mixed;
            }
        }
        m.word_end = after;
    }

    m.at_start = m.at_start && white;
}

// One loop per setting, with the marks in locals: the buffer's bytes may
// alias anything, so marks kept in members would be reloaded after every
// byte written.
template <CaseKind K>
void CaseFolder::fold_text(std::string_view text) {
    buffer_.reserve(buffer_.size() + text.size());
    Marks marks = marks_;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (is_ascii_alnum(byte) && marks.word_in_progress && marks.position == P::InWord && !marks.at_start) {
            // Inside a word, a run of ASCII letters and digits keeps the
            // position and only ever folds to lower case (sentence) or stays
            // (title, capitalize): take it whole.
            WordClass word_class = marks.word_class;
            std::size_t length = buffer_.size() - marks.word_start;
            for (; pos < text.size() && is_ascii_alnum(static_cast<unsigned char>(text[pos])); ++pos, ++length) {
                char ch = text[pos];
                if (ch >= 'A' && ch <= 'Z') {
                    if (word_class == WordClass::Plain) word_class = WordClass::Mixed;
                    if constexpr (K == CaseKind::Sentence) ch = static_cast<char>(ch + 32);
                } else if (word_class == WordClass::AllCaps) {
                    word_class = length == 1 ? WordClass::Plain : WordClass::Mixed;
                }
                buffer_.push_back(ch);
            }
            marks.word_class = word_class;
            marks.word_end = buffer_.size();
            continue;
        }
        char32_t c = byte;
        if (byte < 0x80)
            ++pos;
        else
            c = unicode::decode_utf8(text, pos);
        fold_char<K>(marks, c);
    }
    marks_ = marks;
}

void CaseFolder::push_char(char32_t c) {
    if (suspended_ && setting_.kind() == CaseKind::Unchanged) {
        cut_suspended_text();
        const std::size_t before = buffer_.size();
        unicode::append_utf8(buffer_, c);
        follow_position(std::string_view(buffer_).substr(before));
        marks_.at_start = marks_.at_start && unicode::is_white_space(c);
        return;
    }
    Marks marks = marks_;
    switch (setting_.kind()) {
        case CaseKind::Title: fold_char<CaseKind::Title>(marks, c); break;
        case CaseKind::Sentence: fold_char<CaseKind::Sentence>(marks, c); break;
        case CaseKind::Uppercase: fold_char<CaseKind::Uppercase>(marks, c); break;
        case CaseKind::Lowercase: fold_char<CaseKind::Lowercase>(marks, c); break;
        case CaseKind::Unchanged: fold_char<CaseKind::Unchanged>(marks, c); break;
        case CaseKind::CapitalizeFirst: fold_char<CaseKind::CapitalizeFirst>(marks, c); break;
        case CaseKind::CapitalizeAll: fold_char<CaseKind::CapitalizeAll>(marks, c); break;
    }
    marks_ = marks;
}

void CaseFolder::push_str(std::string_view text) {
    switch (setting_.kind()) {
        case CaseKind::Uppercase:
            unicode::append_to_upper(buffer_, text);
            marks_.position = P::SentenceStart;
            break;
        case CaseKind::Lowercase:
            unicode::append_to_lower(buffer_, text);
            marks_.position = P::SentenceStart;
            break;
        case CaseKind::Unchanged:
            if (suspended_) {
                cut_suspended_text();
                buffer_.append(text);
                follow_position(text);
                break;
            }
            buffer_.append(text);
            marks_.position = P::SentenceStart;
            break;
        case CaseKind::Title: fold_text<CaseKind::Title>(text); break;
        case CaseKind::Sentence: fold_text<CaseKind::Sentence>(text); break;
        case CaseKind::CapitalizeFirst: fold_text<CaseKind::CapitalizeFirst>(text); break;
        case CaseKind::CapitalizeAll: fold_text<CaseKind::CapitalizeAll>(text); break;
    }
    marks_.at_start = false;
}

void CaseFolder::push_in_place_of(char32_t typed, std::string_view written) {
    const CaseKind kind = setting_.kind();
    if (kind == CaseKind::Uppercase || kind == CaseKind::Lowercase || (kind == CaseKind::Unchanged && !suspended_)) {
        // As push_str leaves them.
        buffer_.append(written);
        marks_.position = P::SentenceStart;
        marks_.at_start = false;
        return;
    }
    // The typed character is folded, then its bytes give way; only the end
    // of a word in progress can lie behind them.
    const std::size_t before = buffer_.size();
    push_char(typed);
    const std::size_t typed_size = buffer_.size() - before;
    buffer_.replace(before, typed_size, written);
    if (marks_.word_in_progress && marks_.word_end == before + typed_size) marks_.word_end = buffer_.size();
    marks_.at_start = false;
}

void CaseFolder::case_last_word() {
    if (!marks_.word_in_progress) return;
    if (setting_.kind() == CaseKind::Title)
        apply_title_rule();
    else if (setting_.kind() == CaseKind::Sentence)
        apply_sentence_rule();
}

void CaseFolder::apply_title_rule() {
    const TitleCaseOptions& options = setting_.title_options();
    check_range(marks_.word_start, marks_.word_end);
    const std::size_t length = marks_.word_end - marks_.word_start;
    if (length != 0 && is_non_latin_letter(unicode::decode_at(buffer_, marks_.word_start).code_point)) {
        // Title case is a rule of Latin-script words: "α-synuclein" keeps
        // its small alpha, a Greek or Cyrillic word its own case.
        raise_pending_particles();
        return;
    }
    if (marks_.word_class == WordClass::Mixed) {
        // "iPad", "McDonald", "d'Alembert": kept as written, and a name
        // after waiting particles.
        particle_count_ = 0;
        return;
    }
    if (marks_.word_class == WordClass::AllCaps && length >= 2) {
        if (options.keep_all_caps) {
            particle_count_ = 0;
            return;
        }
        lower_after_first_letter();
    }
    const std::string_view word = std::string_view(buffer_).substr(marks_.word_start, length);
    if (word.empty()) return;
    const std::string_view key = word_key(word);
    const unicode::Decoded first = unicode::decode_at(word, 0);
    const bool minor = options.lowercase_minor_words && !(options.capitalize_first_word && marks_.opens_clause) &&
                       !(options.minor_word_length_limit && length >= *options.minor_word_length_limit) &&
                       is_minor_key(key);
    if (minor) {
        raise_pending_particles();
        if (!is_upper_letter(first.code_point)) return;
        std::string lowered;
        unicode::append_lower(lowered, first.code_point);
        replace_range(marks_.word_start, marks_.word_start + first.size, lowered);
        return;
    }
    if (options.keep_particles && marks_.title_word && !marks_.opens_clause && key.size() == word.size() &&
        is_title_particle(key)) {
        if (particle_count_ == particles_.size()) raise_pending_particles();
        particles_[particle_count_++] = marks_.word_start;
        return;
    }
    raise_pending_particles();
    if (marks_.title_word) raise_first_letter(marks_.word_start, marks_.word_end);
}

// Particles that no capitalised word followed are ordinary words after all.
// The owner may have cut the buffer since, so each place is checked again.
void CaseFolder::raise_pending_particles() {
    for (std::size_t i = 0; i < particle_count_; ++i) {
        const std::size_t at = particles_[i];
        if (at < buffer_.size() && buffer_[at] >= 'a' && buffer_[at] <= 'z') buffer_[at] = ascii_upper(buffer_[at]);
    }
    particle_count_ = 0;
}

// An all-caps word written with only its first letter in capitals.
void CaseFolder::lower_after_first_letter() {
    const std::string_view word = std::string_view(buffer_).substr(marks_.word_start, marks_.word_end - marks_.word_start);
    const std::size_t first = unicode::decode_at(word, 0).size;
    std::string lowered;
    unicode::append_to_lower(lowered, word.substr(first));
    replace_range(marks_.word_start + first, marks_.word_end, lowered);
}

void CaseFolder::apply_sentence_rule() {
    const SentenceCaseOptions& options = setting_.sentence_options();
    check_range(marks_.word_start, marks_.word_end);
    const std::size_t length = marks_.word_end - marks_.word_start;
    if (options.capitalize_mixed_case && marks_.word_class == WordClass::Mixed) {
        raise_first_letter(marks_.word_start, marks_.word_end);
        return;
    }
    if (options.keep_all_caps && marks_.word_class == WordClass::AllCaps && length >= 2) {
        raise_small_letters();
        return;
    }
    const std::string_view word = std::string_view(buffer_).substr(marks_.word_start, length);
    if (options.capitalize_proper_nouns && is_proper_noun(word_key(word)))
        raise_first_letter(marks_.word_start, marks_.word_end);
}

// The word was lowered after its first letter while it was written; an
// acronym gets its capitals back.
void CaseFolder::raise_small_letters() {
    check_range(marks_.word_start, marks_.word_end);
    char* const first = buffer_.data() + marks_.word_start;
    char* const last = buffer_.data() + marks_.word_end;
    if (std::all_of(first, last, [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        std::transform(first, last, first, [](char b) { return ascii_upper(b); });
        return;
    }
    const std::string_view word = std::string_view(buffer_).substr(marks_.word_start, marks_.word_end - marks_.word_start);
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
            unicode::append_upper(raised, c);
        } else if (changed) {
            raised.append(word.substr(from, pos - from));
        }
    }
    if (changed) replace_range(marks_.word_start, marks_.word_end, raised);
}

// Raises the character at start when it is a small letter and lies before end.
void CaseFolder::raise_first_letter(std::size_t start, std::size_t end) {
    if (start >= end || start >= buffer_.size()) return;
    const unicode::Decoded c = unicode::decode_at(buffer_, start);
    if (!is_lower_letter(c.code_point)) return;
    std::string raised;
    unicode::append_upper(raised, c.code_point);
    replace_range(start, start + c.size, raised);
}

void CaseFolder::finish_segment() {
    if (suspended_) end_suspension();
    const CaseKind kind = setting_.kind();
    if (trims_trailing_space(setting_)) {
        const std::size_t floor = std::min(segment_start_, buffer_.size());
        std::string_view segment = std::string_view(buffer_).substr(floor);
        buffer_.resize(floor + segment.size() - unicode::trailing_white_space(segment));
        marks_.word_start = std::min(marks_.word_start, buffer_.size());
        marks_.word_end = std::min(marks_.word_end, buffer_.size());
    }
    if (kind == CaseKind::Title && setting_.title_options().capitalize_last_word) {
        const std::size_t start = last_word_start();
        if (start != std::string::npos) raise_first_letter(start, buffer_.size());
    }
}

// Where the segment's last word starts: the word in progress, else just
// after the last white space; npos when that is not inside the segment.
std::size_t CaseFolder::last_word_start() const {
    std::size_t start = std::string::npos;
    if (marks_.word_in_progress) {
        start = marks_.word_start;
    } else {
        // Only white space inside the segment can put the start there, so
        // the walk stops at its start.
        const std::string_view text = buffer_;
        std::size_t end = text.size();
        while (end > segment_start_) {
            const std::size_t from = unicode::previous_boundary(text, end);
            if (unicode::is_white_space(unicode::decode_at(text, from).code_point)) {
                start = end;
                break;
            }
            end = from;
        }
    }
    return start != std::string::npos && start >= segment_start_ ? start : std::string::npos;
}

std::string_view CaseFolder::finish_in_place() {
    if (suspended_) end_suspension();
    case_last_word();
    raise_pending_particles();
    finish_segment();
    return buffer_;
}

std::string CaseFolder::finish() {
    (void)finish_in_place();
    std::string text = std::move(buffer_);
    reset();
    return text;
}

void CaseFolder::reset() noexcept {
    setting_ = CaseSetting();
    buffer_.clear();
    segment_start_ = 0;
    marks_ = Marks{};
    particle_count_ = 0;
    suspended_.reset();
    suspension_.space.clear();
}

std::optional<char32_t> CaseFolder::last_char() const noexcept {
    if (buffer_.empty()) return std::nullopt;
    return unicode::decode_at(buffer_, unicode::previous_boundary(buffer_, buffer_.size())).code_point;
}

void CaseFolder::check_range(std::size_t start, std::size_t end) const {
    if (!is_char_boundary(buffer_, start)) throw InternalError("start of range should be a character boundary");
    if (end < start || !is_char_boundary(buffer_, end))
        throw InternalError("end of range should be a character boundary");
}

// Rewrites buffer[start, end) and keeps the offsets behind it in place.
void CaseFolder::replace_range(std::size_t start, std::size_t end, std::string_view text) {
    check_range(start, end);
    if (text.size() == end - start) {
        std::copy(text.begin(), text.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
        return;  // in place; no offset moves
    }
    buffer_.replace(start, end - start, text);
    const std::size_t new_end = start + text.size();
    const auto shift = [&](std::size_t& offset) {
        if (offset >= end)
            offset = offset - end + new_end;
        else if (offset > start)
            offset = std::min(offset, new_end);
    };
    shift(marks_.word_start);
    shift(marks_.word_end);
    shift(segment_start_);
}

}  // namespace tessel::lang
