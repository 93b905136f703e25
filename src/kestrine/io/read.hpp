// Shared pieces of the YAML readers: the entry record, the helpers every
// value reader uses, and the readers of each value form.
//
// Each form has two readers. The event reader (..._from_yaml) reads the next
// value from the YAML events; it is handed the value's key path and gives its
// errors the value's position and path, unless the form is tried on a buffer
// (fields that fall back to text, serial numbers, parents), whose failure
// takes the position of the entry. The content reader (..._from_content)
// reads a buffered node and gives errors without position; they only decide
// between alternatives and never reach users. Null values are taken by the
// callers, except where a reader says it handles them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kestrine/types/types.hpp"
#include "platform/base/result.hpp"
#include "platform/yaml/yaml.hpp"

namespace tessel::io::detail {

using yaml::BufferedContent;
using yaml::Content;
using yaml::ContentKind;
using yaml::Error;
using yaml::Event;
using yaml::EventKind;
using yaml::Mark;
using yaml::Path;
using yaml::Reader;
using yaml::Scalar;
using yaml::ScalarKind;
using yaml::TagKind;

template <class T>
using Read = Result<T, Error>;

// The entry as written, before its type is settled and its parents become
// entries. fields->key and fields->entry_type are not used. A top-level
// entry's fields are read into a record on the caller's frame; a parent's
// live on the heap, so that the readers of nested parents keep small frames.
struct NakedEntry {
    NakedEntry() = default;
    explicit NakedEntry(types::EntryFields& target) noexcept : owned(nullptr), fields(&target) {}

    std::optional<types::EntryType> type;
    std::vector<NakedEntry> parents;  // one parent is a list of one
    std::unique_ptr<types::EntryFields> owned = std::make_unique<types::EntryFields>();
    types::EntryFields* fields = owned.get();
};

// ---------------------------------------------------------------------------
// Helpers

// The first event of the next value, after following an alias; not taken.
[[nodiscard]] Read<const Event*> peek_value(Reader& r);

// Runs read(event) on the first event of the next value (alias followed, not
// taken) and gives an error without position the value's position and path.
template <class F>
auto read_value(Reader& r, const Path& path, F&& read) -> std::invoke_result_t<F, const Event&> {
    auto before = r.peek();
    if (!before) return Err{std::move(before.error())};
    Mark mark = (*before)->mark;
    auto event = peek_value(r);
    if (!event) {
        yaml::fix(event.error(), mark, path);
        return Err{std::move(event.error())};
    }
    auto result = read(**event);
    if (!result) yaml::fix(result.error(), (*event)->mark, path);
    return result;
}

Error rejected(const Reader& r, const Event& event, std::string_view expected);

// A value written as a text or as a mapping, from the events: a local tag
// fails as an enum, a mapping goes to visit_map(event), a scalar that
// resolves to text is taken and goes to visit_str(text); anything else fails
// with "invalid type: {found}, expected {expecting}".
template <class T, class M, class S>
[[nodiscard]] Read<T> text_or_mapping_from_yaml(Reader& r, const Path& path, std::string_view expecting,
                                                M&& visit_map, S&& visit_str) {
    return read_value(r, path, [&](const Event& e) -> Read<T> {
        if (e.tag_kind == TagKind::Local) return Err{yaml::invalid_type(yaml::found_enum, expecting)};
        if (e.kind == EventKind::MappingStart) return visit_map(e);
        if (e.kind != EventKind::Scalar) return Err{rejected(r, e, expecting)};
        auto scalar = yaml::resolve_scalar(e);
        if (!scalar) return Err{std::move(scalar.error())};
        if (scalar->kind != ScalarKind::Text) return Err{rejected(r, e, expecting)};
        (void)r.next();
        return visit_str(e.text());
    });
}

// A mapping key read from the events: the text of a scalar (any style, any
// tag), an alias followed first. A sequence or mapping key fails with
// "invalid type: sequence, expected {expected}", positioned at the key under
// the mapping's path.
struct Key {
    std::string_view text;
    bool direct = true;  // written as a scalar, not reached through an alias
};
[[nodiscard]] Read<Key> read_key(Reader& r, const Path& map_path, std::string_view expected);

// The key path of a key's value: the key's text, or "?" for a key that is no
// scalar of its own.
inline Path value_path(const Path& map_path, const Key& key) {
    return key.direct ? map_path.key(key.text) : map_path.unknown();
}

// The position of text in keys, or keys.size().
inline std::size_t key_index(std::string_view text, std::span<const std::string_view> keys) noexcept {
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == text) return i;
    return keys.size();
}

