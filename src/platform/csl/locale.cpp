// Term lookups within one locale, ordinal suffixes, and locale codes.
#include "platform/csl/locale.hpp"

#include <algorithm>
#include <array>

namespace tessel::csl {

std::optional<std::string_view> LocaleTerm::text_for(bool plural) const {
    const std::optional<std::string>& number_text = plural ? multiple : single;
    if (number_text) return std::string_view(*number_text);
    if (text) return std::string_view(*text);
    return std::nullopt;
}

const LocaleTerm* Locale::find_term(Term term, TermForm form) const {
    for (const LocaleTerm& record : terms)
        if (record.term == term && record.form == form) return &record;
    return nullptr;
}

const Date* Locale::date_format(DateForm form) const {
    for (const Date& date : dates)
        if (date.form == form) return &date;
    return nullptr;
}

OrdinalTerms Locale::ordinal_terms() const {
    std::vector<const LocaleTerm*> records;
    for (const LocaleTerm& record : terms)
        if (record.term >= Term::Ordinal && record.term <= Term::LongOrdinal10) records.push_back(&record);
    return OrdinalTerms(std::move(records));
}

std::optional<std::string_view> OrdinalTerms::ordinal_suffix(long long n, std::optional<Gender> gender) const {
    const unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : n;
    auto matches = [&](const LocaleTerm& record, unsigned number) {
        OrdinalMatch match = record.match.value_or(number < 10 ? OrdinalMatch::LastDigit : OrdinalMatch::LastTwoDigits);
        switch (match) {
            case OrdinalMatch::LastDigit: return magnitude % 10 == number;
            case OrdinalMatch::LastTwoDigits: return magnitude % 100 == number;
            case OrdinalMatch::WholeNumber: return magnitude == number;
        }
        return false;
    };
    // The term: the first matching two-digit term, else the first matching
    // one-digit term, else "ordinal".
    std::optional<Term> chosen;
    for (bool two_digits : {true, false}) {
        for (const LocaleTerm* record : records_) {
            std::optional<unsigned> number = ordinal_term_number(record->term);
            if (!number || (*number >= 10) != two_digits || !matches(*record, *number)) continue;
            chosen = record->term;
            break;
        }
        if (chosen) break;
    }
    if (!chosen) chosen = Term::Ordinal;
    // The record of that term for the gender.
    const LocaleTerm* neutral = nullptr;
    const LocaleTerm* first = nullptr;
    for (const LocaleTerm* record : records_) {
        if (record->term != *chosen) continue;
        if (!first) first = record;
        if (gender && record->gender_form == gender) return record->text_for(false);
        if (!record->gender_form && !neutral) neutral = record;
    }
    const LocaleTerm* record = neutral ? neutral : first;
    if (!record) return std::nullopt;
    return record->text_for(false);
}

std::optional<std::string_view> base_language(std::string_view code) {
    std::size_t dash = code.find('-');
    std::string_view first = code.substr(0, dash);
    if (first.size() == 2) return first;
    if ((first == "i" || first == "I") && dash != std::string_view::npos) {
        std::string_view rest = code.substr(dash + 1);
        return rest.substr(0, rest.find('-'));
    }
    return std::nullopt;
}

std::optional<std::string_view> primary_dialect(std::string_view language) {
    static constexpr std::array<std::string_view, 40> dialects = {
        "af-ZA", "bg-BG", "ca-AD", "cs-CZ", "da-DK", "de-DE", "el-GR", "en-US", "es-ES", "et-EE",
        "fa-IR", "fi-FI", "fr-FR", "he-IL", "hr-HR", "hu-HU", "is-IS", "it-IT", "ja-JP", "km-KH",
        "ko-KR", "lt-LT", "lv-LV", "mn-MN", "nb-NO", "nl-NL", "nn-NO", "pl-PL", "pt-PT", "ro-RO",
        "ru-RU", "sk-SK", "sl-SI", "sr-RS", "sv-SE", "th-TH", "tr-TR", "uk-UA", "vi-VN", "zh-CN",
    };
    if (language.size() != 2) return std::nullopt;
    auto it = std::lower_bound(dialects.begin(), dialects.end(), language,
                               [](std::string_view entry, std::string_view lang) { return entry.substr(0, 2) < lang; });
    if (it == dialects.end() || it->substr(0, 2) != language) return std::nullopt;
    return *it;
}

}  // namespace tessel::csl
