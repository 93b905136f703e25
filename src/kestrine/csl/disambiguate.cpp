// Global name disambiguation (see its section below), then the
// disambiguation passes.
//
// A pass writes each cite's styled text (formatting marked, so that an
// italic title differs from a plain one) and hashes it; cites with equal
// texts form a group, and a group matters when its cites refer to more than
// one entry. Each group then tries the methods in order of escalation, each
// one only on the cites the methods before it left alike:
//
// - names: for n = 1, 2, ... the first n persons of every cite, given names
//   adapted by the style's rule, are compared with those of every other
//   cite of the group. Lists are compared by class: the class of a cite's
//   list at n is interned from its class at n - 1, its length at n and its
//   n-th person, so two cites share a class exactly when their lists are
//   equal, and a cite whose class has no other member is resolved. Once a
//   cite is resolved at n, every cite of the group shows at least n names.
//   Given names are shown where they tell a person from a namesake (same
//   family name) of another cite of the group: under by-cite for the n-th
//   person of a cite resolved at n, under the other rules for every shown
//   person the rule covers (the first only under the primary-name rules,
//   initials only under the with-initials rules). The namesake test counts
//   persons by family name and initials over the group instead of scanning
//   every other cite.
// - choose: the cites still alike after the names, when one of them
//   evaluated a disambiguate condition, all get the condition.
// - year suffix: the entries still alike after that get suffixes a, b, c
//   ... in the order of the bibliography (else of first citation). Entries
//   that get suffixes through several groups of a pass are lettered
//   together, so no two of them share a letter.
//
// The methods add up (a cite keeps its expanded names under a year suffix),
// and to know what the next method must treat, the cites a method changed
// are rendered at once and compared again. The states of a pass are
// collected per entry (the strongest wins) and replace the states of every
// cite of those entries, which are rendered again (reusing those renders).
// Passes repeat while some state changes; a group in which no method
// changed anything is not treated again until one of its cites changes.
#include "kestrine/csl/disambiguate.hpp"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>
#include <variant>

#include "kestrine/csl/postprocess.hpp"
#include "kestrine/csl/program.hpp"
#include "kestrine/csl/sort.hpp"
#include "kestrine/csl/taxonomy/variables.hpp"
#include "platform/base/hash.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::engine {

namespace {

// Every pass but the last changes some entry's state for good (states only
// grow), so passes end by themselves; the bound keeps a document built to
// chain collisions from costing a pass per entry.
constexpr std::size_t max_passes = 16;

// ---------------------------------------------------------------------------
// Keys

void append_u64(std::string& out, std::uint64_t n) {
    char bytes[sizeof n];
    std::memcpy(bytes, &n, sizeof n);
    out.append(bytes, sizeof n);
}

void append_text(std::string& out, std::string_view text) {
    append_u64(out, text.size());
    out.append(text);
}

void append_optional(std::string& out, const std::optional<std::string_view>& text) {
    out.push_back(text ? '\1' : '\0');
    if (text) append_text(out, *text);
}

// An encoding of every field that person equality compares; equal persons
// give equal keys and different persons different ones.
void append_person_key(std::string& out, const types::Person& person) {
    append_text(out, person.name());
    append_optional(out, person.given_name());
    append_optional(out, person.prefix());
    append_optional(out, person.suffix());
    out.push_back(person.comma_suffix() ? '\1' : '\0');
    append_optional(out, person.alias());
    out.push_back(person.particles_apart() ? '\1' : '\0');
}

using CountTable = std::unordered_map<std::string, std::size_t, SeededHash, std::equal_to<>>;

// ---------------------------------------------------------------------------
// Records of a group

struct CiteRef {
    std::size_t citation = 0;
    std::size_t cite = 0;
};

struct GroupRecord {
    CiteRef ref;
    std::size_t flat = 0;  // the cite's index in the whole document
    CiteRecord* cite = nullptr;
    std::vector<types::Person> persons;  // of every names element, in tree order
};

bool blocks_names_method(const DisambiguationState& state) {
    return std::holds_alternative<Choose>(state) || std::holds_alternative<YearSuffix>(state);
}

// The names state a record starts from: the one computed in this pass, else
// the names its state expanded, else what its names renderer recorded.
const NameDisambiguation* current_names(const GroupRecord& record, const std::optional<NameDisambiguation>& computed) {
    if (computed) return &*computed;
    if (const NameDisambiguation* expanded = expanded_names_of(record.cite->info.disambiguation)) return expanded;
    if (record.cite->observed_names) return &*record.cite->observed_names;
    return nullptr;
}

// The slot of the person at flat index i, counting through the lists.
PersonNameForm* flat_slot(NameDisambiguation& names, std::size_t i) {
    for (auto& list : names.name_forms) {
        if (i < list.size()) return &list[i];
        i -= list.size();
    }
    return nullptr;
}

// The given-name test for a person of one record against the persons of
// all other records of the group.
class NamesakeIndex {
public:
    explicit NamesakeIndex(const std::vector<GroupRecord>& records) {
        std::string key;
        for (const GroupRecord& record : records)
            for (const types::Person& person : record.persons) {
                ++family_[std::string(person.name())];
                std::string& initials = initials_[&person];
                types::person_initials(person, initials);
                key.clear();
                append_text(key, person.name());
                key += initials;
                ++family_initials_[key];
                person_key(person, key);
                ++persons_[key];
            }
    }

    // The level as person_namesake_level leaves it for the persons of every
    // record but `own`; true when it changed.
    bool apply(const types::Person& person, const std::vector<types::Person>& own, std::uint8_t& level) const {
        if (level < 1 || level > 3) return false;
        std::string key;
        const std::string& own_initials = initials_of(person);
        std::size_t own_family = 0;
        std::size_t own_same_initials = 0;
        std::size_t own_equal = 0;
        for (const types::Person& other : own) {
            if (other.name() != person.name()) continue;
            ++own_family;
            if (other == person) {
                ++own_equal;
                ++own_same_initials;
                continue;
            }
            if (initials_of(other) == own_initials) ++own_same_initials;
        }
        person_key(person, key);
        const std::size_t equal_elsewhere = count(persons_, key) - own_equal;
        // Persons equal to this one share its family name and initials; they
        // are no namesakes.
        const std::size_t namesakes = count(family_, person.name()) - own_family - equal_elsewhere;
        key.clear();
        append_text(key, person.name());
        key += own_initials;
        const std::size_t same_initials = count(family_initials_, key) - own_same_initials - equal_elsewhere;
        if (same_initials > 0) {
            level = static_cast<std::uint8_t>(PersonNameForm::Long);
            return true;
        }
        const auto initials_level = static_cast<std::uint8_t>(PersonNameForm::LongInitialized);
        if (namesakes > 0 && level != initials_level) {
            level = initials_level;
            return true;
        }
        return false;
    }

private:
    static std::size_t count(const CountTable& table, std::string_view key) {
        auto it = table.find(key);
        return it == table.end() ? 0 : it->second;
    }
    static void person_key(const types::Person& person, std::string& key) {
        key.clear();
        append_person_key(key, person);
    }
    // Initials are costly to work out: each person's are kept from the
    // count, and the persons asked about are those counted.
    const std::string& initials_of(const types::Person& person) const {
        auto it = initials_.find(&person);
        if (it != initials_.end()) return it->second;
        std::string& initials = extra_initials_.emplace_back();
        types::person_initials(person, initials);
        return initials;
    }

