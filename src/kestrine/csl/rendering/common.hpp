// Small pieces that every element renderer of this folder shares: what the
// context's render mode lets through, the English-only rule of text cases,
// affix levels, and the guard that keeps the element checks from recording
// suppressed variables.
#pragma once

#include <optional>
#include <string_view>

#include "kestrine/csl/context.hpp"
#include "platform/csl/elements.hpp"

namespace tessel::engine {

// The render modes as the elements see them. The engine's Unrestricted
// lets everything through; its Composite mode renders the cite once the
// author part has been written apart, so it leaves out what renders the
// author (the element checks call it WithoutAuthor).
enum class RenderScope : std::uint8_t {
    Everything,    // RenderMode::Unrestricted
    OneVariable,   // RenderMode::VariableOnly
    DateOnly,      // RenderMode::YearSuffixOnly
    WithoutAuthor, // RenderMode::Composite
    WithoutFirstNames,  // RenderMode::SuppressNames
};

inline RenderScope render_scope(const RenderContext& context) noexcept {
    switch (context.render_mode) {
        case RenderMode::VariableOnly: return RenderScope::OneVariable;
        case RenderMode::SuppressNames: return RenderScope::WithoutFirstNames;
        case RenderMode::YearSuffixOnly: return RenderScope::DateOnly;
        case RenderMode::Composite: return RenderScope::WithoutAuthor;
        case RenderMode::Unrestricted: return RenderScope::Everything;
    }
    return RenderScope::Everything;
}

// Everything, WithoutAuthor and WithoutFirstNames render all elements but
// names alike.
inline bool scope_is_open(RenderScope scope) noexcept {
    return scope == RenderScope::Everything || scope == RenderScope::WithoutAuthor ||
           scope == RenderScope::WithoutFirstNames;
}

// A collapsed cite leaves out its first names element that writes: the
// names its group shares. True while that element is still to come.
inline bool leaves_out_next_names(const RenderContext& context) noexcept {
    return context.render_mode == RenderMode::SuppressNames && context.writing.collapsed_names_pending;
}

// Numbers, dates and names take their sortable forms.
inline bool renders_sort_key(const RenderContext& context) noexcept {
    return context.purpose != RenderPurpose::Display;
}

inline std::optional<std::string_view> view_of(const std::optional<std::string>& text) noexcept {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Whether title and sentence case apply to the item: an entry language
// whose language subtag is exactly "en"; without an entry language, the
// cite's code, else the request's, else the style's default-locale is "en"
// or begins with "en-"; with none of them set, yes.
bool item_takes_english_case(const RenderContext& context);

// The text case to push: sentence and title become none for items that are
// not English; the other cases always apply.
std::optional<csl::TextCase> text_case_for_item(const RenderContext& context, std::optional<csl::TextCase> text_case);

// Pushes the text case under the English-only rule; returns the position.
std::size_t push_item_case(RenderContext& context, std::optional<csl::TextCase> text_case);

// Opens an affix level with the prefix (less a punctuation mark that the
// written text already ends with); close_affixes writes the suffix under
// the same rule, or drops the level when nothing followed the prefix.
inline ElemLocation open_affixes(RenderContext& context, const csl::Affixes& affixes) {
    return context_push_prefix_level(context, view_of(affixes.prefix));
}
inline void close_affixes(RenderContext& context, const csl::Affixes& affixes, ElemLocation location) {
    context_commit_with_suffix(context, view_of(affixes.suffix), location);
}

inline std::optional<ElemDisplay> display_of(const std::optional<csl::Display>& display) noexcept {
    return display ? std::optional<ElemDisplay>(elem_display_from(*display)) : std::nullopt;
}

// Counts one element rendered or checked against element_step_budget;
// false once the budget is spent, and the element then renders nothing and
// is predicted to render nothing.
inline bool take_element_step(RenderContext& context) noexcept {
    return ++context.element_steps <= element_step_budget;
}

// The element checks only look: while one lives, variables read through the
// checked resolvers are not recorded as suppressed, whatever the substitute
// being rendered has set.
class LookOnly {
public:
    explicit LookOnly(RenderContext& context) noexcept
        : writing_(context.writing), saved_(context.writing.suppress_queried) {
        writing_.suppress_queried = false;
    }
    LookOnly(const LookOnly&) = delete;
    LookOnly& operator=(const LookOnly&) = delete;
    ~LookOnly() { writing_.suppress_queried = saved_; }

private:
    WritingState& writing_;
    bool saved_;
};

}  // namespace tessel::engine
