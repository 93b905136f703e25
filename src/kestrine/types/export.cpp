// The dictionary form of entries.
//
// serialize_entry lays the entry and all its ancestors out breadth-first, so
// the parents of every node sit in one contiguous run after it, then builds
// the objects from the last node back to the first: when a node is built,
// its parents' objects are complete and are moved into its "parent" member.
// Members are inserted in key order, each at the end of its object, so no
// insertion searches.
#include "kestrine/types/export.hpp"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tessel::types {

namespace {

// Adds a member after every member of the object so far.
void put_last(json::Object& object, std::string_view key, json::Value&& value) {
    object.put(std::string(key), std::move(value));
}

json::Value format_string_or_null(const std::optional<FormatString>& value) {
    return value ? format_string_to_json_value(*value) : json::Value(nullptr);
}

// The entry's object; "parent" is taken from parent unless that is null,
// and with with_key the cite key is written under "id" and "key".
json::Value entry_object(const Entry& entry, json::Value* parent, bool with_key = false) {
    json::Value object{json::Object{}};
    auto& members = object.as_object();
    // Room for every member and no more: a larger block would often fall in
    // the allocator's slower size classes.
    // The full title is cited only, never exported.
    members.reserve(entry.extras().present_count() - (entry.full_title() ? 1 : 0) + 1 + (entry.title ? 1 : 0) +
                    (entry.author ? 1 : 0) + (entry.date ? 1 : 0) + (parent ? 1 : 0) + (with_key ? 2 : 0));
    auto put = [&](std::string_view key, json::Value&& value) { put_last(members, key, std::move(value)); };
    auto put_format = [&](std::string_view key, const std::optional<FormatString>& value) {
        if (value) put(key, format_string_to_json_value(*value));
    };

    put_format("abstract", entry.abstract());
    if (entry.affiliated()) {
        const auto& groups = *entry.affiliated();
        if (groups.size() == 1) {
            put("affiliated", persons_with_roles_to_json_value(groups.front()));
        } else {
            json::Array array;
            array.reserve(groups.size());
            for (const PersonsWithRoles& group : groups) array.push_back(persons_with_roles_to_json_value(group));
            put("affiliated", json::Value(std::move(array)));
        }
    }
    put_format("archive", entry.archive());
    put_format("archive-location", entry.archive_location());
    if (entry.author) put("author", persons_to_json_value(*entry.author));
    put_format("call-number", entry.call_number());
    if (entry.chapter()) put("chapter", maybe_typed_numeric_to_json_value(*entry.chapter()));
    if (entry.date) put("date", date_to_json_value(*entry.date));
    if (entry.edition()) put("edition", maybe_typed_numeric_to_json_value(*entry.edition()));
    if (entry.editor()) put("editor", persons_to_json_value(*entry.editor()));
    put_format("genre", entry.genre());
    if (with_key) put("id", json::Value(entry.key));
    if (entry.issue()) put("issue", maybe_typed_numeric_to_json_value(*entry.issue()));
    if (with_key) put("key", json::Value(entry.key));
    if (entry.language()) put("language", json::Value(entry.language()->to_string()));
    put_format("location", entry.location());
    put_format("note", entry.note());
    put_format("organization", entry.organization());
    if (entry.page_range()) put("page-range", json::Value(maybe_typed_page_ranges_to_string(*entry.page_range())));
    if (entry.page_total()) put("page-total", numeric_to_json_value(*entry.page_total()));
    if (parent) put("parent", std::move(*parent));
    if (entry.publisher()) put("publisher", publisher_to_json_value(*entry.publisher()));
    if (entry.runtime()) put("runtime", json::Value(maybe_typed_duration_to_string(*entry.runtime())));
    if (entry.serial_number()) {
        json::Object numbers;
        for (const auto& [name, value] : *entry.serial_number())
            numbers.put(name, json::Value(value));
        put("serial-number", json::Value(std::move(numbers)));
    }
    if (entry.time_range()) put("time-range", json::Value(maybe_typed_duration_range_to_string(*entry.time_range())));
    put_format("title", entry.title);
    put("type", json::Value(entry_type_lower_name(entry.entry_type)));
    if (entry.url()) put("url", url_to_json_value(*entry.url()));
    if (entry.volume()) put("volume", maybe_typed_numeric_to_json_value(*entry.volume()));
    if (entry.volume_total()) put("volume-total", numeric_to_json_value(*entry.volume_total()));
    return object;
}

// The "parent" value made of the parents' finished objects: one object for
// one parent, an array for several.
json::Value parents_value(std::vector<json::Value>& built, std::size_t first, std::size_t count) {
    if (count == 1) return std::move(built[first]);
    json::Array array;
    array.reserve(count);
    for (std::size_t i = 0; i < count; ++i) array.push_back(std::move(built[first + i]));
    return json::Value(std::move(array));
}

struct Node {
    const Entry* entry;
    std::size_t first_parent;  // index of its first parent's node
};

// The entries of the given roots and all their ancestors, breadth-first;
// the roots come first, and every node's parents form one run.
std::vector<Node> lay_out(std::span<const Entry> roots) {
    std::vector<Node> nodes;
    nodes.reserve(roots.size());
    for (const Entry& root : roots) nodes.push_back({&root, 0});
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].first_parent = nodes.size();
        for (const Entry& parent : nodes[i].entry->parents) nodes.push_back({&parent, 0});
    }
    return nodes;
}

