// ASCII case folding, for names compared "ignoring ASCII case" (BibTeX field
// names, entry types): only A to Z change, every other byte stays. Also the
// ASCII character classes that grammars of ASCII tokens (language tags, URL
// schemes and hosts, number literals) test bytes against.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessel {

inline char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

inline bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

inline bool ascii_is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool ascii_is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
inline bool ascii_is_alnum(char c) noexcept { return ascii_is_alpha(c) || ascii_is_digit(c); }

// The value of a hexadecimal digit in either case, or -1.
inline int ascii_hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace tessel
