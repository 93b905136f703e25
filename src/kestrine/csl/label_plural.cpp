#include "kestrine/csl/label_plural.hpp"

#include <optional>
#include <string>

#include "kestrine/csl/context.hpp"

namespace tessel::engine {

namespace {

std::optional<bool> fixed_plural(const csl::Label& label) noexcept {
    switch (label.plural) {
        case csl::LabelPlural::Always: return true;
        case csl::LabelPlural::Never: return false;
        case csl::LabelPlural::Contextual: break;
    }
    return std::nullopt;
}

bool text_is_plural(const std::string& text, RenderContext& context) {
    const auto and_word = lookup_locale_term(context, csl::Term::And, csl::TermForm::Long, false);
    return types::number_text_is_plural(text, and_word.value_or("and"));
}

}  // namespace

bool label_plural(const csl::Label& label, csl::NumberVariable variable, const NumberValue& value,
                  RenderContext& context) {
    if (auto fixed = fixed_plural(label)) return *fixed;
    const bool counts = variable == csl::NumberVariable::NumberOfPages || variable == csl::NumberVariable::NumberOfVolumes;
    if (const std::uint64_t* n = value.unsigned_number()) return counts && *n != 1;
    if (const types::Numeric* numeric = value.numeric()) {
        if (!numeric->is_single()) return numeric->set().size() > 1;
        if (counts && numeric->single() != 1) return true;
        // The prefix may hold a number of its own: "iv & 7".
        return numeric->prefix && text_is_plural(types::numeric_to_string(*numeric), context);
    }
    return text_is_plural(*value.text(), context);
}

bool page_label_plural(const csl::Label& label, const PageValue& value, RenderContext& context) {
    if (auto fixed = fixed_plural(label)) return *fixed;
    if (const types::PageRanges* ranges = value.ranges()) return types::page_ranges_is_plural(*ranges);
    return text_is_plural(*value.text(), context);
}

}  // namespace tessel::engine
