// Byte-level text helpers shared by the raw document files.
//
// Every delimiter BibTeX cares about is ASCII and UTF-8 never uses an ASCII
// byte inside a multi-byte sequence, so scanning works on bytes. Only white
// space needs a look at multi-byte characters (U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/ascii.hpp"

namespace tessel::raw::text {

inline constexpr std::array<bool, 256> ascii_space = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\t\n\v\f\r ")) table[c] = true;
    return table;
}();

// Length in bytes of the white-space character that starts at s[pos], or 0.
inline std::size_t space_at(std::string_view s, std::size_t pos) noexcept {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) return ascii_space[c] ? 1 : 0;
    const std::size_t left = s.size() - pos;
    if (c == 0xC2) return left >= 2 && (s[pos + 1] == '\x85' || s[pos + 1] == '\xA0') ? 2 : 0;
    if (left < 3) return 0;
    const auto b = static_cast<unsigned char>(s[pos + 1]);
    const auto d = static_cast<unsigned char>(s[pos + 2]);
    switch (c) {
        case 0xE1: return b == 0x9A && d == 0x80 ? 3 : 0;
        case 0xE2:
            if (b == 0x80) return (d <= 0x8A && d >= 0x80) || d == 0xA8 || d == 0xA9 || d == 0xAF ? 3 : 0;
            return b == 0x81 && d == 0x9F ? 3 : 0;
        case 0xE3: return b == 0x80 && d == 0x80 ? 3 : 0;
        default: return 0;
    }
}

// Length in bytes of the white-space character that ends just before s[pos], or 0.
inline std::size_t space_before(std::string_view s, std::size_t pos) noexcept {
    if (pos == 0) return 0;
    const auto c = static_cast<unsigned char>(s[pos - 1]);
    if (c < 0x80) return ascii_space[c] ? 1 : 0;
    if (pos >= 2 && space_at(s, pos - 2) == 2) return 2;
    if (pos >= 3 && space_at(s, pos - 3) == 3) return 3;
    return 0;
}

inline std::size_t skip_space(std::string_view s, std::size_t pos) noexcept {
    while (pos < s.size()) {
        std::size_t n = space_at(s, pos);
        if (n == 0) break;
        pos += n;
    }
    return pos;
}

inline std::size_t skip_space_back(std::string_view s, std::size_t pos) noexcept {
    while (pos > 0) {
        std::size_t n = space_before(s, pos);
        if (n == 0) break;
        pos -= n;
    }
    return pos;
}

inline std::string_view trim(std::string_view s) noexcept {
    std::size_t begin = skip_space(s, 0);
    std::size_t end = skip_space_back(s, s.size());
    return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

using tessel::ascii_iequals;
using tessel::ascii_lower;

}  // namespace tessel::raw::text
