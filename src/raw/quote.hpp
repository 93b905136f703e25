// Debug quoting: how every message and repr shows a user-supplied text.
#pragma once

#include <string>
#include <string_view>

namespace tessel::raw {

// text between double quotes; tab, line feed, carriage return, double quote
// and backslash escaped with a backslash, every other control character
// (U+0000..U+001F, U+007F..U+009F) as \u{hex}; everything else, the
// apostrophe included, copied unchanged. Never fails.
std::string quote_debug(std::string_view text);

// Appends quote_debug(text) to out.
void append_quote_debug(std::string& out, std::string_view text);

}  // namespace tessel::raw
