// The tidier's working document: one owned copy of a parsed BibTeX text.
//
// The driver builds it right after parsing; every pass reads it by reference
// and none changes it. Generated keys and merged duplicates are kept apart
// from it by the passes that make them. Spans keep referring to the text that
// was parsed (after line-end normalisation).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "raw/document.hpp"

namespace tessel::tidy {

struct TidyField {
    std::string name;                    // as written, trimmed
    std::string value;                   // the value text of the parsed field
    // The pieces of a Concatenated value in source order; empty for the
    // other kinds, whose single piece nothing reads (value holds it trimmed).
    std::vector<raw::RawValuePart> parts;
    std::uint64_t index = 0;             // position in the entry's fields
    raw::Span content_span;
    raw::Span value_span;
    raw::RawValueKind value_kind = raw::RawValueKind::Bare;  // NoAssignment: no "=" and value
};

struct TidyEntry {
    std::string key;                     // as parsed, trimmed; empty when missing
    std::string kind;                    // the entry type as written
    std::vector<TidyField> fields;       // source order
    std::string_view source;             // the entry's exact source text, in TidyDocument::parsed
    std::uint64_t index = 0;             // position in TidyDocument::entries
    raw::Span span;
};

struct TidyDocument {
    std::vector<raw::RawBlock> blocks;   // every block, source order
    std::vector<TidyEntry> entries;      // entries[i].index == i; the Entry block with index i stands for it
    // The parsed document that entry sources view. Shared and never changed,
    // so sources stay valid in every copy of the working document (and in
    // copies of its entries while one copy lives).
    std::shared_ptr<const raw::RawDocument> parsed;
};

// Copies a parsed document (read only) into a new working document.
TidyDocument tidy_document_from_raw(const raw::RawDocument& document);
// Same, keeping the parsed document itself instead of a copy of it.
TidyDocument tidy_document_from_raw(raw::RawDocument&& document);

// The entry an Entry block with the given index stands for, or null.
inline const TidyEntry* find_tidy_entry(const TidyDocument& document, std::uint64_t index) noexcept {
    return index < document.entries.size() ? &document.entries[index] : nullptr;
}

}  // namespace tessel::tidy
