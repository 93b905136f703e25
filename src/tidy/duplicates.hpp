// Duplicate detection and merging.
//
// Each rule derives a comparison key from an entry (its DOI, its citation
// key, the start of its abstract, or family name, title and number); the
// first entry with a key is registered, and every later entry with the same
// key is a duplicate of it. A duplicate is only reported, or, when a merge
// strategy is given, removed and folded into the earlier entry. The earlier
// entry always stays and takes the place of the whole set.
//
// The pass never changes the working document: removals and merged
// replacements come back in the outcome, which sorting and writing apply.
// It has no failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <span>
#include <vector>

#include "tidy/document.hpp"
#include "tidy/options.hpp"

namespace tessel::tidy {

struct DuplicateOutcome {
    std::vector<TidyWarning> warnings;                  // DuplicateEntry warnings, in the order found
    std::unordered_set<std::uint64_t> removed;          // entry indices not written
    std::unordered_map<std::uint64_t, TidyEntry> merged;  // entry index -> merged replacement

    bool is_removed(std::uint64_t index) const { return removed.contains(index); }
    // The merged replacement of the entry with this index, or null.
    const TidyEntry* merged_entry(std::uint64_t index) const {
        auto it = merged.find(index);
        return it == merged.end() ? nullptr : &it->second;
    }
};

// Runs the rules that options.duplicates and options.merge select over the
// entries (document order). Empty outcome when both options are absent.
DuplicateOutcome detect_duplicates(std::span<const TidyEntry> entries, const TidyOptions& options);

// The letters and digits of text (Alphabetic, or Nd/Nl/No), each lower-cased
// on its own; everything else dropped.
std::string normalize_for_duplicate_compare(std::string_view text);

// A DOI as compared: trimmed, ASCII-lower-cased, without a leading
// "https://doi.org/", "http://dx.doi.org/" or "doi:". Punctuation is kept,
// so 10.1234/5678 and 10.12345/678 stay apart.
std::string normalize_doi(std::string_view doi);

// The comparison key of an entry under one rule, or nullopt when the entry
// takes no part in that rule.
std::optional<std::string> duplicate_comparison_key(const TidyEntry& entry, DuplicateRule rule);

}  // namespace tessel::tidy
