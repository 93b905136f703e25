// Persons, person lists, roles and the groups of the affiliated field.
//
// A person is a name text cut at its commas (family name, [suffix,] given
// name) or a mapping of named parts; a list is one person or a sequence of
// them. A group names its persons and one role, written by name, by a local
// tag (!translator) or, in buffered parents, as a mapping {translator: ~}.
#include <array>
#include <vector>

#include "kestrine/io/read.hpp"

namespace tessel::io::detail {
namespace {

constexpr std::string_view expecting_person = "a name string or a dictionary with a \"name\" key";
constexpr std::string_view expecting_list = "a map, a string, or a list";
constexpr std::string_view expecting_group = "struct PersonsWithRoles";
constexpr std::string_view expecting_tag = "a YAML tag starting with '!'";

constexpr std::array<std::string_view, 6> person_keys = {"name", "given-name", "prefix", "suffix", "comma-suffix", "alias"};
constexpr std::array<std::string_view, 2> group_keys = {"names", "role"};
constexpr std::size_t role_count = 20;

// ---------------------------------------------------------------------------
// Persons

Read<types::Person> person_visit_str(std::string_view text) {
    // Three parts at most make a person; a fourth is enough to refuse it.
    std::array<std::string_view, 4> parts;
    std::size_t count = 0;
    for (std::size_t start = 0; count < parts.size();) {
        std::size_t comma = text.find(',', start);
        parts[count++] = text.substr(start, comma - start);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    auto person = types::person_from_parts(std::span<const std::string_view>(parts.data(), count));
    if (!person) return Err{yaml::custom_error(std::string(types::person_error_message(person.error())))};
    return std::move(*person);
}

// The parts of a person mapping, filled by either reader.
struct PersonParts {
    std::optional<std::string> name;
    std::array<std::optional<std::string>, 4> texts;  // given-name, prefix, suffix, alias
    bool comma_suffix = false;

    static std::size_t text_slot(std::size_t field) noexcept { return field == 5 ? 3 : field - 1; }

    Read<types::Person> finish() {
        if (!name) return Err{yaml::missing_field("name")};
        types::PersonParts parts;
        parts.name = *name;
        parts.given_name = texts[0];
        parts.prefix = texts[1];
        parts.suffix = texts[2];
        parts.alias = texts[3];
        parts.comma_suffix = comma_suffix;
        return types::Person(parts);
    }
};

Read<types::Person> person_visit_map_yaml(Reader& r, const Path& path, Mark start) {
    PersonParts parts;
    auto walked = visit_fields_yaml(r, path, start, person_keys, [&](std::size_t field, const Path& value) -> Read<Unit> {
        if (field != 0 && field != 4) {
            auto null = r.take_null();
            if (!null) return Err{std::move(null.error())};
            if (*null) return Unit{};
        }
        return read_value(r, value, [&](const Event& e) -> Read<Unit> {
            if (field == 4) {
                // Only the plain words; a quoted "true" is text.
                auto b = e.kind == EventKind::Scalar && e.style == yaml::ScalarStyle::Plain ? yaml::parse_bool(e.text())
                                                                                             : std::nullopt;
                if (!b) return Err{rejected(r, e, "a boolean")};
                parts.comma_suffix = *b;
            } else {
                // Any scalar gives its text as written: ~, 123 and true are names.
                if (e.kind != EventKind::Scalar) return Err{rejected(r, e, "a string")};
                if (field == 0) parts.name = std::string(e.text());
                else parts.texts[PersonParts::text_slot(field)] = std::string(e.text());
            }
            (void)r.next();
            return Unit{};
        });
    });
    if (!walked) return Err{std::move(walked.error())};
    auto person = parts.finish();
    if (person) (void)r.next();  // the mapping's end
    return person;
}

Read<types::Person> person_visit_map_content(Content mapping) {
    PersonParts parts;
    auto walked = visit_fields_content(mapping, person_keys, [&](std::size_t field, Content node) -> Read<Unit> {
        if (field == 4) {
            if (node.kind() != ContentKind::Bool) return Err{rejected(node, "a boolean")};
            parts.comma_suffix = node.boolean();
        } else if (field == 0 || !node.is_null()) {
            if (node.kind() != ContentKind::Text) return Err{rejected(node, "a string")};
            if (field == 0) parts.name = std::string(node.text());
            else parts.texts[PersonParts::text_slot(field)] = std::string(node.text());
        }
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    return parts.finish();
}

// One person from the events: a text or a mapping.
Read<types::Person> person_from_yaml(Reader& r, const Path& path) {
    return text_or_mapping_from_yaml<types::Person>(
        r, path, expecting_person, [&](const Event& e) { return person_visit_map_yaml(r, path, e.mark); },
        person_visit_str);
}

Read<types::Person> person_from_content(Content content) {
    if (content.kind() == ContentKind::Text) return person_visit_str(content.text());
    if (content.kind() == ContentKind::Mapping) return person_visit_map_content(content);
    return Err{rejected(content, expecting_person)};
}

Read<std::vector<types::Person>> person_list_from_content(Content content) {
    std::vector<types::Person> persons;
    if (content.kind() == ContentKind::Sequence) {
        persons.reserve(content.size());
        for (Content element : content.children()) {
            auto person = person_from_content(element);
            if (!person) return Err{std::move(person.error())};
            persons.push_back(std::move(*person));
        }
        return persons;
    }
    if (content.kind() == ContentKind::Text || content.kind() == ContentKind::Mapping ||
        content.kind() == ContentKind::Unsigned || content.kind() == ContentKind::Signed) {
        auto person = person_from_content(content);
        if (!person) return Err{std::move(person.error())};
        persons.push_back(std::move(*person));
        return persons;
    }
    return Err{rejected(content, expecting_list)};
}

// ---------------------------------------------------------------------------
// Roles

std::array<std::string_view, role_count> role_names() {
    std::array<std::string_view, role_count> names{};
    for (std::size_t i = 0; i < role_count; ++i)
        names[i] = types::person_role_kind_name(static_cast<types::PersonRoleKind>(i));
    return names;
}

Read<types::PersonRole> person_role_from_name(std::string_view text) {
    auto role = types::person_role_from_name(text);
    if (role && role->kind != types::PersonRoleKind::Unknown) return std::move(*role);
    static const auto names = role_names();
    return Err{yaml::unknown_variant(text, names)};
}

Read<types::PersonRole> person_role_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<types::PersonRole> {
        if (e.tag_kind == TagKind::Local) {
            // The tag names the role; the tagged value must be empty.
            auto role = person_role_from_name(r.document().tag(e).substr(1));
            if (!role) return Err{std::move(role.error())};
            if (e.kind != EventKind::Scalar)
                return Err{yaml::invalid_type(e.kind == EventKind::SequenceStart ? yaml::found_sequence : yaml::found_map, "unit")};
            bool empty = e.style == yaml::ScalarStyle::Plain && (e.text().empty() || yaml::is_null_word(e.text()));
            if (!empty) return Err{yaml::invalid_value(yaml::found_string(e.text()), "null")};
            (void)r.next();
            return role;
        }
        if (e.kind == EventKind::SequenceStart) return Err{yaml::invalid_type(yaml::found_sequence, expecting_tag)};
        if (e.kind == EventKind::MappingStart) return Err{yaml::invalid_type(yaml::found_map, expecting_tag)};
        (void)r.next();
        return person_role_from_name(e.text());
    });
}

Read<types::PersonRole> person_role_from_content(Content content) {
    if (content.kind() == ContentKind::Text) return person_role_from_name(content.text());
    if (content.kind() != ContentKind::Mapping) return Err{rejected(content, "string or map")};
    if (content.size() != 1) return Err{yaml::invalid_value(yaml::found_map, "map with a single key")};
    auto [key, value] = *content.pairs().begin();
    Read<types::PersonRole> role = Err{rejected(key, "variant identifier")};
    if (key.kind() == ContentKind::Text) {
        role = person_role_from_name(key.text());
    } else if (key.kind() == ContentKind::Unsigned) {
        if (key.unsigned_value() >= role_count)
            return Err{yaml::invalid_value(yaml::found_content(key), "variant index 0 <= i < 20")};
        role = types::PersonRole::named(static_cast<types::PersonRoleKind>(key.unsigned_value()));
    }
    if (!role) return role;
    if (!value.is_null()) return Err{rejected(value, "unit")};
    return role;
}

// ---------------------------------------------------------------------------
// Groups

struct GroupParts {
    std::optional<std::vector<types::Person>> names;
    std::optional<types::PersonRole> role;

    Read<types::PersonsWithRoles> finish() {
        if (!names) return Err{yaml::missing_field("names")};
        if (!role) return Err{yaml::missing_field("role")};
        return types::PersonsWithRoles{std::move(*names), std::move(*role)};
    }
};

Read<types::PersonsWithRoles> persons_with_roles_visit_map_yaml(Reader& r, const Path& path, Mark start) {
    GroupParts parts;
    auto walked = visit_fields_yaml(r, path, start, group_keys, [&](std::size_t field, const Path& value) -> Read<Unit> {
        if (field == 0) {
            auto names = person_list_from_yaml(r, value);
            if (!names) return Err{std::move(names.error())};
            parts.names = std::move(*names);
        } else {
            auto role = person_role_from_yaml(r, value);
            if (!role) return Err{std::move(role.error())};
            parts.role = std::move(*role);
        }
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    auto group = parts.finish();
    if (group) (void)r.next();  // the mapping's end
    return group;
}

// One element of the affiliated sequence.
Read<types::PersonsWithRoles> persons_with_roles_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<types::PersonsWithRoles> {
        if (e.kind == EventKind::MappingStart) return persons_with_roles_visit_map_yaml(r, path, e.mark);
        if (e.kind == EventKind::Void ||
            (e.kind == EventKind::Scalar && e.style == yaml::ScalarStyle::Plain && e.text().empty() &&
             e.tag_kind != TagKind::Local))
            return Err{yaml::missing_field("names")};  // read as an empty mapping
        return Err{rejected(r, e, expecting_group)};
    });
}

Read<types::PersonsWithRoles> persons_with_roles_visit_map_content(Content mapping) {
    GroupParts parts;
    auto walked = visit_fields_content(mapping, group_keys, [&](std::size_t field, Content node) -> Read<Unit> {
        if (field == 0) {
            if (node.is_null()) return Err{rejected(node, expecting_list)};
            auto names = person_list_from_content(node);
            if (!names) return Err{std::move(names.error())};
            parts.names = std::move(*names);
        } else {
            auto role = person_role_from_content(node);
            if (!role) return Err{std::move(role.error())};
            parts.role = std::move(*role);
        }
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    return parts.finish();
}

Read<types::PersonsWithRoles> persons_with_roles_from_sequence_content(Content sequence) {
    if (sequence.size() != 2) return Err{yaml::invalid_length(sequence.size(), "struct PersonsWithRoles with 2 elements")};
    auto it = sequence.children().begin();
    Content names_node = *it;
    Content role_node = *++it;
    if (names_node.is_null()) return Err{rejected(names_node, expecting_list)};
    auto names = person_list_from_content(names_node);
    if (!names) return Err{std::move(names.error())};
    auto role = person_role_from_content(role_node);
    if (!role) return Err{std::move(role.error())};
    return types::PersonsWithRoles{std::move(*names), std::move(*role)};
}

// Reads the items of a sequence whose start event e has been peeked, each
// with read_one at its own index path, appending them to items.
template <class T, class F>
Read<std::vector<T>> read_sequence(Reader& r, const Event& e, const Path& path, std::vector<T>& items, F read_one) {
    auto depth = r.enter(e.mark);
    if (!depth) return Err{std::move(depth.error())};
    (void)r.next();
    for (std::size_t i = 0;; ++i) {
        auto peeked = r.peek();
        if (!peeked) return Err{std::move(peeked.error())};
        if ((*peeked)->kind == EventKind::SequenceEnd) break;
        auto item = read_one(r, path.index(i));
        if (!item) return Err{std::move(item.error())};
        items.push_back(std::move(*item));
    }
    (void)r.next();
    return std::move(items);
}

}  // namespace

Read<std::vector<types::Person>> person_list_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<std::vector<types::Person>> {
        std::vector<types::Person> persons;
        if (e.tag_kind == TagKind::Local) return Err{yaml::invalid_type(yaml::found_enum, expecting_list)};
        if (e.kind == EventKind::SequenceStart) {
            return read_sequence(r, e, path, persons, person_from_yaml);
        }
        if (e.kind == EventKind::Scalar) {
            auto scalar = yaml::resolve_scalar(e);
            if (!scalar) return Err{std::move(scalar.error())};
            // A 64-bit integer goes on to the single person, which names it.
            bool to_person = scalar->kind == ScalarKind::Text || scalar->kind == ScalarKind::Unsigned ||
                             scalar->kind == ScalarKind::Signed;
            if (!to_person) return Err{rejected(r, e, expecting_list)};
        } else if (e.kind != EventKind::MappingStart) {
            return Err{rejected(r, e, expecting_list)};
        }
        auto person = person_from_yaml(r, path);
        if (!person) return Err{std::move(person.error())};
        persons.push_back(std::move(*person));
        return persons;
    });
}

Read<std::optional<std::vector<types::Person>>> optional_person_vec_from_content(Content content) {
    if (content.is_null()) return std::optional<std::vector<types::Person>>{};
    auto persons = person_list_from_content(content);
    if (!persons) return Err{std::move(persons.error())};
    return std::optional<std::vector<types::Person>>{std::move(*persons)};
}

Read<std::vector<types::PersonsWithRoles>> persons_with_roles_list_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<std::vector<types::PersonsWithRoles>> {
        std::vector<types::PersonsWithRoles> groups;
        if (e.tag_kind == TagKind::Local) return Err{yaml::invalid_type(yaml::found_enum, expecting_list)};
        if (e.kind == EventKind::MappingStart) {
            auto group = persons_with_roles_visit_map_yaml(r, path, e.mark);
            if (!group) return Err{std::move(group.error())};
            groups.push_back(std::move(*group));
            return groups;
        }
        if (e.kind == EventKind::SequenceStart) {
            return read_sequence(r, e, path, groups, persons_with_roles_from_yaml);
        }
        if (e.kind != EventKind::Scalar) return Err{rejected(r, e, expecting_list)};
        auto scalar = yaml::resolve_scalar(e);
        if (!scalar) return Err{std::move(scalar.error())};
        // A group has no text form; texts and 64-bit integers are named as
        // what a group would have to be.
        bool as_group = scalar->kind == ScalarKind::Text || scalar->kind == ScalarKind::Unsigned ||
                        scalar->kind == ScalarKind::Signed;
        return Err{rejected(r, e, as_group ? expecting_group : expecting_list)};
    });
}

Read<std::optional<std::vector<types::PersonsWithRoles>>> optional_persons_with_roles_vec_from_content(Content content) {
    using Groups = std::vector<types::PersonsWithRoles>;
    if (content.is_null()) return std::optional<Groups>{};
    Groups groups;
    if (content.kind() == ContentKind::Mapping) {
        auto group = persons_with_roles_visit_map_content(content);
        if (!group) return Err{std::move(group.error())};
        groups.push_back(std::move(*group));
        return std::optional<Groups>{std::move(groups)};
    }
    if (content.kind() != ContentKind::Sequence) return Err{rejected(content, expecting_list)};
    for (Content element : content.children()) {
        Read<types::PersonsWithRoles> group = Err{rejected(element, expecting_group)};
        if (element.kind() == ContentKind::Mapping) group = persons_with_roles_visit_map_content(element);
        else if (element.kind() == ContentKind::Sequence) group = persons_with_roles_from_sequence_content(element);
        if (!group) return Err{std::move(group.error())};
        groups.push_back(std::move(*group));
    }
    return std::optional<Groups>{std::move(groups)};
}

}  // namespace tessel::io::detail