// The walk every struct-like mapping shares, from the events: takes one
// nesting level and the mapping's start at start, then each key; an unknown
// key's value is skipped, a repeated one fails with "duplicate field `...`",
// and any other value goes to read_field(index, value path), which must take
// it. field_of(key text) gives a key's index, or keys.size() (at most 32
// keys). Returns before the mapping's end, which the caller takes once the
// whole value checks out.
template <class Lookup, class F>
[[nodiscard]] Read<Unit> visit_fields_yaml(Reader& r, const Path& path, Mark start,
                                           std::span<const std::string_view> keys, Lookup&& field_of, F&& read_field) {
    auto depth = r.enter(start);
    if (!depth) return Err{std::move(depth.error())};
    (void)r.next();  // the mapping's start
    std::uint32_t given = 0;
    for (;;) {
        auto peeked = r.peek();
        if (!peeked) return Err{std::move(peeked.error())};
        if ((*peeked)->kind == EventKind::MappingEnd) return Unit{};
        auto key = read_key(r, path, "field identifier");
        if (!key) return Err{std::move(key.error())};
        const std::size_t field = field_of(key->text);
        if (field >= keys.size()) {
            r.skip();
            continue;
        }
        if (given & (1u << field)) return Err{yaml::duplicate_field(keys[field])};
        given |= 1u << field;
        auto read = read_field(field, value_path(path, *key));
        if (!read) return Err{std::move(read.error())};
    }
}

template <class F>
[[nodiscard]] Read<Unit> visit_fields_yaml(Reader& r, const Path& path, Mark start,
                                           std::span<const std::string_view> keys, F&& read_field) {
    return visit_fields_yaml(
        r, path, start, keys, [keys](std::string_view text) { return key_index(text, keys); }, read_field);
}

// What an event or node is, as messages name it, and the error of a reader
// that does not accept it: "invalid type: {found}, expected {expected}".
std::string found(const Reader& r, const Event& event);
Error rejected(const Reader& r, const Event& event, std::string_view expected);
Error rejected(Content content, std::string_view expected);

// The same walk over a buffered mapping: read_field(index, value node). A
// key is a text looked up by field_of, or an unsigned integer naming the
// field at that position; any other key fails with "invalid type: ...,
// expected field identifier".
template <class Lookup, class F>
[[nodiscard]] Read<Unit> visit_fields_content(Content mapping, std::span<const std::string_view> keys,
                                              Lookup&& field_of, F&& read_field) {
    std::uint32_t given = 0;
    for (auto [key, node] : mapping.pairs()) {
        std::size_t field = keys.size();
        if (key.kind() == ContentKind::Text) {
            field = field_of(key.text());
        } else if (key.kind() == ContentKind::Unsigned) {
            if (key.unsigned_value() < keys.size()) field = static_cast<std::size_t>(key.unsigned_value());
        } else {
            return Err{rejected(key, "field identifier")};
        }
        if (field >= keys.size()) continue;
        if (given & (1u << field)) return Err{yaml::duplicate_field(keys[field])};
        given |= 1u << field;
        auto read = read_field(field, node);
        if (!read) return Err{std::move(read.error())};
    }
    return Unit{};
}

template <class F>
[[nodiscard]] Read<Unit> visit_fields_content(Content mapping, std::span<const std::string_view> keys, F&& read_field) {
    return visit_fields_content(
        mapping, keys, [keys](std::string_view text) { return key_index(text, keys); }, read_field);
}

