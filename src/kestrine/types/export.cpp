// The dictionary form of entries.
//
// Every value is built in an arena (json::Node): an export of many entries
// allocates a few blocks, not several pieces per entry, and drops them at
// once. The owning values of the single-entry functions are copies of the
// arena's. An entry and all its ancestors are laid out breadth-first, so the
// parents of every node sit in one contiguous run after it, and the objects
// are built from the last node back to the first: when a node is built, its
// parents' objects are complete. Members are put in key order, each at the
// end of its object, so no insertion searches.
#include "kestrine/types/export.hpp"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tessel::types {

namespace {

// Builds the values of one export into its arena; texts written in steps go
// through one reused buffer.
class Builder {
public:
    explicit Builder(json::Arena& arena) : arena_(arena) {}

    json::Node text(std::string_view value) { return json::Node::string(arena_, value); }
    template <class Write>
    json::Node written(Write&& write) {
        scratch_.clear();
        write(scratch_);
        return text(scratch_);
    }

    json::Node chunked_string(const ChunkedString& string) {
        return written([&](std::string& out) { chunked_string_write_formattable(string, out); });
    }

    json::Node format_string(const FormatString& string) {
        if (!string.short_form) return chunked_string(string.value);
        json::Node object = json::Node::object(arena_, 2);
        object.put("short", chunked_string(*string.short_form));
        object.put("value", chunked_string(string.value));
        return object;
    }

    json::Node format_string_or_null(const std::optional<FormatString>& value) {
        return value ? format_string(*value) : json::Node();
    }

    json::Node date(const Date& date) {
        if (!date.month) return json::Node::integer(date.year);
        return written([&](std::string& out) { date_write_display(date, out); });
    }

    json::Node numeric(const Numeric& numeric) {
        if (numeric.is_single() && !numeric.prefix && !numeric.suffix)
            return json::Node::integer(std::get<0>(numeric.value));
        return written([&](std::string& out) { numeric_write_display(numeric, out); });
    }

    json::Node maybe_typed_numeric(const MaybeTyped<Numeric>& value) {
        if (const Numeric* typed = value.typed()) return numeric(*typed);
        return text(*value.text());
    }

    json::Node person(const Person& person) {
        const std::optional<std::string_view> prefix = person.prefix();
        const std::optional<std::string_view> alias = person.alias();
        if (!prefix && !alias) return written([&](std::string& out) { person_write_display(person, out); });
        json::Node object = json::Node::object(arena_, 5);
        if (alias) object.put("alias", text(*alias));
        if (const auto given_name = person.given_name()) object.put("given-name", text(*given_name));
        object.put("name", text(person.name()));
        if (prefix) object.put("prefix", text(*prefix));
        if (const auto suffix = person.suffix()) object.put("suffix", text(*suffix));
        return object;
    }

    json::Node persons(std::span<const Person> persons) {
        if (persons.size() == 1) return person(persons.front());
        json::Node array = json::Node::array(arena_, persons.size());
        for (std::size_t i = 0; i < persons.size(); ++i) array.items()[i] = person(persons[i]);
        return array;
    }

    json::Node persons_with_roles(const PersonsWithRoles& group) {
        json::Node object = json::Node::object(arena_, 2);
        object.put("names", persons(group.names));
        // A free-text role has no name of its own in the table; its text stands in.
        const std::optional<std::string_view> name = person_role_name(group.role);
        object.put("role", name ? json::Node::view(*name) : text(group.role.text));
        return object;
    }

    json::Node publisher(const Publisher& publisher) {
        if (!publisher.location) return format_string_or_null(publisher.name);
        json::Node object = json::Node::object(arena_, 2);
        object.put("location", format_string(*publisher.location));
        object.put("name", format_string_or_null(publisher.name));
        return object;
    }

    json::Node url(const QualifiedUrl& url) {
        if (!url.visit_date) return text(url.value.href());
        json::Node object = json::Node::object(arena_, 2);
        object.put("date", date(*url.visit_date));
        object.put("value", text(url.value.href()));
        return object;
    }

