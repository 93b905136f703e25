// One walk over the entries; for every entry each rule in turn derives a
// comparison key and looks it up in that rule's registry. A hit is a
// duplicate of the registered entry, or rather of the entry that one was
// merged into (the alias map), so a set of duplicates always collapses onto
// its earliest member. Merged entries carry an index of their field names,
// so folding many duplicates into one entry stays linear.
#include "tidy/duplicates.hpp"

#include "platform/base/ordered_map.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::tidy {
namespace {

namespace uc = tessel::unicode;

struct RuleStep {
    DuplicateRule rule;
    bool removes;
};

std::vector<RuleStep> rule_list(const TidyOptions& options) {
    std::vector<RuleStep> steps;
    if (!options.duplicates && !options.merge) return steps;
    auto listed = [&](DuplicateRule rule) {
        for (const RuleStep& s : steps)
            if (s.rule == rule) return true;
        return false;
    };
    if (!options.duplicates) {
        for (DuplicateRule rule : {DuplicateRule::Doi, DuplicateRule::Citation, DuplicateRule::Abstract})
            steps.push_back({rule, true});
    } else {
        for (DuplicateRule rule : *options.duplicates)
            if (!listed(rule)) steps.push_back({rule, options.merge.has_value()});
    }
    if (!listed(DuplicateRule::Key)) steps.push_back({DuplicateRule::Key, false});
    return steps;
}

const TidyField* first_field(const TidyEntry& entry, std::string_view name) {
    for (const TidyField& field : entry.fields)
        if (uc::ascii_iequals(field.name, name)) return &field;
    return nullptr;
}

std::string_view strip_prefix(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

// Family name of the first author, by the simpler rule the citation
// comparison uses: before the first comma, else every word but the first.
std::string_view citation_family_name(std::string_view author) {
    std::string_view first = author.substr(0, author.find(" and "));
    first = uc::trim(first);
    if (std::size_t comma = first.find(','); comma != std::string_view::npos)
        return first.substr(0, comma);
    // Skip the first word; what follows, trimmed, holds all the others.
    std::size_t pos = 0;
    while (pos < first.size()) {
        std::size_t next = pos;
        if (uc::is_white_space(uc::decode_utf8(first, next))) break;
        pos = next;
    }
    std::string_view rest = uc::trim(first.substr(pos));
    return rest.empty() ? first : rest;
}

std::string message_for(DuplicateRule rule, bool removes, std::string_view key,
                        std::string_view other) {
    std::string m = "Duplicate ";
    m += removes ? "removed" : "detected";
    switch (rule) {
        case DuplicateRule::Doi:
            m += ". Entry " + std::string(key) + " has an identical DOI to entry " + std::string(other) + ".";
            break;
        case DuplicateRule::Key:
            m += ". The citation key " + std::string(key) + " has already been used.";
            break;
        case DuplicateRule::Abstract:
            m += ". Entry " + std::string(key) + " has a similar abstract to entry " + std::string(other) + ".";
            break;
        case DuplicateRule::Citation:
            m += ". Entry " + std::string(key) + " has similar content to entry " + std::string(other) + ".";
            break;
    }
    return m;
}

// A merged entry with the first position of each ASCII-lower-cased field name.
struct MergeTarget {
    OrderedMap<std::size_t> first_by_name;

    void rebuild(const TidyEntry& entry) {
        first_by_name = {};
        for (std::size_t i = 0; i < entry.fields.size(); ++i) {
            auto [it, added] = first_by_name.try_emplace(uc::ascii_lower(entry.fields[i].name));
            if (added) it->second = i;
        }
    }
};

void merge_into(TidyEntry& target, MergeTarget& names, const TidyEntry& duplicate,
                MergeStrategy strategy) {
    switch (strategy) {
        case MergeStrategy::First:
            return;
        case MergeStrategy::Last:
            target.key = duplicate.key;
            target.fields = duplicate.fields;
            names.rebuild(target);
            return;
        case MergeStrategy::Combine:
        case MergeStrategy::Overwrite:
            for (const TidyField& field : duplicate.fields) {
                auto [it, added] = names.first_by_name.try_emplace(uc::ascii_lower(field.name));
                if (added) {
                    it->second = target.fields.size();
                    target.fields.push_back(field);
                } else if (strategy == MergeStrategy::Overwrite) {
                    target.fields[it->second] = field;
                }
            }
            return;
    }
}

}  // namespace

std::string normalize_for_duplicate_compare(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = uc::decode_utf8(text, pos);
        if (uc::is_alphabetic(cp) || uc::is_numeric(cp)) uc::append_lower(out, cp);
    }
    return out;
}

