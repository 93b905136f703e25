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
    // The terms in order of precedence: two-digit terms, one-digit terms,
    // "ordinal". Of the first that has a record for n fitting the gender, the
    // record of the noun's gender, else the one without gender-form. At most
    // one term of each kind matches n, so records of one kind are one term's.
    enum class Kind { TwoDigits, OneDigit, Plain };
    auto kind_fits = [&](const LocaleTerm& record, Kind kind) {
        if (record.term == Term::Ordinal) return kind == Kind::Plain;
        const std::optional<unsigned> number = ordinal_term_number(record.term);
        if (!number || kind == Kind::Plain || (*number >= 10) != (kind == Kind::TwoDigits)) return false;
        return matches(record, *number);
    };
    for (Kind kind : {Kind::TwoDigits, Kind::OneDigit, Kind::Plain}) {
        const LocaleTerm* neuter = nullptr;
        for (const LocaleTerm* record : records_) {
            if (!kind_fits(*record, kind) || !record->fits_gender(gender)) continue;
            if (record->gender_form) return record->text_for(false);
            if (!neuter) neuter = record;
        }
        if (neuter) return neuter->text_for(false);
    }
    return std::nullopt;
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
