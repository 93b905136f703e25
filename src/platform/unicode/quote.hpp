// Debug quoting: how every message and repr shows a user-supplied text.
//
// ICU-free, so the raw document layer and the YAML layer can use it without
// linking ICU.
#pragma once

#include <string>
#include <string_view>

#include "platform/unicode/utf8.hpp"

namespace tessel::unicode {

namespace detail {
inline void append_code_point_escape(std::string& out, unsigned code) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u{";
    // Only controls are escaped, so two hex digits always suffice.
    if (code >= 0x10) out += digits[(code >> 4) & 0xF];
    out += digits[code & 0xF];
    out += '}';
}
}  // namespace detail

// Appends text between double quotes; tab, line feed, carriage return,
// double quote and backslash escaped with a backslash, every other control
// character (U+0000..U+001F, U+007F..U+009F) as \u{hex}; everything else,
// the apostrophe included, copied unchanged. Ill-formed bytes are copied as
// they are. Never fails.
inline void append_quote_debug(std::string& out, std::string_view text) {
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
            if (is_printable(c)) {
                out += static_cast<char>(c);
            } else {
                detail::append_code_point_escape(out, c);
            }
            continue;
        }
        // The C1 controls are the only characters above ASCII that need an escape.
        const Decoded d = decode_at(text, i);
        if (!is_printable(d.code_point)) {
            detail::append_code_point_escape(out, static_cast<unsigned>(d.code_point));
        } else {
            out.append(text.data() + i, d.size);
        }
        i += d.size - 1;
    }
    out += '"';
}

inline std::string quote_debug(std::string_view text) {
    std::string out;
    append_quote_debug(out, text);
    return out;
}

}  // namespace tessel::unicode
