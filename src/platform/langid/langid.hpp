// Unicode language identifiers (language, script, region, variants).
//
// Parsing follows the unicode_language_id grammar: "-" or "_" separate
// subtags, subtags are ASCII and normalised to their canonical case
// (language lower, script title, region upper, variants lower). The error
// texts are the ones the loaders show to users.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace tessel::langid {

struct LanguageIdentifier {
    std::optional<std::string> language;  // absent for "und"
    std::optional<std::string> script;
    std::optional<std::string> region;
    std::vector<std::string> variants;

    // "und" when the language is absent, then "-script", "-region", "-variant"...
    std::string to_string() const;
    friend bool operator==(const LanguageIdentifier&, const LanguageIdentifier&) = default;
};

enum class LangIdErrorKind {
    InvalidLanguage,  // "Parser error: The given language subtag is invalid"
    InvalidSubtag,    // "Parser error: Invalid subtag"
    Unknown,          // "Unknown error"
};

struct LangIdError {
    LangIdErrorKind kind;
    std::string_view message() const noexcept;
};

// Parses a whole text as a language identifier. The first subtag must be a
// language (2-3 or 5-8 letters; "und" leaves the language absent) or the lone
// word "root"; otherwise the error is InvalidLanguage. Script (4 letters),
// region (2 letters or 3 digits) and variants (5-8 letters and digits, or a
// digit and 3 more) follow in that order; anything else left over, an empty
// subtag included, is InvalidSubtag. Variants come out sorted, each once.
// Unknown is never produced by the parser; it exists for callers that map
// other failures onto these texts.
[[nodiscard]] Result<LanguageIdentifier, LangIdError> parse_language_identifier(std::string_view text);

// One keyword of a "-u-" extension: key and type in lower case; the type
// subtags joined with "-", empty when the key stands alone ("kn").
struct Keyword {
    std::string key;
    std::string value;
    friend bool operator==(const Keyword&, const Keyword&) = default;
};

// A Unicode locale identifier: a language identifier followed by extensions
// ("-u-", "-t-", "-x-" and the other singletons), each checked against the
// grammar. Only the keywords of "-u-" are kept, the first of a repeated key.
struct LocaleIdentifier {
    LanguageIdentifier language;
    std::vector<Keyword> keywords;

    // The type of key, or null when the key is absent.
    const std::string* keyword(std::string_view key) const noexcept;
};

// Errors as parse_language_identifier; a malformed or repeated extension is
// InvalidSubtag.
[[nodiscard]] Result<LocaleIdentifier, LangIdError> parse_locale_identifier(std::string_view text);

}  // namespace tessel::langid
