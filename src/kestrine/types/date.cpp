// Dates and durations: parsers and text forms.
//
// parse_date tries three shapes from the same start (year-month-day,
// year-month, year) and rewinds between them; only the month and day range
// checks end the parse at once. parse_duration counts the ":" before the
// next "-" to know its leading unit, reads the units, and normalises the
// leading one into the greater units.
#include "kestrine/types/date.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace tessel::types {

namespace {

void append_padded(std::string& out, std::uint64_t value, int width) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    int digits = static_cast<int>(end - buffer);
    for (int i = digits; i < width; ++i) out.push_back('0');
    out.append(buffer, end);
}

std::uint8_t days_in_month(std::int32_t year, std::uint8_t month_1based) noexcept {
    switch (month_1based) {
        case 2: return is_leap_year(year) ? 29 : 28;
        case 4: case 6: case 9: case 11: return 30;
        default: return 31;
    }
}

// Outcome of one shape: a date, a failure that ends the parse, or a
// mismatch that gives way to the next shape.
struct ShapeResult {
    enum { Matched, Failed, Mismatch } state = Mismatch;
    Date date;
    DateError error{DateErrorKind::UnknownFormat};
};

ShapeResult mismatch() { return {}; }
ShapeResult failed(DateError error) {
    ShapeResult r;
    r.state = ShapeResult::Failed;
    r.error = error;
    return r;
}
ShapeResult matched(const Date& date) {
    ShapeResult r;
    r.state = ShapeResult::Matched;
    r.date = date;
    return r;
}

std::optional<std::int32_t> two_or_four_digit_year(Cursor& cursor) {
    Cursor start = cursor;
    if (auto two = scan_signed_year(cursor, 2)) {
        // Signed comparison: a negative two-digit year also gets 2000 added.
        return *two < 50 ? 2000 + *two : 1900 + *two;
    }
    cursor = start;
    return scan_signed_year(cursor, 4);
}

// Reads "-" and a month of 1 or 2 digits. A month outside 1-12 fails.
ShapeResult read_month(Cursor& cursor, Date& date) {
    cursor.skip_white_space();
    if (!cursor.eat('-')) return mismatch();
    auto month = scan_bounded_u8(cursor, 1, 2);
    if (!month) return mismatch();
    if (*month < 1 || *month > 12) return failed({DateErrorKind::MonthOutOfRange});
    date.month = static_cast<std::uint8_t>(*month - 1);
    return matched(date);
}

ShapeResult year_month_day(Cursor cursor, Date date) {
    auto year = two_or_four_digit_year(cursor);
    if (!year) return mismatch();
    date.year = *year;
    ShapeResult month = read_month(cursor, date);
    if (month.state != ShapeResult::Matched) return month;
    cursor.skip_white_space();
    if (!cursor.eat('-')) return mismatch();
    auto day = scan_bounded_u8(cursor, 1, 2);
    if (!day) return mismatch();
    if (*day == 0 || *day > 31 || *day > days_in_month(date.year, static_cast<std::uint8_t>(*date.month + 1)))
        return failed({DateErrorKind::NoSuchDay, *day});
    cursor.skip_white_space();
    if (!cursor.at_end()) return mismatch();
    date.day = static_cast<std::uint8_t>(*day - 1);
    return matched(date);
}

ShapeResult year_month(Cursor cursor, Date date) {
    auto year = scan_signed_year(cursor, 4);
    if (!year) return mismatch();
    date.year = *year;
    ShapeResult month = read_month(cursor, date);
    if (month.state != ShapeResult::Matched) return month;
    cursor.skip_white_space();
    if (!cursor.at_end()) return mismatch();
    return matched(date);
}

ShapeResult year_only(Cursor cursor, Date date) {
    auto year = scan_signed_year(cursor, 4);
    if (!year) return mismatch();
    date.year = *year;
    cursor.skip_white_space();
    if (!cursor.at_end()) return mismatch();
    return matched(date);
}

}  // namespace

