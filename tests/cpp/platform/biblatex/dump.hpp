// Compact text forms of parse results, so that a table row shows its input
// and the whole expected shape.
#pragma once

#include <string>

#include "platform/biblatex/biblatex.hpp"

namespace tessel::biblatex::testing {

// N"text" V"text" M"text", separated by blanks; with spans, each followed by
// @start-end.
inline std::string dump_chunks(const Chunks& chunks, bool spans = false) {
    std::string out;
    for (const Chunk& chunk : chunks) {
        if (!out.empty()) out += ' ';
        out += chunk.kind == ChunkKind::Normal ? 'N' : chunk.kind == ChunkKind::Verbatim ? 'V' : 'M';
        out += '"' + chunk.text + '"';
        if (spans) out += '@' + std::to_string(chunk.span.start) + '-' + std::to_string(chunk.span.end);
    }
    return out;
}

// kind key: name=chunks | name=chunks
inline std::string dump_entry(const Entry& entry) {
    std::string out = entry.kind + ' ' + entry.key + ':';
    for (std::size_t i = 0; i < entry.fields.size(); ++i) {
        out += i == 0 ? " " : " | ";
        out += entry.fields[i].name + '=' + dump_chunks(entry.fields[i].value);
    }
    return out;
}

inline std::string dump_entries(const std::vector<Entry>& entries) {
    std::string out;
    for (const Entry& entry : entries) {
        if (!out.empty()) out += " ; ";
        out += dump_entry(entry);
    }
    return out;
}

template <class Parsed>
std::string dump_parsed(const Result<Parsed, ParseError>& parsed) {
    if (!parsed) return "error: " + parsed.error().display();
    return dump_entries(parsed->entries);
}

}  // namespace tessel::biblatex::testing
