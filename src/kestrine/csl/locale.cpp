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

LocaleFileCodes locale_file_codes(const LocaleData& data) noexcept {
    LocaleFileCodes out;
    const std::string_view code = locale_code_choice(data);
    out.codes[out.count++] = code;
    if (const std::optional<std::string_view> base = csl::base_language(code)) {
        const std::optional<std::string_view> dialect = csl::primary_dialect(*base);
        if (dialect && *dialect != code) out.codes[out.count++] = *dialect;
    }
    out.codes[out.count++] = fallback_code;
    return out;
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
    for (std::string_view file_code : locale_file_codes(data)) add(first_with_lang(data.locale_files, file_code));
}

LocaleTable::LocaleTable(const LocaleData& data) : chain_(data) {
    // The first record of each term and form along the chain.
    for (auto it = chain_.end(); it != chain_.begin();) {
        const csl::Locale& locale = **--it;
        // Later candidates first, so an earlier one overwrites; within a
        // locale the first record wins.
        for (auto record = locale.terms.rbegin(); record != locale.terms.rend(); ++record)
            records_[std::size_t(record->term) * form_count + std::size_t(record->form)] = &*record;
    }
    // A form none of the candidates has falls back along the form chain.
    for (std::size_t term = 0; term < csl::term_count; ++term) {
        const csl::LocaleTerm** forms = &records_[term * form_count];
        for (csl::TermForm form : {csl::TermForm::Verb, csl::TermForm::Short, csl::TermForm::VerbShort,
                                   csl::TermForm::Symbol}) {
            const csl::LocaleTerm*& record = forms[std::size_t(form)];
            if (!record) record = forms[std::size_t(*fallback_form(form))];
        }
    }
    for (const csl::Locale* locale : chain_)
        if (locale->options && locale->options->punctuation_in_quote) {
            punctuation_in_quote_ = *locale->options->punctuation_in_quote;
            break;
        }
    for (const csl::Locale* locale : chain_) {
        csl::OrdinalTerms terms = locale->ordinal_terms();
        if (!terms.empty()) {
            ordinals_ = std::move(terms);
            break;
        }
    }
}

namespace {

// The request's table, or one built for this lookup.
template <class Lookup>
auto with_table(const LocaleData& data, Lookup lookup) {
    if (data.table) return lookup(*data.table);
    const LocaleTable table(data);
    return lookup(table);
}

}  // namespace

std::optional<std::string_view> lookup_locale_term(const LocaleData& data, std::optional<csl::Locator> locator,
                                                   csl::Term term, csl::TermForm form, bool plural) {
    return with_table(data,
                      [&](const LocaleTable& table) { return lookup_locale_term(table, locator, term, form, plural); });
}

std::optional<std::string_view> lookup_locale_term(const LocaleTable& table, std::optional<csl::Locator> locator,
                                                   csl::Term term, csl::TermForm form, bool plural) {
    // The label of the locator variable names the kind of the cite's locator.
    if (locator && term == csl::term_of(csl::NumberVariable::Locator)) term = csl::term_of(*locator);
    const csl::LocaleTerm* record = table.term(term, form);
    if (!record) return std::nullopt;
    return record->text_for(plural);
}

bool lookup_punctuation_in_quote(const LocaleData& data) {
    return with_table(data, [](const LocaleTable& table) { return table.punctuation_in_quote(); });
}

std::optional<csl::OrdinalTerms> collect_ordinal_terms(const LocaleData& data) {
    return with_table(data, [](const LocaleTable& table) {
        const csl::OrdinalTerms* terms = table.ordinal_terms();
        return terms ? std::optional<csl::OrdinalTerms>(*terms) : std::nullopt;
    });
}

const csl::LocaleTerm* lookup_term_equivalent(const LocaleData& data, csl::Term term) {
    return with_table(data, [&](const LocaleTable& table) { return table.term(term, csl::TermForm::Long); });
}

}  // namespace tessel::engine
