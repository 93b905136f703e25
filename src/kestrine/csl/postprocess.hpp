// Post-processing of rendered element trees, as the driver needs it: the
// searches for a cite's names element and for metas, the rewrites of the
// bibliography's repeated authors, the simplification of assembled trees,
// the styled plain text that disambiguation compares, and three small
// operations of disambiguation (merging two states, the namesake test of a
// given name, a cite's information without its locator).
//
// Searches walk depth first in child order, an element before its
// children, and return pointers into the tree they were given. Rewrites
// build new trees or change the given one in place, as each function says.
// Every walk keeps its own stack, so tree depth never reaches the call
// stack. Nothing here fails; a broken invariant throws InternalError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrine/csl/records.hpp"
#include "kestrine/csl/tree.hpp"
#include "kestrine/types/person.hpp"
#include "platform/csl/style.hpp"

namespace tessel::engine {

// ---------------------------------------------------------------------------
// Searches

// The first element with the Names meta; its children are not searched.
const Elem* elem_find_names(const ElemChild& child);
const Elem* elem_children_find_names(const ElemChildren& children);
Elem* elem_children_find_names(ElemChildren& children);

// The first element whose meta equals meta (with its data).
const Elem* elem_find_by_meta(const ElemMeta& meta, const ElemChild& child);
const Elem* elem_children_find_by_meta(const ElemMeta& meta, const ElemChildren& children);

// Copies of the element's name elements (meta Name); a name element is
// copied whole and not searched further. The element itself counts.
std::vector<Elem> elem_collect_name_elems(const Elem& elem);

// Removes and returns the first element that carries a meta: children in
// order, searching inside elements without a meta; the element is removed
// from the list that holds it. None when there is no such element.
std::optional<ElemChild> elem_take_first_meta(ElemChildren& children);

// Removes, at any depth, the elements with a display that write nothing
// (no link, placeholder, or text but white space): a block or column left
// so by a rewrite would still stand as a blank line or an empty div.
void elem_children_drop_empty_displays(ElemChildren& children);

// ---------------------------------------------------------------------------
// Rewrites of a names element

// Replaces the children of the first n name elements inside elem (pre-order,
// elem itself included) by one Text child holding text; a name that ends its
// name list also takes the punctuation mark noted on the list.
void elem_replace_names(Elem& elem, std::size_t n, const Formatted& text);

// Replaces the children of the first name-list element inside elem by one
// Text child holding text and removes every later name-list element; the
// punctuation mark noted on a list stays in its place. False when there is
// no name-list element.
bool elem_replace_name_lists(Elem& elem, const Formatted& text);

// Elements with neither display nor meta give way to their children
// (appended as they are); other elements are kept with their children
// simplified; a Text following a Text of equal formatting joins it.
ElemChildren elem_children_simplify(ElemChildren children);

// ---------------------------------------------------------------------------
// Plain text

// Texts, markup and link texts in order (a link's URL is not written);
// a Block element between line feeds; placeholders nothing. With styled
// set, each text and link text is wrapped in terminal escapes: ESC "[3m"
// for italic, ESC "[1m" bold or ESC "[2m" light, ESC "[4m" underline
// before, ESC "[0m" after (always).
void elem_child_write_text(const ElemChild& child, std::string& out, bool styled);
void elem_children_write_text(const ElemChildren& children, std::string& out, bool styled);

// ---------------------------------------------------------------------------
// The bibliography

// Replaces names of an item that repeat the names of the item before it
// (the last item with a names element) by the substitute, as the rule
// says: complete-all, when all names match, the whole name list (names,
// delimiters, "and", et-al term; not the names element's affixes or
// label); complete-each, when all match, each name; partial-each each name
// of the leading run that matches; partial-first the first name, when it
// matches. Without a substitute nothing changes.
void substitute_subsequent_authors(std::optional<std::string_view> substitute,
                                   csl::SubsequentAuthorSubstituteRule rule, std::vector<BibliographyItem>& items);

// The same, one item at a time: apply() takes the items in order and keeps
// the names of the last one that had any.
class SubsequentAuthorSubstitution {
public:
    SubsequentAuthorSubstitution(std::optional<std::string_view> substitute,
                                 csl::SubsequentAuthorSubstituteRule rule);
    ~SubsequentAuthorSubstitution();
    SubsequentAuthorSubstitution(const SubsequentAuthorSubstitution&) = delete;
    SubsequentAuthorSubstitution& operator=(const SubsequentAuthorSubstitution&) = delete;

    void apply(BibliographyItem& item);

    struct Names;  // of the item before

private:
    std::optional<Formatted> text_;  // none: nothing is substituted
    csl::SubsequentAuthorSubstituteRule rule_;
    std::unique_ptr<Names> previous_;
};

// ---------------------------------------------------------------------------
// Disambiguation helpers

// Two states added up: the stronger kind (NoDisambiguation < ExpandNames <
// Choose < YearSuffix) and the larger year suffix, keeping the condition if
// either holds it and the expanded names of either; of two expanded name
// forms the one showing more persons, then the larger codes in order (5
// lowest), then the longer; the new one on a tie.
DisambiguationState disambiguation_state_merge(const DisambiguationState& existing, DisambiguationState incoming);

// The given-name level of person among persons (levels 1, 2 and 3 are
// processed; any other returns false). A namesake is another person of the
// same family name: equal initials raise the level to 4 (full given name);
// otherwise any namesake makes it 3 (initials). True when the level changed.
bool person_namesake_level(const types::Person& person, std::span<const types::Person> persons,
                           std::uint8_t& level);

// A copy with the locator absent.
CiteInfo cite_info_without_locator(const CiteInfo& cite);

}  // namespace tessel::engine