    std::unordered_map<const types::Person*, std::string> initials_;
    mutable std::deque<std::string> extra_initials_;
    CountTable family_;
    CountTable family_initials_;
    CountTable persons_;
};

// A person as name lists are compared under the rule; primary is the first
// person of the list.
types::Person comparison_person(const types::Person& person, bool primary, GivenNameRule rule) {
    using Rule = csl::GivennameDisambiguationRule;
    types::PersonParts out = person.parts();
    std::optional<std::string_view>& given = out.given_name;
    std::string initials;
    if (!rule) {
        given.reset();
        return types::Person(out);
    }
    switch (*rule) {
        case Rule::AllNames:
        case Rule::ByCite:
            break;
        case Rule::AllNamesWithInitials:
            if (given) given = initials = given_name_initials(*given);
            break;
        case Rule::PrimaryName:
            if (!primary) given.reset();
            break;
        case Rule::PrimaryNameWithInitials:
            if (!primary)
                given.reset();
            else if (given)
                given = initials = given_name_initials(*given);
            break;
    }
    return types::Person(out);
}

// Proposed states by entry (identity); a state put in is added up with the
// one there.
using EntryTable = std::unordered_map<const types::Entry*, DisambiguationState>;

void put_state(EntryTable& table, const types::Entry* entry, DisambiguationState state) {
    auto [it, inserted] = table.try_emplace(entry, state);
    if (!inserted) it->second = disambiguation_state_merge(it->second, std::move(state));
}

// The state a cite would have with the table's proposal for its entry.
DisambiguationState proposed_state(const CiteRecord& cite, const EntryTable& table) {
    auto it = table.find(cite.entry);
    if (it == table.end()) return cite.info.disambiguation;
    return disambiguation_state_merge(cite.info.disambiguation, it->second);
}

bool is_with_initials(csl::GivennameDisambiguationRule rule) {
    return rule == csl::GivennameDisambiguationRule::AllNamesWithInitials ||
           rule == csl::GivennameDisambiguationRule::PrimaryNameWithInitials;
}

bool is_primary_only(csl::GivennameDisambiguationRule rule) {
    return rule == csl::GivennameDisambiguationRule::PrimaryName ||
           rule == csl::GivennameDisambiguationRule::PrimaryNameWithInitials;
}

// Under every rule but by-cite, the shown persons the rule covers get the
// given names (or initials) that tell them from namesakes of other cites of
// the group. A name that initials cannot tell apart stays as it was under
// the with-initials rules.
void show_given_names(std::vector<GroupRecord>& records, csl::GivennameDisambiguationRule rule,
                      std::optional<NamesakeIndex>& namesakes,
                      std::vector<std::optional<NameDisambiguation>>& item_table) {
    const bool initials_only = is_with_initials(rule);
    const bool primary_only = is_primary_only(rule);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const GroupRecord& record = records[r];
        const NameDisambiguation* base = current_names(record, item_table[r]);
        if (!base) continue;
        NameDisambiguation copy = *base;
        bool changed = false;
        const std::size_t covered = primary_only ? std::min<std::size_t>(1, record.persons.size()) : record.persons.size();
        for (std::size_t i = 0; i < covered; ++i) {
            PersonNameForm* slot = flat_slot(copy, i);
            if (!slot) break;
            if (*slot == PersonNameForm::Omitted) continue;
            auto level = static_cast<std::uint8_t>(*slot);
            if (!namesakes) namesakes.emplace(records);
            if (!namesakes->apply(record.persons[i], record.persons, level)) continue;
            if (initials_only && level == static_cast<std::uint8_t>(PersonNameForm::Long)) continue;
            *slot = static_cast<PersonNameForm>(level);
            changed = true;
        }
        if (changed) item_table[r] = std::move(copy);
    }
}

// The names method for one group: the ExpandNames state of each record
// that gets one, put into `entries`.
void names_method(std::vector<GroupRecord>& records, const csl::Citation& citation, EntryTable& entries) {
    const std::size_t count = records.size();
    std::size_t max_n = 1;
    if (citation.disambiguate_add_names) {
        max_n = 0;
        for (const GroupRecord& record : records) max_n = std::max(max_n, record.persons.size());
    }
    const GivenNameRule rule =
        citation.disambiguate_add_givenname ? GivenNameRule(citation.givenname_disambiguation_rule) : std::nullopt;
    const bool by_cite = rule == csl::GivennameDisambiguationRule::ByCite;
    std::optional<NamesakeIndex> namesakes;

    std::vector<std::optional<NameDisambiguation>> item_table(count);
    std::vector<bool> resolved(count, false);
    std::size_t resolved_count = 0;
    std::vector<std::uint32_t> classes(count, 0);  // all lists are empty at n = 0
    std::vector<std::uint32_t> next_classes(count);
    std::string key;
    // The records whose class can still change: a list of s persons keeps
    // its members from n = s + 2 on (those with longer lists left it at
    // s + 1), so it is neither interned nor resolved again, and no list
    // still taking part can join its class.
    std::vector<std::size_t> active(count);
    for (std::size_t r = 0; r < count; ++r) active[r] = r;
    std::vector<std::size_t> shown_rounds;  // the n of each round that resolved a cite

    for (std::size_t n = 1; n <= max_n && resolved_count < count; ++n) {
        std::erase_if(active, [&](std::size_t r) { return records[r].persons.size() + 1 < n; });
        if (active.empty()) break;
        // Intern each record's list at n from its class at n - 1.
        std::unordered_map<std::string, std::uint32_t, SeededHash, std::equal_to<>> interned;
        std::vector<std::size_t> members;
        for (std::size_t r : active) {
            const std::vector<types::Person>& persons = records[r].persons;
            key.clear();
            append_u64(key, classes[r]);
            append_u64(key, std::min(n, persons.size()));
            if (n <= persons.size()) append_person_key(key, comparison_person(persons[n - 1], n == 1, rule));
            auto [it, inserted] = interned.try_emplace(key, static_cast<std::uint32_t>(members.size()));
            if (inserted) members.push_back(0);
            ++members[it->second];
            next_classes[r] = it->second;
        }
        for (std::size_t r : active) classes[r] = next_classes[r];

        bool any_resolved = false;
        for (std::size_t r : active) {
            GroupRecord& record = records[r];
            if (resolved[r] || blocks_names_method(record.cite->info.disambiguation)) continue;
            if (members[classes[r]] != 1) continue;
            resolved[r] = true;
            ++resolved_count;
            any_resolved = true;
            // The by-cite check needs the n-th person; a cite resolved by
            // having fewer persons than n has none to check.
            if (!by_cite || n > record.persons.size()) continue;
            const NameDisambiguation* base = current_names(record, item_table[r]);
            if (!base) continue;
            NameDisambiguation copy = *base;
            PersonNameForm* slot = flat_slot(copy, n - 1);
            const PersonNameForm start =
                slot && *slot != PersonNameForm::Omitted ? *slot : copy.default_form;
            auto level = static_cast<std::uint8_t>(start);
            if (!namesakes) namesakes.emplace(records);
            if (namesakes->apply(record.persons[n - 1], record.persons, level)) {
                if (slot) *slot = static_cast<PersonNameForm>(level);
                item_table[r] = std::move(copy);
            }
        }
        if (any_resolved) shown_rounds.push_back(n);
    }
    // Every cite of the group shows as many names as the last resolved cite
    // needed, in each round that resolved one: the first n of the first list
    // of at least n persons. Done once at the end, over the rounds: the
    // by-cite forms above read a name left out as the element's form, and
    // showing names changes only names left out.
    if (!shown_rounds.empty())
        for (std::size_t r = 0; r < count; ++r) {
            const NameDisambiguation* base = current_names(records[r], item_table[r]);
            if (!base) continue;
            NameDisambiguation copy = *base;
            std::size_t longest_before = 0;
            for (auto& list : copy.name_forms) {
                // The rounds in which this list was the first long enough.
                if (list.size() > longest_before) {
                    auto last = std::upper_bound(shown_rounds.begin(), shown_rounds.end(), list.size());
                    if (last != shown_rounds.begin() && *std::prev(last) > longest_before) {
                        const std::size_t n = *std::prev(last);
                        for (std::size_t i = 0; i < n; ++i)
                            if (list[i] == PersonNameForm::Omitted) list[i] = copy.default_form;
                    }
                }
                longest_before = std::max(longest_before, list.size());
            }
            item_table[r] = std::move(copy);
        }
    if (rule && !by_cite) show_given_names(records, *rule, namesakes, item_table);

    for (std::size_t r = 0; r < count; ++r)
        if (item_table[r]) put_state(entries, records[r].cite->entry, ExpandNames{std::move(*item_table[r])});
}

