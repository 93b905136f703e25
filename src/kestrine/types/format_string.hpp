// Formattable strings: text made of chunks that a citation style treats
// differently (ordinary text, text protected from case changes, mathematics).
//
// The text form protects with braces and encloses mathematics in dollar
// signs; a backslash makes "\", "{", "}" or "$" ordinary. The parser keeps a
// depth counter, never recursion, and fails only on a "}" that closes
// nothing. Builders fill a ChunkedString through the two push operations,
// which extend the last chunk when the kind matches, so neighbouring chunks
// differ in kind (except an empty chunk that a push created).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace tessel::types {

enum class ChunkKind : std::uint8_t {
    Normal = 0,    // case changes apply
    Verbatim = 1,  // braced: written as it stands
    Math = 2,      // between dollar signs
};

struct StringChunk {
    std::string value;
    ChunkKind kind = ChunkKind::Normal;

    friend bool operator==(const StringChunk&, const StringChunk&) = default;
};

struct ChunkedString {
    std::vector<StringChunk> chunks;

    bool empty() const noexcept { return chunks.empty(); }
    friend bool operator==(const ChunkedString&, const ChunkedString&) = default;
};

struct FormatString {
    ChunkedString value;
    std::optional<ChunkedString> short_form;  // e.g. a short title

    friend bool operator==(const FormatString&, const FormatString&) = default;
};

// An unmatched closing brace.
struct ChunkedStringError {
    std::size_t byte_offset = 0;  // of the "}" in the parsed text

    // "unmatched closing brace at position {}"
    std::string message() const;
    friend bool operator==(const ChunkedStringError&, const ChunkedStringError&) = default;
};

[[nodiscard]] Result<ChunkedString, ChunkedStringError> parse_chunked_string(std::string_view text);

// Appends to the last chunk when its kind matches, else starts a chunk (an
// empty text of another kind makes an empty chunk).
void chunked_string_push_str(ChunkedString& string, std::string_view text, ChunkKind kind);
void chunked_string_push_char(ChunkedString& string, char32_t character, ChunkKind kind);

// One Normal chunk holding text (none for the empty text): the builders'
// plain-text case.
ChunkedString chunked_string_from_normal(std::string_view text);
FormatString format_string_from_normal(std::string_view text);

// The display text: chunks in order, math as "$...$", braces not written
// (lossy; the export has its own lossless form).
void chunked_string_write_display(const ChunkedString& string, std::string& out);
std::string chunked_string_to_display(const ChunkedString& string);

// The lossless text form that parse_chunked_string reads back: Normal text
// escaped, Verbatim as "{...}", Math as "$...$"; escaping puts "\" before
// every "\", "{", "}" and "$".
void escape_formattable_text(std::string_view text, std::string& out);
void chunked_string_write_formattable(const ChunkedString& string, std::string& out);
std::string chunked_string_to_formattable(const ChunkedString& string);

}  // namespace tessel::types
