// UTF-8 decoding and the fixed character classes that need no Unicode
// database: White_Space, control characters, CJK ideograph ranges.
//
// Header-only and free of ICU, so byte-level layers (raw BibTeX, JSON) use
// the same decoder as everything else without linking the Unicode data.
//
// Decoding never reads past the end of the text. A sequence that is not
// well-formed UTF-8 decodes to U+FFFD once per maximal subpart (the longest
// prefix of a well-formed sequence, at least one byte), as the Unicode
// standard recommends; so "\xE2\x82" is one U+FFFD of two bytes and "\xC0\x80"
// is two of one byte each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/swar.hpp"

namespace tessel::unicode {

inline constexpr char32_t replacement_character = 0xFFFD;

// One decoded character: its code point and how many bytes it took.
struct Decoded {
    char32_t code_point;
    std::uint32_t size;
};

// Decodes the character that starts at text[pos]; pos < text.size().
inline Decoded decode_at(std::string_view text, std::size_t pos) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned b0 = s[0];
    if (b0 < 0x80) return {b0, 1};
    // Table 3-7 of the standard: the lead byte fixes the length and the
    // range of the second byte (which rules out overlong forms, surrogates
    // and values above U+10FFFF); later bytes are 80..BF.
    std::uint32_t need;
    char32_t cp;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {replacement_character, 1};
    }
    for (std::uint32_t i = 1; i <= need; ++i) {
        if (i >= left) return {replacement_character, i};
        const unsigned b = s[i];
        if (b < lo || b > hi) return {replacement_character, i};
        cp = (cp << 6) | (b & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, need + 1};
}

// Decodes the character at text[pos] and advances pos past it (past the
// maximal subpart for an invalid sequence, which yields U+FFFD).
inline char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept {
    const Decoded d = decode_at(text, pos);
    pos += d.size;
    return d.code_point;
}

// Start of the character that ends at text[end] (exclusive); end > 0. Steps
// back over at most three continuation bytes, then checks that the sequence
// found decodes to exactly [start, end); otherwise the last byte stands alone.
inline std::size_t previous_boundary(std::string_view text, std::size_t end) noexcept {
    std::size_t start = end - 1;
    const std::size_t limit = end >= 4 ? end - 4 : 0;
    while (start > limit && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (start + decode_at(text, start).size == end) return start;
    return end - 1;
}

// The code points of a text in order, each with its byte offset and size.
class CodePoints {
public:
    struct Item {
        char32_t code_point;
        std::size_t offset;
        std::uint32_t size;
    };

    class iterator {
    public:
        using value_type = Item;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        iterator(std::string_view text, std::size_t pos) noexcept : text_(text), pos_(pos) { load(); }

        Item operator*() const noexcept { return {current_.code_point, pos_, current_.size}; }
        iterator& operator++() noexcept {
            pos_ += current_.size;
            load();
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.pos_ == b.pos_; }

    private:
        void load() noexcept {
            if (pos_ < text_.size()) current_ = decode_at(text_, pos_);
        }

        std::string_view text_;
        std::size_t pos_ = 0;
        Decoded current_{0, 0};
    };

    explicit CodePoints(std::string_view text) noexcept : text_(text) {}
    iterator begin() const noexcept { return iterator(text_, 0); }
    iterator end() const noexcept { return iterator(text_, text_.size()); }

private:
    std::string_view text_;
};

inline CodePoints code_points(std::string_view text) noexcept { return CodePoints(text); }

// Appends cp in UTF-8; a surrogate or a value above U+10FFFF becomes U+FFFD.
inline void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    char buf[4];
    std::size_t n;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = replacement_character;
    if (cp < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (cp >> 6));
        buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (cp >> 12));
        buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        buf[0] = static_cast<char>(0xF0 | (cp >> 18));
        buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    out.append(buf, n);
}

// Index of the first byte at or after pos that is not ASCII, or text.size().
inline std::size_t skip_ascii(std::string_view text, std::size_t pos) noexcept {
    const char* s = text.data();
    const std::size_t n = text.size();
    if (n >= 8) {
        for (const std::size_t last = n - 8; pos <= last; pos += 8)
            if (swar::bytes_not_ascii(swar::load(s + pos))) break;
    }
    while (pos < n && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
    return pos;
}

// Byte offset of the first ill-formed sequence, or text.size() when the whole
// text is well-formed UTF-8.
inline std::size_t find_invalid_utf8(std::string_view text) noexcept {
    std::size_t pos = 0;
    for (;;) {
        pos = skip_ascii(text, pos);
        if (pos == text.size()) return pos;
        const Decoded d = decode_at(text, pos);
        if (d.code_point == replacement_character && d.size != 3) return pos;
        if (d.code_point == replacement_character && text.compare(pos, 3, "\xEF\xBF\xBD") != 0) return pos;
        pos += d.size;
    }
}

inline bool is_valid_utf8(std::string_view text) noexcept { return find_invalid_utf8(text) == text.size(); }

// Appends text with every ill-formed sequence replaced by U+FFFD.
inline void append_valid_utf8(std::string& out, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t bad = done + find_invalid_utf8(text.substr(done));
        out.append(text.data() + done, bad - done);
        if (bad == text.size()) break;
        out.append("\xEF\xBF\xBD");
        done = bad + decode_at(text, bad).size;
    }
}