constexpr csl::DateVariable suffix_date_variables[] = {
    csl::DateVariable::Issued,    csl::DateVariable::Accessed,     csl::DateVariable::AvailableDate,
    csl::DateVariable::EventDate, csl::DateVariable::Submitted,    csl::DateVariable::OriginalDate,
};

bool entry_has_date(const types::Entry& entry) {
    for (csl::DateVariable variable : suffix_date_variables)
        if (resolve_date_variable(entry, variable)) return true;
    return false;
}

// Whether the citation layout writes the year-suffix variable itself (APA
// after "n.d."): a suffix then shows without a date.
bool citation_writes_year_suffix(const csl::IndependentStyle& style) {
    const StyleProgram& program = style_program(style);
    const csl::Variable year_suffix = csl::Variable::standard(csl::StandardVariable::YearSuffix);
    for (const NodeId* id = program.begin(program.citation_layout); id != program.end(program.citation_layout); ++id)
        if (program.node(*id).reads.contains(year_suffix)) return true;
    return false;
}

// Whether some cite shows a date, or a citation label of a dated entry, or
// the style writes the year suffix itself: only then can a year suffix
// appear.
bool document_shows_dates(const CiteDocument& document) {
    if (citation_writes_year_suffix(*document.front().request->style)) return true;
    for (const CitationRecords& citation : document)
        for (const CiteRecord& cite : citation.cites)
            for (const ElemChild& child : cite.content) {
                if (elem_find_child(false, child)) return true;
                if (elem_find_child(true, child) && entry_has_date(*cite.entry)) return true;
            }
    return false;
}

struct Group {
    std::string text;  // the styled text its cites share
    std::vector<CiteRef> cites;
};

bool refers_to_several_entries(const std::vector<const types::Entry*>& entries) {
    const types::Entry* first = entries.front();
    return std::any_of(entries.begin() + 1, entries.end(),
                       [&](const types::Entry* entry) { return entry != first && !types::entry_eq(*entry, *first); });
}

