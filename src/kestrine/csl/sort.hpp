// Sorting of citation items and bibliography entries by a style's sort
// keys, with texts compared by the Unicode collator of the request's locale.
//
// Each key yields a value per item: a standard variable's text, the
// page-range field, a number variable, a date, a name list, or the text of
// a macro rendered for sorting. Texts are lower-cased, their punctuation
// only separates words (sort_text), and they are collated. Missing and
// empty values (no text to sort by, no persons) go last in both
// directions; a descending key reverses the ordering of two present values.
//
// Both sorts are stable, and their comparison is a strict weak order over
// any data: every value is computed at most once per item and sort call
// (and only where the keys before it tie), texts become collation keys of
// one collator per locale, and values of different forms (typed numbers,
// texts, the driver's own numbers) are ordered by form before they are
// compared. A citation-number key reads the item's number
// index: the entry's place in the bibliography plus the offset when
// citations are sorted, and 0 for every bibliography entry, so that such a
// key never separates two bibliography entries.
//
// Sorting renders macros through the element renderer into contexts of its
// own and changes nothing shared; several threads may sort at once.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrine/csl/program.hpp"
#include "kestrine/csl/records.hpp"
#include "kestrine/csl/renderer.hpp"
#include "kestrine/types/entry.hpp"
#include "platform/base/hash.hpp"
#include "platform/csl/style.hpp"

namespace tessel::engine {

// Hash and equality of entries held by pointer, by value (entry_eq); for
// tables that group equal entries. Equal entries have equal keys, so the
// key alone hashes consistently, without walking every field; entries of
// one library never share a key.
struct EntryRefHash {
    SeededHash hash;
    std::size_t operator()(const types::Entry* entry) const { return hash(entry->key); }
};
struct EntryRefEq {
    bool operator()(const types::Entry* a, const types::Entry* b) const { return a == b || types::entry_eq(*a, *b); }
};

// The entries of the bibliography in their order, to find an entry's place
// by entry equality.
class BibliographyOrder {
public:
    explicit BibliographyOrder(std::span<const CitationItem> items);

    // The place of the first bibliography entry equal to entry.
    // InternalError "entry not found" when there is none.
    std::uint32_t position(const types::Entry& entry) const;
    std::size_t size() const noexcept { return entries_.size(); }

private:
    std::vector<const types::Entry*> entries_;
    std::unordered_map<const types::Entry*, std::uint32_t> by_identity_;
    std::unordered_map<const types::Entry*, std::uint32_t, EntryRefHash, EntryRefEq> by_value_;
};

// The layout whose sort runs: the name options of its element are those a
// sort macro's names inherit.
enum class SortLayout : std::uint8_t { Citation, Bibliography };

// The sorts of one driver run. A key's value is computed only for the
// items the keys before it leave tied, unless a later key's macro may run
// past the element budget (then every value is, item by item, so that the
// run fails on the same item). A macro value that depends on the entry
// alone (the macro reads no locator, position, citation number or label)
// is rendered once per entry, macro, layout and name options, and one
// collator serves each locale. Lives no longer than the run, on one thread.
class SortSession {
public:
    explicit SortSession(const ElementRenderer& renderer) noexcept;
    SortSession(const SortSession&) = delete;
    SortSession& operator=(const SortSession&) = delete;
    ~SortSession();

    // Sorts one citation's items in place (stable). Number index of an
    // item: order.position(entry) + offset.
    void sort_citation(std::vector<CitationItem>& items, const csl::Sort& sort, const LocaleData& data,
                       const BibliographyOrder& order, std::uint32_t offset);
    // Sorts the bibliography's items in place (stable), number index 0.
    void sort_bibliography(std::vector<CitationItem>& items, const csl::Sort& sort, const LocaleData& data);

private:
    struct Locale;
    Locale& locale(const LocaleData& data);
    void sort_items(std::vector<CitationItem>& items, const csl::Sort& sort, const LocaleData& data,
                    SortLayout layout, const std::vector<std::uint32_t>& number_index);

    const ElementRenderer& renderer_;
    std::vector<std::unique_ptr<Locale>> locales_;
};

// Sorts one citation's items in place (stable), in a session of its own.
// Number index of an item: order.position(entry) + offset.
void sort_citation_items(std::vector<CitationItem>& items, const csl::Sort& sort, const LocaleData& data,
                         const ElementRenderer& renderer, const BibliographyOrder& order, std::uint32_t offset);

// Sorts the bibliography's items in place (stable), number index 0, in a
// session of its own.
void sort_bibliography_items(std::vector<CitationItem>& items, const csl::Sort& sort, const LocaleData& data,
                             const ElementRenderer& renderer);

// The lower-cased plain text of the key's macro rendered for the item, as
// a first cite, in the layout's sort; none when the style has no macro of that name. Its
// names take the key's et-al options over those of the style and the
// layout, and are written without connector, et-al term or labels.
std::optional<std::string> render_sort_macro(const LocaleData& data, const ElementRenderer& renderer,
                                             const csl::SortKey& key, SortLayout layout, const CitationItem& item,
                                             std::uint32_t number_index);

// The text of a sort value that the collator compares: punctuation and
// white space become single spaces between words, none at the ends, except
// that an apostrophe or a hyphen between two letters is dropped. Letters
// and digits decide, word by word; punctuation only ends words.
std::string sort_text(std::string_view text);

// The two texts under the collator of the locale code; by UTF-8 bytes when
// the code is no valid locale identifier.
std::weak_ordering collate_texts(std::string_view a, std::string_view b, std::string_view locale_code);

}  // namespace tessel::engine
