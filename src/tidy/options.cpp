/*
 * Converts the two option enums to and from their texts through fixed name tables, and fills the
 * sort options with the built-in defaults; each function works alone and keeps no state.
 */
#include "tidy/options.hpp"

#include <utility>

namespace tessel::tidy {

namespace {

// Each table's order must match the enumerator values 0..3, because an enumerator's value is used
// as the table index and a found index is cast back to the enum.
constexpr std::array<std::string_view, 4> rule_names = {"doi", "key", "abstract", "citation"};
constexpr std::array<std::string_view, 4> strategy_names = {"first", "last", "combine", "overwrite"};

}  // namespace

std::string_view duplicate_rule_name(DuplicateRule rule) noexcept {
    // The mask keeps any value inside the four entries; a value of 5 would read entry 1.
    return rule_names[static_cast<std::size_t>(rule) & 3];
}

std::string_view merge_strategy_name(MergeStrategy strategy) noexcept {
    return strategy_names[static_cast<std::size_t>(strategy) & 3];
}

std::optional<DuplicateRule> duplicate_rule_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < rule_names.size(); ++i)
        if (rule_names[i] == name) return static_cast<DuplicateRule>(i);
    return std::nullopt;
}

std::optional<MergeStrategy> merge_strategy_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < strategy_names.size(); ++i)
        if (strategy_names[i] == name) return static_cast<MergeStrategy>(i);
    return std::nullopt;
}

TidyOptions default_sort_fields(TidyOptions options) {
    // emplace replaces any list already present, copying each name into a std::string.
    options.sort_fields.emplace(default_sort_field_names.begin(), default_sort_field_names.end());
    return options;
}

TidyOptions default_sort_keys(TidyOptions options) {
    options.sort.emplace(default_sort_key_names.begin(), default_sort_key_names.end());
    return options;
}

}  // namespace tessel::tidy