// The groups of cites with equal styled texts whose cites refer to more
// than one entry, in the order in which the groups came into being. texts
// holds each cite's styled text by its flat index, written again only for
// the cites marked stale.
std::vector<Group> ambiguous_groups(const CiteDocument& document, std::vector<std::string>& texts,
                                    std::vector<bool>& stale) {
    struct Slot {
        CiteRef first;
        std::optional<std::size_t> group;
    };
    std::unordered_map<std::string_view, Slot, SeededHash, std::equal_to<>> by_text;
    std::vector<Group> groups;
    std::string buffer;
    std::size_t flat = 0;
    for (std::size_t c = 0; c < document.size(); ++c) {
        const std::vector<CiteRecord>& cites = document[c].cites;
        for (std::size_t i = 0; i < cites.size(); ++i, ++flat) {
            if (std::holds_alternative<YearSuffix>(cites[i].info.disambiguation)) continue;
            std::string& text = texts[flat];
            if (stale[flat]) {
                // Written into one buffer, so that each kept text is allocated once.
                buffer.clear();
                elem_children_write_text(cites[i].content, buffer, true);
                text = buffer;
                stale[flat] = false;
            }
            const CiteRef ref{c, i};
            auto [it, inserted] = by_text.try_emplace(text, Slot{ref, std::nullopt});
            if (inserted) continue;
            Slot& slot = it->second;
            if (!slot.group) {
                slot.group = groups.size();
                groups.push_back({text, {slot.first}});
            }
            groups[*slot.group].cites.push_back(ref);
        }
    }
    std::vector<Group> out;
    std::vector<const types::Entry*> entries;
    for (Group& group : groups) {
        entries.clear();
        for (const CiteRef& ref : group.cites) entries.push_back(document[ref.citation].cites[ref.cite].entry);
        if (refers_to_several_entries(entries)) out.push_back(std::move(group));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Global name disambiguation
//
// Under every rule but by-cite, a person whose shown name reads like
// another person's anywhere in the document's cites is shown with initials
// or the given name, ambiguous cite or not; only the first names element of
// a cite (the one whose forms a state can change) takes part. Persons are
// compared by what they show: family name, given name, particle and suffix
// (two entries' "Doe, Ann" are one person), and persons shown in the same
// name lists (the two authors of every work they wrote) are no namesakes of
// each other. Every name the rule covers (the first of each cite under the
// primary-name rules) steps through its forms (short, initials, full given
// name; initials at most under the with-initials rules, nothing without
// initialize-with there), all ambiguous names one step at a time, until it
// reads unlike every namesake's shown name or has no further form; names the
// rule does not cover are compared as they stand. A name that still reads
// like a namesake's at its last form keeps the element's form: showing more
// of it would tell no one apart.

// A person as one form writes it, as a key: the family name alone in the
// short forms and for a name of one field; else with the given name (its
// initials in the initialized form), particle and suffix.
void append_shown_name_key(std::string& out, const types::Person& person, PersonNameForm form, bool initialize) {
    out.clear();
    append_text(out, person.name());
    if (form == PersonNameForm::Short || form == PersonNameForm::ShortInitialized) return;
    auto part = [&](char tag, const std::optional<std::string_view>& text, bool initials) {
        if (!text || text->empty()) return;
        out.push_back(tag);
        if (initials)
            append_text(out, given_name_initials(*text));
        else
            append_text(out, *text);
    };
    part('g', person.given_name(), initialize && form == PersonNameForm::LongInitialized);
    part('p', person.prefix(), false);
    part('s', person.suffix(), false);
}

// The form after `form` that shows more of the given name, if the rule
// allows one. `base` is the names element's form, which tells whether it
// initializes.
std::optional<PersonNameForm> next_given_name_form(PersonNameForm form, PersonNameForm base, bool initials_only) {
    const bool initialize = base == PersonNameForm::ShortInitialized || base == PersonNameForm::LongInitialized;
    if (initials_only) {
        if (initialize && form == PersonNameForm::ShortInitialized) return PersonNameForm::LongInitialized;
        return std::nullopt;
    }
    switch (form) {
        case PersonNameForm::ShortInitialized: return PersonNameForm::LongInitialized;
        case PersonNameForm::Short:
        case PersonNameForm::LongInitialized: return PersonNameForm::Long;
        default: return std::nullopt;
    }
}

// The names element that recorded a cite's forms: the first whose lists
// have the record's variables and lengths.
const Elem* recorded_names_element(const ElemChildren& children, const NameDisambiguation& record) {
    std::vector<std::pair<const ElemChildren*, std::size_t>> stack{{&children, 0}};
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        const Elem* elem = (*list)[next++].elem();
        if (!elem) continue;
        if (elem->meta && elem->meta->kind == ElemMetaKind::Names) {
            const auto& lists = elem->meta->names;
            bool fits = lists.size() == record.name_forms.size() && lists.size() == record.variables.size();
            for (std::size_t i = 0; fits && i < lists.size(); ++i)
                fits = lists[i].variable == record.variables[i] &&
                       lists[i].persons.size() == record.name_forms[i].size();
            if (fits) return elem;
        }
        if (!elem->children.empty()) stack.emplace_back(&elem->children, 0);
    }
    return nullptr;
}

bool shows_alike(const types::Person& a, const types::Person& b) {
    return a.name() == b.name() && a.given_name() == b.given_name() && a.prefix() == b.prefix() && a.suffix() == b.suffix();
}

// One shown person of a cite's recorded names element.
struct ShownName {
    std::size_t cite;  // the cite's place in the document
    std::uint32_t list;
    std::uint32_t slot;
    const types::Person* person;
    PersonNameForm base;      // the names element's form
    bool covered;             // the rule may change its form
    std::uint32_t name_list;  // the entry's list it shows in, by NameLists
};

// Ids of the name lists persons show in: an entry's name variable.
class NameLists {
public:
    std::uint32_t id(const types::Entry* entry, csl::NameVariable variable) {
        return ids_.try_emplace({entry, variable}, static_cast<std::uint32_t>(ids_.size())).first->second;
    }

private:
    using Key = std::pair<const types::Entry*, csl::NameVariable>;
    // Entries' addresses, not their data: no keyed hash is needed.
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<const void*>()(k.first) ^ (static_cast<std::size_t>(k.second) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<Key, std::uint32_t, KeyHash> ids_;
};

// Adds the shown persons of a cite's record; person_at(list, slot) gives
// each.
template <class PersonAt>
void add_shown_names(std::vector<ShownName>& out, std::size_t cite, const types::Entry* entry,
                     const NameDisambiguation& record, bool primary_only, NameLists& lists, PersonAt person_at) {
    bool first = true;
    for (std::size_t i = 0; i < record.name_forms.size(); ++i) {
        const std::uint32_t name_list = lists.id(entry, record.variables[i]);
        for (std::size_t j = 0; j < record.name_forms[i].size(); ++j) {
            if (record.name_forms[i][j] == PersonNameForm::Omitted) continue;
            out.push_back({cite, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), person_at(i, j),
                           record.default_form, first || !primary_only, name_list});
            first = false;
        }
    }
}

// For each person class, an id of the set of name lists its persons show
// in: two persons always shown together (the two authors of every work
// they wrote) share one id.
std::vector<std::uint32_t> name_list_sets(const std::vector<ShownName>& shown,
                                          const std::vector<std::uint32_t>& class_of, std::size_t classes) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (class, list)
    for (std::size_t s = 0; s < shown.size(); ++s)
        if (class_of[s] != static_cast<std::uint32_t>(-1)) pairs.emplace_back(class_of[s], shown[s].name_list);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<std::uint32_t> sets(classes, 0);
    std::unordered_map<std::string, std::uint32_t, SeededHash, std::equal_to<>> ids;
    std::string key;
    for (std::size_t i = 0; i < pairs.size();) {
        const std::uint32_t person_class = pairs[i].first;
        key.clear();
        for (; i < pairs.size() && pairs[i].first == person_class; ++i) append_u64(key, pairs[i].second);
        sets[person_class] = ids.try_emplace(key, static_cast<std::uint32_t>(ids.size())).first->second;
    }
    return sets;
}

