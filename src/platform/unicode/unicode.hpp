// Unicode character data, case mapping, grapheme clusters and normalisation
// over UTF-8 text.
//
// Decoding and the fixed classes (White_Space, controls, CJK ranges) live in
// utf8.hpp, which needs no Unicode database; this header adds what does, with
// ICU behind it (the ICU headers stay inside this layer). ASCII takes a fast
// path everywhere.
//
// Every function takes arbitrary bytes: ill-formed UTF-8 reads as U+FFFD per
// maximal subpart and is written out as U+FFFD. All functions are safe to
// call from several threads at once; the few tables built on first use are
// built once under the language's static-initialisation guard.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/ascii.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::unicode {

// ---------------------------------------------------------------------------
// Properties

bool is_alphabetic(char32_t cp) noexcept;   // Alphabetic
bool is_lowercase(char32_t cp) noexcept;    // Lowercase
bool is_uppercase(char32_t cp) noexcept;    // Uppercase
bool is_cased(char32_t cp) noexcept;        // Cased
bool is_case_ignorable(char32_t cp) noexcept;  // Case_Ignorable
// General category Nd, Nl or No.
bool is_numeric(char32_t cp) noexcept;
// General category Nd.
bool is_decimal_digit(char32_t cp) noexcept;
// General category P (Pc, Pd, Ps, Pe, Pi, Pf, Po).
bool is_punctuation(char32_t cp) noexcept;
// Script=Latin ("a", "é", "ŀ"; not digits, which are Common).
bool is_latin_script(char32_t cp) noexcept;

// ---------------------------------------------------------------------------
// Case mapping

namespace detail {
void append_char_lower(std::string& out, char32_t cp);
void append_char_upper(std::string& out, char32_t cp);
}  // namespace detail

// Full case mappings of one character, without context (one character may
// become up to three: "ß" upper-cases to "SS", "İ" lower-cases to "i" and
// U+0307; "Σ" lower-cases to "σ"). Appends to out, which is all they
// allocate; ASCII stays inline, since folders call these per character.
inline void append_lower(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(tessel::ascii_lower(static_cast<char>(cp)));
        return;
    }
    detail::append_char_lower(out, cp);
}
inline void append_upper(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(tessel::ascii_upper(static_cast<char>(cp)));
        return;
    }
    detail::append_char_upper(out, cp);
}

// Full case mappings of a whole text, appended to out. Lower-casing applies
// the Final_Sigma rule: a capital sigma preceded by a cased letter (case-
// ignorable characters between them skipped) and not followed by one becomes
// "ς". Linear in the text.
namespace detail {
void append_text_lower(std::string& out, std::string_view text);
void append_text_upper(std::string& out, std::string_view text);
}  // namespace detail

// A single ASCII character, as when a caller maps cluster by cluster, stays
// inline.
inline void append_to_lower(std::string& out, std::string_view text) {
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) {
        out.push_back(tessel::ascii_lower(text[0]));
        return;
    }
    detail::append_text_lower(out, text);
}
inline void append_to_upper(std::string& out, std::string_view text) {
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) {
        out.push_back(tessel::ascii_upper(text[0]));
        return;
    }
    detail::append_text_upper(out, text);
}

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// ---------------------------------------------------------------------------
// Extended grapheme clusters (the default rules of Unicode text segmentation,
// at the Unicode version of the linked ICU)

// End of the grapheme cluster that starts at pos; pos < text.size().
std::size_t next_grapheme_end(std::string_view text, std::size_t pos) noexcept;

// Reads a text one grapheme cluster at a time, as views into the text.
//
//     GraphemeCursor cursor(text);
//     for (std::string_view g; cursor.next(g);) use(g);
class GraphemeCursor {
public:
    explicit GraphemeCursor(std::string_view text) noexcept : text_(text) {}

    // The next cluster, or false at the end.
    bool next(std::string_view& grapheme) noexcept {
        if (pos_ >= text_.size()) return false;
        // Inline fast path: an ASCII character other than CR followed by
        // ASCII (or the end) is a cluster of its own.
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c < 0x80 && c != '\r' &&
            (pos_ + 1 == text_.size() || static_cast<unsigned char>(text_[pos_ + 1]) < 0x80)) {
            grapheme = text_.substr(pos_, 1);
            ++pos_;
            return true;
        }
        const std::size_t end = next_grapheme_end(text_, pos_);
        grapheme = text_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }
    // Byte offset of the next cluster.
    std::size_t position() const noexcept { return pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::size_t count_graphemes(std::string_view text) noexcept;

// Length in bytes of the first n grapheme clusters of text (all of it when it
// has fewer).
std::size_t grapheme_prefix(std::string_view text, std::size_t n) noexcept;

// ---------------------------------------------------------------------------
// Canonical normalisation

// Canonical decomposition (NFD) and composition (NFC), appended to out.
void append_nfd(std::string& out, std::string_view text);
void append_nfc(std::string& out, std::string_view text);
std::string to_nfd(std::string_view text);
std::string to_nfc(std::string_view text);

using tessel::ascii_iequals;
using tessel::ascii_lower;
using tessel::ascii_upper;

}  // namespace tessel::unicode
