// Text-case folding while text is written.
//
// A CaseFolder applies one of seven case settings to text pushed into it
// character by character, so that a text assembled from many pieces (a title
// written chunk by chunk, with affixes and verbatim parts in between) folds as
// one stream: the folder knows where sentences, clauses and words begin across
// piece boundaries. Each character is folded as it arrives (for sentence
// case the first letter of a sentence upper case and the rest lower case;
// title case writes characters as they come); when a word ends, the word rule
// of the setting may revise it in the buffer, using what the input looked
// like (a lower-case word of a title gets its first letter raised while mixed
// and upper-case words keep their case, minor words of titles are lowered,
// acronyms stay in capitals, proper nouns in sentences are raised).
//
// A segment is the text written since the setting last changed; trimming and
// the last-word rule work per segment. The position (sentence start, clause
// start, in a word, ...) and the word in progress carry over segments.
//
// A switch from title or sentence case to Unchanged suspends the text:
// Unchanged text written then is protected text inside it when the same
// setting comes back ("the " + "XML" + " of things" is "The XML of Things":
// the spaces around the protected text stay, and the words after it go on
// as in one continuous title). When another setting follows, or the text is
// finished, the suspended text ended where the Unchanged text began, as if
// the switch had been a plain one.
//
// The owner (the CSL writing state) keeps one folder as its pending text:
// reconfigure() whenever the text case in force changes, push text, and
// finish() when the text is committed. Besides these operations the owner
// may adjust single fields directly (the buffer, the segment start, the word
// in progress, the at-start flag, the position, the setting), for verbatim
// text and for text it edits after the fact.
//
// Failure: folding cannot fail. A word rule that would rewrite a range whose
// ends are not character boundaries of the buffer (only possible after the
// owner edited the buffer under an open word) throws InternalError.
//
// Threads: a folder is a plain value; it has no shared state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::lang {

// Switches of title case. The defaults are the values the CSL renderer uses.
struct TitleCaseOptions {
    bool capitalize_first_word = true;    // a minor word opening a sentence or clause (after ":", "—", "(") is raised
    bool capitalize_last_word = false;    // at a segment end, the last word's first letter is raised
    bool hyphen_splits_words = true;      // "-", "/", U+2013 and U+2014 separate words like white space
    bool keep_all_caps = true;            // a word of >= 2 bytes in capitals in the input stays in capitals
    bool lowercase_minor_words = true;    // minor words ("of", "the", ...) are lowered
    bool keep_particles = true;           // "van", "von der", ... in lower case before a capitalised word stay so
    bool trim_leading_space = true;       // white space at the start of a segment is dropped
    bool trim_trailing_space = true;      // white space at the end of a segment is removed
    std::optional<std::size_t> minor_word_length_limit{};  // only words shorter (bytes) count as minor; absent: all

    friend bool operator==(const TitleCaseOptions&, const TitleCaseOptions&) = default;
};

// Switches of sentence case. The defaults are the values the CSL renderer uses.
struct SentenceCaseOptions {
    bool capitalize_mixed_case = true;    // a word with a capital after its first letter gets a capital first letter
    bool keep_after_punctuation = true;   // a character right after ".", ",", ... (no space) is written as it came
    bool keep_all_caps = true;            // a word of >= 2 bytes in capitals in the input stays in capitals
    bool capitalize_proper_nouns = true;  // words of the proper-noun table get a capital first letter
    bool trim_leading_space = true;       // white space at the start of a segment is dropped
    bool trim_trailing_space = true;      // white space at the end of a segment is removed

    friend bool operator==(const SentenceCaseOptions&, const SentenceCaseOptions&) = default;
};

enum class CaseKind : std::uint8_t {
    Title = 0,            // word starts upper case, the rest lower case; title word rule
    Sentence = 1,         // sentence starts upper case, the rest lower case; sentence word rule
    Uppercase = 2,        // everything upper case
    Lowercase = 3,        // everything lower case
    Unchanged = 4,        // as written
    CapitalizeFirst = 5,  // the first non-white character of the segment raised when lower case
    CapitalizeAll = 6,    // the first character of every word raised when lower case
};