// Builds the objects of all nodes; the first roots.size() hold the roots'.
std::vector<json::Value> build_all(std::span<const Entry> roots) {
    std::vector<Node> nodes = lay_out(roots);
    std::vector<json::Value> built(nodes.size());
    for (std::size_t i = nodes.size(); i-- > 0;) {
        const Entry& entry = *nodes[i].entry;
        if (entry.parents.empty()) {
            built[i] = entry_object(entry, nullptr);
        } else {
            json::Value parent = parents_value(built, nodes[i].first_parent, entry.parents.size());
            built[i] = entry_object(entry, &parent);
        }
    }
    built.resize(roots.size());
    return built;
}

}  // namespace

namespace {

json::Value serialize(const Entry& entry, bool with_key) {
    if (entry.parents.empty()) return entry_object(entry, nullptr, with_key);
    // The common shape, parents without parents of their own, needs no layout.
    bool shallow = true;
    for (const Entry& parent : entry.parents) shallow = shallow && parent.parents.empty();
    if (shallow) {
        json::Value parent;
        if (entry.parents.size() == 1) {
            parent = entry_object(entry.parents.front(), nullptr);
        } else {
            json::Array array;
            array.reserve(entry.parents.size());
            for (const Entry& p : entry.parents) array.push_back(entry_object(p, nullptr));
            parent = json::Value(std::move(array));
        }
        return entry_object(entry, &parent, with_key);
    }
    std::vector<json::Value> built = build_all(std::span<const Entry>(&entry, 1));
    if (with_key) {
        built.front().set("id", json::Value(entry.key));
        built.front().set("key", json::Value(entry.key));
    }
    return std::move(built.front());
}

}  // namespace

json::Value serialize_entry(const Entry& entry) { return serialize(entry, false); }

json::Value serialize_entry_with_key(const Entry& entry) { return serialize(entry, true); }

void serialize_parent_field(json::Value& object, std::span<const Entry> parents) {
    if (parents.empty()) return;
    std::vector<json::Value> built = build_all(parents);
    object.set("parent", parents_value(built, 0, parents.size()));
}

void serialize_format_string_field(json::Value& object, std::string_view key,
                                   const std::optional<FormatString>& value) {
    object.set(std::string(key), format_string_or_null(value));
}

json::Value chunked_string_to_json_value(const ChunkedString& string) {
    return json::Value(chunked_string_to_formattable(string));
}

json::Value format_string_to_json_value(const FormatString& string) {
    if (!string.short_form) return chunked_string_to_json_value(string.value);
    json::Object object;
    put_last(object, "short", chunked_string_to_json_value(*string.short_form));
    put_last(object, "value", chunked_string_to_json_value(string.value));
    return json::Value(std::move(object));
}

json::Value date_to_json_value(const Date& date) {
    if (!date.month) return json::Value(static_cast<std::int64_t>(date.year));
    return json::Value(date_to_string(date));
}

json::Value numeric_to_json_value(const Numeric& numeric) {
    if (numeric.is_single() && !numeric.prefix && !numeric.suffix)
        return json::Value(static_cast<std::int64_t>(std::get<0>(numeric.value)));
    return json::Value(numeric_to_string(numeric));
}

json::Value maybe_typed_numeric_to_json_value(const MaybeTyped<Numeric>& value) {
    if (const Numeric* typed = value.typed()) return numeric_to_json_value(*typed);
    return json::Value(*value.text());
}

json::Value person_to_json_value(const Person& person) {
    const std::optional<std::string_view> prefix = person.prefix();
    const std::optional<std::string_view> alias = person.alias();
    if (!prefix && !alias) return json::Value(person_to_display(person));
    json::Object object;
    if (alias) put_last(object, "alias", json::Value(*alias));
    if (const auto given_name = person.given_name()) put_last(object, "given-name", json::Value(*given_name));
    put_last(object, "name", json::Value(person.name()));
    if (prefix) put_last(object, "prefix", json::Value(*prefix));
    if (const auto suffix = person.suffix()) put_last(object, "suffix", json::Value(*suffix));
    return json::Value(std::move(object));
}

json::Value persons_to_json_value(std::span<const Person> persons) {
    if (persons.size() == 1) return person_to_json_value(persons.front());
    json::Array array;
    array.reserve(persons.size());
    for (const Person& person : persons) array.push_back(person_to_json_value(person));
    return json::Value(std::move(array));
}

json::Value persons_with_roles_to_json_value(const PersonsWithRoles& group) {
    json::Object object;
    put_last(object, "names", persons_to_json_value(group.names));
    // A free-text role has no name of its own in the table; its text stands in.
    std::optional<std::string_view> name = person_role_name(group.role);
    put_last(object, "role", json::Value(name ? std::string(*name) : group.role.text));
    return json::Value(std::move(object));
}

json::Value publisher_to_json_value(const Publisher& publisher) {
    if (!publisher.location) return format_string_or_null(publisher.name);
    json::Object object;
    put_last(object, "location", format_string_to_json_value(*publisher.location));
    put_last(object, "name", format_string_or_null(publisher.name));
    return json::Value(std::move(object));
}

json::Value url_to_json_value(const QualifiedUrl& url) {
    if (!url.visit_date) return json::Value(url.value.href());
    json::Object object;
    put_last(object, "date", date_to_json_value(*url.visit_date));
    put_last(object, "value", json::Value(url.value.href()));
    return json::Value(std::move(object));
}

}  // namespace tessel::types
