// Disambiguation: cites of different entries that render alike are told
// apart by showing more names, given names or their initials, a
// disambiguate="true" condition, or a year suffix, in that order of
// escalation and as far as the style enables each method; the methods add
// up, each taking on the cites the ones before it left alike.
//
// Under every given-name rule but by-cite, names are told apart across the
// whole document first (render_first): a person whose shown name reads like
// another person's gets initials or the given name in every cite, ambiguous
// or not. Then disambiguate runs in passes over the whole document until no state
// changes. Each pass hashes every cite's styled text to find groups of
// equal renderings that refer to more than one entry, treats every group,
// computes a state per entry (the strongest it receives in the pass),
// replaces the state of every cite of those entries and renders them
// again. States only grow from pass to pass. Work per pass is linear in the
// size of the rendered cites and the names they show: equal name lists are
// found by hashing, never by comparing every pair of cites.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/csl/driver.hpp"
#include "kestrine/types/person.hpp"
#include "platform/csl/style.hpp"

namespace tessel::engine {

// How given names take part when name lists are compared: a rule of the
// style, or none when the style does not add given names (every given name
// removed).
using GivenNameRule = std::optional<csl::GivennameDisambiguationRule>;

// The first min(n, count) persons, copied, with given names adapted:
// all-names and by-cite keep them, all-names-with-initials turns each into
// its initials, primary-name keeps the first person's and removes the
// others', primary-name-with-initials gives the first person's initials
// and removes the others', none removes all.
std::vector<types::Person> names_for_comparison(std::span<const types::Person> persons, std::size_t n,
                                                GivenNameRule rule);

// The text that stands for a given name in comparisons with initials: the
// first cluster of each capitalised word, lower-case words kept whole after
// a space ("Abc Def" and "A. D." give "AD", "Abc de" gives "A de").
std::string given_name_initials(std::string_view given_name);

// An entry's place in the order of year-suffix letters.
using SuffixRank = std::function<std::uint32_t(const types::Entry*)>;

// Renders every cite of the document a first time, through `renders`, each
// ranked by its place in the document (1 for the first cite). Under global
// name disambiguation the cites come out with their global name forms: most
// render once with them, their names foreseen from an earlier cite of an
// entry of the same shape and checked after the render (a cite whose names
// turned out otherwise renders again).
void render_first(CiteDocument& document, CiteRenders& renders);

// Changes the disambiguation state and the content of cites of the
// document, re-rendering through `renders`. Entries lettered together
// follow suffix_rank, or without it the order of their first cites.
void disambiguate(CiteDocument& document, CiteRenders& renders, const SuffixRank& suffix_rank);

}  // namespace tessel::engine
