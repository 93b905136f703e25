/*
 * Reorders an entry's chosen fields by where their names stand in a list, with ASCII case ignored.
 * order_fields picks the list: the user's, or the default one when the user's is empty. order_by
 * ranks each field once through position_in and then stable-sorts on those ranks. The two public
 * overloads expose position_in for both list element types.
 */
#include "tidy/render/fields.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/unicode/unicode.hpp"
#include "tidy/document.hpp"

namespace tessel::tidy {

namespace {

template <class Name>
std::optional<std::size_t> position_in(std::string_view name, std::span<const Name> list) noexcept {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (unicode::ascii_iequals(name, list[i])) return i;
    return std::nullopt;
}

template <class Name>
void order_by(std::vector<const TidyField*>& fields, std::span<const Name> list) {
    // The largest size_t, so unlisted fields rank after every listed one. With list {author,
    // title}, fields year, title, author get ranks max, 1, 0 and end up as author, title, year.
    constexpr std::size_t unlisted = std::numeric_limits<std::size_t>::max();
    // Positions are computed once per field, not once per comparison.
    std::vector<std::pair<std::size_t, const TidyField*>> keyed;
    keyed.reserve(fields.size());
    for (const TidyField* field : fields)
        keyed.emplace_back(position_in(field->name, list).value_or(unlisted), field);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = keyed[i].second;
}

}  // namespace

std::optional<std::size_t> field_order_position(std::string_view name, std::span<const std::string> list) noexcept {
    return position_in(name, list);
}

std::optional<std::size_t> field_order_position(std::string_view name, std::span<const std::string_view> list) noexcept {
    return position_in(name, list);
}

void order_fields(std::vector<const TidyField*>& fields, const TidyOptions& options) {
    // An absent option keeps source order, and fewer than two fields have nothing to reorder.
    if (!options.sort_fields || fields.size() < 2) return;
    if (options.sort_fields->empty())
        order_by(fields, std::span<const std::string_view>(default_sort_field_names));
    else
        order_by(fields, std::span<const std::string>(*options.sort_fields));
}

}  // namespace tessel::tidy
