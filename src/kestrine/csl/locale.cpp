// Locale choice and the six-step chain of term and option lookups.
#include "kestrine/csl/locale.hpp"

#include <span>

namespace tessel::engine {

namespace {

constexpr std::string_view fallback_code = "en-US";

const csl::Locale* first_with_lang(std::span<const csl::Locale> locales, std::string_view lang) noexcept {
    for (const csl::Locale& locale : locales)
        if (locale.lang && *locale.lang == lang) return &locale;
    return nullptr;
}

const csl::Locale* first_without_lang(std::span<const csl::Locale> locales) noexcept {
    for (const csl::Locale& locale : locales)
        if (!locale.lang) return &locale;
    return nullptr;
}

std::optional<csl::TermForm> fallback_form(csl::TermForm form) noexcept {
    switch (form) {
        case csl::TermForm::VerbShort: return csl::TermForm::Verb;
        case csl::TermForm::Symbol: return csl::TermForm::Short;
        case csl::TermForm::Verb: return csl::TermForm::Long;
        case csl::TermForm::Short: return csl::TermForm::Long;
        case csl::TermForm::Long: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string_view locale_code_choice(const LocaleData& data) noexcept {
    if (data.locale) return *data.locale;
    if (data.style && data.style->default_locale) return *data.style->default_locale;
    return fallback_code;
}

LocaleChain::LocaleChain(const LocaleData& data) noexcept {
    const std::string_view code = locale_code_choice(data);
    const std::optional<std::string_view> base = csl::base_language(code);
    if (data.style) {
        const std::span<const csl::Locale> inline_locales(data.style->locales);
        add(first_with_lang(inline_locales, code));
        if (base) add(first_with_lang(inline_locales, *base));
        add(first_without_lang(inline_locales));
    }
    add(first_with_lang(data.locale_files, code));
    if (base) {
        const std::optional<std::string_view> dialect = csl::primary_dialect(*base);
        if (dialect && *dialect != code) add(first_with_lang(data.locale_files, *dialect));
    }
    add(first_with_lang(data.locale_files, fallback_code));
}

std::optional<std::string_view> lookup_locale_term(const LocaleData& data, std::optional<csl::Locator> locator,
                                                   csl::Term term, csl::TermForm form, bool plural) {
    return lookup_locale_term(LocaleChain(data), locator, term, form, plural);
}

std::optional<std::string_view> lookup_locale_term(const LocaleChain& chain, std::optional<csl::Locator> locator,
                                                   csl::Term term, csl::TermForm form, bool plural) {
    // The label of the locator variable names the kind of the cite's locator.
    if (locator && term == csl::term_of(csl::NumberVariable::Locator)) term = csl::term_of(*locator);
    for (std::optional<csl::TermForm> f = form; f; f = fallback_form(*f)) {
        for (const csl::Locale* locale : chain)
            if (const csl::LocaleTerm* record = locale->find_term(term, *f)) return record->text_for(plural);
    }
    return std::nullopt;
}

bool lookup_punctuation_in_quote(const LocaleData& data) { return lookup_punctuation_in_quote(LocaleChain(data)); }

bool lookup_punctuation_in_quote(const LocaleChain& chain) {
    for (const csl::Locale* locale : chain)
        if (locale->options && locale->options->punctuation_in_quote) return *locale->options->punctuation_in_quote;
    return false;
}

std::optional<csl::OrdinalTerms> collect_ordinal_terms(const LocaleData& data) {
    for (const csl::Locale* locale : LocaleChain(data)) {
        csl::OrdinalTerms terms = locale->ordinal_terms();
        if (!terms.empty()) return terms;
    }
    return std::nullopt;
}

const csl::LocaleTerm* lookup_term_equivalent(const LocaleData& data, csl::Term term) {
    for (const csl::Locale* locale : LocaleChain(data))
        if (const csl::LocaleTerm* record = locale->find_term(term, csl::TermForm::Long)) return record;
    return nullptr;
}

}  // namespace tessel::engine
