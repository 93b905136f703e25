// The dictionary form of entries: JSON values with the keys and value shapes
// of the YAML bibliography format, absent fields left out.
//
// Object members are sorted by key (the JSON model does that), so insertion
// order is not visible. Export cannot fail: a person group with a free-text
// role is written with that text as its "role". Parents are exported
// bottom-up with a queue of their own, so any nesting depth is safe here.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kestrine/types/entry.hpp"
#include "platform/json/json.hpp"

namespace tessel::types {

// The entry's object built in the arena, with the cite key under "id" and
// "key" when with_key (as the library export hands entries to Python).
json::Node export_entry(json::Arena& arena, const Entry& entry, bool with_key);
// The objects of the entries in order, built in one arena.
std::vector<json::Node> export_entries(json::Arena& arena, std::span<const Entry* const> entries, bool with_key);

// The entry's object: "type" (the lower-case type name), every present
// field under its key, and "parent" when there are parents. The cite key is
// not written.
json::Value serialize_entry(const Entry& entry);
// The same with the cite key under "id" and under "key", as the library
// export hands entries to Python.
json::Value serialize_entry_with_key(const Entry& entry);

// Sets object["parent"]: the single parent's object, or an array of the
// parents' objects in order. parents must not be empty.
void serialize_parent_field(json::Value& object, std::span<const Entry> parents);

// Sets object[key] to format_string_to_json_value(value), or null when the
// value is absent; a member of that key is replaced.
void serialize_format_string_field(json::Value& object, std::string_view key,
                                   const std::optional<FormatString>& value);

// The shapes of single values, as the entry export writes them.
//   formattable: the lossless text form, or {"value", "short"} with a short form
json::Value chunked_string_to_json_value(const ChunkedString& string);
json::Value format_string_to_json_value(const FormatString& string);
//   date: the year as an integer without a month, else the text form
json::Value date_to_json_value(const Date& date);
//   numeric: an integer for a bare single number, else the text form
json::Value numeric_to_json_value(const Numeric& numeric);
json::Value maybe_typed_numeric_to_json_value(const MaybeTyped<Numeric>& value);
//   person: an object with "name", "given-name", "prefix", "suffix", "alias"
//   when it has a prefix or an alias, else its one-line text form
json::Value person_to_json_value(const Person& person);
//   persons: one person's value alone, else an array (also when empty)
json::Value persons_to_json_value(std::span<const Person> persons);
//   {"names": persons value, "role": the role's name, or a free-text role's text}
json::Value persons_with_roles_to_json_value(const PersonsWithRoles& group);
//   publisher: {"name", "location"} with a location, else the name (null if absent)
json::Value publisher_to_json_value(const Publisher& publisher);
//   url: its text, or {"value", "date"} with a visit date
json::Value url_to_json_value(const QualifiedUrl& url);

}  // namespace tessel::types