// The form of every shown name (its base where nothing changes).
std::vector<PersonNameForm> global_name_forms(const std::vector<ShownName>& shown,
                                              csl::GivennameDisambiguationRule rule) {
    const bool initials_only = is_with_initials(rule);
    std::vector<PersonNameForm> forms(shown.size());
    for (std::size_t s = 0; s < shown.size(); ++s) forms[s] = shown[s].base;

    // The family names tell which persons may have namesakes.
    struct Family {
        const types::Person* first;
        bool namesakes = false;
    };
    std::unordered_map<std::string_view, Family, SeededHash, std::equal_to<>> families;
    bool any_namesakes = false;
    for (const ShownName& name : shown) {
        auto [it, inserted] = families.try_emplace(name.person->name(), Family{name.person});
        if (!inserted && !it->second.namesakes && !shows_alike(*it->second.first, *name.person)) {
            it->second.namesakes = true;
            any_namesakes = true;
        }
    }
    if (!any_namesakes) return forms;

    // The names of families with namesakes, as tokens: one per person (by
    // what it shows), names element form and whether the rule covers it.
    struct Token {
        const types::Person* person;
        std::uint32_t person_class;
        PersonNameForm base;
        PersonNameForm form;
        bool covered;
    };
    constexpr auto no_token = static_cast<std::uint32_t>(-1);
    std::vector<Token> tokens;
    std::vector<std::uint32_t> token_of(shown.size(), no_token);
    std::vector<std::uint32_t> class_of(shown.size(), no_token);
    std::unordered_map<std::string, std::uint32_t, SeededHash, std::equal_to<>> classes;
    // By class, base form and whether the rule covers it.
    std::unordered_map<std::uint64_t, std::uint32_t> token_index;
    std::string key;
    for (std::size_t s = 0; s < shown.size(); ++s) {
        const ShownName& name = shown[s];
        if (!families.find(name.person->name())->second.namesakes) continue;
        append_shown_name_key(key, *name.person, PersonNameForm::Long, false);
        const auto person_class =
            classes.try_emplace(key, static_cast<std::uint32_t>(classes.size())).first->second;
        class_of[s] = person_class;
        const std::uint64_t token_key = std::uint64_t{person_class} << 16 |
                                        std::uint64_t{static_cast<std::uint8_t>(name.base)} << 8 |
                                        std::uint64_t{name.covered};
        auto [it, inserted] = token_index.try_emplace(token_key, static_cast<std::uint32_t>(tokens.size()));
        if (inserted) tokens.push_back({name.person, person_class, name.base, name.base, name.covered});
        token_of[s] = it->second;
    }

    // Persons of one name list are never namesakes of each other: only
    // persons shown in different sets of lists are told apart.
    const std::vector<std::uint32_t> list_set = name_list_sets(shown, class_of, classes.size());

    // Every ambiguous covered name one form further, until none changes.
    struct Reading {
        std::uint32_t list_set;
        bool several = false;  // read alike by namesakes
    };
    // Keyed by views of each token's reading, written again only after its
    // form changed (and after the table that views it was cleared).
    std::unordered_map<std::string_view, Reading, SeededHash, std::equal_to<>> readings;
    std::vector<std::string> token_keys(tokens.size());
    std::vector<bool> stale(tokens.size(), true);
    for (bool changed = true; changed;) {
        changed = false;
        readings.clear();
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            const Token& token = tokens[t];
            if (stale[t]) {
                const bool initialize =
                    token.base == PersonNameForm::ShortInitialized || token.base == PersonNameForm::LongInitialized;
                append_shown_name_key(token_keys[t], *token.person, token.form, initialize);
                stale[t] = false;
            }
            const std::uint32_t lists = list_set[token.person_class];
            auto [it, inserted] = readings.try_emplace(token_keys[t], Reading{lists});
            if (!inserted && it->second.list_set != lists) it->second.several = true;
        }
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            Token& token = tokens[t];
            if (!token.covered || !readings.find(token_keys[t])->second.several) continue;
            if (const auto next = next_given_name_form(token.form, token.base, initials_only)) {
                token.form = *next;
                stale[t] = true;
                changed = true;
            }
        }
    }
    // A name whose last form still reads like a namesake's tells no one
    // apart ("Beeton, Barbara" and "Beeton, B." under initials): it keeps
    // the element's form.
    for (std::size_t t = 0; t < tokens.size(); ++t)
        if (readings.find(token_keys[t])->second.several) tokens[t].form = tokens[t].base;
    for (std::size_t s = 0; s < shown.size(); ++s)
        if (token_of[s] != no_token) forms[s] = tokens[token_of[s]].form;
    return forms;
}

// Adds to `key` the shape of an entry that decides which names element a
// cite renders first and how long its lists are: its type and how many
// persons each of its person fields holds, for it and its first parents.
// Two entries of one shape mostly render alike names; the render tells.
// Bounded, so that a key costs little whatever the entry.
void append_entry_shape(std::string& key, const types::Entry& entry) {
    constexpr std::size_t max_entries = 8;
    constexpr std::size_t max_groups = 16;
    const auto persons = [&](const std::optional<std::vector<types::Person>>& list) {
        append_u64(key, list ? list->size() + 1 : 0);
    };
    std::vector<const types::Entry*> pending{&entry};
    for (std::size_t seen = 0; !pending.empty() && seen < max_entries; ++seen) {
        const types::Entry& at = *pending.back();
        pending.pop_back();
        key.push_back(static_cast<char>(at.entry_type));
        persons(at.author);
        persons(at.editor());
        const auto& affiliated = at.affiliated();
        append_u64(key, affiliated ? affiliated->size() + 1 : 0);
        if (affiliated)
            for (std::size_t g = 0; g < affiliated->size() && g < max_groups; ++g) {
                const types::PersonsWithRoles& group = (*affiliated)[g];
                key.push_back(static_cast<char>(group.role.kind));
                append_text(key, group.role.text);
                append_u64(key, group.names.size());
            }
        append_u64(key, at.parents.size());
        const std::size_t room = std::min(at.parents.size(), max_entries);
        for (std::size_t p = room; p-- > 0;) pending.push_back(&at.parents[p]);
    }
}

// A cite's first names element: the persons of its recorded element, in
// the record's lists; false when it shows none or the element is not
// found.
bool recorded_persons(const CiteRecord& cite, const Elem*& names) {
    if (!cite.observed_names) return false;
    names = recorded_names_element(cite.content, *cite.observed_names);
    return names != nullptr;
}

// The record of a cite rendered with an expanded state: the forms its
// et-al options give, every shown person at the element's form.
void unexpand_record(CiteRecord& cite) {
    if (!cite.observed_names || !expanded_names_of(cite.info.disambiguation)) return;
    NameDisambiguation& record = *cite.observed_names;
    for (std::vector<PersonNameForm>& list : record.name_forms)
        for (PersonNameForm& form : list)
            if (form != PersonNameForm::Omitted) form = record.default_form;
}

// The first renders with global name forms, in four steps:
// 1. cites are taken in render order; a cite of an entry shape already
//    seen is foreseen: its names record is that of the earlier cite, its
//    persons those of its entry's name variables (when their lengths fit
//    and every shown person has a family name, so that any form writes
//    something and the render takes the same way whatever the forms). The
//    others render (with no names state) and show the shape of theirs;
// 2. the global forms are worked out over every cite's names;
// 3. the cites rendered take their forms and render again where they
//    changed; the foreseen ones render with them, and their render checks
//    the foresight (the record, the element found and its shown persons);
// 4. when some foresight failed, the forms are worked out again from what
//    every cite rendered, and the cites whose state differs render again.
// A render's record and its persons do not depend on the names state, so
// step 4's forms are those of rendering every cite without one first.
class FirstRenders {
public:
    FirstRenders(CiteDocument& document, CiteRenders& renders, csl::GivennameDisambiguationRule rule)
        : renders_(renders), rule_(rule), primary_only_(is_primary_only(rule)) {
        std::uint64_t rank = 1;
        for (CitationRecords& citation : document)
            for (CiteRecord& cite : citation.cites) {
                places_.push_back({&citation, &cite, rank++});
                classes_ = std::max<std::size_t>(classes_, std::size_t{cite.entry_class} + 1);
            }
    }

    // Renders without a locator first, so that a cite with one can take the
    // render of a cite of its entry without (the first renders leave the
    // locator out).
    std::vector<std::size_t> render_order() const {
        std::vector<std::size_t> order;
        order.reserve(places_.size());
        for (int located = 0; located < 2; ++located)
            for (std::size_t i = 0; i < places_.size(); ++i)
                if (places_[i].cite->info.locator.has_value() == (located == 1)) order.push_back(i);
        return order;
    }

