// Line wrapping of braced field values.
//
// A braced value is written "{value}" on its field's line, or in block form:
// braces on lines of their own and the words packed into lines no longer than
// the wrap width, one indentation level deeper than the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::tidy {

struct WrapLayout {
    std::string_view indent;         // the field indent
    std::string_view double_indent;  // the indent twice; its byte length narrows the width
    std::optional<std::uint64_t> wrap;  // absent: no width limit
};

// Appends the braced value as written after the assignment text. line_length
// is the byte length of everything before it on the field's line (indent,
// name and assignment text).
void append_braced_value(std::string& out, std::string_view value, std::uint64_t line_length,
                         const WrapLayout& layout);

// Appends one paragraph's wrapped text: its words packed into lines of at most
// wrap - |double indent| - 1 bytes (a longer word alone), lines joined by a
// line feed and the double indent. Without a wrap width it is copied.
void append_wrapped_paragraph(std::string& out, std::string_view paragraph, const WrapLayout& layout);

}  // namespace tessel::tidy
