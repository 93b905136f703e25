// LaTeX escapes.
//
// The scan is byte-wise: every character that needs an ASCII replacement is
// ASCII, and the accented letters all live in two-byte UTF-8 sequences whose
// lead byte is C2..C9 (U+00A0..U+025B), so one table lookup on the lead byte
// decides whether a character can need work at all. Copies are done in runs.
#include "tidy/latex.hpp"

#include <array>
#include <cstdint>

#include "platform/unicode/unicode.hpp"

namespace tessel::tidy {

namespace {

// Replacements for U+00C0..U+00FF; empty for × and ÷, which stay.
constexpr std::array<std::string_view, 64> latin1_letters = {
    "\\`{A}", "\\'{A}", "\\^{A}", "\\~{A}", "\\\"{A}", "\\AA{}", "\\AE{}", "\\c{C}",   // C0..C7
    "\\`{E}", "\\'{E}", "\\^{E}", "\\\"{E}", "\\`{I}", "\\'{I}", "\\^{I}", "\\\"{I}",  // C8..CF
    "\\DH{}", "\\~{N}", "\\`{O}", "\\'{O}", "\\^{O}", "\\~{O}", "\\\"{O}", "",         // D0..D7
    "\\O{}", "\\`{U}", "\\'{U}", "\\^{U}", "\\\"{U}", "\\'{Y}", "\\TH{}", "\\ss{}",    // D8..DF
    "\\`{a}", "\\'{a}", "\\^{a}", "\\~{a}", "\\\"{a}", "\\aa{}", "\\ae{}", "\\c{c}",   // E0..E7
    "\\`{e}", "\\'{e}", "\\^{e}", "\\\"{e}", "\\`{\\i}", "\\'{\\i}", "\\^{\\i}", "\\\"{\\i}",  // E8..EF
    "\\dh{}", "\\~{n}", "\\`{o}", "\\'{o}", "\\^{o}", "\\~{o}", "\\\"{o}", "",         // F0..F7
    "\\o{}", "\\`{u}", "\\'{u}", "\\^{u}", "\\\"{u}", "\\'{y}", "\\th{}", "\\\"{y}",   // F8..FF
};

// Bytes that may start something to rewrite: the ASCII specials, the
// backslash and dollar sign, and lead bytes of U+0080..U+027F.
constexpr auto needs_look = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view{"\\$#%&*@_|"}) table[c] = true;
    for (int lead = 0xC2; lead <= 0xC9; ++lead) table[lead] = true;
    return table;
}();

std::string_view ascii_replacement(unsigned char c) noexcept {
    switch (c) {
        case '#': return "\\#";
        case '%': return "\\%";
        case '&': return "\\&";
        case '*': return "\\textasteriskcentered";
        case '@': return "\\@";
        case '_': return "\\_";
        case '|': return "\\vert{}";
        default: return {};
    }
}

std::string_view non_ascii_replacement(char32_t cp) noexcept {
    if (cp >= 0xC0 && cp <= 0xFF) return latin1_letters[cp - 0xC0];
    if (cp == 0xA0) return "~";
    if (cp == 0x16B) return "\\={u}";
    if (cp == 0x25B) return "\\varepsilon{}";
    return {};
}

// Length in bytes of the UTF-8 character that starts at text[pos].
std::size_t char_length(std::string_view text, std::size_t pos) noexcept {
    std::size_t next = pos;
    unicode::decode_utf8(text, next);
    return next - pos;
}

}  // namespace

void append_escaped_latex(std::string& out, std::string_view text) {
    const std::size_t n = text.size();
    std::size_t copied = 0;  // text[copied, i) is still to be copied as it is
    std::size_t i = 0;
    auto flush = [&](std::size_t upto) {
        out.append(text.data() + copied, upto - copied);
    };
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needs_look[c]) {
            ++i;
            continue;
        }
        if (c == '\\') {
            // The backslash and the character it protects pass unchanged.
            i += 1;
            if (i < n) i += char_length(text, i);
            continue;
        }
        if (c == '$') {
            std::size_t close = text.find('$', i + 1);
            if (close != std::string_view::npos && close > i + 1) {
                i = close + 1;  // math, copied whole
                continue;
            }
            flush(i);
            out += "\\$";
            copied = ++i;
            continue;
        }
        if (c < 0x80) {
            flush(i);
            out += ascii_replacement(c);
            copied = ++i;
            continue;
        }
        std::size_t next = i;
        char32_t cp = unicode::decode_utf8(text, next);
        std::string_view replacement = non_ascii_replacement(cp);
        if (!replacement.empty()) {
            flush(i);
            out += replacement;
            copied = next;
        }
        i = next;
    }
    flush(n);
}

bool may_need_latex_escape(std::string_view text) noexcept {
    for (char c : text)
        if (needs_look[static_cast<unsigned char>(c)]) return true;
    return false;
}

std::string escape_latex(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    append_escaped_latex(out, text);
    return out;
}

bool is_escape_exempt_field(std::string_view name) noexcept {
    static constexpr std::string_view exempt[] = {"url", "doi", "pdf", "file",
                                                  "verba", "verbb", "verbc", "eprint"};
    for (std::string_view e : exempt)
        if (unicode::ascii_iequals(name, e)) return true;
    return false;
}

}  // namespace tessel::tidy
