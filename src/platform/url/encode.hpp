// Byte-level helpers of the URL parser: the percent-encode sets, UTF-8
// repair and the host parsers. Internal to src/platform/url.
//
// The parser works on UTF-8 bytes, not code points: every delimiter it looks
// for is ASCII, UTF-8 never uses an ASCII byte inside a multi-byte sequence,
// and every percent-encode set holds all code points above U+007E, so
// encoding byte by byte gives the same text as encoding code points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/url/url.hpp"

namespace tessel::url::detail {

// One bit per percent-encode set; a byte is encoded when its bit is set.
enum EncodeSet : std::uint8_t {
    C0ControlSet = 1,
    FragmentSet = 2,
    QuerySet = 4,
    SpecialQuerySet = 8,
    PathSet = 16,
    UserinfoSet = 32,
};

inline constexpr auto encode_table = [] {
    std::array<std::uint8_t, 256> table{};
    auto add = [&](std::string_view bytes, std::uint8_t sets) {
        for (unsigned char c : bytes) table[c] |= sets;
    };
    constexpr std::uint8_t all = C0ControlSet | FragmentSet | QuerySet | SpecialQuerySet | PathSet | UserinfoSet;
    for (int c = 0; c < 0x20; ++c) table[c] = all;
    for (int c = 0x7F; c < 0x100; ++c) table[c] = all;
    add(" \"<>", FragmentSet | QuerySet | SpecialQuerySet | PathSet | UserinfoSet);
    add("`", FragmentSet | PathSet | UserinfoSet);
    add("#", QuerySet | SpecialQuerySet | PathSet | UserinfoSet);
    add("'", SpecialQuerySet);
    add("?^{}", PathSet | UserinfoSet);
    add("/:;=@[\\]|", UserinfoSet);
    return table;
}();

// Appends bytes to out, each byte of the set as "%XX" (upper-case hex).
inline void append_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (!(encode_table[c] & set)) continue;
        out.append(bytes.data() + run, i - run);
        const char escape[3] = {'%', hex[c >> 4], hex[c & 15]};
        out.append(escape, 3);
        run = i + 1;
    }
    out.append(bytes.data() + run, bytes.size() - run);
}

// The length of the UTF-8 sequence at text[pos] when it is well formed, or
// else the negated length of its maximal subpart (what one U+FFFD replaces).
inline int utf8_sequence(std::string_view text, std::size_t pos) noexcept {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return 1;
    int trail;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    int length = 1;
    for (; trail > 0; --trail, ++length) {
        if (pos + length >= text.size()) return -length;
        const auto c = static_cast<unsigned char>(text[pos + length]);
        if (c < low || c > high) return -length;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

// Whether text is well-formed UTF-8 (and, with drop_tab_newline, holds no
// tab, line feed or carriage return), so that it needs no repair.
bool is_clean_utf8(std::string_view text, bool drop_tab_newline) noexcept;

// Appends text with every ill-formed maximal subpart replaced by U+FFFD and,
// with drop_tab_newline, tabs, line feeds and carriage returns removed.
void append_repaired_utf8(std::string& out, std::string_view text, bool drop_tab_newline);

// The forbidden domain code points: the forbidden host code points (NUL,
// tab, line feed, carriage return, space and #/:<>?@[\]^|), the other C0
// controls, % and DEL.
bool is_forbidden_domain_byte(unsigned char c) noexcept;

// Host parsing. Each appends the serialised host to out and returns true, or
// sets error and returns false (out then holds unspecified extra bytes).

// The host of a special URL (special) or an opaque host (not special); input
// is well-formed UTF-8 and, for a special URL, not empty.
bool append_host(std::string& out, std::string_view input, bool special, UrlErrorKind& error);

// Domain to ASCII over well-formed UTF-8, without the IPv4 step.
bool append_domain_to_ascii(std::string& out, std::string_view domain, UrlErrorKind& error);

}  // namespace tessel::url::detail
