// Whether an entry counts as a CSL item type, for the type test of a choose
// condition. A test, not a classification: an entry may match several types
// (a Report in a Thesis is both "report" and "thesis") or none. It reads the
// entry's type, whether publisher and url are present, and the types of its
// direct parents (grandparents never count). Pure; safe on any thread.
#pragma once

#include "kestrine/types/entry.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

bool entry_matches_item_type(const types::Entry& entry, csl::ItemType type) noexcept;

}  // namespace tessel::engine
