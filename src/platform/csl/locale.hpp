// CSL locales: terms, date formats and locale options, and the language-code
// rules that the locale fallback chain of the engine uses.
//
// A Locale is a plain immutable value, the same for a locale file and for a
// cs:locale inside a style. Lookups return pointers and views into it, valid
// as long as the locale; they allocate nothing and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/csl/elements.hpp"

namespace tessel::csl {

// author, contributor or translator of a style or locale.
struct Contributor {
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> uri;
    friend bool operator==(const Contributor&, const Contributor&) = default;
};

struct Rights {
    std::string text;
    std::optional<std::string> license;
    std::optional<std::string> lang;
    friend bool operator==(const Rights&, const Rights&) = default;
};

struct LocaleInfo {
    std::vector<Contributor> translators;
    std::optional<Rights> rights;
    std::optional<std::string> updated;
    friend bool operator==(const LocaleInfo&, const LocaleInfo&) = default;
};

// One cs:term. Its texts: `single` and `multiple` from the child elements,
// `text` from the element's own non-empty text.
struct LocaleTerm {
    Term term = Term::And;
    TermForm form = TermForm::Long;
    std::optional<Gender> gender;       // gender of the noun (gender attribute)
    std::optional<Gender> gender_form;  // the ordinal variant for that gender
    std::optional<OrdinalMatch> match;  // ordinals only
    std::optional<std::string> single;
    std::optional<std::string> multiple;
    std::optional<std::string> text;

    // multiple when plural (else single); when that is absent, text; when
    // that is absent too, none.
    std::optional<std::string_view> text_for(bool plural) const;
    // Whether this ordinal variant serves a noun of that gender (none for a
    // noun without one): its gender-form is that gender, or it has none.
    bool fits_gender(std::optional<Gender> noun) const noexcept { return !gender_form || gender_form == noun; }
    friend bool operator==(const LocaleTerm&, const LocaleTerm&) = default;
};

// cs:style-options of a locale; unset options are none.
struct LocaleOptions {
    std::optional<bool> limit_day_ordinals_to_day_1;
    std::optional<bool> punctuation_in_quote;
    friend bool operator==(const LocaleOptions&, const LocaleOptions&) = default;
};

class OrdinalTerms;

struct Locale {
    std::optional<std::string> lang;  // xml:lang; a style's locale may have none
    std::optional<LocaleInfo> info;
    std::vector<LocaleTerm> terms;
    std::vector<Date> dates;  // date formats, each with its form
    std::optional<LocaleOptions> options;

    // The first term record of that term in exactly that form, or null.
    const LocaleTerm* find_term(Term term, TermForm form) const;
    // The first date format of that form, or null.
    const Date* date_format(DateForm form) const;
    // The terms "ordinal", "ordinal-00" to "ordinal-99" and "long-ordinal-01"
    // to "long-ordinal-10" of this locale, in locale order.
    OrdinalTerms ordinal_terms() const;

    friend bool operator==(const Locale&, const Locale&) = default;
};

// A locale's ordinal and long-ordinal term records (borrowed).
class OrdinalTerms {
public:
    OrdinalTerms() = default;
    explicit OrdinalTerms(std::vector<const LocaleTerm*> records) : records_(std::move(records)) {}

    bool empty() const { return records_.empty(); }
    const std::vector<const LocaleTerm*>& records() const { return records_; }

    // The ordinal suffix of n for a noun of that gender: among "ordinal-00" to
    // "ordinal-99" the terms that match n (last digit for 00 to 09 and last
    // two digits for 10 to 99 unless their match says otherwise), a two-digit
    // term winning over a one-digit one; else "ordinal". Only records that fit
    // the gender count (a term whose records are all of another gender is
    // passed over); of the chosen term's, the one of the noun's gender wins
    // over one without gender-form. Its singular text; none without a term.
    std::optional<std::string_view> ordinal_suffix(long long n, std::optional<Gender> gender) const;

private:
    std::vector<const LocaleTerm*> records_;
};

// The base language of a locale code: a first subtag of two characters;
// after "i" or "I" the following subtag; otherwise none ("haw-US", "x-...").
std::optional<std::string_view> base_language(std::string_view code);

// The primary dialect of a two-letter language ("de" gives "de-DE",
// "sr" gives "sr-RS"), from the table of 40; none for other languages.
std::optional<std::string_view> primary_dialect(std::string_view language);

}  // namespace tessel::csl
