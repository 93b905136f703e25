// Read-only queries on a loaded library: entry summaries, lookup by key,
// the key list, selection with a selector, projection onto a few summary
// fields, and the dictionary export.
//
// Lookup, the key list and whole-library projection read the two caches of
// the LoadedLibrary and fill them on first use (see loaded.hpp). Everything
// else computes fresh, owned results. Failures are English messages; none
// of these functions touches Python.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/loaded.hpp"
#include "platform/base/result.hpp"
#include "platform/json/json.hpp"

namespace tessel::library {

// The summary of an entry: key, capitalised type name, the title's display
// text (math between "$"), its own volume or else its first parent's (a
// typed volume in its text form), the serial number "doi" (also when
// empty), and the parents' summaries in order.
EntrySummary entry_summary(const types::Entry& entry);

// The keys of the library in order.
std::vector<std::string> collect_entry_keys(const types::Library& library);
// The summaries in library order with each key's position.
EntryIndex init_library_entry_index(const types::Library& library);

// The cached summary of the key (exact match), or nullptr. Fills the entry
// index on first use.
const EntrySummary* library_find_entry(const LoadedLibrary& loaded, std::string_view key);

// Fresh summaries of the entries the selector matches, in library order.
// Fails with "invalid selector: {the selector error's text}".
[[nodiscard]] Result<std::vector<EntrySummary>, std::string> select_entries(const LoadedLibrary& loaded,
                                                                           std::string_view selector);

enum class ProjectionField : std::uint8_t { Key, EntryType, Type, Title, Doi, Volume };

// "key", "entry_type", "type", "title", "doi" or "volume", exactly; else
// "unsupported projection field {quoted name}".
[[nodiscard]] Result<ProjectionField, std::string> parse_projection_field(std::string_view name);

// One cell per requested field, in request order.
using ProjectedRow = std::vector<std::optional<std::string>>;

ProjectedRow project_entry(const EntrySummary& summary, std::span<const ProjectionField> fields);

// One row per given key in the given order (a key given twice gives two
// rows), or per entry in library order without keys. A projection of keys
// alone builds no summaries. Fails with "missing reference {quoted key}"
// for the first given key that the library lacks.
[[nodiscard]] Result<std::vector<ProjectedRow>, std::string> project_entries(
    const LoadedLibrary& loaded, std::span<const ProjectionField> fields,
    const std::optional<std::vector<std::string>>& keys);

// The dictionaries of one export: one object per entry, all in one arena
// that they live and go with.
struct ExportedDicts {
    json::Arena arena;
    std::vector<json::Node> values;

    std::size_t size() const noexcept { return values.size(); }
    const json::Node& operator[](std::size_t i) const { return values[i]; }
    std::vector<json::Node>::const_iterator begin() const noexcept { return values.begin(); }
    std::vector<json::Node>::const_iterator end() const noexcept { return values.end(); }
};

// One JSON object per entry in library order: the entry's dictionary form
// with "id" and "key" set to its cite key, members in key order. The error
// alternative is kept for the serialiser's failures; this model's export
// has none.
[[nodiscard]] Result<ExportedDicts, std::string> export_dicts(const LoadedLibrary& loaded);

}  // namespace tessel::library
