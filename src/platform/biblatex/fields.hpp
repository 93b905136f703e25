// Typed reads of BibLaTeX field values: the shapes in which the entry
// conversion asks for a field (chunks, lists, names, editor lists, integers,
// dates, languages, page ranges, plain text).
//
// A read by field name has three outcomes: the field is absent (nullopt),
// its value in the asked shape, or, for the two reads that can fail
// (read_integer, and read_date when it falls back to year, month and day),
// a TypeError whose span points at the offending value. Reads never change
// the entry. A name with an alias is looked up first, its alias only when
// it is absent: journaltitle (journal), location (address), institution
// (school), annotation (annote), eprinttype (archiveprefix).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/biblatex/biblatex.hpp"

namespace tessel::biblatex {

// ---------------------------------------------------------------- chunk texts

// The chunk texts joined: in normal chunks a line feed becomes a blank unless
// it follows white space, and a carriage return is dropped; verbatim chunks
// are copied as they are; a math chunk is enclosed in "$".
std::string verbatim_text(const Chunks& chunks);

// The chunks split at the word "and" (any ASCII letter case, white space on
// both sides, in normal chunks only, so "{Smith and Sons}" stays whole).
// Items are trimmed; empty items are dropped. A piece cut from a chunk keeps
// that chunk's span.
std::vector<Chunks> split_list(const Chunks& chunks);

// ---------------------------------------------------------------- names

// One person's name in BibTeX's parts; a part not given is empty.
struct Name {
    std::string family;
    std::string given;
    std::string prefix;  // particles such as "von"
    std::string suffix;  // such as "Jr"

    friend bool operator==(const Name&, const Name&) = default;
};

// A name in one of BibTeX's three forms: "Given von Family", "von Family,
// Given" and "von Family, Suffix, Given". Words are separated by white space
// (a tie included); a braced chunk is an unbreakable piece of a word whose
// letters do not count for its case. A word is lower-case when its first
// letter outside braces is; the prefix is the run of words from the first to
// the last lower-case one, short of the family name's last word. Parts after
// a third comma join the given name with ", ".
Name parse_name(const Chunks& item);
// split_list, then parse_name of each item.
std::vector<Name> parse_names(const Chunks& chunks);

// The nine editor types BibLaTeX knows, and free text for any other.
enum class EditorRole : std::uint8_t {
    Editor, Compiler, Founder, Continuator, Redactor, Reviser, Collaborator, Organizer, Director,
    Other,  // EditorType::other holds the text
};

struct EditorType {
    EditorRole role = EditorRole::Editor;
    std::string other;  // Other: the type's text, trimmed and lower-cased

    friend bool operator==(const EditorType&, const EditorType&) = default;
};

// Lower-cases the trimmed text and recognises the nine words.
EditorType parse_editor_type(std::string_view text);

struct EditorList {
    std::vector<Name> names;
    EditorType type;

    friend bool operator==(const EditorList&, const EditorList&) = default;
};

// ---------------------------------------------------------------- numbers

// A decimal integer with an optional sign, or a Roman numeral in canonical
// form from 1 to 3999 in any letter case; nullopt for anything else, also
// for a decimal that does not fit and for a lone C, D, L or M (a letter,
// as volumes are lettered). Surrounding white space is ignored.
std::optional<std::int64_t> parse_integer(std::string_view text);

struct PageRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // equal to start for a single page

    friend bool operator==(const PageRange&, const PageRange&) = default;
};

// Comma-separated items, each one number or two joined by "-", "--", an en
// dash or an em dash, white space allowed around them; nullopt when any item
// is not of that form or a number does not fit 32 bits.
std::optional<std::vector<PageRange>> parse_page_ranges(std::string_view text);

// ---------------------------------------------------------------- languages

// The 43 languages BibLaTeX names, in this order.
enum class Language : std::uint8_t {
    Basque, Bulgarian, Catalan, Croatian, Czech, Danish, Dutch, AmericanEnglish, BritishEnglish,
    CanadianEnglish, AustralianEnglish, NewZealandEnglish, Estonian, Finnish, French, German, Austrian,
    SwissGerman, NewGerman, NewAustrian, NewSwissGerman, Greek, Hungarian, Icelandic, Italian, Latvian,
    Lithuanian, Marathi, NorwegianBokmal, NorwegianNynorsk, Polish, BrazilianPortuguese, Portuguese,
    Romanian, Russian, SerbianLatin, SerbianCyrillic, Slovak, Slovene, Spanish, Swedish, Turkish, Ukrainian,
};

