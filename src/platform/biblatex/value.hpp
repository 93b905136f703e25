// Turning one piece of a field value (the inside of a braced or quoted part,
// or a bare number) into chunks: TeX commands to Unicode, brace groups to
// verbatim chunks, "$...$" to math chunks. Used by the syntax step only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/biblatex/biblatex.hpp"

namespace tessel::biblatex::detail {

// Fields whose values BibLaTeX keeps as written (URLs, DOIs, file names):
// no commands, groups or math, only the escapes \% \& \# \_ \$ undone.
bool is_verbatim_field(std::string_view name) noexcept;

// Appends the chunks of text[content] to out. Errors: MalformedCommand, or
// Unexpected closing brace for a "}" without its "{" (a quoted piece's
// braces need not balance).
// scratch is working space that the caller keeps between calls.
[[nodiscard]] Result<Unit, ParseError> append_piece_chunks(std::string_view text, Span content, bool verbatim_field,
                                                           Chunks& out, std::string& scratch);

// Appends one chunk of fixed text (a bare number, a month name) read from
// span; nothing when the text is empty.
void append_plain_chunk(std::string_view chunk_text, Span span, bool verbatim_field, Chunks& out);

// Gives a whole field value the white space BibTeX reads: trimmed at both
// ends, and, outside verbatim fields, every run of spaces, tabs and line
// ends (within and across chunks) one blank. In verbatim fields only a run
// that holds a line break goes (a wrapped URL). Chunks left empty go.
void normalize_value(std::string_view text, bool verbatim_field, Chunks& chunks);

}  // namespace tessel::biblatex::detail
