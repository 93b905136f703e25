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

[[nodiscard]] Result<LanguageIdentifier, LangIdError> parse_language_identifier(std::string_view text);

}  // namespace tessel::langid