// The language a name spells, matched exactly ("ngerman", "New German",
// "USenglish", "Norwegian (Bokmål)", ...), letter case included.
std::optional<Language> parse_language(std::string_view name);

// ---------------------------------------------------------------- dates

struct DatePoint {
    std::int32_t year = 0;
    std::optional<std::uint8_t> month;  // counted from 0: January is 0
    std::optional<std::uint8_t> day;    // counted from 0; only with a month

    friend bool operator==(const DatePoint&, const DatePoint&) = default;
};

enum class DateForm : std::uint8_t {
    Point,      // start
    Range,      // start and end
    OpenStart,  // "../end" or "/end": end
    OpenEnd,    // "start/.." or "start/": start
};

struct Date {
    DateForm form = DateForm::Point;
    DatePoint start;
    DatePoint end;
    bool uncertain = false;    // a "?" (or "%") after a point
    bool approximate = false;  // a "~" (or "%") after a point

    friend bool operator==(const Date&, const Date&) = default;
};

// A date field's value: "YYYY", "YYYY-MM" or "YYYY-MM-DD" (the year with an
// optional sign), optionally followed by a time ("T..."), which is dropped,
// and by "?", "~" or "%"; or two of them joined by "/", either side of which
// may be empty or ".." for an open range. Errors: WrongNumberOfDigits,
// MonthOutOfRange, DayOutOfRange, OpenOnBothSides, InvalidFormat.
Result<Date, TypeErrorKind> parse_date(std::string_view text);

// ---------------------------------------------------------------- field reads

using IntegerOrChunks = std::variant<std::int64_t, Chunks>;
using LanguageOrChunks = std::variant<Language, Chunks>;
using PageRangesOrChunks = std::variant<std::vector<PageRange>, Chunks>;
using DateOrChunks = std::variant<Date, Chunks>;

// The field under name, else under its alias; nullptr when both are absent.
const Field* read_field(const Entry& entry, std::string_view name) noexcept;

const Chunks* read_chunks(const Entry& entry, std::string_view name) noexcept;
// split_list of the value.
std::optional<std::vector<Chunks>> read_list(const Entry& entry, std::string_view name);
// verbatim_text of the value.
std::optional<std::string> read_text(const Entry& entry, std::string_view name);
// parse_names of the value.
std::optional<std::vector<Name>> read_names(const Entry& entry, std::string_view name);
// For each of editor, editora, editorb and editorc that is present, in this
// order: its names and the type in editortype, editoratype, editorbtype or
// editorctype (Editor when that field is absent).
std::vector<EditorList> read_editors(const Entry& entry);
// parse_integer of the value's text, else the chunks.
std::optional<IntegerOrChunks> read_integer_or_chunks(const Entry& entry, std::string_view name);
// parse_integer of the value's text. Errors: MissingNumber for an empty
// value, InvalidNumber for any other text.
Result<std::optional<std::int64_t>, TypeError> read_integer(const Entry& entry, std::string_view name);

enum class DateField : std::uint8_t {
    Date,   // date; year, month, day; endyear, endmonth, endday
    Event,  // eventdate; eventyear, ... eventendday
    Url,    // urldate; urlyear, ... urlendday
};

// The date field's value as a date, or its chunks when it is none (never an
// error). Without a date field, the date built from the year, month and day
// fields (a range when the end year is given); absent without a year.
// Errors there: InvalidNumber or MissingNumber for a year, month or day that
// is no number (a month may also be an English month name, in full or in
// three letters), MonthOutOfRange, DayOutOfRange. A day without a month is
// ignored.
Result<std::optional<DateOrChunks>, TypeError> read_date(const Entry& entry, DateField which);

// split_list of the value, each item a language (its trimmed text matched
// by parse_language) or its chunks.
std::optional<std::vector<LanguageOrChunks>> read_language_list(const Entry& entry, std::string_view name);
// The value's trimmed text as a language, else the chunks.
std::optional<LanguageOrChunks> read_language(const Entry& entry, std::string_view name);
// parse_page_ranges of the value's text, else the chunks.
std::optional<PageRangesOrChunks> read_page_ranges(const Entry& entry, std::string_view name);

}  // namespace tessel::biblatex
