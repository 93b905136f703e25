// Disambiguation passes.
//
// A pass writes each cite's styled text (formatting marked, so that an
// italic title differs from a plain one) and hashes it; cites with equal
// texts form a group, and a group matters when its cites refer to more than
// one entry. Each group then tries the methods in order of escalation:
//
// - names: for n = 1, 2, ... the first n persons of every cite, given names
//   adapted by the style's rule, are compared with those of every other
//   cite of the group. Lists are compared by class: the class of a cite's
//   list at n is interned from its class at n - 1, its length at n and its
//   n-th person, so two cites share a class exactly when their lists are
//   equal, and a cite whose class has no other member is resolved. Once a
//   cite is resolved at n, every cite of the group shows at least n names.
//   Under the by-cite rule a resolved cite's n-th person may also need its
//   given name (or initials) to stand apart from a namesake; that test
//   counts persons by family name and initials over the group instead of
//   scanning every other cite.
// - choose: when names produced nothing in this pass, later cites that
//   evaluated a disambiguate condition get the Choose state.
// - year suffix: when nothing else did, the distinct entries of the group
//   get suffixes a, b, c ... in the order of their cites.
//
// The states of a pass are collected per entry (the strongest wins) and
// replace the states of every cite of those entries, which are rendered
// again.
#include "kestrine/csl/disambiguate.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <variant>

#include "kestrine/csl/postprocess.hpp"
#include "kestrine/csl/sort.hpp"
#include "kestrine/csl/taxonomy/variables.hpp"
#include "platform/base/hash.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::engine {

