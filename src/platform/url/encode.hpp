// Byte-level helpers of the URL parser: the percent-encode sets, input
// cleaning and the host parsers. Internal to src/platform/url.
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

// Byte classes: one bit per percent-encode set (a byte is encoded when its
// set's bit is on), and one per delimiter that can end a component.
enum ByteClass : std::uint16_t {
    C0ControlSet = 1,
    FragmentSet = 2,
    QuerySet = 4,
    SpecialQuerySet = 8,
    PathSet = 16,
    UserinfoSet = 32,
    StopSlash = 1 << 8,
    StopBackslash = 1 << 9,
    StopQuestion = 1 << 10,
    StopHash = 1 << 11,
};

inline constexpr auto byte_table = [] {
    std::array<std::uint16_t, 256> table{};
    auto add = [&](std::string_view bytes, std::uint16_t classes) {
        for (unsigned char c : bytes) table[c] |= classes;
    };
    constexpr std::uint16_t all = C0ControlSet | FragmentSet | QuerySet | SpecialQuerySet | PathSet | UserinfoSet;
    for (int c = 0; c < 0x20; ++c) table[c] = all;
    for (int c = 0x7F; c < 0x100; ++c) table[c] = all;
    add(" \"<>", FragmentSet | QuerySet | SpecialQuerySet | PathSet | UserinfoSet);
    add("`", FragmentSet | PathSet | UserinfoSet);
    add("#", QuerySet | SpecialQuerySet | PathSet | UserinfoSet | StopHash);
    add("'", SpecialQuerySet);
    add("?", PathSet | UserinfoSet | StopQuestion);
    add("^{}", PathSet | UserinfoSet);
    add(":;=@[]|", UserinfoSet);
    add("/", UserinfoSet | StopSlash);
    add("\\", UserinfoSet | StopBackslash);
    return table;
}();

// The position of the first byte of class stops at or after pos, or the end.
inline std::size_t find_stop(std::string_view in, std::size_t pos, std::uint16_t stops) noexcept {
    while (pos < in.size() && !(byte_table[static_cast<unsigned char>(in[pos])] & stops)) ++pos;
    return pos;
}

// Appends in[pos, ...) to out up to the first byte of class stops (or the
// end), each byte of the encode set as "%XX" (upper-case hex); returns where
// it stopped. One pass: runs of plain bytes are copied whole.
inline std::size_t append_encoded_until(std::string& out, std::string_view in, std::size_t pos, std::uint16_t set,
                                        std::uint16_t stops) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::uint16_t mask = set | stops;
    std::size_t run = pos;
    for (; pos < in.size(); ++pos) {
        const auto c = static_cast<unsigned char>(in[pos]);
        const std::uint16_t classes = byte_table[c];
        if (!(classes & mask)) continue;
        if (classes & stops) break;
        out.append(in.data() + run, pos - run);
        const char escape[3] = {'%', hex[c >> 4], hex[c & 15]};
        out.append(escape, 3);
        run = pos + 1;
    }
    out.append(in.data() + run, pos - run);
    return pos;
}

inline void append_encoded(std::string& out, std::string_view bytes, std::uint16_t set) {
    (void)append_encoded_until(out, bytes, 0, set, 0);
}

// Whether the input needs no cleaning: well-formed UTF-8 without tab, line
// feed or carriage return.
bool is_clean_input(std::string_view text) noexcept;

// Appends text with tabs, line feeds and carriage returns removed and every
// ill-formed maximal subpart replaced by U+FFFD.
void append_cleaned_input(std::string& out, std::string_view text);

// Host parsing. Each appends the serialised host to out and returns true, or
// sets error and returns false (out then holds unspecified extra bytes).

// The host of a special URL (special) or an opaque host (not special); input
// is well-formed UTF-8 and, for a special URL, not empty.
bool append_host(std::string& out, std::string_view input, bool special, UrlErrorKind& error);

// Domain to ASCII over well-formed UTF-8, without the IPv4 step.
bool append_domain_to_ascii(std::string& out, std::string_view domain, UrlErrorKind& error);

}  // namespace tessel::url::detail
