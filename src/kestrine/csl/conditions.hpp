// The tests of a cs:if or cs:else-if branch, read one at a time.
//
// A branch's tests come in seven groups, always visited in this order:
// disambiguate, is-numeric, is-uncertain-date, locator, position, type,
// variable. condition_test_next evaluates exactly one test per call and
// moves on, so that the element renderer can stop as soon as the branch's
// match mode is decided and later tests never run (a disambiguate test
// marks the item; a citation-number or citation-label test marks its
// label-and-number state, as writing the variable would).
//
// Variables are read past the suppressed list: a variable that a names
// substitute has used is no longer written, but tests as the entry has it.
// The tests themselves never suppress anything. Nothing here fails.
#pragma once

#include <cstddef>
#include <optional>

#include "kestrine/csl/context.hpp"
#include "kestrine/types/format_string.hpp"
#include "platform/csl/elements.hpp"

namespace tessel::engine {

// Where the evaluation of one branch stands. Lives for one branch; holds
// references to the branch's conditions and the context.
class ConditionIterator {
public:
    ConditionIterator(const csl::Conditions& conditions, RenderContext& context) noexcept
        : conditions_(&conditions), context_(&context) {}

    // The next test's result; none once every test has been read.
    std::optional<bool> next();

private:
    const csl::Conditions* conditions_;
    RenderContext* context_;
    std::size_t group_ = 0;  // 0 to 6, then 7: the end
    std::size_t index_ = 0;  // within the group's list
};

inline std::optional<bool> condition_test_next(ConditionIterator& iterator) { return iterator.next(); }


// The is-numeric test of a variable the entry supplies (not one of the
// driver's): a standard variable's text parses as a Numeric, the pages are
// page ranges, a number variable is a number; dates and names never are.
bool entry_variable_is_numeric(const types::Entry& entry, csl::Variable variable);

// Whether the text (chunks written as they stand, math as "$...$") holds a
// character that is not White_Space.
bool text_value_has_non_white_space(const types::ChunkedString& text);

// Whether that text parses as a Numeric ("12", "2-3", "Suppl. 3").
bool text_value_is_numeric(const types::ChunkedString& text);

}  // namespace tessel::engine
