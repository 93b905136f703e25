// Field lookup and removal on entries, and the entry-type table.
#include <algorithm>
#include <array>

#include "platform/biblatex/biblatex.hpp"

namespace tessel::biblatex {
namespace {

// In EntryKind order.
constexpr std::array<std::string_view, 34> kind_names = {
    "article",      "book",          "bookinbook",    "booklet",      "collection",   "dataset",
    "inbook",       "incollection",  "inproceedings", "inreference",  "manual",       "mastersthesis",
    "misc",         "mvbook",        "mvcollection",  "mvproceedings", "mvreference", "online",
    "patent",       "periodical",    "phdthesis",     "proceedings",  "reference",    "report",
    "review",       "set",           "software",      "suppbook",     "suppcollection", "suppperiodical",
    "techreport",   "thesis",        "unpublished",   "xdata",
};
// Keeps one name for each EntryKind before Unknown, so the index cast in entry_kind gives the
// matching enumerator.
static_assert(kind_names.size() == static_cast<std::size_t>(EntryKind::Unknown));

}  // namespace

// A linear scan that returns the first field whose name is equal byte for byte. Own fields come
// before inherited ones, so an own field wins.
const Field* find_field(const Entry& entry, std::string_view name) noexcept {
    for (const Field& field : entry.fields)
        if (field.name == name) return &field;
    return nullptr;
}

// Removes only the first field with this name.
bool remove_field(Entry& entry, std::string_view name) {
    const auto it = std::find_if(entry.fields.begin(), entry.fields.end(),
                                 [&](const Field& field) { return field.name == name; });
    if (it == entry.fields.end()) return false;
    entry.fields.erase(it);
    return true;
}

// Matches case-sensitively on the lower-cased kind: "article" gives Article at index 0, while
// "Article" gives Unknown.
EntryKind entry_kind(std::string_view kind) noexcept {
    const auto it = std::find(kind_names.begin(), kind_names.end(), kind);
    if (it == kind_names.end()) return EntryKind::Unknown;
    return static_cast<EntryKind>(it - kind_names.begin());
}

}  // namespace tessel::biblatex
