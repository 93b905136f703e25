// Cite grouping and collapsing within one citation.
//
// Grouping moves cites whose first names elements are identical next to
// each other (in the order of their first appearance) and numbers the
// groups; collapsing shortens runs: consecutive citation numbers become
// "1–3", and later cites of one group are written without their names or
// as their year suffix alone. Both change only the order of the records
// and their group, delimiter_before, hidden and collapse_mode; the driver
// renders and assembles them. Both are linear in the number of records
// (grouping keys are hashed) and never fail.
#pragma once

#include <vector>

#include "kestrine/csl/records.hpp"
#include "platform/csl/style.hpp"

namespace tessel::engine {

// Groups the records of one citation when the style sets
// cite-group-delimiter or collapse; later members of a group take the
// cite-group-delimiter (default ", "). A record without a names element
// stays in its place.
void group_cites(std::vector<CiteRecord>& records, const csl::IndependentStyle& style);

// Applies the style's collapse setting to the records of one citation.
void collapse_cites(std::vector<CiteRecord>& records, const csl::IndependentStyle& style);

}  // namespace tessel::engine
