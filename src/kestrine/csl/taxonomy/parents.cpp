// Parent and container lookups. The selector-based rules of the model are
// written here as direct tests on entry types; each binds the same entry a
// selector would (the first parent of a type, alternatives in order).
// A series or a multi-volume work carries the type of the entry it holds
// without containing it, so the lookups by type pass it by; only the
// collection and volume lookups look for it.
#include "kestrine/csl/taxonomy/parents.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

namespace tessel::engine {

using types::Entry;
using types::EntryType;
using types::ParentRole;

const Entry* find_first_parent_of_type(const Entry& entry, EntryType type) noexcept {
    for (const Entry& parent : entry.parents)
        if (parent.entry_type == type && parent.parent_role == ParentRole::Part) return &parent;
    return nullptr;
}

bool is_part_of_a_parent(const Entry& entry) noexcept {
    for (const Entry& parent : entry.parents)
        if (parent.parent_role == ParentRole::Part) return true;
    return false;
}

const Entry* find_multi_volume_work(const Entry& entry) noexcept {
    for (const Entry& parent : entry.parents)
        if (parent.parent_role == ParentRole::MultiVolume) return &parent;
    return nullptr;
}

namespace {

const Entry* first_parent_by_preference(const Entry& entry, std::initializer_list<EntryType> types) noexcept {
    for (EntryType type : types)
        if (const Entry* parent = find_first_parent_of_type(entry, type)) return parent;
    return nullptr;
}

bool is_collection_type(EntryType type) noexcept {
    switch (type) {
        case EntryType::Newspaper:
        case EntryType::Performance:
        case EntryType::Periodical:
        case EntryType::Proceedings:
        case EntryType::Book:
        case EntryType::Reference:
        case EntryType::Anthology:
        case EntryType::Exhibition:
            return true;
        default:
            return false;
    }
}

}  // namespace

const Entry* find_parent_of_types(const Entry& entry) noexcept {
    using enum EntryType;
    switch (entry.entry_type) {
        case Article:
            return first_parent_by_preference(entry, {Book, Proceedings, Conference, Periodical, Newspaper, Blog,
                                                      Reference, Web});
        case Chapter:
        case Anthos:
        case Case:
            return first_parent_by_preference(entry, {Book, Anthology, Reference, Report});
        case Report:
            return first_parent_by_preference(entry, {Book, Anthology});
        case Web:
            return first_parent_by_preference(entry, {Web});
        case Periodical:
            // An issue is held by its journal.
            return first_parent_by_preference(entry, {Periodical});
        case Scene:
            return first_parent_by_preference(entry, {Audio, Video, Performance, Artwork});
        case Post:
            return first_parent_by_preference(entry, {Thread, Blog, Web});
        case Thread:
            return first_parent_by_preference(entry, {Thread, Web, Blog});
        default:
            return nullptr;
    }
}

const Entry* find_collection_parent(const Entry& entry) {
    // Depth first with a stack of entries still to try: a parent's whole
    // subtree is searched before the next parent.
    types::EntryStack pending(&entry);
    while (!pending.empty()) {
        const Entry* current = pending.pop();
        for (const Entry& parent : current->parents)
            if (parent.parent_role == ParentRole::Series) return &parent;
        if (is_collection_type(current->entry_type)) {
            // The cited issue's journal is its container, and a work the
            // entry is a volume of no collection: the search goes on above.
            const Entry* container = current == &entry ? find_parent_of_types(entry) : nullptr;
            for (const Entry& parent : current->parents) {
                if (parent.entry_type != EntryType::Anthology && parent.entry_type != current->entry_type) continue;
                if (&parent != container && parent.parent_role != ParentRole::MultiVolume) return &parent;
                pending.push(&parent);
                break;
            }
            continue;  // a collection's other parents are not searched further
        }
        for (auto it = current->parents.rbegin(); it != current->parents.rend(); ++it) pending.push(&*it);
    }
    return nullptr;
}

const Entry* find_event_parent(const Entry& entry) noexcept {
    return first_parent_by_preference(entry, {EntryType::Exhibition, EntryType::Conference, EntryType::Misc});
}

const Entry& find_container_by_selector(const Entry& entry) noexcept {
    const Entry* current = &entry;
    while ((current->entry_type == EntryType::Chapter || current->entry_type == EntryType::Scene) &&
           !current->title && !current->parents.empty())
        current = &current->parents.front();
    return *current;
}

PersonRefs persons_with_role(const Entry& entry, const types::PersonRole& role) {
    PersonRefs out;
    if (!entry.affiliated()) return out;
    for (const types::PersonsWithRoles& list : *entry.affiliated())
        if (list.role == role)
            for (const types::Person& person : list.names) out.push_back(&person);
    return out;
}

PersonRefs persons_with_role(const Entry& entry, types::PersonRoleKind role) {
    return persons_with_role(entry, types::PersonRole::named(role));
}

PersonRefs collect_person_refs(const std::vector<types::Person>& persons) {
    PersonRefs out;
    out.reserve(persons.size());
    for (const types::Person& person : persons) out.push_back(&person);
    return out;
}

}  // namespace tessel::engine
