// Numbers and page ranges as bibliographies write them ('12', 'Suppl. 3',
// '1, 3 & 5', 'A1-A5'), and MaybeTyped, which keeps a field's text when it
// does not parse as the field's type.
//
// A Numeric keeps the text around its numbers (prefix, suffix) so that its
// text form gives back what was written. Orderings compare values only.
// Parsers take any text, run in linear time and return a value or a small
// error kind.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrine/types/date.hpp"
#include "platform/base/result.hpp"

namespace tessel::types {

enum class NumericDelimiter : std::uint8_t {
    Comma = 0,      // written ", "
    Ampersand = 1,  // written " & "
    Hyphen = 2,     // written "–" (U+2013)
};

std::string_view numeric_delimiter_text(NumericDelimiter delimiter) noexcept;

// One number of a set with the delimiter written after it; the last has none.
struct NumericSetItem {
    std::int32_t number = 0;
    std::optional<NumericDelimiter> delimiter;

    friend bool operator==(const NumericSetItem&, const NumericSetItem&) = default;
};

// A single number (std::int32_t) or a set of numbers (at least two when the
// parser made it).
using NumericValue = std::variant<std::int32_t, std::vector<NumericSetItem>>;

struct Numeric {
    NumericValue value = std::int32_t{0};
    std::optional<std::string> prefix;  // text before the first number, as written
    std::optional<std::string> suffix;  // text after the last number, as written

    bool is_single() const noexcept { return value.index() == 0; }
    // The single number; an InternalError for a set.
    std::int32_t single() const;
    const std::vector<NumericSetItem>& set() const;

    friend bool operator==(const Numeric&, const Numeric&) = default;
};

enum class NumericErrorKind : std::uint8_t {
    NoNumber,               // "no number found"
    UnexpectedAfterSuffix,  // "unexpected characters after postfix"
    NotADelimiter,          // "not a delimiter"
    MissingDelimiter,       // "missing delimiter"
};

std::string_view numeric_error_message(NumericErrorKind kind) noexcept;

// parse_numeric gives only NoNumber and UnexpectedAfterSuffix.
[[nodiscard]] Result<Numeric, NumericErrorKind> parse_numeric(std::string_view text);
// One number of a Numeric at the cursor: an optional "-", then a non-empty
// run of ASCII digits that fits 32 bits signed.
std::optional<std::int32_t> scan_numeric_part(Cursor& cursor) noexcept;

// The prefix, each number in decimal followed by its delimiter's text, the
// suffix.
void numeric_write_display(const Numeric& numeric, std::string& out);
std::string numeric_to_string(const Numeric& numeric);

// Orders by value only: numbers as integers; a single number against a set
// by the set's first number, the single number first on a tie when the set
// has more numbers; sets number by number, the shorter first.
std::strong_ordering numeric_cmp(const Numeric& a, const Numeric& b) noexcept;

// One part of a page-range list.
enum class PageRangesPartKind : std::uint8_t {
    Ampersand = 0,     // written "&"
    Comma = 1,         // written ", "
    EscapedRange = 2,  // written "\-" in the source; start "-" end
    SinglePage = 3,    // the numeric
    Range = 4,         // start "-" end
};

struct PageRangesPart {
    PageRangesPartKind kind = PageRangesPartKind::SinglePage;
    Numeric start;  // the page of SinglePage, the start of a range; unused otherwise
    Numeric end;    // the end of a range; unused otherwise

    static PageRangesPart ampersand() { return {PageRangesPartKind::Ampersand, {}, {}}; }
    static PageRangesPart comma() { return {PageRangesPartKind::Comma, {}, {}}; }
    static PageRangesPart single_page(Numeric page) { return {PageRangesPartKind::SinglePage, std::move(page), {}}; }
    static PageRangesPart range(Numeric start, Numeric end) {
        return {PageRangesPartKind::Range, std::move(start), std::move(end)};
    }
    static PageRangesPart escaped_range(Numeric start, Numeric end) {
        return {PageRangesPartKind::EscapedRange, std::move(start), std::move(end)};
    }