    // Every cite rendered with no names state.
    void plainly() {
        for (std::size_t i : render_order())
            renders_.render(*places_[i].citation, *places_[i].cite, CiteRender::First, places_[i].rank);
    }

    void with_global_names() {
        const std::vector<std::size_t> order = render_order();
        foresee_or_render(order);
        decide(false);
        bool failed = false;
        for (std::size_t i : order) failed = take_forms(i) || failed;
        if (!failed) return;
        decide(true);
        for (std::size_t i : order) {
            Place& place = places_[i];
            DisambiguationState state = NoDisambiguation{};
            if (decided_[i]) state = ExpandNames{std::move(*decided_[i])};
            if (state == place.cite->info.disambiguation) continue;
            place.cite->info.disambiguation = std::move(state);
            renders_.render(*place.citation, *place.cite, CiteRender::Compared, place.rank);
        }
    }

private:
    struct Place {
        CitationRecords* citation;
        CiteRecord* cite;
        std::uint64_t rank;
    };
    struct Shape {
        bool foreseeable = false;
        std::optional<NameDisambiguation> record;
    };
    struct Foreseen {
        const Shape* shape = nullptr;  // null: rendered in step 1
        std::size_t first_person = 0;  // its shown persons in persons_
    };
    static constexpr std::size_t no_cite = static_cast<std::size_t>(-1);

    void shape_key(const Place& place, std::string& key) const {
        key.clear();
        const CitationRequest& request = *place.citation->request;
        const CiteInfo& info = place.cite->info;
        append_u64(key, reinterpret_cast<std::uintptr_t>(request.style.get()));
        append_u64(key, reinterpret_cast<std::uintptr_t>(request.locale_table));
        append_optional(key, request.locale);
        if (renders_.reads().position) {
            key.push_back(static_cast<char>(info.first_cite));
            key.push_back(static_cast<char>(info.ibid));
            key.push_back(static_cast<char>(info.near_note));
            key.push_back(static_cast<char>(info.first_note_number.has_value()));
        }
        append_entry_shape(key, *place.cite->entry);
    }

    // Step 1.
    void foresee_or_render(const std::vector<std::size_t>& order) {
        foreseen_.assign(places_.size(), Foreseen{});
        std::string key;
        for (std::size_t i : order) {
            Place& place = places_[i];
            shape_key(place, key);
            auto it = shapes_.find(key);
            if (it != shapes_.end() && it->second.foreseeable && foresee(i, it->second)) continue;
            renders_.render(*place.citation, *place.cite, CiteRender::First, place.rank);
            if (it == shapes_.end()) {
                Shape& shape = shapes_[key];
                const Elem* names = nullptr;
                shape.foreseeable = !place.cite->observed_names || recorded_persons(*place.cite, names);
                shape.record = place.cite->observed_names;
            }
        }
    }

    bool foresee(std::size_t i, const Shape& shape) {
        const std::size_t first = persons_.size();
        if (shape.record) {
            const NameDisambiguation& record = *shape.record;
            for (std::size_t l = 0; l < record.name_forms.size(); ++l) {
                const PersonRefs persons = resolve_name_variable(*places_[i].cite->entry, record.variables[l]);
                bool fits = persons.size() == record.name_forms[l].size();
                for (std::size_t j = 0; fits && j < persons.size(); ++j) {
                    if (record.name_forms[l][j] == PersonNameForm::Omitted) continue;
                    fits = !persons[j]->name().empty();
                    persons_.push_back(persons[j]);
                }
                if (!fits) {
                    persons_.resize(first);
                    return false;
                }
            }
        }
        foreseen_[i] = Foreseen{&shape, first};
        return true;
    }

    // Steps 2 and 4: every cite's changed record, from what was foreseen
    // or (all rendered) from the renders.
    void decide(bool rendered) {
        std::vector<ShownName> shown;
        NameLists lists;
        // A foreseen cite of an entry and shape seen before shows the same
        // persons: it adds nothing to the forms and takes that cite's.
        std::vector<std::size_t> same_as(places_.size(), no_cite);
        // By entry class: its first foreseen cite.
        std::vector<std::size_t> first_foreseen(rendered ? 0 : classes_, no_cite);
        for (std::size_t i = 0; i < places_.size(); ++i) {
            const Foreseen& foreseen = foreseen_[i];
            if (!rendered && foreseen.shape) {
                if (!foreseen.shape->record) continue;
                std::size_t& first = first_foreseen[places_[i].cite->entry_class];
                if (first != no_cite && places_[first].cite->entry == places_[i].cite->entry &&
                    foreseen_[first].shape == foreseen.shape) {
                    same_as[i] = first;
                    continue;
                }
                if (first == no_cite) first = i;
                std::size_t next = foreseen.first_person;
                add_shown_names(shown, i, places_[i].cite->entry, *foreseen.shape->record, primary_only_, lists,
                                [&](std::size_t, std::size_t) { return persons_[next++]; });
                continue;
            }
            const Elem* names = nullptr;
            if (!recorded_persons(*places_[i].cite, names)) continue;
            add_shown_names(shown, i, places_[i].cite->entry, *places_[i].cite->observed_names, primary_only_, lists,
                            [&](std::size_t l, std::size_t j) { return &names->meta->names[l].persons[j]; });
        }
        const std::vector<PersonNameForm> forms = global_name_forms(shown, rule_);
        decided_.assign(places_.size(), std::nullopt);
        for (std::size_t s = 0; s < shown.size(); ++s) {
            const ShownName& name = shown[s];
            if (forms[s] == name.base) continue;
            std::optional<NameDisambiguation>& changed = decided_[name.cite];
            if (!changed) changed = record_of(name.cite, rendered);
            changed->name_forms[name.list][name.slot] = forms[s];
        }
        for (std::size_t i = 0; i < places_.size(); ++i)
            if (same_as[i] != no_cite) decided_[i] = decided_[same_as[i]];
    }

    const NameDisambiguation& record_of(std::size_t i, bool rendered) const {
        if (!rendered && foreseen_[i].shape) return *foreseen_[i].shape->record;
        return *places_[i].cite->observed_names;
    }

    // Step 3 for one cite; true when its foresight failed.
    bool take_forms(std::size_t i) {
        Place& place = places_[i];
        CiteRecord& cite = *place.cite;
        const Foreseen& foreseen = foreseen_[i];
        if (!foreseen.shape) {
            if (!decided_[i]) return false;
            cite.info.disambiguation = ExpandNames{std::move(*decided_[i])};
            renders_.render(*place.citation, cite, CiteRender::Compared, place.rank);
            return false;
        }
        if (decided_[i]) cite.info.disambiguation = ExpandNames{std::move(*decided_[i])};
        renders_.render(*place.citation, cite, CiteRender::First, place.rank);
        unexpand_record(cite);
        if (foresight_holds(i)) return false;
        // Forms meant for other names may have changed the way the render
        // took: it is rendered as if never foreseen.
        if (!std::holds_alternative<NoDisambiguation>(cite.info.disambiguation)) {
            cite.info.disambiguation = NoDisambiguation{};
            renders_.render(*place.citation, cite, CiteRender::First, place.rank);
        }
        return true;
    }

