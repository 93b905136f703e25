// Chunked strings: the brace and dollar parser, the push operations and the
// two text forms.
//
// The parser walks bytes: every character it treats specially is ASCII, and
// UTF-8 never uses an ASCII byte inside a multi-byte sequence, so other
// bytes are copied as they come. Nesting is a counter, never a stack frame.
#include "kestrine/types/format_string.hpp"

#include <array>

#include "platform/base/swar.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::types {

std::string ChunkedStringError::message() const {
    return "unmatched closing brace at position " + std::to_string(byte_offset);
}

void chunked_string_push_str(ChunkedString& string, std::string_view text, ChunkKind kind) {
    if (!string.chunks.empty() && string.chunks.back().kind == kind) {
        string.chunks.back().value.append(text);
        return;
    }
    string.chunks.push_back(StringChunk{std::string(text), kind});
}

void chunked_string_push_char(ChunkedString& string, char32_t character, ChunkKind kind) {
    std::string encoded;
    unicode::append_utf8(encoded, character);
    chunked_string_push_str(string, encoded, kind);
}

Result<ChunkedString, ChunkedStringError> parse_chunked_string(std::string_view text) {
    ChunkedString string;
    ChunkKind kind = ChunkKind::Normal;
    std::size_t depth = 0;
    std::size_t run_start = 0;  // start of the plain bytes not yet pushed
    std::size_t i = 0;

    auto flush = [&](std::size_t end) {
        if (end > run_start) chunked_string_push_str(string, text.substr(run_start, end - run_start), kind);
    };

    while (i < text.size()) {
        char c = text[i];
        switch (c) {
            case '\\':
                if (i + 1 < text.size()) {
                    char next = text[i + 1];
                    if (next == '\\' || next == '{' || next == '}' || next == '$') {
                        flush(i);
                        run_start = i + 1;  // the escaped character is plain text
                        i += 2;
                        continue;
                    }
                }
                ++i;  // a lone backslash stays as text
                continue;
            case '$':
                flush(i);
                if (kind == ChunkKind::Math) kind = depth > 0 ? ChunkKind::Verbatim : ChunkKind::Normal;
                else kind = ChunkKind::Math;
                run_start = ++i;
                continue;
            case '{':
                if (kind == ChunkKind::Math) break;
                flush(i);
                ++depth;
                kind = ChunkKind::Verbatim;
                run_start = ++i;
                continue;
            case '}':
                if (kind == ChunkKind::Math) break;
                if (depth == 0) return Err{ChunkedStringError{i}};
                flush(i);
                if (--depth == 0) kind = ChunkKind::Normal;
                run_start = ++i;
                continue;
            default:
                break;
        }
        ++i;
    }
    flush(text.size());
    return string;
}

ChunkedString chunked_string_from_normal(std::string_view text) {
    ChunkedString string;
    if (!text.empty()) string.chunks.push_back(StringChunk{std::string(text), ChunkKind::Normal});
    return string;
}

FormatString format_string_from_normal(std::string_view text) {
    return FormatString{chunked_string_from_normal(text), std::nullopt};
}

void chunked_string_write_display(const ChunkedString& string, std::string& out) {
    for (const StringChunk& chunk : string.chunks) {
        if (chunk.kind == ChunkKind::Math) {
            out.push_back('$');
            out.append(chunk.value);
            out.push_back('$');
        } else {
            out.append(chunk.value);
        }
    }
}

std::string chunked_string_to_display(const ChunkedString& string) {
    std::string out;
    chunked_string_write_display(string, out);
    return out;
}

namespace {

constexpr auto needs_escape = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view{"\\{}$"}) table[c] = true;
    return table;
}();

}  // namespace

void escape_formattable_text(std::string_view text, std::string& out) {
    // Runs without one of the four bytes, most of a long text, are passed
    // over eight bytes at a time.
    const auto has_special = [](std::uint64_t w) {
        return (swar::bytes_equal(w, '\\') | swar::bytes_equal(w, '{') | swar::bytes_equal(w, '}') |
                swar::bytes_equal(w, '$')) != 0;
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        while (i + 8 <= text.size() && !has_special(swar::load(text.data() + i))) i += 8;
        if (i == text.size()) break;
        if (!needs_escape[static_cast<unsigned char>(text[i])]) continue;
        out.append(text.data() + start, i - start);
        out.push_back('\\');
        out.push_back(text[i]);
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

void chunked_string_write_formattable(const ChunkedString& string, std::string& out) {
    for (const StringChunk& chunk : string.chunks) {
        switch (chunk.kind) {
            case ChunkKind::Normal: escape_formattable_text(chunk.value, out); break;
            case ChunkKind::Verbatim:
                out.push_back('{');
                escape_formattable_text(chunk.value, out);
                out.push_back('}');
                break;
            case ChunkKind::Math:
                out.push_back('$');
                escape_formattable_text(chunk.value, out);
                out.push_back('$');
                break;
        }
    }
}

std::string chunked_string_to_formattable(const ChunkedString& string) {
    std::size_t size = 0;
    for (const StringChunk& chunk : string.chunks) size += chunk.value.size() + 2;
    std::string out;
    out.reserve(size);
    chunked_string_write_formattable(string, out);
    return out;
}

}  // namespace tessel::types