namespace {

constexpr std::size_t max_passes = 3;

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

void append_optional(std::string& out, const std::optional<std::string>& text) {
    out.push_back(text ? '\1' : '\0');
    if (text) append_text(out, *text);
}

// An encoding of every field that person equality compares; equal persons
// give equal keys and different persons different ones.
void append_person_key(std::string& out, const types::Person& person) {
    append_text(out, person.name);
    append_optional(out, person.given_name);
    append_optional(out, person.prefix);
    append_optional(out, person.suffix);
    out.push_back(person.comma_suffix ? '\1' : '\0');
    append_optional(out, person.alias);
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
    CiteRecord* cite = nullptr;
    std::vector<types::Person> persons;  // of every names element, in tree order
};

bool blocks_names_method(const DisambiguationState& state) {
    return std::holds_alternative<Choose>(state) || std::holds_alternative<YearSuffix>(state);
}

// The names state a record starts from: the one computed in this pass, else
// the cite's ExpandNames state, else what its names renderer recorded.
const NameDisambiguation* current_names(const GroupRecord& record, const std::optional<NameDisambiguation>& computed) {
    if (computed) return &*computed;
    if (const auto* expand = std::get_if<ExpandNames>(&record.cite->info.disambiguation)) return &expand->names;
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

// The given-name test of the by-cite rule for a person of one record
// against the persons of all other records of the group.
class NamesakeIndex {
public:
    explicit NamesakeIndex(const std::vector<GroupRecord>& records) {
        std::string key;
        for (const GroupRecord& record : records)
            for (const types::Person& person : record.persons) {
                ++family_[person.name];
                family_initials_key(person, key);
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
        std::string own_initials;
        types::person_initials(person, own_initials);
        std::size_t own_family = 0;
        std::size_t own_same_initials = 0;
        std::size_t own_equal = 0;
        std::string initials;
        for (const types::Person& other : own) {
            if (other.name != person.name) continue;
            ++own_family;
            if (other == person) {
                ++own_equal;
                ++own_same_initials;
                continue;
            }
            initials.clear();
            types::person_initials(other, initials);
            if (initials == own_initials) ++own_same_initials;
        }
        person_key(person, key);
        const std::size_t equal_elsewhere = count(persons_, key) - own_equal;
        // Persons equal to this one share its family name and initials; they
        // are no namesakes.
        const std::size_t namesakes = count(family_, person.name) - own_family - equal_elsewhere;
        family_initials_key(person, key);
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
    static void family_initials_key(const types::Person& person, std::string& key) {
        key.clear();
        append_text(key, person.name);
        types::person_initials(person, key);
    }

    CountTable family_;
    CountTable family_initials_;
    CountTable persons_;
};

// A person as name lists are compared under the rule; primary is the first
// person of the list.
types::Person comparison_person(const types::Person& person, bool primary, GivenNameRule rule) {
    using Rule = csl::GivennameDisambiguationRule;
    types::Person out = person;
    std::optional<std::string>& given = out.given_name;
    if (!rule) {
        given.reset();
        return out;
    }
    switch (*rule) {
        case Rule::AllNames:
        case Rule::ByCite:
            break;
        case Rule::AllNamesWithInitials:
            if (given) given = given_name_initials(*given);
            break;
        case Rule::PrimaryName:
            if (!primary) given.reset();
            break;
        case Rule::PrimaryNameWithInitials:
            if (!primary)
                given.reset();
            else if (given)
                given = given_name_initials(*given);
            break;
    }
    return out;
}

using EntryTable = std::unordered_map<const types::Entry*, DisambiguationState>;

void put_state(EntryTable& table, const types::Entry* entry, DisambiguationState state) {
    auto [it, inserted] = table.try_emplace(entry, state);
    if (!inserted) it->second = disambiguation_state_merge(it->second, std::move(state));
}

// Step 3: the names method for one group.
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

    for (std::size_t n = 1; n <= max_n && resolved_count < count; ++n) {
        // Intern each record's list at n from its class at n - 1.
        std::unordered_map<std::string, std::uint32_t, SeededHash, std::equal_to<>> interned;
        std::vector<std::size_t> members;
        for (std::size_t r = 0; r < count; ++r) {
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
        classes.swap(next_classes);

        bool any_resolved = false;
        for (std::size_t r = 0; r < count; ++r) {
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
        if (!any_resolved) continue;
        // Every cite of the group shows as many names as the last resolved
        // cite needed.
        for (std::size_t r = 0; r < count; ++r) {
            const NameDisambiguation* base = current_names(records[r], item_table[r]);
            if (!base) continue;
            NameDisambiguation copy = *base;
            for (auto& list : copy.name_forms) {
                if (list.size() < n) continue;
                for (std::size_t i = 0; i < n; ++i)
                    if (list[i] == PersonNameForm::Omitted) list[i] = copy.default_form;
                break;
            }
            item_table[r] = std::move(copy);
        }
    }

    for (std::size_t r = 0; r < count; ++r)
        if (item_table[r]) put_state(entries, records[r].cite->entry, ExpandNames{std::move(*item_table[r])});
}

// Step 4: the choose method for one group.
void choose_method(const std::vector<GroupRecord>& records, EntryTable& entries) {
    bool applies = false;
    for (const GroupRecord& record : records) {
        const DisambiguationState& state = record.cite->info.disambiguation;
        if (record.cite->consults_disambiguate &&
            (std::holds_alternative<NoDisambiguation>(state) || std::holds_alternative<ExpandNames>(state)))
            applies = true;
    }
    if (!applies) return;
    bool first = true;
    for (const GroupRecord& record : records) {
        if (!record.cite->consults_disambiguate) continue;
        if (first) {
            first = false;
            continue;
        }
        put_state(entries, record.cite->entry, Choose{});
    }
}

// Step 5: year suffixes for the distinct entries of one group.
void year_suffix_method(const std::vector<GroupRecord>& records, const CiteDocument& document, EntryTable& entries) {
    bool applies = false;
    for (const GroupRecord& record : records) {
        const csl::Citation& citation = document[record.ref.citation].request->style->citation;
        if (citation.disambiguate_add_year_suffix &&
            !std::holds_alternative<YearSuffix>(record.cite->info.disambiguation))
            applies = true;
    }
    if (!applies) return;
    std::unordered_map<const types::Entry*, std::uint32_t, EntryRefHash, EntryRefEq> distinct;
    for (const GroupRecord& record : records) {
        if (std::holds_alternative<YearSuffix>(record.cite->info.disambiguation)) continue;
        const auto number = static_cast<std::uint32_t>(distinct.size());
        if (distinct.try_emplace(record.cite->entry, number).second)
            put_state(entries, record.cite->entry, YearSuffix{number});
    }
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

// Whether some cite shows a date, or a citation label of a dated entry: only
// then can a year suffix appear.
bool document_shows_dates(const CiteDocument& document) {
    for (const CitationRecords& citation : document)
        for (const CiteRecord& cite : citation.cites)
            for (const ElemChild& child : cite.content) {
                if (elem_find_child(false, child)) return true;
                if (elem_find_child(true, child) && entry_has_date(*cite.entry)) return true;
            }
    return false;
}

// Step 1: the groups of cites with equal styled texts whose cites refer to
// more than one entry, in the order in which the groups came into being.
std::vector<std::vector<CiteRef>> ambiguous_groups(const CiteDocument& document) {
    struct Slot {
        CiteRef first;
        std::optional<std::size_t> group;
    };
    std::unordered_map<std::string, Slot, SeededHash, std::equal_to<>> by_text;
    std::vector<std::vector<CiteRef>> groups;
    std::string text;
    for (std::size_t c = 0; c < document.size(); ++c) {
        const std::vector<CiteRecord>& cites = document[c].cites;
        for (std::size_t i = 0; i < cites.size(); ++i) {
            if (std::holds_alternative<YearSuffix>(cites[i].info.disambiguation)) continue;
            text.clear();
            elem_children_write_text(cites[i].content, text, true);
            const CiteRef ref{c, i};
            auto [it, inserted] = by_text.try_emplace(text, Slot{ref, std::nullopt});
            if (inserted) continue;
            Slot& slot = it->second;
            if (!slot.group) {
                slot.group = groups.size();
                groups.push_back({slot.first});
            }
            groups[*slot.group].push_back(ref);
        }
    }
    std::vector<std::vector<CiteRef>> out;
    for (std::vector<CiteRef>& group : groups) {
        const types::Entry* first = document[group.front().citation].cites[group.front().cite].entry;
        const bool mixed = std::any_of(group.begin() + 1, group.end(), [&](const CiteRef& ref) {
            const types::Entry* entry = document[ref.citation].cites[ref.cite].entry;
            return entry != first && !types::entry_eq(*entry, *first);
        });
        if (mixed) out.push_back(std::move(group));
    }
    return out;
}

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
    unicode::GraphemeCursor cursor(given_name);
    for (std::string_view cluster; cursor.next(cluster);) {
        const char32_t first = unicode::decode_at(cluster, 0).code_point;
        if (first == U'-' || unicode::is_white_space(first)) {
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
            continue;
        }
        after_separator = false;
        if (!at_word_start) continue;
        if (unicode::to_lower(cluster) != cluster) {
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
    }
    return out;
}

void disambiguate(CiteDocument& document, const ElementRenderer& renderer) {
    if (document.empty()) return;
    const csl::Citation& citation = document.front().request->style->citation;
    for (std::size_t pass = 0; pass < max_passes; ++pass) {
        const std::vector<std::vector<CiteRef>> groups = ambiguous_groups(document);
        if (groups.empty()) return;
        std::optional<bool> shows_dates;  // computed when first needed

        EntryTable entries;
        for (const std::vector<CiteRef>& group : groups) {
            std::vector<GroupRecord> records;
            records.reserve(group.size());
            for (const CiteRef& ref : group) {
                CiteRecord& cite = document[ref.citation].cites[ref.cite];
                records.push_back(GroupRecord{ref, &cite, persons_of_name_elements(cite.content)});
            }
            names_method(records, citation, entries);
            if (!entries.empty()) continue;
            choose_method(records, entries);
            if (!entries.empty()) continue;
            if (!shows_dates) shows_dates = document_shows_dates(document);
            if (*shows_dates) year_suffix_method(records, document, entries);
        }
        if (entries.empty()) return;

        for (CitationRecords& records : document)
            for (CiteRecord& cite : records.cites) {
                auto it = entries.find(cite.entry);
                if (it == entries.end()) continue;
                cite.info.disambiguation = it->second;
                render_cite_record(renderer, *records.request, cite, false);
            }
    }
}

}  // namespace tessel::engine
