#include "library/query.hpp"

#include <algorithm>

#include "kestrine/selectors/selector.hpp"
#include "kestrine/types/export.hpp"
#include "raw/quote.hpp"

namespace tessel::library {
namespace {

std::optional<std::string> volume_text(const types::Entry& entry) {
    if (!entry.volume()) return std::nullopt;
    return types::maybe_typed_numeric_to_string(*entry.volume());
}

// The summary's own fields; parents are left to the caller.
void fill_summary(const types::Entry& entry, EntrySummary& summary) {
    summary.key = entry.key;
    summary.entry_type = types::entry_type_name(entry.entry_type);
    if (entry.title) summary.title = types::chunked_string_to_display(entry.title->value);
    summary.volume = volume_text(entry);
    if (!summary.volume && !entry.parents.empty()) summary.volume = volume_text(entry.parents.front());
    if (entry.serial_number()) {
        if (auto doi = entry.serial_number()->find("doi"); doi != entry.serial_number()->end()) summary.doi = doi->second;
    }
}

bool only_keys(std::span<const ProjectionField> fields) {
    return std::all_of(fields.begin(), fields.end(), [](ProjectionField f) { return f == ProjectionField::Key; });
}

ProjectedRow key_row(const std::string& key, std::size_t cells) { return ProjectedRow(cells, key); }

std::string missing_reference(std::string_view key) { return "missing reference " + raw::quote_debug(key); }

}  // namespace

EntrySummary entry_summary(const types::Entry& entry) {
    // Parents are walked with a stack of their own, like every other walk
    // over entries.
    EntrySummary root;
    std::vector<std::pair<const types::Entry*, EntrySummary*>> pending{{&entry, &root}};
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        fill_summary(*source, *target);
        // Sized once, so the pointers taken below stay valid.
        target->parents.resize(source->parents.size());
        for (std::size_t i = 0; i < source->parents.size(); ++i)
            pending.emplace_back(&source->parents[i], &target->parents[i]);
    }
    return root;
}

std::vector<std::string> collect_entry_keys(const types::Library& library) {
    std::vector<std::string> keys;
    keys.reserve(library.size());
    for (const auto& [key, entry] : library) keys.push_back(key);
    return keys;
}

EntryIndex init_library_entry_index(const types::Library& library) {
    EntryIndex index;
    index.summaries.reserve(library.size());
    for (const auto& [key, entry] : library) index.summaries.push_back(entry_summary(entry));
    index.positions.reserve(index.summaries.size());
    for (std::size_t i = 0; i < index.summaries.size(); ++i) index.positions.emplace(index.summaries[i].key, i);
    return index;
}

const std::vector<std::string>& LoadedLibrary::keys() const {
    return keys_.get_or_init([&] { return collect_entry_keys(*library_); });
}

const EntryIndex& LoadedLibrary::entry_index() const {
    return index_.get_or_init([&] { return init_library_entry_index(*library_); });
}

const EntrySummary* library_find_entry(const LoadedLibrary& loaded, std::string_view key) {
    const EntryIndex& index = loaded.entry_index();
    if (index.positions.empty()) return nullptr;
    const auto found = index.positions.find(key);
    return found == index.positions.end() ? nullptr : &index.summaries[found->second];
}

Result<std::vector<EntrySummary>, std::string> select_entries(const LoadedLibrary& loaded, std::string_view selector) {
    auto parsed = selectors::parse_selector_expr(selector);
    if (!parsed) return Err{"invalid selector: " + selectors::selector_error_display(parsed.error())};
    std::vector<EntrySummary> matched;
    for (const auto& [key, entry] : loaded.library())
        if (selectors::selector_apply(*parsed, entry)) matched.push_back(entry_summary(entry));
    return matched;
}

Result<ProjectionField, std::string> parse_projection_field(std::string_view name) {
    if (name == "key") return ProjectionField::Key;
    if (name == "entry_type") return ProjectionField::EntryType;
    if (name == "type") return ProjectionField::Type;
    if (name == "title") return ProjectionField::Title;
    if (name == "doi") return ProjectionField::Doi;
    if (name == "volume") return ProjectionField::Volume;
    return Err{"unsupported projection field " + raw::quote_debug(name)};
}

ProjectedRow project_entry(const EntrySummary& summary, std::span<const ProjectionField> fields) {
    ProjectedRow row;
    row.reserve(fields.size());
    for (ProjectionField field : fields) {
        switch (field) {
            case ProjectionField::Key: row.emplace_back(summary.key); break;
            case ProjectionField::EntryType:
            case ProjectionField::Type: row.emplace_back(std::string(summary.entry_type)); break;
            case ProjectionField::Title: row.push_back(summary.title); break;
            case ProjectionField::Doi: row.push_back(summary.doi); break;
            case ProjectionField::Volume: row.push_back(summary.volume); break;
        }
    }
    return row;
}

Result<std::vector<ProjectedRow>, std::string> project_entries(const LoadedLibrary& loaded,
                                                               std::span<const ProjectionField> fields,
                                                               const std::optional<std::vector<std::string>>& keys) {
    const types::Library& library = loaded.library();
    std::vector<ProjectedRow> rows;
    if (only_keys(fields)) {
        if (keys) {
            for (const std::string& key : *keys)
                if (!library.contains(key)) return Err{missing_reference(key)};
            rows.reserve(keys->size());
            for (const std::string& key : *keys) rows.push_back(key_row(key, fields.size()));
        } else {
            const std::vector<std::string>& all = loaded.keys();
            rows.reserve(all.size());
            for (const std::string& key : all) rows.push_back(key_row(key, fields.size()));
        }
        return rows;
    }
    if (keys) {
        rows.reserve(keys->size());
        for (const std::string& key : *keys) {
            const types::Entry* entry = library.find(key);
            if (!entry) return Err{missing_reference(key)};
            rows.push_back(project_entry(entry_summary(*entry), fields));
        }
        return rows;
    }
    const EntryIndex& index = loaded.entry_index();
    rows.reserve(index.summaries.size());
    for (const EntrySummary& summary : index.summaries) rows.push_back(project_entry(summary, fields));
    return rows;
}

Result<ExportedDicts, std::string> export_dicts(const LoadedLibrary& loaded) {
    // Members are put in key order, so each dictionary lists its keys in byte
    // order. The library's key is its entry's key.
    std::vector<const types::Entry*> entries;
    entries.reserve(loaded.library().size());
    for (const auto& [key, entry] : loaded.library()) entries.push_back(&entry);
    ExportedDicts exported;
    exported.values = types::export_entries(exported.arena, entries, true);
    return exported;
}

}  // namespace tessel::library
