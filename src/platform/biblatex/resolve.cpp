// The resolution step: unique keys, then xdata, then crossref inheritance.
//
// References form a graph over the entries. Each kind of reference is
// resolved in one order in which every entry comes after the entries it
// refers to, found by a depth-first walk with an explicit stack; meeting an
// entry that is still on the stack is a cycle, reported as an error instead
// of followed. An entry then copies the fields it lacks from entries already
// complete, so chains inherit transitively in one pass.
//
// Copies are bounded: a long crossref chain or a huge parent shared by many
// children could otherwise grow the output quadratically. Every inherited
// field, and every field looked at for inheritance, is charged against a
// budget proportional to the text.
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/hash.hpp"
#include "platform/biblatex/biblatex.hpp"
#include "platform/biblatex/fields.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::biblatex {
namespace {

constexpr std::size_t field_overhead = 64;  // budget charged per inherited field besides its text
constexpr std::size_t look_cost = 8;        // budget charged per field looked at for inheritance

// Fields that never pass from one entry to another.
constexpr std::string_view never_inherited[] = {
    "crossref", "entryset",       "entrysubtype", "execute",       "ids",         "label",
    "options",  "presort",        "related",      "relatedoptions", "relatedstring", "relatedtype",
    "shorthand", "shorthandintro", "sortkey",      "xdata",         "xref",
};

bool is_never_inherited(std::string_view name) noexcept {
    for (std::string_view n : never_inherited)
        if (n == name) return true;
    return false;
}

// The other name of a field that BibLaTeX reads under two names.
std::string_view alias_of(std::string_view name) noexcept {
    constexpr std::array<std::array<std::string_view, 2>, 5> pairs = {{
        {"journaltitle", "journal"},
        {"location", "address"},
        {"institution", "school"},
        {"annotation", "annote"},
        {"eprinttype", "archiveprefix"},
    }};
    for (const auto& pair : pairs) {
        if (pair[0] == name) return pair[1];
        if (pair[1] == name) return pair[0];
    }
    return {};
}

bool is_one_of(EntryKind kind, std::initializer_list<EntryKind> kinds) noexcept {
    for (EntryKind k : kinds)
        if (k == kind) return true;
    return false;
}

struct Targets {
    std::array<std::string_view, 2> names{};
    std::size_t count = 0;
};

// Where a parent's field goes in a crossref child: BibLaTeX's default data
// inheritance. A parent's title becomes the child's main title, book title
// or journal title, depending on the two entry types; the short and sort
// forms of that title stay behind; a book's author is also the child's book
// author. Every other field keeps its name.
Targets crossref_targets(EntryKind parent, EntryKind child, std::string_view field) {
    using K = EntryKind;
    if (is_never_inherited(field)) return {};
    if (field == "author" && is_one_of(parent, {K::MvBook, K::Book}) &&
        is_one_of(child, {K::InBook, K::BookInBook, K::SuppBook}))
        return {{"author", "bookauthor"}, 2};

    const bool main_title =
        (parent == K::MvBook && is_one_of(child, {K::Book, K::InBook, K::BookInBook, K::SuppBook})) ||
        (is_one_of(parent, {K::MvCollection, K::MvReference}) &&
         is_one_of(child, {K::Collection, K::Reference, K::InCollection, K::InReference, K::SuppCollection})) ||
        (parent == K::MvProceedings && is_one_of(child, {K::Proceedings, K::InProceedings}));
    const bool book_title =
        (parent == K::Book && is_one_of(child, {K::InBook, K::BookInBook, K::SuppBook})) ||
        (is_one_of(parent, {K::Collection, K::Reference}) &&
         is_one_of(child, {K::InCollection, K::InReference, K::SuppCollection})) ||
        (parent == K::Proceedings && child == K::InProceedings);
    const bool journal_title =
        parent == K::Periodical && is_one_of(child, {K::Article, K::Review, K::SuppPeriodical});
    if (main_title || book_title || journal_title) {
        if (field == "shorttitle" || field == "sorttitle" || field == "indextitle" || field == "indexsorttitle")
            return {};
        if (field == "title") return {{main_title ? "maintitle" : book_title ? "booktitle" : "journaltitle"}, 1};
        if (field == "subtitle")
            return {{main_title ? "mainsubtitle" : book_title ? "booksubtitle" : "journalsubtitle"}, 1};
        if (field == "titleaddon")
            return {{main_title ? "maintitleaddon" : book_title ? "booktitleaddon" : "journaltitleaddon"}, 1};
    }
    return {{field}, 1};
}

// The names an entry has, for the "does the child lack it" test: a scan for
// small entries, a set once parent and child together are large.
class NameSet {
public:
    NameSet(const Entry& child, std::size_t incoming) : child_(child) {
        hashed_ = child.fields.size() + incoming >= 32;
        if (hashed_)
            for (const Field& field : child.fields) names_.insert(field.name);
    }

    bool has(std::string_view name) const {
        const std::string_view alias = alias_of(name);
        return has_exactly(name) || (!alias.empty() && has_exactly(alias));
    }

    void add(std::string_view name) {
        if (hashed_) names_.insert(std::string(name));
    }

private:
    bool has_exactly(std::string_view name) const {
        return hashed_ ? names_.contains(name) : find_field(child_, name) != nullptr;
    }

    const Entry& child_;
    bool hashed_ = false;
    std::unordered_set<std::string, SeededHash, std::equal_to<>> names_;
};

class Resolver {
public:
    Resolver(std::vector<Entry>& entries, std::size_t source_size)
        : entries_(entries), budget_(8 * source_size + (std::size_t{1} << 20)) {}

