// ASCII is handled byte by byte; other characters are decoded so that the
// printable test sees code points (the C1 controls U+0080..U+009F are the
// only ones above ASCII that need an escape). Ill-formed bytes are copied
// as they are.
#include "raw/quote.hpp"

#include "platform/unicode/utf8.hpp"

namespace tessel::raw {
namespace {

void append_code_point_escape(std::string& out, unsigned code) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u{";
    if (code >= 0x10) out += digits[code >> 4];
    out += digits[code & 0xF];
    out += '}';
}

}  // namespace

void append_quote_debug(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            default: break;
        }
        if (c < 0x80) {
            if (unicode::is_printable(c)) {
                out += static_cast<char>(c);
            } else {
                append_code_point_escape(out, c);
            }
            continue;
        }
        const unicode::Decoded d = unicode::decode_at(text, i);
        if (!unicode::is_printable(d.code_point)) {
            append_code_point_escape(out, static_cast<unsigned>(d.code_point));
        } else {
            out.append(text.data() + i, d.size);
        }
        i += d.size - 1;
    }
    out += '"';
}

std::string quote_debug(std::string_view text) {
    std::string out;
    append_quote_debug(out, text);
    return out;
}

}  // namespace tessel::raw