inline std::size_t count_chars(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).size) ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Fixed character classes

// The White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000. The set has not
// changed since Unicode 4.1 and the standard keeps it stable.
constexpr bool is_white_space(char32_t cp) noexcept {
    if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    switch (cp) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

// General category Cc: U+0000..U+001F and U+007F..U+009F (fixed by the
// standard's stability policy).
constexpr bool is_control(char32_t cp) noexcept { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Whether debug quoting copies cp as it is: everything but the controls.
constexpr bool is_printable(char32_t cp) noexcept { return !is_control(cp); }

// Length in bytes of the control character that starts at s[pos] (1 for
// C0 and DEL, 2 for C1, encoded C2 80..9F), or 0; pos < s.size().
inline std::size_t control_at(std::string_view s, std::size_t pos) noexcept {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) return c < 0x20 || c == 0x7F ? 1 : 0;
    if (c != 0xC2 || pos + 1 >= s.size()) return 0;
    const auto d = static_cast<unsigned char>(s[pos + 1]);
    return d >= 0x80 && d <= 0x9F ? 2 : 0;
}

// The CJK ideograph ranges that name handling treats as CJK: the unified
// ideographs with extensions A to E and the two compatibility blocks.
constexpr bool is_cjk_ideograph(char32_t cp) noexcept {
    return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x20000 && cp <= 0x2A6DF) || (cp >= 0x2A700 && cp <= 0x2B73F) ||
           (cp >= 0x2B740 && cp <= 0x2B81F) || (cp >= 0x2B820 && cp <= 0x2CEAF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x2F800 && cp <= 0x2FA1F);
}

// ---------------------------------------------------------------------------
// White space on bytes. Scanners call these in their inner loops, so they
// look at bytes instead of decoding: every White_Space character above ASCII
// is C2 85, C2 A0, E1 9A 80, E2 80 80..8A, E2 80 A8/A9/AF, E2 81 9F or E3 80 80.

inline constexpr std::array<bool, 256> ascii_white_space = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\t\n\v\f\r ")) table[c] = true;
    return table;
}();

// Length in bytes of the White_Space character that starts at s[pos], or 0;
// pos < s.size().
inline std::size_t white_space_at(std::string_view s, std::size_t pos) noexcept {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) return ascii_white_space[c] ? 1 : 0;
    const std::size_t left = s.size() - pos;
    if (c == 0xC2) return left >= 2 && (s[pos + 1] == '\x85' || s[pos + 1] == '\xA0') ? 2 : 0;
    if (left < 3 || c < 0xE1 || c > 0xE3) return 0;
    const auto b = static_cast<unsigned char>(s[pos + 1]);
    const auto d = static_cast<unsigned char>(s[pos + 2]);
    switch (c) {
        case 0xE1: return b == 0x9A && d == 0x80 ? 3 : 0;
        case 0xE2:
            if (b == 0x80) return (d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF ? 3 : 0;
            return b == 0x81 && d == 0x9F ? 3 : 0;
        default: return b == 0x80 && d == 0x80 ? 3 : 0;
    }
}

// Length in bytes of the White_Space character that ends just before s[pos],
// or 0.
inline std::size_t white_space_before(std::string_view s, std::size_t pos) noexcept {
    if (pos == 0) return 0;
    const auto c = static_cast<unsigned char>(s[pos - 1]);
    if (c < 0x80) return ascii_white_space[c] ? 1 : 0;
    if (pos >= 2 && white_space_at(s, pos - 2) == 2) return 2;
    if (pos >= 3 && white_space_at(s, pos - 3) == 3) return 3;
    return 0;
}

// First position at or after pos that does not start a White_Space character.
inline std::size_t skip_white_space(std::string_view s, std::size_t pos) noexcept {
    while (pos < s.size()) {
        const std::size_t n = white_space_at(s, pos);
        if (n == 0) break;
        pos += n;
    }
    return pos;
}

// First position at or before pos that does not end a White_Space character.
inline std::size_t skip_white_space_back(std::string_view s, std::size_t pos) noexcept {
    while (pos > 0) {
        const std::size_t n = white_space_before(s, pos);
        if (n == 0) break;
        pos -= n;
    }
    return pos;
}

// Length in bytes of the White_Space prefix / suffix of text.
inline std::size_t leading_white_space(std::string_view text) noexcept { return skip_white_space(text, 0); }
inline std::size_t trailing_white_space(std::string_view text) noexcept {
    return text.size() - skip_white_space_back(text, text.size());
}

inline std::string_view trim_start(std::string_view text) noexcept { return text.substr(skip_white_space(text, 0)); }
inline std::string_view trim_end(std::string_view text) noexcept {
    return text.substr(0, skip_white_space_back(text, text.size()));
}
inline std::string_view trim(std::string_view text) noexcept {
    const std::size_t begin = skip_white_space(text, 0);
    const std::size_t end = skip_white_space_back(text, text.size());
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace tessel::unicode