    bool is_range() const noexcept {
        return kind == PageRangesPartKind::Range || kind == PageRangesPartKind::EscapedRange;
    }
};

// Compares the numbers that the kind uses, never the unused ones.
bool operator==(const PageRangesPart& a, const PageRangesPart& b) noexcept;

struct PageRanges {
    std::vector<PageRangesPart> parts;

    friend bool operator==(const PageRanges&, const PageRanges&) = default;
};

enum class PageRangeErrorKind : std::uint8_t {
    InvalidNumber,  // "page range contained invalid numeric value"
    Malformed,      // "page range string malformed"
    Empty,          // "page range is empty"
};

struct PageRangeError {
    PageRangeErrorKind kind;
    NumericErrorKind numeric = NumericErrorKind::NoNumber;  // InvalidNumber: why

    std::string_view message() const noexcept;
    friend bool operator==(const PageRangeError&, const PageRangeError&) = default;
};

// Cuts the text at every "&" and "," (each a piece of its own) and parses
// every piece; the first failure is the result. The empty text gives no
// parts; a piece of white space only fails with Empty.
[[nodiscard]] Result<PageRanges, PageRangeError> parse_page_ranges(std::string_view text);
// One piece: "&", ",", "a\-b", "a-b" / "a–b", or a single page.
[[nodiscard]] Result<PageRangesPart, PageRangeError> parse_page_range_part(std::string_view piece);

void page_range_part_write_display(const PageRangesPart& part, std::string& out);
// The parts' text forms with nothing between them.
void page_ranges_write_display(const PageRanges& ranges, std::string& out);
std::string page_ranges_to_string(const PageRanges& ranges);

// Kinds order Ampersand, Comma, SinglePage, EscapedRange, Range; pages and
// ranges of one kind by numeric_cmp of start, then end.
std::strong_ordering compare_page_range_parts(const PageRangesPart& a, const PageRangesPart& b) noexcept;

// Whether the parts name more than one page: a range whose ends differ in
// any way makes it plural at once; a single page, an escaped range and a
// range with equal ends count one page; "&" and "," count nothing.
bool page_ranges_is_plural(const PageRanges& ranges) noexcept;

// Whether a number kept as text names more than one number: two numbers
// (words with a digit, or roman numerals) joined by "-", "–", ",", "&" or
// the and word (ASCII case ignored), with only white space between. "\-"
// is part of a word, never a joiner.
bool number_text_is_plural(std::string_view text, std::string_view and_word) noexcept;

// A field value that is typed, or the text it was read from when the text
// did not parse as the type.
template <class T>
struct MaybeTyped {
    std::variant<T, std::string> value;

    bool is_typed() const noexcept { return value.index() == 0; }
    const T* typed() const noexcept { return std::get_if<0>(&value); }
    const std::string* text() const noexcept { return std::get_if<1>(&value); }

    friend bool operator==(const MaybeTyped&, const MaybeTyped&) = default;
};

// A builder's read of a field text: the parsed value, else the text kept.
MaybeTyped<Numeric> maybe_typed_numeric(std::string_view text);
MaybeTyped<PageRanges> maybe_typed_page_ranges(std::string_view text);
MaybeTyped<Duration> maybe_typed_duration(std::string_view text);
MaybeTyped<DurationRange> maybe_typed_duration_range(std::string_view text);

// The text form: the typed value's text form, or the kept text.
std::string maybe_typed_numeric_to_string(const MaybeTyped<Numeric>& value);
std::string maybe_typed_page_ranges_to_string(const MaybeTyped<PageRanges>& value);
std::string maybe_typed_duration_to_string(const MaybeTyped<Duration>& value);
std::string maybe_typed_duration_range_to_string(const MaybeTyped<DurationRange>& value);

}  // namespace tessel::types