    // The entry's object; "parent" is taken from parent unless that is
    // null, and with with_key the cite key is written under "id" and "key".
    json::Node entry(const Entry& entry, const json::Node* parent, bool with_key) {
        // Room for every member and no more. The full title is cited only,
        // never exported.
        json::Node object =
            json::Node::object(arena_, entry.extras().present_count() - (entry.full_title() ? 1 : 0) + 1 +
                                           (entry.title ? 1 : 0) + (entry.author ? 1 : 0) + (entry.date ? 1 : 0) +
                                           (parent ? 1 : 0) + (with_key ? 2 : 0));
        auto put_format = [&](std::string_view key, const std::optional<FormatString>& value) {
            if (value) object.put(key, format_string(*value));
        };

        put_format("abstract", entry.abstract());
        if (entry.affiliated()) {
            const auto& groups = *entry.affiliated();
            if (groups.size() == 1) {
                object.put("affiliated", persons_with_roles(groups.front()));
            } else {
                json::Node array = json::Node::array(arena_, groups.size());
                for (std::size_t i = 0; i < groups.size(); ++i) array.items()[i] = persons_with_roles(groups[i]);
                object.put("affiliated", array);
            }
        }
        put_format("archive", entry.archive());
        put_format("archive-location", entry.archive_location());
        if (entry.author) object.put("author", persons(*entry.author));
        put_format("call-number", entry.call_number());
        if (entry.chapter()) object.put("chapter", maybe_typed_numeric(*entry.chapter()));
        if (entry.date) object.put("date", date(*entry.date));
        if (entry.edition()) object.put("edition", maybe_typed_numeric(*entry.edition()));
        if (entry.editor()) object.put("editor", persons(*entry.editor()));
        put_format("genre", entry.genre());
        const json::Node key = with_key ? text(entry.key) : json::Node();
        if (with_key) object.put("id", key);
        if (entry.issue()) object.put("issue", maybe_typed_numeric(*entry.issue()));
        if (with_key) object.put("key", key);
        if (entry.language()) object.put("language", text(entry.language()->to_string()));
        put_format("location", entry.location());
        put_format("note", entry.note());
        put_format("organization", entry.organization());
        if (entry.page_range())
            object.put("page-range", text(maybe_typed_page_ranges_to_string(*entry.page_range())));
        if (entry.page_total()) object.put("page-total", numeric(*entry.page_total()));
        if (parent) object.put("parent", *parent);
        if (entry.publisher()) object.put("publisher", publisher(*entry.publisher()));
        if (entry.runtime()) object.put("runtime", text(maybe_typed_duration_to_string(*entry.runtime())));
        if (entry.serial_number()) {
            const SerialNumber& serials = *entry.serial_number();
            json::Node numbers = json::Node::object(arena_, serials.size());
            for (const auto& [name, value] : serials) numbers.put(arena_.copy(name), text(value));
            object.put("serial-number", numbers);
        }
        if (entry.time_range())
            object.put("time-range", text(maybe_typed_duration_range_to_string(*entry.time_range())));
        put_format("title", entry.title);
        object.put("type", json::Node::view(entry_type_lower_name(entry.entry_type)));
        if (entry.url()) object.put("url", url(*entry.url()));
        if (entry.volume()) object.put("volume", maybe_typed_numeric(*entry.volume()));
        if (entry.volume_total()) object.put("volume-total", numeric(*entry.volume_total()));
        return object;
    }

    // The "parent" value made of the parents' finished objects: one object
    // for one parent, an array for several.
    json::Node parents_value(const std::vector<json::Node>& built, std::size_t first, std::size_t count) {
        if (count == 1) return built[first];
        json::Node array = json::Node::array(arena_, count);
        for (std::size_t i = 0; i < count; ++i) array.items()[i] = built[first + i];
        return array;
    }

