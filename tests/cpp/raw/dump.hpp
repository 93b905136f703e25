// Compact text dumps of raw documents for the test tables.
#pragma once

#include <string>
#include <string_view>

#include "raw/document.hpp"
#include "raw/quote.hpp"

namespace tessel::raw::testing {

inline std::string span_text(Span span) { return std::to_string(span.start) + ".." + std::to_string(span.end); }

inline const char* kind_name(RawValueKind kind) {
    switch (kind) {
        case RawValueKind::Bare: return "bare";
        case RawValueKind::Braced: return "braced";
        case RawValueKind::Concatenated: return "cat";
        case RawValueKind::NoAssignment: return "none";
        case RawValueKind::Quoted: return "quoted";
    }
    return "?";
}

// One block per item, " | " between: the kind, its texts, and the span.
inline std::string dump_blocks(const RawDocument& document) {
    std::string out;
    for (const RawBlock& block : document.blocks()) {
        if (!out.empty()) out += " | ";
        switch (block.kind()) {
            case BlockKind::Whitespace: out += "ws"; break;
            case BlockKind::Comment: out += "comment " + quote_debug(block.text()); break;
            case BlockKind::Raw: out += "raw " + quote_debug(block.text()); break;
            case BlockKind::Preamble: out += "preamble " + quote_debug(block.value()); break;
            case BlockKind::StringDefinition:
                out += "string " + quote_debug(block.name()) + "=" + quote_debug(block.value());
                break;
            case BlockKind::Entry:
                out += "entry " + std::string(document.entry(block.index()).kind()) + " " + quote_debug(block.key());
                break;
            case BlockKind::Failed: out += "failed (" + std::string(block.message()) + ")"; break;
        }
        out += " " + span_text(block.span());
    }
    return out;
}

// The fields of one entry: name, kind, value, content and value spans, parts.
inline std::string dump_fields(const RawEntry& entry) {
    std::string out;
    for (RawField field : entry.fields()) {
        if (!out.empty()) out += " | ";
        out += std::string(field.name()) + " " + kind_name(field.value_kind()) + " " + quote_debug(field.value()) +
               " " + span_text(field.content_span()) + " " + span_text(field.value_span());
        for (const RawValuePart& part : field.parts()) out += std::string(" ") + kind_name(part.kind) + ":" + quote_debug(part.text);
    }
    return out;
}

// The whole document in the shape of reference::dump_reference.
inline std::string dump_document(const RawDocument& document) {
    std::string out = dump_blocks(document) + "\n";
    for (RawEntry entry : document.entries()) out += std::to_string(entry.index()) + ": " + dump_fields(entry) + "\n";
    return out;
}

}  // namespace tessel::raw::testing