std::string normalize_doi(std::string_view doi) {
    std::string lower = uc::ascii_lower(uc::trim(doi));
    std::string_view rest = lower;
    for (std::string_view prefix : {"https://doi.org/", "http://dx.doi.org/", "doi:"}) {
        if (rest.starts_with(prefix)) {
            rest = uc::trim(strip_prefix(rest, prefix));
            break;
        }
    }
    return std::string(rest);
}

std::optional<std::string> duplicate_comparison_key(const TidyEntry& entry, DuplicateRule rule) {
    switch (rule) {
        case DuplicateRule::Doi: {
            const TidyField* doi = first_field(entry, "doi");
            if (!doi) return std::nullopt;
            std::string key = normalize_doi(doi->value);
            if (key.empty()) return std::nullopt;
            return key;
        }
        case DuplicateRule::Abstract: {
            const TidyField* abstract = first_field(entry, "abstract");
            if (!abstract) return std::nullopt;
            std::string key = normalize_for_duplicate_compare(abstract->value);
            if (key.empty()) return std::nullopt;
            std::size_t pos = 0;
            for (int n = 0; n < 100 && pos < key.size(); ++n) uc::decode_utf8(key, pos);
            key.resize(pos);
            return key;
        }
        case DuplicateRule::Key: {
            if (entry.key.empty()) return std::nullopt;
            return uc::ascii_lower(entry.key);
        }
        case DuplicateRule::Citation: {
            const TidyField* title = first_field(entry, "title");
            const TidyField* author = first_field(entry, "author");
            if (!title || !author) return std::nullopt;
            std::string family = normalize_for_duplicate_compare(citation_family_name(author->value));
            std::string title_text = normalize_for_duplicate_compare(title->value);
            // Without a family name or a title there is nothing to compare:
            // two such entries are not the same work.
            if (family.empty() || title_text.empty()) return std::nullopt;
            const TidyField* number = first_field(entry, "number");
            std::string key = std::move(family);
            key += ':';
            key += title_text;
            key += ':';
            key += number ? normalize_for_duplicate_compare(number->value) : std::string("0");
            return key;
        }
    }
    return std::nullopt;
}

DuplicateOutcome detect_duplicates(std::span<const TidyEntry> entries, const TidyOptions& options) {
    DuplicateOutcome outcome;
    const std::vector<RuleStep> steps = rule_list(options);
    if (steps.empty()) return outcome;

    // Entries are looked up by their index field, which equals their position
    // in a working document; a span of other entries is mapped here.
    std::unordered_map<std::uint64_t, std::size_t> position_of;
    position_of.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) position_of.emplace(entries[i].index, i);

    std::vector<OrderedMap<std::uint64_t>> registries(steps.size());
    std::unordered_map<std::uint64_t, std::uint64_t> alias;
    std::unordered_map<std::uint64_t, MergeTarget> merge_names;

    for (const TidyEntry& entry : entries) {
        for (std::size_t r = 0; r < steps.size(); ++r) {
            const RuleStep& step = steps[r];
            std::optional<std::string> key = duplicate_comparison_key(entry, step.rule);
            if (!key) continue;
            auto [slot, added] = registries[r].try_emplace(*key);
            if (added) {
                slot->second = entry.index;
                continue;
            }

            std::uint64_t rep = slot->second;
            for (auto it = alias.find(rep); it != alias.end(); it = alias.find(rep)) rep = it->second;
            const TidyEntry* rep_entry = outcome.merged_entry(rep);
            if (!rep_entry) rep_entry = &entries[position_of.at(rep)];

            outcome.warnings.push_back(
                {TidyWarningKind::duplicate_entry(step.rule),
                 message_for(step.rule, step.removes, entry.key, rep_entry->key)});
            if (!step.removes) continue;

            outcome.removed.insert(entry.index);
            alias[entry.index] = rep;
            auto [merged, fresh] = outcome.merged.try_emplace(rep, *rep_entry);
            MergeTarget& names = merge_names[rep];
            if (fresh) names.rebuild(merged->second);
            merge_into(merged->second, names, entry, *options.merge);
        }
    }
    return outcome;
}

}  // namespace tessel::tidy
