// The English-only rule of title and sentence case.
#include "kestrine/csl/rendering/common.hpp"

namespace tessel::engine {

namespace {

bool code_is_english(std::string_view code) noexcept { return code == "en" || code.starts_with("en-"); }

}  // namespace

bool item_takes_english_case(const RenderContext& context) {
    if (const auto& language = context.entry->language()) return language->language && *language->language == "en";
    if (context.cite_locale) return code_is_english(*context.cite_locale);
    if (context.request_locale) return code_is_english(*context.request_locale);
    if (const auto& fallback = context.style().default_locale) return code_is_english(*fallback);
    return true;
}

std::optional<csl::TextCase> text_case_for_item(const RenderContext& context, std::optional<csl::TextCase> text_case) {
    if (text_case && (*text_case == csl::TextCase::Sentence || *text_case == csl::TextCase::Title) &&
        !item_takes_english_case(context))
        return std::nullopt;
    return text_case;
}

std::size_t push_item_case(RenderContext& context, std::optional<csl::TextCase> text_case) {
    // An element without a text case of its own writes in the case around it:
    // a macro call's or a date's case reaches every text inside it.
    if (!text_case) return writing_push_case(context.writing, context.writing.case_stack.last());
    return writing_push_case(context.writing, text_case_for_item(context, text_case));
}

}  // namespace tessel::engine