    bool foresight_holds(std::size_t i) const {
        const CiteRecord& cite = *places_[i].cite;
        const Foreseen& foreseen = foreseen_[i];
        if (cite.observed_names != foreseen.shape->record) return false;
        if (!cite.observed_names) return true;
        const Elem* names = nullptr;
        if (!recorded_persons(cite, names)) return false;
        const NameDisambiguation& record = *cite.observed_names;
        std::size_t next = foreseen.first_person;
        for (std::size_t l = 0; l < record.name_forms.size(); ++l)
            for (std::size_t j = 0; j < record.name_forms[l].size(); ++j) {
                if (record.name_forms[l][j] == PersonNameForm::Omitted) continue;
                if (!types::person_eq(names->meta->names[l].persons[j], *persons_[next++])) return false;
            }
        return true;
    }

    CiteRenders& renders_;
    csl::GivennameDisambiguationRule rule_;
    bool primary_only_;
    std::vector<Place> places_;  // in document order
    std::size_t classes_ = 0;    // entry classes of the cites
    std::unordered_map<std::string, Shape, SeededHash, std::equal_to<>> shapes_;
    std::vector<Foreseen> foreseen_;
    std::vector<const types::Person*> persons_;  // the shown persons foreseen
    std::vector<std::optional<NameDisambiguation>> decided_;
};

// Entries lettered together: those that still render alike with another
// entry after the other methods, joined across the groups of a pass.
class SuffixSets {
public:
    void join(const std::vector<const types::Entry*>& entries) {
        std::size_t first = node(entries.front());
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const std::size_t a = root(first);
            const std::size_t b = root(node(entries[i]));
            if (a != b) parent_[b] = a;
            first = a;
        }
    }
    bool empty() const { return entries_.empty(); }

    // Every entry's number within its set, in the order of `rank`.
    template <typename Rank>
    void number(const Rank& rank, EntryTable& table) {
        std::unordered_map<std::size_t, std::vector<std::size_t>> sets;
        for (std::size_t i = 0; i < entries_.size(); ++i) sets[root(i)].push_back(i);
        for (auto& [root_index, members] : sets) {
            (void)root_index;
            std::stable_sort(members.begin(), members.end(),
                             [&](std::size_t a, std::size_t b) { return rank(entries_[a]) < rank(entries_[b]); });
            for (std::size_t k = 0; k < members.size(); ++k)
                put_state(table, entries_[members[k]], YearSuffix{static_cast<std::uint32_t>(k)});
        }
    }

private:
    std::size_t node(const types::Entry* entry) {
        auto [it, inserted] = index_.try_emplace(entry, entries_.size());
        if (inserted) {
            entries_.push_back(entry);
            parent_.push_back(entries_.size() - 1);
        }
        return it->second;
    }
    std::size_t root(std::size_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }

    std::unordered_map<const types::Entry*, std::size_t, EntryRefHash, EntryRefEq> index_;
    std::vector<const types::Entry*> entries_;
    std::vector<std::size_t> parent_;
};

// One disambiguation run over a document.
class Disambiguator {
public:
    Disambiguator(CiteDocument& document, CiteRenders& renders, const SuffixRank& suffix_rank)
        : document_(document),
          renders_(renders),
          citation_(document.front().request->style->citation),
          suffix_rank_(suffix_rank) {
        std::size_t flat = 0;
        for (const CitationRecords& citation : document) {
            first_flat_.push_back(flat);
            flat += citation.cites.size();
        }
        settled_.assign(flat, false);
        texts_.resize(flat);
        text_stale_.assign(flat, true);
    }

    // One pass; false when it changed nothing.
    bool pass() {
        std::vector<Group> groups = ambiguous_groups(document_, texts_, text_stale_);
        shows_dates_.reset();
        EntryTable entries;
        SuffixSets suffixes;
        trials_.clear();
        std::vector<GroupRecord> records;
        for (const Group& group : groups) {
            records.clear();
            bool settled = true;
            for (const CiteRef& ref : group.cites) {
                CiteRecord& cite = document_[ref.citation].cites[ref.cite];
                const std::size_t flat = first_flat_[ref.citation] + ref.cite;
                settled = settled && settled_[flat];
                records.push_back(GroupRecord{ref, flat, &cite, {}});
            }
            if (settled) continue;
            for (GroupRecord& record : records) record.persons = persons_of_name_elements(record.cite->content);
            if (!treat(group.text, records, entries, suffixes))
                for (const GroupRecord& record : records) settled_[record.flat] = true;
        }
        if (!suffixes.empty()) suffixes.number([&](const types::Entry* entry) { return rank(entry); }, entries);
        if (entries.empty()) return false;

        bool changed = false;
        for (std::size_t c = 0; c < document_.size(); ++c) {
            CitationRecords& citation = document_[c];
            for (std::size_t i = 0; i < citation.cites.size(); ++i) {
                CiteRecord& cite = citation.cites[i];
                if (!entries.contains(cite.entry)) continue;
                DisambiguationState state = proposed_state(cite, entries);
                if (state == cite.info.disambiguation) continue;
                changed = true;
                const std::size_t flat = first_flat_[c] + i;
                settled_[flat] = false;
                text_stale_[flat] = true;
                cite.info.disambiguation = std::move(state);
                auto it = trials_.find(flat);
                if (it != trials_.end() && it->second.state == cite.info.disambiguation) {
                    cite.content = std::move(it->second.content);
                    cite.ends_in_quote = it->second.ends_in_quote;
                } else {
                    renders_.render(citation, cite, CiteRender::Compared);
                }
            }
        }
        return changed;
    }

private:
    struct Render {
        DisambiguationState state;
        ElemChildren content;
        bool ends_in_quote = false;
    };

    // The methods for one group, each on the cites the one before left
    // alike; true when some method changes a state.
    bool treat(const std::string& text, std::vector<GroupRecord>& records, EntryTable& entries, SuffixSets& suffixes) {
        EntryTable proposals;
        names_method(records, citation_, proposals);
        std::vector<std::size_t> all(records.size());
        for (std::size_t r = 0; r < all.size(); ++r) all[r] = r;
        std::vector<std::vector<std::size_t>> alike = still_alike(text, records, all, proposals);

        bool choose = false;
        for (const std::vector<std::size_t>& set : alike)
            for (std::size_t r : set)
                if (records[r].cite->consults_disambiguate &&
                    !disambiguate_condition_holds(proposed_state(*records[r].cite, proposals)))
                    choose = true;
        if (choose) {
            for (const std::vector<std::size_t>& set : alike)
                for (std::size_t r : set) put_state(proposals, records[r].cite->entry, Choose{});
            std::vector<std::vector<std::size_t>> after;
            for (const std::vector<std::size_t>& set : alike)
                for (std::vector<std::size_t>& inner : still_alike(text, records, set, proposals))
                    after.push_back(std::move(inner));
            alike = std::move(after);
        }

        bool changes = false;
        if (!alike.empty() && citation_.disambiguate_add_year_suffix && shows_dates()) {
            std::vector<const types::Entry*> set_entries;
            for (const std::vector<std::size_t>& set : alike) {
                set_entries.clear();
                for (std::size_t r : set) set_entries.push_back(records[r].cite->entry);
                suffixes.join(set_entries);
            }
            changes = true;
        }
        for (const GroupRecord& record : records)
            if (proposed_state(*record.cite, proposals) != record.cite->info.disambiguation) changes = true;
        for (auto& [entry, state] : proposals) put_state(entries, entry, std::move(state));
        return changes;
    }