bool is_leap_year(std::int32_t year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::string DateError::message() const {
    switch (kind) {
        case DateErrorKind::UnknownFormat: return "date format unknown";
        case DateErrorKind::MonthOutOfRange: return "month not in interval 1-12";
        case DateErrorKind::NoSuchDay: return "month has no day " + std::to_string(day);
    }
    return "date format unknown";
}

Result<Date, DateError> parse_date(std::string_view text) {
    Cursor cursor{text};
    Date date;
    cursor.skip_white_space();
    if (cursor.eat('~')) date.approximate = true;

    for (auto shape : {year_month_day, year_month, year_only}) {
        ShapeResult result = shape(cursor, date);
        if (result.state == ShapeResult::Matched) return result.date;
        if (result.state == ShapeResult::Failed) return Err{result.error};
    }
    return Err{DateError{DateErrorKind::UnknownFormat}};
}

void date_write_display(const Date& date, std::string& out) {
    if (date.approximate) out.push_back('~');
    std::int64_t year = date.year;
    if (year < 0) {
        out.push_back('-');
        append_padded(out, static_cast<std::uint64_t>(-year), 3);
    } else {
        append_padded(out, static_cast<std::uint64_t>(year), 4);
    }
    if (date.month) {
        out.push_back('-');
        append_padded(out, static_cast<std::uint64_t>(*date.month) + 1, 2);
        if (date.day) {
            out.push_back('-');
            append_padded(out, static_cast<std::uint64_t>(*date.day) + 1, 2);
        }
    }
}

std::string date_to_string(const Date& date) {
    std::string out;
    date_write_display(date, out);
    return out;
}

std::string_view DurationError::message() const noexcept {
    switch (kind) {
        case DurationErrorKind::Malformed: return "duration string malformed";
        case DurationErrorKind::OutOfBounds: return "out of bounds value when greater order value is specified";
    }
    return "duration string malformed";
}

namespace {

enum class LeadingUnit { Days, Hours, Minutes };

Err<DurationError> malformed() { return Err{DurationError{DurationErrorKind::Malformed}}; }

// Reads ":" and a unit of exactly two digits.
template <class T>
std::optional<T> read_following_unit(Cursor& cursor) {
    cursor.skip_white_space();
    if (!cursor.eat(':')) return std::nullopt;
    if constexpr (sizeof(T) == 1) return scan_bounded_u8(cursor, 2, 2);
    else return scan_bounded_u32(cursor, 2, 2);
}

}  // namespace

Result<Duration, DurationError> parse_duration(Cursor& cursor, bool require_end) {
    std::string_view ahead = cursor.rest();
    ahead = ahead.substr(0, ahead.find('-'));
    std::size_t colons = 0;
    for (char c : ahead) colons += c == ':';
    LeadingUnit leading;
    switch (colons) {
        case 3: leading = LeadingUnit::Days; break;
        case 2: leading = LeadingUnit::Hours; break;
        case 1: leading = LeadingUnit::Minutes; break;
        default: return malformed();
    }

    Duration d;
    std::uint32_t lead_value = 0;
    {
        auto value = scan_u32_min_digits(cursor, leading == LeadingUnit::Days ? 1 : 2);
        if (!value) return malformed();
        lead_value = *value;
    }
    std::uint32_t hours = 0, minutes = 0;
    std::uint8_t seconds = 0;
    if (leading == LeadingUnit::Days) {
        d.days = lead_value;
        auto h = read_following_unit<std::uint32_t>(cursor);
        if (!h) return malformed();
        hours = *h;
    } else if (leading == LeadingUnit::Hours) {
        hours = lead_value;
    }
    if (leading != LeadingUnit::Minutes) {
        auto m = read_following_unit<std::uint32_t>(cursor);
        if (!m) return malformed();
        minutes = *m;
    } else {
        minutes = lead_value;
    }
    {
        auto s = read_following_unit<std::uint8_t>(cursor);
        if (!s) return malformed();
        seconds = *s;
    }

    std::uint32_t milliseconds = 0;
    if (!cursor.at_end()) {
        cursor.skip_white_space();
        if (cursor.eat(',')) {
            std::string_view run = cursor.take_digit_run();
            if (run.empty()) return malformed();
            std::string fraction = "0.";
            fraction.append(run);
            double value = 0;
            auto [end, ec] = std::from_chars(fraction.data(), fraction.data() + fraction.size(), value);
            if (ec != std::errc() || end != fraction.data() + fraction.size()) return malformed();
            double scaled = std::round(value * 1000.0);
            if (scaled < 0) scaled = 0;
            if (scaled > 65535) scaled = 65535;
            milliseconds = static_cast<std::uint32_t>(scaled);
        } else if (cursor.at_end() || cursor.peek() != U'-') {
            return malformed();
        }
    }
    if (require_end) {
        cursor.skip_white_space();
        if (!cursor.at_end()) return malformed();
    }

    if (leading == LeadingUnit::Hours) {
        d.days = hours / 24;
        hours %= 24;
    } else if (leading == LeadingUnit::Minutes) {
        hours = minutes / 60;
        minutes %= 60;
        d.days = hours / 24;
        hours %= 24;
    }
    if (hours > 23 || minutes > 59 || seconds > 59 || milliseconds > 999)
        return Err{DurationError{DurationErrorKind::OutOfBounds}};
    d.hours = hours;
    d.minutes = minutes;
    d.seconds = seconds;
    d.milliseconds = static_cast<std::uint16_t>(milliseconds);
    return d;
}

Result<Duration, DurationError> parse_duration_text(std::string_view text) {
    Cursor cursor{text};
    return parse_duration(cursor, true);
}

Result<DurationRange, DurationError> parse_duration_range(std::string_view text) {
    Cursor cursor{text};
    auto start = parse_duration(cursor, false);
    if (!start) return Err{start.error()};
    bool dashed = false;
    while (cursor.eat('-')) dashed = true;
    if (dashed) {
        auto end = parse_duration(cursor, true);
        if (!end) return Err{end.error()};
        return DurationRange{*start, *end};
    }
    cursor.skip_white_space();
    if (!cursor.at_end()) return malformed();
    return DurationRange{*start, *start};
}

void duration_write_display(const Duration& duration, std::string& out) {
    if (duration.days != 0) {
        append_padded(out, duration.days, 0);
        out.push_back(':');
    }
    if (duration.hours != 0 || duration.days != 0) {
        append_padded(out, duration.hours, 2);
        out.push_back(':');
    }
    append_padded(out, duration.minutes, 2);
    out.push_back(':');
    append_padded(out, duration.seconds, 2);
    if (duration.milliseconds != 0) {
        out.push_back(',');
        append_padded(out, duration.milliseconds, 3);
    }
}

std::string duration_to_string(const Duration& duration) {
    std::string out;
    duration_write_display(duration, out);
    return out;
}

void duration_range_write_display(const DurationRange& range, std::string& out) {
    duration_write_display(range.start, out);
    if (range.end != range.start) {
        out.push_back('-');
        duration_write_display(range.end, out);
    }
}

std::string duration_range_to_string(const DurationRange& range) {
    std::string out;
    duration_range_write_display(range, out);
    return out;
}

}  // namespace tessel::types
