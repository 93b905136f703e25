// Locale choice and term lookup.
//
// A request renders in one locale code: its own, else the style's
// default-locale, else "en-US". Every term and option lookup walks a chain of
// up to six candidate locales and stops at the first that answers:
//   1. the style's first inline locale whose language is the code;
//   2. ... whose language is the code's base language ("de" of "de-AT");
//   3. ... without a language;
//   4. the first locale file whose language is the code;
//   5. ... whose language is the primary dialect of the base language
//      ("de-DE"; skipped when it equals the code);
//   6. ... whose language is "en-US".
// Only the first locale of a language is consulted. Codes compare byte for
// byte. Lookups return views into the locales, valid as long as the
// request's style and locale files.
//
// A LocaleTable holds the chain's answers, walked once: the driver builds
// one per request locale for its run, so a term lookup is an index and
// allocates nothing. Locale data without a table gets one per lookup.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "kestrine/csl/records.hpp"
#include "platform/csl/locale.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

// The request's code (also when empty), else the style's default-locale,
// else "en-US".
std::string_view locale_code_choice(const LocaleData& data) noexcept;

// The codes the chain looks for among the locale files, in chain order:
// the code, the primary dialect of its base language (when another code),
// "en-US". The views live as long as the data's code and style.
struct LocaleFileCodes {
    std::array<std::string_view, 3> codes{};
    std::size_t count = 0;

    const std::string_view* begin() const noexcept { return codes.data(); }
    const std::string_view* end() const noexcept { return codes.data() + count; }
};
LocaleFileCodes locale_file_codes(const LocaleData& data) noexcept;

// The candidates of the chain that exist, in order.
class LocaleChain {
public:
    explicit LocaleChain(const LocaleData& data) noexcept;

    const csl::Locale* const* begin() const noexcept { return locales_.data(); }
    const csl::Locale* const* end() const noexcept { return locales_.data() + count_; }
    std::size_t size() const noexcept { return count_; }

private:
    void add(const csl::Locale* locale) noexcept {
        if (locale) locales_[count_++] = locale;
    }

    std::array<const csl::Locale*, 6> locales_{};
    std::size_t count_ = 0;
};

// The chain's answer to every lookup below, resolved when built. Immutable,
// so any number of threads may read one.
class LocaleTable {
public:
    explicit LocaleTable(const LocaleData& data);
    LocaleTable(const LocaleTable&) = delete;
    LocaleTable& operator=(const LocaleTable&) = delete;

    const LocaleChain& chain() const noexcept { return chain_; }
    // The record that decides the term in that form, after form fallback;
    // null when no candidate has one in any of the forms tried.
    const csl::LocaleTerm* term(csl::Term term, csl::TermForm form) const noexcept {
        return records_[std::size_t(term) * form_count + std::size_t(form)];
    }
    bool punctuation_in_quote() const noexcept { return punctuation_in_quote_; }
    // The first candidate's non-empty ordinal-term set; null without.
    const csl::OrdinalTerms* ordinal_terms() const noexcept { return ordinals_ ? &*ordinals_ : nullptr; }

private:
    static constexpr std::size_t form_count = std::size_t(csl::TermForm::Symbol) + 1;

    LocaleChain chain_;
    std::array<const csl::LocaleTerm*, csl::term_count * form_count> records_{};
    bool punctuation_in_quote_ = false;
    std::optional<csl::OrdinalTerms> ordinals_;
};

// The lookups below each take the request's locale data (through its table
// when it has one), or a table.

// The term's text: the first candidate with a record of the term in that
// exact form decides (multiple when plural, else single; else its plain
// text; else none, without looking further). With no record in the form,
// the form falls back (verb-short to verb, symbol to short, verb and short
// to long) and the chain is walked again. When locator is given, the
// number-variable term "locator" stands for the locator term of that kind.
std::optional<std::string_view> lookup_locale_term(const LocaleData& data, std::optional<csl::Locator> locator,
                                                   csl::Term term, csl::TermForm form, bool plural);
std::optional<std::string_view> lookup_locale_term(const LocaleTable& table, std::optional<csl::Locator> locator,
                                                   csl::Term term, csl::TermForm form, bool plural);

// The first candidate that sets punctuation-in-quote decides; false without.
bool lookup_punctuation_in_quote(const LocaleData& data);

// The first candidate's non-empty ordinal-term set.
std::optional<csl::OrdinalTerms> collect_ordinal_terms(const LocaleData& data);

// The first record of the term in the long form along the chain.
const csl::LocaleTerm* lookup_term_equivalent(const LocaleData& data, csl::Term term);

}  // namespace tessel::engine
