// Which related entry supplies a value: the walks over an entry's parents
// that all variable resolution shares, so that every variable speaking of
// the same relative (the container, the collection, the event, the persons
// in a role) finds the same one.
//
// Lookups read immutable entries and return pointers into them, valid as
// long as the entry searched; they never copy an entry and never fail.
// Parent lists are ordered and "first" means first in that order; only the
// collection parent and the titleless-chapter climb look past direct
// parents, both with loops of their own instead of recursion.
#pragma once

#include <vector>

#include "kestrine/types/entry.hpp"
#include "kestrine/types/person.hpp"

namespace tessel::engine {

using PersonRefs = std::vector<const types::Person*>;

// The first direct parent of that type, or null. A series or a
// multi-volume work (ParentRole) is passed by: it holds the entry without
// containing it.
const types::Entry* find_first_parent_of_type(const types::Entry& entry, types::EntryType type) noexcept;
inline bool has_parent_of_type(const types::Entry& entry, types::EntryType type) noexcept {
    return find_first_parent_of_type(entry, type) != nullptr;
}
// Whether any direct parent is neither a series nor a multi-volume work.
bool is_part_of_a_parent(const types::Entry& entry) noexcept;

// The first direct parent that is a multi-volume work the entry is a
// volume of, or null.
const types::Entry* find_multi_volume_work(const types::Entry& entry) noexcept;

// The entry's own field when present, else that field of the first direct
// parent on which it is present, else null. field maps an entry to a
// pointer to the field's value, or null when absent.
template <class Field>
auto own_else_first_parent(const types::Entry& entry, Field field) -> decltype(field(entry)) {
    if (auto own = field(entry)) return own;
    for (const types::Entry& parent : entry.parents)
        if (auto found = field(parent)) return found;
    return nullptr;
}

// The container by the table of entry types (Article: Book, Proceedings,
// Conference, Periodical, ...): the types in order of preference, the first
// parent of a type; null for types without containers.
const types::Entry* find_parent_of_types(const types::Entry& entry) noexcept;

// A series among the direct parents, whatever the types. Else, for a
// collection type (Newspaper, Performance, Periodical, Proceedings, Book,
// Reference, Anthology, Exhibition): its first parent that is an Anthology
// or of its own type, unless that parent is a multi-volume work or the
// cited entry's container, whose collection is searched instead.
// Otherwise the first such result among its parents, depth first.
const types::Entry* find_collection_parent(const types::Entry& entry);

// The first Exhibition parent, else the first Conference, else the first
// Misc; null without one.
const types::Entry* find_event_parent(const types::Entry& entry) noexcept;

// The entry itself, or, while it is a Chapter or Scene without title that
// has parents, its first parent (repeatedly).
const types::Entry& find_container_by_selector(const types::Entry& entry) noexcept;

// The persons of the entry's own affiliated lists whose role equals role
// (named roles by kind, free-text roles by text), lists in order; never the
// parents'.
PersonRefs persons_with_role(const types::Entry& entry, const types::PersonRole& role);
PersonRefs persons_with_role(const types::Entry& entry, types::PersonRoleKind role);

// A pointer to each person of the list, in order.
PersonRefs collect_person_refs(const std::vector<types::Person>& persons);

}  // namespace tessel::engine
