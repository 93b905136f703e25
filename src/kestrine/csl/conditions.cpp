// Choose condition tests, one per call. The iterator is a pair of indices
// (group, place in the group's list); every group but disambiguate is a
// list, and an absent test is an empty list, so the walk is uniform.
#include "kestrine/csl/conditions.hpp"

#include <string>
#include <variant>

#include "kestrine/csl/taxonomy/item_type.hpp"
#include "kestrine/csl/taxonomy/variables.hpp"
#include "kestrine/types/numeric.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

namespace {

enum Group : std::size_t {
    DisambiguateGroup,
    IsNumericGroup,
    IsUncertainDateGroup,
    LocatorGroup,
    PositionGroup,
    TypeGroup,
    VariableGroup,
    EndGroup,
};

// The tests read past the suppressed list: a variable that a names
// substitute used is no longer written, but it is still there to test.

// The variable tests build values on the stack; kept out of line so that
// next(), called once per test, stays a small loop for the cheap tests.
[[gnu::noinline]] bool is_numeric_test(RenderContext& context, csl::Variable variable) {
    if (auto standard = variable.as_standard()) {
        const TextValue value = read_standard_variable(context, csl::TermForm::Long, *standard);
        return value && text_value_is_numeric(*value);
    }
    if (auto number = variable.as_number()) {
        const std::optional<NumberValue> value = read_number_variable(context, *number);
        return value && value->is_number();
    }
    return entry_variable_is_numeric(*context.entry, variable);
}

[[gnu::noinline]] bool is_uncertain_date_test(RenderContext& context, csl::DateVariable variable) {
    const types::Date* date = resolve_date_variable(*context.entry, variable);
    return date && date->approximate;
}

bool locator_test(const RenderContext& context, csl::Locator kind) {
    return context.cite.locator && context.cite.locator->kind == kind;
}

bool position_test(const RenderContext& context, csl::Position position) {
    const CiteInfo& cite = context.cite;
    switch (position) {
        case csl::Position::First: return cite.first_cite;
        case csl::Position::Subsequent: return !cite.first_cite;
        case csl::Position::IbidWithLocator: return cite.ibid == IbidState::IbidWithLocator;
        case csl::Position::Ibid: return cite.ibid == IbidState::IbidWithLocator || cite.ibid == IbidState::Ibid;
        case csl::Position::NearNote: return cite.near_note;
    }
    return false;
}

bool variable_test(RenderContext& context, csl::Variable variable) {
    return variable_present(context, variable, true);
}

// Once per item and type.
bool item_type_matches(RenderContext& context, csl::ItemType type) {
    EntryPresence& cache = context.presence();
    const std::size_t bit = EntryFeatures::types * 64 + static_cast<std::size_t>(type);
    if (!cache.known.contains_bit(bit)) {
        cache.known.add_bit(bit);
        if (entry_matches_item_type(*context.entry, type)) cache.present.add_bit(bit);
    }
    return cache.present.contains_bit(bit);
}

}  // namespace

std::optional<bool> ConditionIterator::next() {
    const csl::Conditions& c = *conditions_;
    RenderContext& context = *context_;
    while (group_ != EndGroup) {
        const std::size_t i = index_++;
        switch (group_) {
            case DisambiguateGroup:
                if (c.disambiguate && i == 0) {
                    context.writing.disambiguate_consulted = true;
                    const bool chosen = disambiguate_condition_holds(context.cite.disambiguation);
                    return chosen == *c.disambiguate;
                }
                break;
            case IsNumericGroup:
                if (i < c.is_numeric.size()) return is_numeric_test(context, c.is_numeric[i]);
                break;
            case IsUncertainDateGroup:
                if (i < c.is_uncertain_date.size()) return is_uncertain_date_test(context, c.is_uncertain_date[i]);
                break;
            case LocatorGroup:
                if (i < c.locator.size()) return locator_test(context, c.locator[i]);
                break;
            case PositionGroup:
                // Bibliography entries have no position.
                if (!context.in_bibliography && i < c.position.size()) return position_test(context, c.position[i]);
                break;
            case TypeGroup:
                if (i < c.type.size()) return item_type_matches(context, c.type[i]);
                break;
            case VariableGroup:
                if (i < c.variable.size()) return variable_test(context, c.variable[i]);
                break;
            default:
                break;
        }
        ++group_;
        index_ = 0;
    }
    return std::nullopt;
}

bool entry_variable_is_numeric(const types::Entry& entry, csl::Variable variable) {
    if (auto standard = variable.as_standard()) {
        const TextValue value = resolve_standard_variable(entry, csl::TermForm::Long, *standard);
        return value && text_value_is_numeric(*value);
    }
    if (variable.is_page()) {
        const std::optional<PageValue> page = resolve_page_variable(entry);
        return page && page->ranges() != nullptr;
    }
    if (auto number = variable.as_number()) {
        const std::optional<NumberValue> value = resolve_number_variable(entry, *number);
        return value && value->is_number();
    }
    return false;  // dates and names are never numeric
}

bool text_value_has_non_white_space(const types::ChunkedString& text) {
    // Chunks are checked one at a time: the "$" around math is never white
    // space, so a math chunk always counts.
    for (const types::StringChunk& chunk : text.chunks) {
        if (chunk.kind == types::ChunkKind::Math) return true;
        if (unicode::skip_white_space(chunk.value, 0) < chunk.value.size()) return true;
    }
    return false;
}

bool text_value_is_numeric(const types::ChunkedString& text) {
    return static_cast<bool>(types::parse_numeric(chunked_string_to_plain(text)));
}

}  // namespace tessel::engine