// A case setting: its kind, and the switches of title or sentence case.
// Two settings are equal when their kinds are, and for Title and Sentence
// their switches too.
class CaseSetting {
public:
    constexpr CaseSetting() = default;
    static constexpr CaseSetting title(TitleCaseOptions options = {}) {
        CaseSetting s(CaseKind::Title);
        s.title_ = options;
        return s;
    }
    static constexpr CaseSetting sentence(SentenceCaseOptions options = {}) {
        CaseSetting s(CaseKind::Sentence);
        s.sentence_ = options;
        return s;
    }
    static constexpr CaseSetting uppercase() { return CaseSetting(CaseKind::Uppercase); }
    static constexpr CaseSetting lowercase() { return CaseSetting(CaseKind::Lowercase); }
    static constexpr CaseSetting unchanged() { return CaseSetting(CaseKind::Unchanged); }
    static constexpr CaseSetting capitalize_first() { return CaseSetting(CaseKind::CapitalizeFirst); }
    static constexpr CaseSetting capitalize_all() { return CaseSetting(CaseKind::CapitalizeAll); }

    constexpr CaseKind kind() const noexcept { return kind_; }
    // Meaningful only for the matching kind.
    constexpr const TitleCaseOptions& title_options() const noexcept { return title_; }
    constexpr const SentenceCaseOptions& sentence_options() const noexcept { return sentence_; }

    friend constexpr bool operator==(const CaseSetting& a, const CaseSetting& b) noexcept {
        if (a.kind_ != b.kind_) return false;
        if (a.kind_ == CaseKind::Title) return a.title_ == b.title_;
        if (a.kind_ == CaseKind::Sentence) return a.sentence_ == b.sentence_;
        return true;
    }

private:
    constexpr explicit CaseSetting(CaseKind kind) : kind_(kind) {}

    CaseKind kind_ = CaseKind::Unchanged;
    TitleCaseOptions title_;
    SentenceCaseOptions sentence_;
};

// The class of the last character pushed.
enum class CasePosition : std::uint8_t {
    SentenceStart = 0,        // initially; white space after sentence punctuation
    AfterSentencePunct = 1,   // "!", ".", ":", "?", U+2026, U+203D, U+3002 after a word or punctuation
    ClauseStart = 2,          // "(", "[", "{"; white space after clause punctuation
    AfterClausePunct = 3,     // "," or ";" after a word or punctuation
    BetweenWords = 4,         // white space after a word
    InWord = 5,               // any word character
};

// What the letters of the word in progress looked like in the input.
enum class WordClass : std::uint8_t {
    Plain,    // "The", "rivers"
    Mixed,    // "eMail", "ABCs"
    AllCaps,  // "ABC"
};

class CaseFolder {
public:
    CaseFolder() = default;

    // Switches to the setting. A different setting ends the current segment
    // (its trimming and last-word rules) and starts a new one; the position
    // and an open word carry over. Title or sentence case to Unchanged, and
    // back to the same setting, suspends and resumes one text instead.
    void reconfigure(const CaseSetting& setting);

    // Folds one character into the buffer and updates position, word and
    // at-start marks.
    void push_char(char32_t c);
    // Pushes a UTF-8 text. Uppercase, Lowercase and Unchanged append its case
    // mapping without tracking words and leave the position at sentence
    // start; the other settings push every character. At start is cleared
    // afterwards in every case.
    void push_str(std::string_view text);

    // Pushes `written` in the place of the typed character `typed`: the
    // position, word and at-start marks move as they would for `typed`,
    // and `written` goes into the buffer unfolded (a typeset quotation mark
    // for a typed one, so that the text folds as it was typed).
    void push_in_place_of(char32_t typed, std::string_view written);

    // Applies the word rule of the current setting to the word in progress.
    void case_last_word();
    // Applies the segment-end rules of the current setting (trailing white
    // space, last word).
    void finish_segment();
    // Word rule, segment end, then hands out the buffer; the folder is back
    // in its initial state.
    [[nodiscard]] std::string finish();
    // The same rules, but the folded text stays in the buffer, which keeps
    // its storage for the next text: read it, then reset().
    std::string_view finish_in_place();
    // Back to the initial state: Unchanged, empty buffer, sentence start.
    void reset() noexcept;

