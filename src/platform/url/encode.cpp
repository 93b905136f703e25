// Input cleaning: the parser reads arbitrary bytes as if they had been
// decoded to code points first (each ill-formed maximal subpart one U+FFFD,
// by the unicode layer's decoder), with tabs and newlines removed.
#include <algorithm>

#include "platform/base/swar.hpp"
#include "platform/unicode/utf8.hpp"
#include "platform/url/encode.hpp"

namespace tessel::url::detail {

namespace {

bool is_tab_or_newline(char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

bool has_tab_or_newline(std::string_view text) noexcept {
    const char* s = text.data();
    std::size_t pos = 0;
    // Eight bytes at a time; only a word holding a byte below 0x0E can hold
    // one of the three.
    for (; pos + 8 <= text.size(); pos += 8) {
        if (swar::bytes_below(swar::load(s + pos), 0x0E) && std::any_of(s + pos, s + pos + 8, is_tab_or_newline))
            return true;
    }
    return std::any_of(s + pos, s + text.size(), is_tab_or_newline);
}

}  // namespace

bool is_clean_input(std::string_view text) noexcept {
    return !has_tab_or_newline(text) && unicode::is_valid_utf8(text);
}

void append_cleaned_input(std::string& out, std::string_view text) {
    // A tab or newline ends any ill-formed sequence, so the pieces between
    // them are repaired each on its own.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_tab_or_newline(text[i])) continue;
        unicode::append_valid_utf8(out, text.substr(start, i - start));
        start = i + 1;
    }
    unicode::append_valid_utf8(out, text.substr(start));
}

}  // namespace tessel::url::detail
