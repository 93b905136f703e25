/*
 * Builds the LocaleData views through which citation and bibliography requests feed term and
 * option lookups, with one shared helper for both request kinds.
 */
#include "kestrine/csl/records.hpp"

namespace tessel::engine {

namespace {

LocaleData make_locale_data(const std::optional<std::string>& locale, const SharedStyle& style,
                            const SharedLocales& files, const LocaleTable* table) {
    LocaleData data;
    data.table = table;
    if (locale) data.locale = *locale;
    data.style = style.get();
    // A null locale_files leaves the span empty; otherwise it views the request's shared vector.
    if (files) data.locale_files = std::span<const csl::Locale>(*files);
    return data;
}

}  // namespace

LocaleData CitationRequest::locale_data() const {
    return make_locale_data(locale, style, locale_files, locale_table);
}

LocaleData BibliographyRequest::locale_data() const {
    return make_locale_data(locale, style, locale_files, locale_table);
}

}  // namespace tessel::engine
