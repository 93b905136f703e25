// Field ordering: the canonical order of an entry's written fields.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tidy/options.hpp"

namespace tessel::tidy {

struct TidyField;

// Index of the first list name equal to name, ASCII case ignored; nullopt
// when none is.
std::optional<std::size_t> field_order_position(std::string_view name, std::span<const std::string> list) noexcept;
std::optional<std::size_t> field_order_position(std::string_view name, std::span<const std::string_view> list) noexcept;

// Puts the fields to write into the order of options.sort_fields (absent:
// unchanged; empty: default_sort_field_names): listed fields first by list
// position, then the unlisted ones; ties keep their source order.
void order_fields(std::vector<const TidyField*>& fields, const TidyOptions& options);

}  // namespace tessel::tidy
