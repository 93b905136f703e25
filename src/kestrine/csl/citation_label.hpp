// Citation labels (Alp84, ABG86, Eps+19) built from an entry, and the letters
// of year suffixes.
//
// The label is letters from the creators' family names (or, without names,
// the organization, title or key), counted in extended grapheme clusters,
// followed by two digits of the year. Both functions are pure and never fail.
#pragma once

#include <cstdint>
#include <string>

#include "kestrine/types/entry.hpp"
#include "kestrine/types/format_string.hpp"

namespace tessel::engine {

// One Normal chunk holding the label (possibly empty).
types::ChunkedString build_citation_label(const types::Entry& entry);
std::string citation_label_text(const types::Entry& entry);

// Bijective base 26 over "a" to "z": 0 is a, 25 z, 26 aa, 255 iv, 702 aaa.
// Any 32-bit number has its own letters.
std::string year_suffix_letters(std::uint32_t index);

}  // namespace tessel::engine