    // The objects of the roots' entries and all their ancestors, the roots'
    // first.
    std::vector<json::Node> build_all(std::span<const Entry> roots) {
        struct Laid {
            const Entry* entry;
            std::size_t first_parent;  // index of its first parent's node
        };
        std::vector<Laid> nodes;
        nodes.reserve(roots.size());
        for (const Entry& root : roots) nodes.push_back({&root, 0});
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].first_parent = nodes.size();
            for (const Entry& parent : nodes[i].entry->parents) nodes.push_back({&parent, 0});
        }
        std::vector<json::Node> built(nodes.size());
        for (std::size_t i = nodes.size(); i-- > 0;) {
            const Entry& entry = *nodes[i].entry;
            if (entry.parents.empty()) {
                built[i] = this->entry(entry, nullptr, false);
            } else {
                const json::Node parent = parents_value(built, nodes[i].first_parent, entry.parents.size());
                built[i] = this->entry(entry, &parent, false);
            }
        }
        built.resize(roots.size());
        return built;
    }

    json::Node entry_with_parents(const Entry& entry, bool with_key) {
        if (entry.parents.empty()) return this->entry(entry, nullptr, with_key);
        // The common shape, parents without parents of their own, needs no layout.
        bool shallow = true;
        for (const Entry& parent : entry.parents) shallow = shallow && parent.parents.empty();
        json::Node parent;
        if (shallow) {
            if (entry.parents.size() == 1) {
                parent = this->entry(entry.parents.front(), nullptr, false);
            } else {
                parent = json::Node::array(arena_, entry.parents.size());
                for (std::size_t i = 0; i < entry.parents.size(); ++i)
                    parent.items()[i] = this->entry(entry.parents[i], nullptr, false);
            }
        } else {
            const std::vector<json::Node> built = build_all(entry.parents);
            parent = parents_value(built, 0, entry.parents.size());
        }
        return this->entry(entry, &parent, with_key);
    }

private:
    json::Arena& arena_;
    std::string scratch_;
};

// A value built in a fresh arena, as an owning value.
template <class Build>
json::Value owned(Build&& build) {
    json::Arena arena;
    Builder builder(arena);
    return json::to_value(build(builder));
}

}  // namespace

json::Node export_entry(json::Arena& arena, const Entry& entry, bool with_key) {
    return Builder(arena).entry_with_parents(entry, with_key);
}

std::vector<json::Node> export_entries(json::Arena& arena, std::span<const Entry* const> entries, bool with_key) {
    Builder builder(arena);
    std::vector<json::Node> out;
    out.reserve(entries.size());
    for (const Entry* entry : entries) out.push_back(builder.entry_with_parents(*entry, with_key));
    return out;
}

json::Value serialize_entry(const Entry& entry) {
    return owned([&](Builder& b) { return b.entry_with_parents(entry, false); });
}

json::Value serialize_entry_with_key(const Entry& entry) {
    return owned([&](Builder& b) { return b.entry_with_parents(entry, true); });
}

void serialize_parent_field(json::Value& object, std::span<const Entry> parents) {
    if (parents.empty()) return;
    object.set("parent", owned([&](Builder& b) { return b.parents_value(b.build_all(parents), 0, parents.size()); }));
}

void serialize_format_string_field(json::Value& object, std::string_view key,
                                   const std::optional<FormatString>& value) {
    object.set(std::string(key), owned([&](Builder& b) { return b.format_string_or_null(value); }));
}

json::Value chunked_string_to_json_value(const ChunkedString& string) {
    return owned([&](Builder& b) { return b.chunked_string(string); });
}

json::Value format_string_to_json_value(const FormatString& string) {
    return owned([&](Builder& b) { return b.format_string(string); });
}

json::Value date_to_json_value(const Date& date) {
    return owned([&](Builder& b) { return b.date(date); });
}

json::Value numeric_to_json_value(const Numeric& numeric) {
    return owned([&](Builder& b) { return b.numeric(numeric); });
}

json::Value maybe_typed_numeric_to_json_value(const MaybeTyped<Numeric>& value) {
    return owned([&](Builder& b) { return b.maybe_typed_numeric(value); });
}

json::Value person_to_json_value(const Person& person) {
    return owned([&](Builder& b) { return b.person(person); });
}

json::Value persons_to_json_value(std::span<const Person> persons) {
    return owned([&](Builder& b) { return b.persons(persons); });
}

json::Value persons_with_roles_to_json_value(const PersonsWithRoles& group) {
    return owned([&](Builder& b) { return b.persons_with_roles(group); });
}

json::Value publisher_to_json_value(const Publisher& publisher) {
    return owned([&](Builder& b) { return b.publisher(publisher); });
}

json::Value url_to_json_value(const QualifiedUrl& url) {
    return owned([&](Builder& b) { return b.url(url); });
}

}  // namespace tessel::types
