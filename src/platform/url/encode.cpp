// UTF-8 repair: the parser reads arbitrary bytes as if they had been decoded
// to code points first, each ill-formed maximal subpart as one U+FFFD.
#include "platform/url/encode.hpp"

namespace tessel::url::detail {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool is_tab_or_newline(unsigned char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool is_clean_utf8(std::string_view text, bool drop_tab_newline) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            if (drop_tab_newline && is_tab_or_newline(c)) return false;
            ++pos;
            continue;
        }
        const int length = utf8_sequence(text, pos);
        if (length < 0) return false;
        pos += static_cast<std::size_t>(length);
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
        const int length = utf8_sequence(text, pos);
        if (length > 0) {
            out.append(text.data() + pos, static_cast<std::size_t>(length));
            pos += static_cast<std::size_t>(length);
        } else {
            out += replacement;
            pos += static_cast<std::size_t>(-length);
        }
    }
}

}  // namespace tessel::url::detail
