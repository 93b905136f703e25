// Works on bytes: the only multi-byte characters that need an escape are the
// C1 controls U+0080..U+009F, encoded as 0xC2 0x80..0x9F.
#include "raw/quote.hpp"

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
        if (c < 0x20 || c == 0x7F) {
            append_code_point_escape(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            append_code_point_escape(out, static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

std::string quote_debug(std::string_view text) {
    std::string out;
    append_quote_debug(out, text);
    return out;
}

}  // namespace tessel::raw
