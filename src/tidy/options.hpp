// The tidier's options record and its two outcomes.
//
// Every tidy call is steered by one TidyOptions value, taken by value and
// never changed, and ends in a TidyReport or a TidyFailure. The record is a
// plain value: copying it copies every text and list. Each option's comment
// gives its default and its effect; "absent" is an empty std::optional, and
// an empty list that is present differs from an absent one wherever said.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::tidy {

// How two entries are compared by the duplicate pass. The names are the texts
// the Python layer accepts and the warnings report.
enum class DuplicateRule : std::uint8_t { Doi = 0, Key = 1, Abstract = 2, Citation = 3 };

// What happens to a duplicate that is removed.
enum class MergeStrategy : std::uint8_t { First = 0, Last = 1, Combine = 2, Overwrite = 3 };

// "doi", "key", "abstract", "citation".
std::string_view duplicate_rule_name(DuplicateRule rule) noexcept;
// "first", "last", "combine", "overwrite".
std::string_view merge_strategy_name(MergeStrategy strategy) noexcept;
// Exact, case-sensitive match of a name above; nullopt for anything else.
std::optional<DuplicateRule> duplicate_rule_from_name(std::string_view name) noexcept;
std::optional<MergeStrategy> merge_strategy_from_name(std::string_view name) noexcept;

struct TidyOptions {
    std::vector<std::string> omit;                       // empty; fields never written (ASCII case ignored)
    bool curly = false;                                  // values written in braces (bare months/numbers excepted)
    bool numeric = false;                                // whole numbers (no leading 0) written bare
    bool months = false;                                 // month values become bare "jan".."dec"
    std::uint64_t space = 2;                             // spaces per indentation level when tab is off
    bool tab = false;                                    // one tab per indentation level
    std::optional<std::uint64_t> align = 14;             // width a field name is padded to before "= "; absent: " = "
    bool blank_lines = false;                            // a blank line between written blocks
    std::optional<std::vector<std::string>> sort;        // absent: source order; empty: sort by citation key
    std::optional<std::vector<DuplicateRule>> duplicates;  // absent (with merge absent): no duplicate detection
    std::optional<MergeStrategy> merge;                  // present: found duplicates are removed and merged
    bool strip_enclosing_braces = false;                 // "{{x}}" loses its extra pair
    bool drop_all_caps = false;                          // values without lower case get capitalised words
    bool escape = true;                                  // special characters written as LaTeX escapes
    std::optional<std::vector<std::string>> sort_fields;  // absent: source order; empty: default_sort_field_names
    bool strip_comments = false;                         // comments and free text left out
    bool trailing_commas = false;                        // a comma after the last field too
    bool encode_urls = false;                            // "_" in url fields written "\%5F"
    bool tidy_comments = true;                           // comments trimmed and spaced by the layout rules
    bool remove_empty_fields = false;                    // fields with an empty trimmed value left out
    bool remove_duplicate_fields = true;                 // a repeated field name (ASCII case ignored) left out
    std::optional<std::string> generate_keys;            // absent; the citation-key template
    std::optional<std::uint64_t> max_authors;            // absent; longer author lists end in "others"
    bool lowercase = true;                               // entry types and field names in ASCII lower case
    std::optional<std::vector<std::string>> enclosing_braces;  // absent; fields given an extra pair of braces
    std::optional<std::vector<std::string>> remove_braces;     // absent; fields whose values lose their braces
    std::optional<std::uint64_t> wrap;                   // absent; line width beyond which braced values wrap
};

// The 27 option names in declaration order (the Python keywords).
inline constexpr std::array<std::string_view, 27> tidy_option_names = {
    "omit", "curly", "numeric", "months", "space", "tab", "align", "blank_lines",
    "sort", "duplicates", "merge", "strip_enclosing_braces", "drop_all_caps",
    "escape", "sort_fields", "strip_comments", "trailing_commas", "encode_urls",
    "tidy_comments", "remove_empty_fields", "remove_duplicate_fields",
    "generate_keys", "max_authors", "lowercase", "enclosing_braces",
    "remove_braces", "wrap"};

// The field order that an empty sort_fields list stands for.
inline constexpr std::array<std::string_view, 25> default_sort_field_names = {
    "title", "shorttitle", "author", "year", "month", "day", "journal",
    "booktitle", "location", "on", "publisher", "address", "series", "volume",
    "number", "pages", "doi", "isbn", "issn", "url", "urldate", "copyright",
    "category", "note", "metadata"};

// The sort keys that an empty sort list stands for.
inline constexpr std::array<std::string_view, 1> default_sort_key_names = {"key"};

// The template the Python layer stores for generate_keys=True.
inline constexpr std::string_view default_key_template =
    "[auth:required:lower][year:required][veryshorttitle:lower][duplicateNumber]";

// Replaces options.sort_fields with the 25 built-in names and returns it.
TidyOptions default_sort_fields(TidyOptions options);
// Replaces options.sort with the single key "key" and returns it.
TidyOptions default_sort_keys(TidyOptions options);

// --- Outcomes ---------------------------------------------------------------

enum class TidyWarningCode : std::uint8_t { MissingKey, DuplicateEntry };

// MissingKey, or DuplicateEntry with the rule that matched.
struct TidyWarningKind {
    TidyWarningCode code = TidyWarningCode::MissingKey;
    DuplicateRule rule = DuplicateRule::Doi;  // meaningful for DuplicateEntry only

    static TidyWarningKind missing_key() noexcept { return {}; }
    static TidyWarningKind duplicate_entry(DuplicateRule rule) noexcept {
        return {TidyWarningCode::DuplicateEntry, rule};
    }
    friend bool operator==(const TidyWarningKind& a, const TidyWarningKind& b) noexcept {
        return a.code == b.code &&
               (a.code == TidyWarningCode::MissingKey || a.rule == b.rule);
    }
};

struct TidyWarning {
    TidyWarningKind kind;
    std::string message;  // a capitalised sentence ending with "."
};

struct TidyReport {
    std::string bibtex;                 // never empty; ends with a line feed
    std::vector<TidyWarning> warnings;  // missing-key warnings first, then duplicates
    std::uint64_t count = 0;            // entries parsed, removed duplicates included
};

// Syntax: the first failed block of the source. Message: a key-template
// failure ("Token parse error", "Invalid citation key token ...", ...) or an
// option this build cannot apply yet. Positions refer to the text after its
// line ends were normalised to line feeds.
struct TidyFailure {
    enum class Kind : std::uint8_t { Syntax, Message };

    Kind kind = Kind::Message;
    std::string message;
    std::uint64_t line = 0;                // Syntax: counted from 1
    std::uint64_t column = 0;              // Syntax: counted from 1, in characters
    std::uint64_t byte = 0;                // Syntax: the failed block's start offset
    std::optional<char32_t> character;     // Syntax: the block's first character, if any

    static TidyFailure syntax(std::string message, std::uint64_t line, std::uint64_t column,
                              std::uint64_t byte, std::optional<char32_t> character) {
        return {Kind::Syntax, std::move(message), line, column, byte, character};
    }
    static TidyFailure with_message(std::string message) {
        return {Kind::Message, std::move(message), 0, 0, 0, std::nullopt};
    }
};

}  // namespace tessel::tidy
