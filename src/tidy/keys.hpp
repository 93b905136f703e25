// Citation-key templates and the key pass.
//
// A key template is text with bracketed tokens: "[auth:lower][year]x" holds
// the token auth with the modifier lower, the token year and the literal x.
// Tokens read the entry's fields (author family names, year digits, title
// words) and modifiers change their case or make them compulsory. The key
// pass evaluates the template once per entry, then evaluates it again with a
// position for every group of entries whose keys collided, so that the suffix
// tokens tell the members apart.
//
// Generated keys never touch the working document: the pass returns a map
// from entry index to key, which only the entry writer reads.
//
// Failures are messages ("Token parse error", "Invalid citation key token
// {}", "Invalid modifier {}") that end the tidy call. Everything here is
// pure: no state outlives a call, so any number of threads may use it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/base/ordered_map.hpp"
#include "platform/base/result.hpp"
#include "tidy/document.hpp"
#include "tidy/options.hpp"

namespace tessel::tidy {

// Text copied into the key as written; never empty.
struct KeyLiteral {
    std::string text;
};

// A bracketed token. The name has every run of ASCII digits replaced by "N"
// ("authors3" is stored as "authorsN"); number holds the last run's value,
// absent when the name has no digit or the value overflows 64 bits.
struct KeyToken {
    std::string name;
    std::optional<std::uint64_t> number;
    std::vector<std::string> modifiers;  // as written, empty ones and repeats kept
};

using KeyTemplatePiece = std::variant<KeyLiteral, KeyToken>;

struct KeyTemplate {
    std::vector<KeyTemplatePiece> pieces;  // template order
};

// The template with "[duplicateLetter]" appended when it holds neither
// "[duplicateLetter]" nor "[duplicateNumber]".
std::string complete_key_template(std::string_view text);

// Completes and parses a template. Checks only its form: fails with
// "Token parse error" when a token's name is empty ("[]", "[:lower]").
// Token names and modifiers are checked when a key is generated.
[[nodiscard]] Result<KeyTemplate, std::string> parse_key_template(std::string_view text);

// An entry's fields by Unicode-lower-cased name; the last of several fields
// with one name wins. A concatenated value reads as its non-empty parts
// joined with " # ".
using KeyFieldMap = OrderedMap<std::string>;

KeyFieldMap lowercase_field_map(const TidyEntry& entry);
// The value under a lower-case name; empty when absent.
std::string_view field_value_by_name(const KeyFieldMap& fields, std::string_view name);
// title when not empty, else booktitle, else empty.
std::string_view title_or_booktitle(const KeyFieldMap& fields);

// One family name per author of an author field, empty ones included
// ("Knuth, Donald E." gives Knuth, "Ludwig van Beethoven" gives Beethoven).
std::vector<std::string> author_name_words(std::string_view author);
// The pieces of text between white space and ",", ".", ":", ";", non-empty.
std::vector<std::string> title_words(std::string_view text);
// The title words whose lower-case form is not one of the 50 function words.
std::vector<std::string> title_words_without_stopwords(std::string_view text);
bool is_function_word(std::string_view word);
// First character upper-cased, the rest lower-cased, character by character.
std::vector<std::string> capitalize_words(std::span<const std::string> words);

// The word duplicateLetter yields for a 1-based group position: a..z,
// then aa, ab, ..., az, ba, ..., zz, aaa, ... (never empty, never repeated).
std::string duplicate_letter(std::uint64_t position);

// Removes every character that must not appear in a generated key: white
// space, the punctuation that BibTeX tooling treats specially, and every
// character the parser refuses in a key ("$", control characters, ...).
std::string filter_key_characters(std::string_view key);

// First pass: the suffix tokens yield their base form. Second pass: they
// yield the entry's 1-based position in its colliding group.
enum class KeyPass : std::uint8_t { First, Second };

// Evaluates the template for one entry. Gives the filtered key, or nullopt
// when a "required" token came out empty or the key filtered to nothing, or
// a failure message for an unknown token or modifier.
[[nodiscard]] Result<std::optional<std::string>, std::string> generate_citation_key(
    const KeyFieldMap& fields, const KeyTemplate& key_template, KeyPass pass,
    std::uint64_t position = 0);

// Entry index to generated key; an entry not in the map keeps its own key.
using GeneratedKeyMap = std::unordered_map<std::uint64_t, std::string>;

// The key pass over the working document's entries in document order.
[[nodiscard]] Result<GeneratedKeyMap, std::string> assign_citation_keys(
    std::span<const TidyEntry> entries, std::string_view template_text);

}  // namespace tessel::tidy