    // The sets of `indices` (into records) whose cites still render alike
    // and refer to several entries under the proposals, in the order of the
    // group's cites. Cites whose state the proposals change are rendered (the
    // render is kept for the end of the pass); the others keep the group's
    // text.
    std::vector<std::vector<std::size_t>> still_alike(const std::string& text, const std::vector<GroupRecord>& records,
                                                      const std::vector<std::size_t>& indices,
                                                      const EntryTable& proposals) {
        std::unordered_map<std::string, std::vector<std::size_t>, SeededHash, std::equal_to<>> by_text;
        std::string rendered;
        for (std::size_t r : indices) {
            const GroupRecord& record = records[r];
            DisambiguationState state = proposed_state(*record.cite, proposals);
            if (state == record.cite->info.disambiguation) {
                by_text[text].push_back(r);
                continue;
            }
            const Render& render = render_with(record, std::move(state));
            rendered.clear();
            elem_children_write_text(render.content, rendered, true);
            by_text[rendered].push_back(r);
        }
        std::vector<std::vector<std::size_t>> out;
        std::vector<const types::Entry*> entries;
        for (auto& [key, set] : by_text) {
            (void)key;
            if (set.size() < 2) continue;
            entries.clear();
            for (std::size_t r : set) entries.push_back(records[r].cite->entry);
            if (refers_to_several_entries(entries)) out.push_back(std::move(set));
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
        return out;
    }

    // The cite rendered with a state, kept by its index in the document.
    Render& render_with(const GroupRecord& record, DisambiguationState state) {
        auto it = trials_.find(record.flat);
        if (it != trials_.end() && it->second.state == state) return it->second;
        CiteRecord trial;
        trial.entry = record.cite->entry;
        trial.info = record.cite->info;
        trial.info.disambiguation = state;
        trial.collapse_mode = record.cite->collapse_mode;
        render_cite_record(renders_.renderer(), *document_[record.ref.citation].request, trial, CiteRender::Compared);
        Render& render = trials_[record.flat];
        render.state = std::move(state);
        render.content = std::move(trial.content);
        render.ends_in_quote = trial.ends_in_quote;
        return render;
    }

    // An entry's place among the lettered ones: suffix_rank's, else the
    // order of first citation (counted when first needed).
    std::uint32_t rank(const types::Entry* entry) {
        if (suffix_rank_) return suffix_rank_(entry);
        if (first_citation_.empty())
            for (const CitationRecords& citation : document_)
                for (const CiteRecord& cite : citation.cites)
                    first_citation_.try_emplace(cite.entry, static_cast<std::uint32_t>(first_citation_.size()));
        return first_citation_.at(entry);
    }

    bool shows_dates() {
        if (!shows_dates_) shows_dates_ = document_shows_dates(document_);
        return *shows_dates_;
    }

    CiteDocument& document_;
    CiteRenders& renders_;
    const csl::Citation& citation_;
    std::vector<std::size_t> first_flat_;  // per citation, the flat index of its first cite
    std::vector<bool> settled_;            // in a group no method changed, since its last render
    std::vector<std::string> texts_;       // each cite's styled text, by flat index
    std::vector<bool> text_stale_;         // rendered again since its text was written
    const SuffixRank& suffix_rank_;
    std::unordered_map<const types::Entry*, std::uint32_t> first_citation_;
    std::unordered_map<std::size_t, Render> trials_;  // this pass's trial renders
    std::optional<bool> shows_dates_;
};

}  // namespace

std::vector<types::Person> names_for_comparison(std::span<const types::Person> persons, std::size_t n,
                                                GivenNameRule rule) {
    const std::size_t count = std::min(n, persons.size());
    std::vector<types::Person> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(comparison_person(persons[i], i == 0, rule));
    return out;
}

std::string given_name_initials(std::string_view given_name) {
    std::string out;
    bool at_word_start = true;
    bool space_pending = true;
    bool kept_word = false;
    bool after_separator = false;
    // One grapheme cluster, its first character a separator or not, and
    // whether it changes when lower-cased.
    auto take = [&](std::string_view cluster, bool separator, auto&& changes_when_lowered) {
        if (separator) {
            if (!after_separator) {
                if (kept_word) {
                    out += ' ';
                    space_pending = true;
                } else if (!at_word_start) {
                    space_pending = true;
                }
            } else if (kept_word) {
                out += ' ';
            }
            after_separator = true;
            at_word_start = true;
            return;
        }
        after_separator = false;
        if (!at_word_start) return;
        if (changes_when_lowered()) {
            out += cluster;
            at_word_start = false;
            kept_word = false;
        } else {
            if (space_pending) {
                out += ' ';
                kept_word = true;
            }
            out += cluster;
            space_pending = false;
        }
    };
    // Most given names are ASCII without a carriage return: every byte is a
    // cluster of its own, and only A to Z change when lower-cased.
    if (std::all_of(given_name.begin(), given_name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; })) {
        for (std::size_t i = 0; i < given_name.size(); ++i) {
            const char c = given_name[i];
            const bool separator = c == '-' || unicode::is_white_space(static_cast<unsigned char>(c));
            take(given_name.substr(i, 1), separator, [c] { return c >= 'A' && c <= 'Z'; });
        }
        return out;
    }
    unicode::GraphemeCursor cursor(given_name);
    for (std::string_view cluster; cursor.next(cluster);) {
        const char32_t first = unicode::decode_at(cluster, 0).code_point;
        take(cluster, first == U'-' || unicode::is_white_space(first),
             [cluster] { return unicode::to_lower(cluster) != cluster; });
    }
    return out;
}

void render_first(CiteDocument& document, CiteRenders& renders) {
    if (document.empty()) return;
    const csl::Citation& citation = document.front().request->style->citation;
    FirstRenders run(document, renders, citation.givenname_disambiguation_rule);
    if (citation.disambiguate_add_givenname &&
        citation.givenname_disambiguation_rule != csl::GivennameDisambiguationRule::ByCite) {
        run.with_global_names();
        return;
    }
    run.plainly();
}

void disambiguate(CiteDocument& document, CiteRenders& renders, const SuffixRank& suffix_rank) {
    if (document.empty()) return;
    Disambiguator run(document, renders, suffix_rank);
    for (std::size_t pass = 0; pass < max_passes; ++pass)
        if (!run.pass()) return;
}

}  // namespace tessel::engine