    // ---- fields the owner reads and adjusts directly

    const CaseSetting& setting() const noexcept { return setting_; }
    // Replaces the setting without ending the segment (verbatim text is
    // pushed under Unchanged, then the old setting comes back).
    void replace_setting(const CaseSetting& setting) noexcept { setting_ = setting; }

    const std::string& buffer() const noexcept { return buffer_; }
    std::string& buffer() noexcept { return buffer_; }
    // The last character of the buffer, if any.
    std::optional<char32_t> last_char() const noexcept;

    std::size_t segment_start() const noexcept { return segment_start_; }
    // Moves the segment start to the end of the buffer.
    void start_segment_at_end() noexcept { segment_start_ = buffer_.size(); }

    bool has_word() const noexcept { return marks_.word_in_progress; }
    // Ends the word in progress without its word rule.
    void end_word() noexcept { marks_.word_in_progress = false; }

    bool at_start() const noexcept { return marks_.at_start; }
    void clear_at_start() noexcept { marks_.at_start = false; }

    CasePosition position() const noexcept { return marks_.position; }
    void set_position(CasePosition position) noexcept { marks_.position = position; }

private:
    // The marks every pushed character updates; the folding loop keeps a
    // copy in registers and writes it back around word rules.
    struct Marks {
        std::size_t word_start = 0;  // span of the word in progress in the buffer
        std::size_t word_end = 0;
        WordClass word_class = WordClass::Plain;
        bool opens_clause = false;   // the word began a sentence or a clause
        bool title_word = false;     // the word began under title case
        bool comma_clause = false;   // the clause start came from "," or ";", which opens no clause in titles
        bool word_in_progress = false;
        bool at_start = true;        // only white space pushed since the segment began
        CasePosition position = CasePosition::SentenceStart;
    };

    // Suspension: the switch from title or sentence case to Unchanged, the
    // switch back, and the end of a suspension by anything else.
    void suspend();
    void resume();
    void end_suspension();
    void cut_suspended_text() noexcept;
    std::size_t last_word_start() const;
    void follow_position(std::string_view text) noexcept;

    template <CaseKind K>
    void fold_text(std::string_view text);
    template <CaseKind K>
    void fold_char(Marks& marks, char32_t c);
    void apply_title_rule();
    void raise_pending_particles();
    void lower_after_first_letter();
    void apply_sentence_rule();
    void raise_small_letters();
    void raise_first_letter(std::size_t start, std::size_t end);
    void check_range(std::size_t start, std::size_t end) const;
    void replace_range(std::size_t start, std::size_t end, std::string_view text);

    CaseSetting setting_;
    std::string buffer_;
    std::size_t segment_start_ = 0;  // where the text of the current setting begins
    Marks marks_;
    // Title case: lower-case particles whose fate waits on the next word
    // (kept when a capitalised word follows, else raised); buffer offsets.
    std::array<std::size_t, 4> particles_{};
    std::size_t particle_count_ = 0;
    // The suspended setting, while Unchanged text is written inside it.
    std::optional<CaseSetting> suspended_;
    struct Suspension {
        std::size_t at = 0;                      // where the Unchanged text begins
        std::string space;                       // the white space trimmed there, back if the text resumes
        std::size_t last_word = std::string::npos;  // the letter the last-word rule raises unless it resumes
    } suspension_;
};

// The word tables of the word rules, matched byte for byte: the 50 minor
// words of titles (capitalised, "Of"), the 416 proper nouns of sentences
// (lower case, "london") and the 23 name particles that titles keep in
// lower case before a name (lower case, "van").
bool is_minor_word(std::string_view word) noexcept;
bool is_proper_noun(std::string_view word) noexcept;
bool is_title_particle(std::string_view word) noexcept;
std::size_t minor_word_count() noexcept;
std::size_t proper_noun_count() noexcept;

}  // namespace tessel::lang
