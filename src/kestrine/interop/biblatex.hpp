// BibLaTeX entries into entries of the reference model.
//
// entry_from_biblatex maps one resolved BibLaTeX entry onto an Entry: its
// kind picks the entry type and the containers it implies (a journal for an
// article, a book for a chapter, a second volume level for multi-volume
// works, a conference for proceedings with event fields, a series), and
// about seventy field names are read in a fixed order and placed on the
// entry or on one of those containers. Fields it does not read are dropped.
//
// The value readers below turn the parser's shapes (chunks, lists, names,
// editor lists, integers, dates, languages, page ranges) into model values.
// None of them fails: a value that does not fit keeps its text where the
// target allows it (MaybeTyped) and is dropped otherwise. The conversion
// fails only with the parser's type errors of the date reads and of
// "volumes", and then returns the first one unchanged.
//
// Everything here is a pure function of its arguments: no state, any number
// of threads.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/types/entry.hpp"
#include "platform/base/result.hpp"
#include "platform/biblatex/biblatex.hpp"
#include "platform/biblatex/fields.hpp"

namespace tessel::interop {

// The entry of that BibLaTeX entry with its created parents, or the first
// type error of a field read. The BibLaTeX entry is not changed.
[[nodiscard]] Result<types::Entry, biblatex::TypeError> entry_from_biblatex(const biblatex::Entry& entry);

// Whether the conversion reads a field of this lower-case name, under it,
// through an alias or as a date's part. Only these fields decide the entry:
// a loader may drop every other one as it parses.
bool reads_field(std::string_view name) noexcept;
// Those names, sorted.
std::span<const std::string_view> read_field_names() noexcept;

// ---------------------------------------------------------------- persons

// Family name always (even empty); given name, prefix and suffix when not
// empty; no alias; comma_suffix false.
types::Person person_from_biblatex(const biblatex::Name& name);
std::vector<types::Person> persons_from_biblatex(std::span<const biblatex::Name> names);

// The role of an editor type on an entry of the given kind (the parser's
// lower-cased kind name): nullopt means the persons are editors. Free texts
// "none" (on an unknown kind video or music), "producer", "writer" (on an
// unknown kind video) and "scriptwriter" name roles; any other becomes the
// free-text role holding the lower-cased text.
std::optional<types::PersonRole> person_role_from_editor_type(const biblatex::EditorType& type,
                                                              std::string_view kind);

// ---------------------------------------------------------------- chunks

// Every chunk pushed in order, so neighbouring chunks of one kind merge.
types::ChunkedString chunked_string_from_chunks(const biblatex::Chunks& chunks);
types::FormatString format_string_from_chunks(const biblatex::Chunks& chunks);
// The title as cited when a subtitle or a title addition is given, else
// nothing. The subtitle follows ": ", the addition ". ", each after a blank
// alone when the text before already ends in the mark ("Why? Because"; a
// colon gives way after "?", "!" and ":", a period also after "."). Every
// chunk keeps its kind.
std::optional<types::ChunkedString> full_title_from_biblatex(const types::ChunkedString& title,
                                                             const biblatex::Chunks* subtitle,
                                                             const biblatex::Chunks* addition);
// One Normal chunk holding the text, as it is.
types::FormatString format_string_from_text(std::string_view text);
// The items joined with ", ": the separator merges into the text before it,
// an item's first chunk never merges into the separator.
types::FormatString format_string_from_chunk_list(std::span<const biblatex::Chunks> items);

// ---------------------------------------------------------------- numbers

// A value of the integer-or-chunks shape ("volume", "edition"): an integer
// (decimal or Roman) that fits 32 bits signed gives one number; a wider one
// keeps its verbatim text instead of wrapping; any other value goes through
// maybe_numeric_from_chunks.
types::MaybeTyped<types::Numeric> maybe_numeric_from_biblatex(const biblatex::Chunks& chunks);
// parse_numeric of the verbatim text, else that text.
types::MaybeTyped<types::Numeric> maybe_numeric_from_chunks(const biblatex::Chunks& chunks);
// parse_numeric of the verbatim text, else nothing.
std::optional<types::Numeric> numeric_from_chunks(const biblatex::Chunks& chunks);

// Pairs become SinglePage (start equal to end) or Range parts with a Comma
// part between consecutive pairs, so the text form reads back to the same
// value. Pairs with a page beyond 32 bits signed, and chunks, go through
// parse_page_ranges of the verbatim text, else keep that text. In chunks,
// biblatex's page commands read as what they print: "98\psq" as "98 sq."
// ("98 f." for German, the language's subtag "de") and "98\psqq" as
// "98 sqq." ("98 ff."), each with a no-break space; "\pno~5" as "p. 5",
// "\ppno~5-7" as "pp. 5-7"; "\nopp 25" as "25". language may be null.
types::MaybeTyped<types::PageRanges> page_ranges_from_biblatex(const biblatex::PageRangesOrChunks& value,
                                                               const types::LanguageId* language);

// ---------------------------------------------------------------- dates, languages, URLs

// A point: itself; an open range: its one point; a full range: its end.
// Approximate when the date is uncertain or approximate. Chunks give
// nothing.
std::optional<types::Date> date_from_biblatex(const biblatex::DateOrChunks& value);
types::Date date_from_biblatex(const biblatex::Date& date);

// The language's tag (en-US, en-UK, de, de-AT, sr-Latn, ...).
types::LanguageId language_from_biblatex(biblatex::Language language);

// The WHATWG parse of the text without a base, or nothing.
std::optional<url::Url> url_from_text(std::string_view text);

// ---------------------------------------------------------------- serial numbers, addendum

// Adds or replaces the pair; creates the map when the entry has none.
void insert_serial_number(types::EntryFields& entry, std::string_view name, std::string text);

// found when it holds chunks, else the "addendum" field's chunks, else nothing.
const biblatex::Chunks* value_or_biblatex_addendum(const biblatex::Chunks* found, const biblatex::Entry& entry);

}  // namespace tessel::interop
