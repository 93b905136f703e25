// Compact one-line dumps of model values, so a table row shows a whole
// parsed shape.
#pragma once

#include <string>

#include "kestrine/types/format_string.hpp"
#include "kestrine/types/numeric.hpp"
#include "kestrine/types/person.hpp"

namespace tessel::types::testing {

// [prefix]value[suffix] with sets as "1,2&3-4" (delimiter letters c, a, h).
inline std::string dump_numeric(const Numeric& n) {
    // Sets print each item's number, followed by the delimiter's letter when the item has one. The
    // letter comes from indexing "cah" with the delimiter's enum value, so that value must stay
    // below 3.
    std::string out;
    if (n.prefix) out += "p'" + *n.prefix + "' ";
    if (n.is_single()) {
        out += std::to_string(n.single());
    } else {
        out += "{";
        for (const NumericSetItem& item : n.set()) {
            out += std::to_string(item.number);
            if (item.delimiter) out += "cah"[static_cast<int>(*item.delimiter)];
        }
        out += "}";
    }
    if (n.suffix) out += " s'" + *n.suffix + "'";
    return out;
}

inline std::string dump_part(const PageRangesPart& part) {
    // Separators dump as their own character. Single pages and ranges wrap the numeric dumps, with
    // ".." between a range's start and end.
    switch (part.kind) {
        case PageRangesPartKind::Ampersand: return "&";
        case PageRangesPartKind::Comma: return ",";
        case PageRangesPartKind::SinglePage: return "page(" + dump_numeric(part.start) + ")";
        case PageRangesPartKind::Range: return "range(" + dump_numeric(part.start) + ".." + dump_numeric(part.end) + ")";
        case PageRangesPartKind::EscapedRange:
            return "escaped(" + dump_numeric(part.start) + ".." + dump_numeric(part.end) + ")";
    }
    // This is reached only if kind holds a value outside the listed enumerators, since each case
    // returns.
    return "?";
}

inline std::string dump_chunks(const ChunkedString& s) {
    std::string out;
    for (const StringChunk& chunk : s.chunks) {
        if (!out.empty()) out += " ";
        // The chunk's letter comes from indexing "NVM" with its kind's enum value, which must
        // therefore stay below 3. Each letter is followed by the quoted text, and chunks are
        // joined with single spaces.
        out += "NVM"[static_cast<int>(chunk.kind)];
        out += "'" + chunk.value + "'";
    }
    return out;
}

// The name comes first, then only the optional parts that are set, each labelled and quoted. An
// empty part therefore still shows, for example as given'', which tells it apart from an absent
// one.
inline std::string dump_person(const Person& p) {
    std::string out = "name'" + std::string(p.name()) + "'";
    if (p.prefix()) out += " prefix'" + std::string(*p.prefix()) + "'";
    if (p.given_name()) out += " given'" + std::string(*p.given_name()) + "'";
    if (p.suffix()) out += " suffix'" + std::string(*p.suffix()) + "'";
    if (p.alias()) out += " alias'" + std::string(*p.alias()) + "'";
    return out;
}

}  // namespace tessel::types::testing
