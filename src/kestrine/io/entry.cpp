// The entry record: 28 fields chosen by key (or, in buffered parents, by
// position), each read by the reader of its value form.
//
// A top-level entry is read from the events and converted at once. A parent
// value is buffered whole and read as one entry or as a list of entries;
// every failure inside it becomes the single "OneOrMany" message.
#include <array>
#include <cstdint>

#include "kestrine/io/read.hpp"
#include "platform/base/internal_error.hpp"

namespace tessel::io::detail {

Read<Unit> entry_visit_mapping_yaml(Reader& r, std::string_view cite_key, const Path& path, Mark start,
                                    types::Entry& out);

namespace {

constexpr std::size_t field_count = 28;

constexpr std::array<std::string_view, field_count> field_names = {
    "type",     "parent",           "title",       "author",  "date",         "editor",     "affiliated",
    "publisher", "location",        "organization", "issue",  "chapter",      "volume",     "volume-total",
    "edition",  "page-range",       "page-total",  "time-range", "runtime",   "url",        "serial-number",
    "language", "archive",          "archive-location", "call-number", "note", "abstract",  "genre",
};

constexpr std::size_t parent_field = 1;
constexpr std::size_t serial_field = 20;

// The field a key names, or field_count.
std::size_t field_from_name(std::string_view text) noexcept {
    if (text.size() > 16) return field_count;  // longer than "archive-location"
    for (std::size_t i = 0; i < field_count; ++i)
        if (field_names[i] == text) return i;
    return text == "serial" ? serial_field : field_count;
}

std::optional<types::FormatString>* format_string_field(types::EntryFields& f, std::size_t field) noexcept {
    switch (field) {
    case 2: return &f.title;
    case 8: return &f.location;
    case 9: return &f.organization;
    case 22: return &f.archive;
    case 23: return &f.archive_location;
    case 24: return &f.call_number;
    case 25: return &f.note;
    case 26: return &f.abstract;
    case 27: return &f.genre;
    default: return nullptr;
    }
}

std::optional<types::MaybeTyped<types::Numeric>>* maybe_numeric_field(types::EntryFields& f, std::size_t field) noexcept {
    switch (field) {
    case 10: return &f.issue;
    case 11: return &f.chapter;
    case 12: return &f.volume;
    case 14: return &f.edition;
    default: return nullptr;
    }
}

template <class T, class U>
Read<Unit> store(Read<T>&& read, std::optional<U>& field) {
    if (!read) return Err{std::move(read.error())};
    field = std::move(*read);
    return Unit{};
}

// One non-null field value from the events.
Read<Unit> read_field_yaml(Reader& r, std::size_t field, const Path& path, NakedEntry& entry) {
    types::EntryFields& f = *entry.fields;
    if (auto* text = format_string_field(f, field)) return store(format_string_from_yaml(r, path), *text);
    if (auto* number = maybe_numeric_field(f, field)) return store(maybe_typed_numeric_from_yaml(r, path), *number);
    switch (field) {
    case 0: return store(entry_type_from_yaml(r, path), entry.type);
    case 1: {
        auto parents = parent_from_yaml(r, path);
        if (!parents) return Err{std::move(parents.error())};
        entry.parents = std::move(*parents);
        return Unit{};
    }
    case 3: return store(person_list_from_yaml(r, path), f.author);
    case 4: return store(date_from_yaml(r, path), f.date);
    case 5: return store(person_list_from_yaml(r, path), f.editor);
    case 6: return store(persons_with_roles_list_from_yaml(r, path), f.affiliated);
    case 7: return store(publisher_from_yaml(r, path), f.publisher);
    case 13: return store(numeric_from_yaml(r, path), f.volume_total);
    case 15: return store(maybe_typed_page_ranges_from_yaml(r, path), f.page_range);
    case 16: return store(numeric_from_yaml(r, path), f.page_total);
    case 17: return store(maybe_typed_duration_range_from_yaml(r, path), f.time_range);
    case 18: return store(maybe_typed_duration_from_yaml(r, path), f.runtime);
    case 19: return store(qualified_url_from_yaml(r, path), f.url);
    case 20: return store(serial_number_from_yaml(r, path), f.serial_number);
    case 21: return store(language_from_yaml(r, path), f.language);
    default: break;
    }
    throw InternalError("no reader for a YAML entry field");
}

// One field value from a buffered node; null has been handled except for
// the persons fields, whose readers take it themselves.
Read<Unit> read_field_content(Content value, std::size_t field, NakedEntry& entry) {
    types::EntryFields& f = *entry.fields;
    if (auto* text = format_string_field(f, field)) return store(format_string_from_content(value), *text);
    if (auto* number = maybe_numeric_field(f, field)) return store(maybe_typed_numeric_from_content(value), *number);
    switch (field) {
    case 0: return store(entry_type_from_content(value), entry.type);
    case 1: {
        auto parents = parent_from_content(value);
        if (!parents) return Err{std::move(parents.error())};
        entry.parents = std::move(*parents);
        return Unit{};
    }
    case 3: {
        auto persons = optional_person_vec_from_content(value);
        if (!persons) return Err{std::move(persons.error())};
        f.author = std::move(*persons);
        return Unit{};
    }
    case 4: return store(date_from_content(value), f.date);
    case 5: {
        auto persons = optional_person_vec_from_content(value);
        if (!persons) return Err{std::move(persons.error())};
        f.editor = std::move(*persons);
        return Unit{};
    }
    case 6: {
        auto groups = optional_persons_with_roles_vec_from_content(value);
        if (!groups) return Err{std::move(groups.error())};
        f.affiliated = std::move(*groups);
        return Unit{};
    }
    case 7: return store(publisher_from_content(value), f.publisher);
    case 13: return store(numeric_from_content(value), f.volume_total);
    case 15: return store(maybe_typed_page_ranges_from_content(value), f.page_range);
    case 16: return store(numeric_from_content(value), f.page_total);
    case 17: return store(maybe_typed_duration_range_from_content(value), f.time_range);
    case 18: return store(maybe_typed_duration_from_content(value), f.runtime);
    case 19: return store(qualified_url_from_content(value), f.url);
    case 20: return store(serial_number_from_content(value), f.serial_number);
    case 21: return store(language_from_content(value), f.language);
    default: break;
    }
    throw InternalError("no reader for a YAML entry field");
}

// A field value of a buffered entry: null leaves the field absent, except
// that a null parent fails.
Read<Unit> read_buffered_value(Content value, std::size_t field, NakedEntry& entry) {
    bool persons = field == 3 || field == 5 || field == 6;
    if (value.is_null() && !persons) {
        if (field == parent_field) return Err{yaml::custom_error("a parent cannot be null")};
        return Unit{};
    }
    return read_field_content(value, field, entry);
}

Read<NakedEntry> naked_entry_visit_map_content(Content mapping) {
    NakedEntry entry;
    auto walked = visit_fields_content(mapping, field_names, field_from_name, [&](std::size_t field, Content value) {
        return read_buffered_value(value, field, entry);
    });
    if (!walked) return Err{std::move(walked.error())};
    return entry;
}

Read<NakedEntry> naked_entry_visit_seq_content(Content sequence) {
    if (sequence.size() == 0) return Err{yaml::invalid_length(0, "struct NakedEntry with 28 elements")};
    if (sequence.size() > field_count)
        return Err{yaml::invalid_length(sequence.size(), "fewer elements in sequence")};
    NakedEntry entry;
    std::size_t field = 0;
    for (Content value : sequence.children()) {
        auto read = read_buffered_value(value, field++, entry);
        if (!read) return Err{std::move(read.error())};
    }
    return entry;
}

}  // namespace

Read<Unit> entry_visit_mapping_yaml(Reader& r, std::string_view cite_key, const Path& path, Mark start,
                                    types::Entry& out) {
    types::EntryFields fields;
    NakedEntry entry(fields);
    auto walked = visit_fields_yaml(r, path, start, field_names, field_from_name,
                                    [&](std::size_t field, const Path& value) -> Read<Unit> {
        if (field != parent_field) {
            auto null = r.take_null();
            if (!null) return Err{std::move(null.error())};
            if (*null) return Unit{};
        }
        return read_field_yaml(r, field, value, entry);
    });
    if (!walked) return Err{std::move(walked.error())};
    auto converted = naked_entry_into_entry(std::move(entry), cite_key, std::nullopt, out);
    if (converted) (void)r.next();  // the mapping's end
    return converted;
}

Read<std::vector<NakedEntry>> parent_from_yaml(Reader& r, const Path& path) {
    auto buffered = r.buffer(path);
    if (!buffered) return Err{std::move(buffered.error())};
    return parent_from_content(buffered->root());
}

Read<std::vector<NakedEntry>> parent_from_content(Content content) {
    auto one = naked_entry_from_content(content);
    if (one) {
        std::vector<NakedEntry> parents;
        parents.push_back(std::move(*one));
        return parents;
    }
    auto many = naked_entry_list_from_content(content);
    if (many) return many;
    return Err{yaml::custom_error("data did not match any variant of untagged enum OneOrMany")};
}

Read<NakedEntry> naked_entry_from_content(Content content) {
    if (content.kind() == ContentKind::Mapping) return naked_entry_visit_map_content(content);
    if (content.kind() == ContentKind::Sequence) return naked_entry_visit_seq_content(content);
    return Err{rejected(content, "struct NakedEntry")};
}

Read<std::vector<NakedEntry>> naked_entry_list_from_content(Content content) {
    if (content.kind() != ContentKind::Sequence) return Err{rejected(content, "a sequence")};
    std::vector<NakedEntry> entries;
    entries.reserve(content.size());
    for (Content element : content.children()) {
        if (element.kind() != ContentKind::Mapping && element.kind() != ContentKind::Sequence)
            return Err{rejected(element, "struct NakedEntry")};
        auto entry = element.kind() == ContentKind::Mapping ? naked_entry_visit_map_content(element)
                                                            : naked_entry_visit_seq_content(element);
        if (!entry) return Err{std::move(entry.error())};
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace tessel::io::detail