    std::optional<ParseError> run() {
        by_key_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (!by_key_.emplace(entries_[i].key, i).second) {
                ParseError error;
                error.kind = ParseErrorKind::DuplicateKey;
                error.span = entries_[i].key_span;
                error.detail = entries_[i].key;
                return error;
            }
        }
        if (auto error = inherit("xdata", ParseErrorKind::CyclicXdata)) return error;
        return inherit("crossref", ParseErrorKind::CyclicCrossref);
    }

private:
    // The entries that field of each entry names, as offsets into targets_.
    void collect_references(std::string_view field_name) {
        offsets_.assign(1, 0);
        targets_.clear();
        for (const Entry& entry : entries_) {
            if (const Field* field = find_field(entry, field_name)) {
                const std::string keys = verbatim_text(field->value);
                // crossref names one key; xdata a comma-separated list.
                std::string_view rest = keys;
                while (true) {
                    const std::size_t comma = field_name == "xdata" ? rest.find(',') : std::string_view::npos;
                    const std::string_view key = unicode::trim(rest.substr(0, comma));
                    if (const auto found = by_key_.find(key); !key.empty() && found != by_key_.end())
                        targets_.push_back(found->second);
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
            }
            offsets_.push_back(targets_.size());
        }
    }

    // Every entry after the entries it refers to; on a cycle, the entry whose
    // reference closes it.
    std::optional<std::size_t> order_entries() {
        order_.clear();
        std::vector<std::uint8_t> state(entries_.size(), 0);  // 0 new, 1 on the stack, 2 done
        std::vector<std::pair<std::size_t, std::size_t>> stack;  // entry, next reference
        for (std::size_t root = 0; root < entries_.size(); ++root) {
            if (state[root] != 0) continue;
            state[root] = 1;
            stack.emplace_back(root, offsets_[root]);
            while (!stack.empty()) {
                const std::size_t entry = stack.back().first;
                const std::size_t next = stack.back().second;
                if (next == offsets_[entry + 1]) {
                    state[entry] = 2;
                    order_.push_back(entry);
                    stack.pop_back();
                    continue;
                }
                ++stack.back().second;
                const std::size_t target = targets_[next];
                if (state[target] == 1) return entry;
                if (state[target] == 0) {
                    state[target] = 1;
                    stack.emplace_back(target, offsets_[target]);
                }
            }
        }
        return std::nullopt;
    }

    std::optional<ParseError> inherit(std::string_view field_name, ParseErrorKind cycle_kind) {
        collect_references(field_name);
        if (targets_.empty()) return std::nullopt;
        if (const auto cycle = order_entries()) {
            ParseError error;
            error.kind = cycle_kind;
            error.span = find_field(entries_[*cycle], field_name)->span;
            error.detail = entries_[*cycle].key;
            return error;
        }
        const bool crossref = field_name == "crossref";
        for (const std::size_t child : order_) {
            if (offsets_[child] == offsets_[child + 1]) continue;
            std::size_t incoming = 0;
            for (std::size_t r = offsets_[child]; r < offsets_[child + 1]; ++r)
                incoming += entries_[targets_[r]].fields.size();
            NameSet present(entries_[child], incoming);
            for (std::size_t r = offsets_[child]; r < offsets_[child + 1]; ++r) {
                if (!copy_fields(child, targets_[r], crossref, present)) {
                    ParseError error;
                    error.kind = ParseErrorKind::ExpansionTooLarge;
                    error.span = find_field(entries_[child], field_name)->span;
                    return error;
                }
            }
        }
        return std::nullopt;
    }

    // Copies the fields of the parent that the child lacks (present: the
    // child's names, kept up to date here).
    bool copy_fields(std::size_t child_index, std::size_t parent_index, bool crossref, NameSet& present) {
        Entry& child = entries_[child_index];
        const Entry& parent = entries_[parent_index];
        const EntryKind parent_kind = entry_kind(parent.kind);
        const EntryKind child_kind = entry_kind(child.kind);
        const std::size_t own = parent.fields.size();  // the parent never is the child: no cycles
        for (std::size_t f = 0; f < own; ++f) {
            // Looking costs too: one entry may name a large one many times.
            if (budget_ < look_cost) return false;
            budget_ -= look_cost;
            const Field& field = parent.fields[f];
            Targets targets;
            if (crossref) {
                targets = crossref_targets(parent_kind, child_kind, field.name);
            } else if (!is_never_inherited(field.name)) {
                targets = {{field.name}, 1};
            }
            for (std::size_t t = 0; t < targets.count; ++t) {
                const std::string_view name = targets.names[t];
                if (present.has(name)) continue;
                std::size_t cost = field_overhead;
                for (const Chunk& chunk : field.value) cost += chunk.text.size();
                if (cost > budget_) return false;
                budget_ -= cost;
                Field copy = field;
                copy.name = name;
                present.add(name);
                child.fields.push_back(std::move(copy));
            }
        }
        return true;
    }

    std::vector<Entry>& entries_;
    std::size_t budget_;
    std::unordered_map<std::string_view, std::size_t, SeededHash, std::equal_to<>> by_key_;
    std::vector<std::size_t> offsets_;
    std::vector<std::size_t> targets_;
    std::vector<std::size_t> order_;
};

}  // namespace

Result<Bibliography, ParseError> resolve_bibliography(RawBibliography raw) {
    if (auto error = Resolver(raw.entries, raw.source_size).run()) return Err{std::move(*error)};
    return Bibliography{std::move(raw.entries)};
}

}  // namespace tessel::biblatex
