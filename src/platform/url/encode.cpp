// UTF-8 repair: the parser reads arbitrary bytes as if they had been decoded
// to code points first, each ill-formed maximal subpart as one U+FFFD.
#include <cstdint>
#include <cstring>

#include "platform/unicode/utf8.hpp"
#include "platform/url/encode.hpp"

namespace tessel::url::detail {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool is_tab_or_newline(unsigned char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

// The decoder yields U+FFFD both for an ill-formed subpart and for a U+FFFD
// that was written as such.
bool is_encoded_replacement(std::string_view text, std::size_t pos, std::size_t size) noexcept {
    return size == 3 && text.compare(pos, 3, replacement) == 0;
}

}  // namespace

bool is_clean_utf8(std::string_view text, bool drop_tab_newline) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Eight bytes at a time while none is above 0x7F or (when tabs and
        // newlines matter) below 0x0E.
        while (pos + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, 8);
            std::uint64_t suspect = word & highs;
            if (drop_tab_newline) suspect |= (word - ones * 0x0E) & ~word & highs;
            if (suspect) break;
            pos += 8;
        }
        if (pos == text.size()) break;
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            if (drop_tab_newline && is_tab_or_newline(c)) return false;
            ++pos;
            continue;
        }
        const unicode::Decoded d = unicode::decode_at(text, pos);
        if (d.code_point == unicode::replacement_character && !is_encoded_replacement(text, pos, d.size)) return false;
        pos += d.size;
    }
    return true;
}

void append_repaired_utf8(std::string& out, std::string_view text, bool drop_tab_newline) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            if (!(drop_tab_newline && is_tab_or_newline(c))) out += static_cast<char>(c);
            ++pos;
            continue;
        }
        const unicode::Decoded d = unicode::decode_at(text, pos);
        if (d.code_point == unicode::replacement_character && !is_encoded_replacement(text, pos, d.size)) {
            out += replacement;
        } else {
            out.append(text.data() + pos, d.size);
        }
        pos += d.size;
    }
}

}  // namespace tessel::url::detail
