// Entry sorting: the order in which the tidier writes blocks when the option
// sort is present.
//
// Each block that takes part becomes an item with one sort value per sort
// key, computed once before sorting. Entries compute their own values;
// comments, free text and (outside special mode) preambles and string
// definitions borrow the values of the next block that has its own, so they
// travel with it. The items are then stably sorted once per key, from the
// last key to the first, which gives a lexicographic order in which items
// without a value for a key come after those with one, in both directions.
//
// Nothing here changes the working document or the duplicate outcome.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tidy/document.hpp"
#include "tidy/duplicates.hpp"

namespace tessel::tidy {

// The value a sort key gives an entry without the field it names (U+FFF0).
// Compared like no value at all.
inline constexpr std::string_view missing_sort_value = "\xEF\xBF\xB0";

struct SortKey {
    std::string name;         // without the one leading "-"
    bool descending = false;  // written with a leading "-"
};

// The keys in force for a present sort option: "key" when the list is empty,
// else the list in order, repeats kept.
std::vector<SortKey> sort_keys_in_force(std::span<const std::string> sort);
// Any key named exactly "special".
bool is_special_mode(std::span<const SortKey> keys);

struct SortItem {
    std::size_t block = 0;              // position in TidyDocument::blocks
    const TidyEntry* entry = nullptr;   // the entry (or merged replacement) it stands for
    // One value per key in force, by position; nullopt is no value.
    std::vector<std::optional<std::string>> values;
};

// "0:" and the value zero-filled to 50 digits when it is all ASCII digits,
// else "1:" and the value, both trimmed and ASCII-lower-cased first.
std::string value_sort_text(std::string_view value);
// The month rule for "month", the general field rule for any other name;
// missing_sort_value when the entry has no such field.
std::string sort_value_for_key(const TidyEntry& entry, std::string_view name);

// Whether a value must come before b under one key; no value (or the missing
// marker) comes after every value, in both directions.
bool compare_sort_values(const std::optional<std::string>& a, const std::optional<std::string>& b,
                         bool descending);

// The items of a document in source order, with their values: whitespace,
// failed blocks and removed entries left out, merged replacements in place.
std::vector<SortItem> build_sort_items(const TidyDocument& document, const DuplicateOutcome& duplicates,
                                       std::span<const SortKey> keys);
// Stable sort under each key, from the last to the first.
void sort_items(std::vector<SortItem>& items, std::span<const SortKey> keys);

// The whole sorting step: positions in document.blocks, in writing order.
std::vector<std::size_t> sorted_block_order(const TidyDocument& document,
                                            const DuplicateOutcome& duplicates,
                                            std::span<const std::string> sort);

}  // namespace tessel::tidy
