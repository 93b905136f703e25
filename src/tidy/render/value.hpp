// Field value rendering: the text of a written value and its delimiters.
//
// Values go through the value options in one fixed order (months, all-caps
// words, URL underscores, LaTeX escapes, page dashes, the author limit,
// enclosing braces stripped, braces removed, enclosing braces added, white
// space); the delimiters are then chosen from curly, numeric and months.
// Concatenated values are only re-joined. Nothing here fails.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "raw/document.hpp"
#include "tidy/options.hpp"

namespace tessel::tidy {

struct TidyField;

enum class ValueDelimiter : std::uint8_t { Bare, Braced, Quoted };

struct RenderedValue {
    std::string text;
    raw::RawValueKind kind = raw::RawValueKind::Bare;  // the field's own kind; Bare for a recognised month
};

// The value of a Bare, Braced or Quoted field after the value options.
RenderedValue render_tidy_value(std::string_view name, std::string_view value,
                                raw::RawValueKind kind, const TidyOptions& options);
RenderedValue render_tidy_value(const TidyField& field, const TidyOptions& options);
// Same, into out, with scratch as working space; both keep their capacity,
// so a writer that reuses them renders values without allocating.
void render_tidy_value_into(RenderedValue& out, std::string& scratch, std::string_view name,
                            std::string_view value, raw::RawValueKind kind, const TidyOptions& options);

// How a rendered value is delimited; field_kind is the field's own kind.
// A value that would not read back in the chosen delimiters (a double quote
// at brace depth 0 or a final escaping backslash in quotes, a character
// outside the bare-token set bare) is written in braces instead; a quoted
// value moved into braces has its white space collapsed as braced ones do.
ValueDelimiter choose_value_delimiter(std::string_view name, RenderedValue& value,
                                      raw::RawValueKind field_kind, const TidyOptions& options);

// The parts of a concatenated value joined by " # ": braced parts in braces,
// quoted parts in quotes, bare parts trimmed, empty results left out.
void append_concatenated_value(std::string& out, std::span<const raw::RawValuePart> parts);

// The text starts with "{", ends with the "}" that first brings the brace
// count back to zero, and is at least two bytes long.
bool is_brace_enclosed(std::string_view text) noexcept;

// Appends one word of an all-caps value: unchanged when it is a Roman numeral
// (capital letters only), otherwise capitalised by full case mappings.
void capitalize_unless_roman(std::string& out, std::string_view word);

// Dissolves every brace group except the argument groups of commands, which
// keep their braces (and one level of nested braces inside them). "\{" and
// "\}" are characters, never group delimiters. Walks with an explicit stack.
std::string remove_value_braces(std::string_view text);

// The month 1..12 that a trimmed, ASCII-lower-cased text names ("5", "may",
// "september"); 0 for anything else ("05", "sept").
int month_number(std::string_view value) noexcept;

}  // namespace tessel::tidy
