// Calendar dates of entries and the time spans of audio-visual works.
//
// Month and day are stored 0-based and written 1-based. parse_date checks
// the values of its text form; a builder that fills a Date directly (the
// YAML map form stores any 0..255) answers for its own values, and every
// function here accepts them without faults. Years are signed 32-bit; text
// forms are computed in 64 bits, so no year overflows.
//
// Parsers take any text, run in linear time and return a value or a small
// error kind; nothing is partly filled on failure.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrine/types/scan.hpp"
#include "platform/base/result.hpp"

namespace tessel::types {

// Seasons in their fixed order (CSL terms "season-01" to "season-04").
enum class Season : std::uint8_t { Spring = 0, Summer = 1, Autumn = 2, Winter = 3 };

struct Date {
    std::int32_t year = 0;                  // 0 and negative years allowed
    std::optional<std::uint8_t> month;      // 0-based: 0 is January
    std::optional<std::uint8_t> day;        // 0-based; present only with a month
    bool approximate = false;               // "circa"; written as a leading "~"
    std::optional<Season> season;           // no text form carries it

    friend bool operator==(const Date&, const Date&) = default;
};

enum class DateErrorKind : std::uint8_t {
    UnknownFormat,    // "date format unknown"
    MonthOutOfRange,  // "month not in interval 1-12"
    NoSuchDay,        // "month has no day {}" (the day as written, 1-based)
};

struct DateError {
    DateErrorKind kind;
    std::uint8_t day = 0;  // NoSuchDay: the day as written

    std::string message() const;
    friend bool operator==(const DateError&, const DateError&) = default;
};

// Reads "[~]YY-M-D", "[~][+-]YYYY-M-D", "[~][+-]YYYY-M" or "[~][+-]YYYY"
// (white space allowed around every piece; months and days of 1 or 2
// digits). A month outside 1-12 fails with MonthOutOfRange, a day of 0,
// above 31 or beyond the month's length with NoSuchDay; any other mismatch
// gives UnknownFormat.
[[nodiscard]] Result<Date, DateError> parse_date(std::string_view text);

// "~" when approximate, the year zero-padded to 4 characters with the sign
// counted ('-044'), then "-MM" and "-DD" (1-based) when present. The season
// is never written.
void date_write_display(const Date& date, std::string& out);
std::string date_to_string(const Date& date);

// Whether the Gregorian year has a 29th of February (also for 0 and
// negative years).
bool is_leap_year(std::int32_t year) noexcept;

struct Duration {
    std::uint32_t days = 0;
    std::uint32_t hours = 0;    // 0..23 after parse_duration
    std::uint32_t minutes = 0;  // 0..59
    std::uint8_t seconds = 0;   // 0..59
    std::uint16_t milliseconds = 0;  // 0..999

    friend bool operator==(const Duration&, const Duration&) = default;
};

struct DurationRange {
    Duration start;
    Duration end;  // equals start when a single duration was given

    friend bool operator==(const DurationRange&, const DurationRange&) = default;
};

enum class DurationErrorKind : std::uint8_t {
    Malformed,    // "duration string malformed"
    OutOfBounds,  // "out of bounds value when greater order value is specified"
};

struct DurationError {
    DurationErrorKind kind;

    std::string_view message() const noexcept;
    friend bool operator==(const DurationError&, const DurationError&) = default;
};

// Reads one duration at the cursor: "[D:]HH:MM:SS[,fff]" or "MM:SS[,fff]"
// (the number of ":" before the next "-" or the end picks the leading
// unit, which has no upper bound and is carried into the greater units).
// The cursor ends after what was read. With require_end, only white space
// may follow.
[[nodiscard]] Result<Duration, DurationError> parse_duration(Cursor& cursor, bool require_end);
// A lone duration (the runtime field): the whole text must be one duration.
[[nodiscard]] Result<Duration, DurationError> parse_duration_text(std::string_view text);
// "start", or "start-end" with a run of "-" between (no en dash).
[[nodiscard]] Result<DurationRange, DurationError> parse_duration_range(std::string_view text);

// "D:" when days, "HH:" when hours or days, always "MM:SS", ",fff" when
// milliseconds. Reads back to the same duration.
void duration_write_display(const Duration& duration, std::string& out);
std::string duration_to_string(const Duration& duration);
// The start; "-" and the end when the end differs from it.
void duration_range_write_display(const DurationRange& range, std::string& out);
std::string duration_range_to_string(const DurationRange& range);

}  // namespace tessel::types
