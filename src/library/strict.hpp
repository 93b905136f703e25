// Strict BibLaTeX loading: every entry converts, or the load fails with the
// list of what went wrong.
//
// A parse error of the syntax or resolution step fails alone; otherwise
// every entry is converted (also after one has failed) and each failed
// entry contributes its type error, in source order. No partial library is
// returned. Pure functions; any number of threads.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/types/entry.hpp"
#include "platform/base/result.hpp"
#include "platform/biblatex/biblatex.hpp"

namespace tessel::library {

// Fields that type recovery removes, in this order, when a conversion error
// lies outside every field's chunks.
inline constexpr std::array<std::string_view, 25> type_recovery_fallback_fields = {
    "date",     "year",      "month",       "day",         "endyear",     "endmonth",    "endday",
    "origdate", "urldate",   "eventdate",   "edition",     "volume",      "volumes",     "number",
    "issue",    "pages",     "pagetotal",   "pagination",  "language",    "langid",      "gender",
    "editortype", "editoratype", "editorbtype", "editorctype",
};

// The parser's options of every load: it keeps only the fields that decide
// the library (those the conversion reads, the references resolution
// follows, and the fallbacks of type recovery), so the parsed entries do
// not hold what the conversion drops anyway.
biblatex::SyntaxOptions load_syntax_options() noexcept;

// Whether some field of the text may name another entry: "crossref" or
// "xdata" appears in it, in any case. Without one, resolution changes
// nothing but refuses a repeated key, and each entry converts alone as soon
// as it is read.
bool may_reference_entries(std::string_view text) noexcept;

// The room to reserve for the entries of the text: one per "@", with which
// every entry begins, but no more than one per eight bytes, so that a text
// of "@" signs alone reserves no more than its size in entries' worth.
std::size_t entry_bound(std::string_view text) noexcept;

// One error of a strict load, remembering which step made it.
struct BiblatexError {
    enum class Kind { Parse, Type };

    Kind kind = Kind::Parse;
    std::string text;  // the parser's display text: "{kind text}: {start}-{end}"

    // "biblatex parse error: {text}" or "biblatex type error: {text}".
    std::string message() const;
    friend bool operator==(const BiblatexError&, const BiblatexError&) = default;
};

// Converts every entry of a resolved bibliography in order. Fails with the
// type errors of all failed entries, one per entry, in order. A repeated key
// (which resolution refuses) keeps its first place and its last entry.
[[nodiscard]] Result<types::Library, std::vector<biblatex::TypeError>> library_from_biblatex(
    const biblatex::Bibliography& bibliography);

// The same for a bibliography the caller gives up: each parsed entry is
// freed once converted. Keys must be unique (resolution makes them so).
[[nodiscard]] Result<types::Library, std::vector<biblatex::TypeError>> library_from_biblatex(
    biblatex::Bibliography&& bibliography);

// Parse, resolve and convert. Fails with exactly one parse error, or with
// one type error per failed entry. A text in which no entry can name
// another (may_reference_entries) is converted entry by entry as it is
// read, with the same result.
// When spent is given it holds text's bytes, which are freed once the
// syntax step has read them.
[[nodiscard]] Result<types::Library, std::vector<BiblatexError>> library_from_biblatex_text(
    std::string_view text, std::string* spent = nullptr);

}  // namespace tessel::library