// Pushes a chunk of one kind: the whole text, even empty.
types::ChunkedString single_chunk(std::string_view text, types::ChunkKind kind);

// ---------------------------------------------------------------------------
// Library and entries

// Entries are written into a caller's Entry: they are large, and each move
// through a result would copy every field's storage.
[[nodiscard]] Read<Unit> entry_deserialize_yaml(Reader& r, std::string_view cite_key, types::Entry& out);
[[nodiscard]] Read<Unit> naked_entry_into_entry(NakedEntry&& entry, std::string_view cite_key,
                                                std::optional<types::EntryType> default_type, types::Entry& out);
types::EntryType parent_default_type(types::EntryType child) noexcept;

[[nodiscard]] Read<std::vector<NakedEntry>> parent_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<std::vector<NakedEntry>> parent_from_content(Content content);
[[nodiscard]] Read<NakedEntry> naked_entry_from_content(Content content);
[[nodiscard]] Read<std::vector<NakedEntry>> naked_entry_list_from_content(Content content);

// ---------------------------------------------------------------------------
// Value forms

// Formattable strings.
[[nodiscard]] Read<types::FormatString> format_string_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<std::optional<types::FormatString>> optional_format_string_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::FormatString> format_string_from_content(Content content);
[[nodiscard]] Read<types::Publisher> publisher_visit_str(std::string_view text);

// Persons, roles and affiliated persons.
[[nodiscard]] Read<std::vector<types::Person>> person_list_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<std::optional<std::vector<types::Person>>> optional_person_vec_from_content(Content content);
[[nodiscard]] Read<std::vector<types::PersonsWithRoles>> persons_with_roles_list_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<std::optional<std::vector<types::PersonsWithRoles>>> optional_persons_with_roles_vec_from_content(
    Content content);

// Dates.
[[nodiscard]] Read<types::Date> date_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<std::optional<types::Date>> optional_date_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::Date> date_from_content(Content content);

// Numbers, page ranges and durations.
[[nodiscard]] Read<types::Numeric> numeric_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::Numeric> numeric_from_content(Content content);
[[nodiscard]] Read<types::MaybeTyped<types::Numeric>> maybe_typed_numeric_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::MaybeTyped<types::PageRanges>> maybe_typed_page_ranges_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::MaybeTyped<types::DurationRange>> maybe_typed_duration_range_from_yaml(Reader& r,
                                                                                               const Path& path);
[[nodiscard]] Read<types::MaybeTyped<types::Duration>> maybe_typed_duration_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::MaybeTyped<types::Numeric>> maybe_typed_numeric_from_content(Content content);
[[nodiscard]] Read<types::MaybeTyped<types::PageRanges>> maybe_typed_page_ranges_from_content(Content content);
[[nodiscard]] Read<types::MaybeTyped<types::DurationRange>> maybe_typed_duration_range_from_content(Content content);
[[nodiscard]] Read<types::MaybeTyped<types::Duration>> maybe_typed_duration_from_content(Content content);
[[nodiscard]] Read<types::Duration> duration_from_content(Content content);

// Publishers and entry types.
[[nodiscard]] Read<types::Publisher> publisher_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::Publisher> publisher_from_content(Content content);
[[nodiscard]] Read<types::EntryType> entry_type_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::EntryType> entry_type_from_content(Content content);

// URLs.
[[nodiscard]] Read<types::QualifiedUrl> qualified_url_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::QualifiedUrl> qualified_url_from_content(Content content);

// Serial numbers and languages.
[[nodiscard]] Read<types::SerialNumber> serial_number_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::SerialNumber> serial_number_from_content(Content content);
[[nodiscard]] Read<types::LanguageId> language_from_yaml(Reader& r, const Path& path);
[[nodiscard]] Read<types::LanguageId> language_from_content(Content content);

}  // namespace tessel::io::detail
