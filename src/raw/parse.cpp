#include "raw/access.hpp"
#include "raw/text.hpp"

namespace tessel::raw {

bool is_bibtex_identifier_char(char32_t c) noexcept {
    switch (c) {
        case '"': case '#': case '%': case '\'': case '(': case ')': case ',':
        case '=': case '@': case '\\': case '{': case '}': case '~':
            return false;
        default: break;
    }
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    return !(c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
             c == 0x202F || c == 0x205F || c == 0x3000);
}

bool is_bibtex_identifier(std::string_view t) noexcept {
    if (t.empty()) return false;
    if (t[0] == '-' || t[0] == ':' || t[0] == '<' || t[0] == '>') return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) {
            if (!is_bibtex_identifier_char(c)) return false;
        } else if (text::space_at(t, i) != 0 || (c == 0xC2 && i + 1 < t.size() &&
                                                 static_cast<unsigned char>(t[i + 1]) <= 0x9F)) {
            return false;
        }
    }
    return true;
}

std::string normalize_entry_header(std::string_view t) {
    if (t.empty() || t[0] != '@') return std::string(t);
    std::size_t word_end = 1;
    while (word_end < t.size() && t[word_end] != '(' && t[word_end] != '{' && text::space_at(t, word_end) == 0)
        ++word_end;
    std::string out = "@";
    out += text::ascii_lower(t.substr(1, word_end - 1));
    std::string_view rest = t.substr(word_end);
    const std::size_t skipped = text::skip_space(rest, 0);
    if (skipped < rest.size() && (rest[skipped] == '{' || rest[skipped] == '(')) rest.remove_prefix(skipped);
    out += rest;
    return out;
}

RawDocument parse_bibtex_document(std::string_view) { return RawDocument(); }

}  // namespace tessel::raw
