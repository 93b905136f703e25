// The tidier's working document: one owned copy of a parsed BibTeX text.
//
// The driver builds it right after parsing; every pass reads it by reference
// and none changes it. Generated keys and merged duplicates are kept apart
// from it by the passes that make them. Spans keep referring to the text that
// was parsed (after line-end normalisation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raw/document.hpp"

namespace tessel::tidy {

struct TidyField {
    std::string name;                    // as written, trimmed
    std::string value;                   // the value text of the parsed field
    std::vector<raw::RawValuePart> parts;  // the value's pieces in source order
    std::uint64_t index = 0;             // position in the entry's fields
    raw::Span content_span;
    raw::Span value_span;
    raw::RawValueKind value_kind = raw::RawValueKind::Bare;  // NoAssignment: no "=" and value
};

struct TidyEntry {
    std::string key;                     // as parsed, trimmed; empty when missing
    std::string kind;                    // the entry type as written
    std::vector<TidyField> fields;       // source order
    std::string source;                  // the entry's exact source text
    std::uint64_t index = 0;             // position in TidyDocument::entries
    raw::Span span;
};

struct TidyDocument {
    std::vector<raw::RawBlock> blocks;   // every block, source order
    std::vector<TidyEntry> entries;      // entries[i].index == i; the Entry block with index i stands for it
};

// Copies a parsed document (read only) into a new working document.
TidyDocument tidy_document_from_raw(const raw::RawDocument& document);

// The entry an Entry block with the given index stands for, or null.
inline const TidyEntry* find_tidy_entry(const TidyDocument& document, std::uint64_t index) noexcept {
    return index < document.entries.size() ? &document.entries[index] : nullptr;
}

}  // namespace tessel::tidy
