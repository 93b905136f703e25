/*
 * Tests for parsing and writing dates, durations and duration ranges. A parsed date is dumped as
 * its written form followed by the stored month and day, so the 0-based storage shows beside the
 * 1-based text. Other tests cover the leap-year rule for year zero and negative years, year
 * padding with the sign counted, equality of the approximate flag and season, and the duration
 * formats with their carry, rounding and bounds rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kestrine/types/date.hpp"

namespace {

using namespace tessel::types;

// Parse result as one line: the written form of the date, or "error: " and
// the message.
std::string parse_dump(std::string_view text) {
    auto date = parse_date(text);
    if (!date) return "error: " + date.error().message();
    std::string out = date_to_string(*date);
    // The written form alone would hide the stored values, so they are appended raw: "2024-02-29"
    // gives m1 d28.
    if (date->month) out += " m" + std::to_string(*date->month);
    if (date->day) out += " d" + std::to_string(*date->day);
    return out;
}

// This struct also serves as the row type for the duration and range tables.
struct DateCase {
    std::string_view text;
    std::string_view dump;
};

// Month and day are shown 0-based after the written form.
constexpr DateCase date_cases[] = {
    {"2024-02-29", "2024-02-29 m1 d28"},
    {"2023-02-29", "error: month has no day 29"},
    {"1900-02-29", "error: month has no day 29"},
    {"2000-02-29", "2000-02-29 m1 d28"},
    {"-0004-02-29", "-004-02-29 m1 d28"},
    {"-0100-02-29", "error: month has no day 29"},
    {"24-05-06", "2024-05-06 m4 d5"},
    {"75-05-06", "1975-05-06 m4 d5"},
    {"49-01-01", "2049-01-01 m0 d0"},
    {"50-01-01", "1950-01-01 m0 d0"},
    // The 50 threshold compares signed, so a negative short year gains 2000.
    {"-24-05-06", "1976-05-06 m4 d5"},
    {"24-05", "error: date format unknown"},
    {"24", "error: date format unknown"},
    {"~1999", "~1999"},
    {" ~ 1999 ", "~1999"},
    {"2024-13", "error: month not in interval 1-12"},
    {"2024-13-01", "error: month not in interval 1-12"},
    {"2024-00", "error: month not in interval 1-12"},
    {"2024-04-31", "error: month has no day 31"},
    {"2024-04-00", "error: month has no day 0"},
    {"2024-01-32", "error: month has no day 32"},
    {"2024-01-99", "error: month has no day 99"},
    {" 2024 - 5 - 6 ", "2024-05-06 m4 d5"},
    {"12345", "error: date format unknown"},
    {"2024/05/06", "error: date format unknown"},
    {"-0044", "-044"},
    {"+2024", "2024"},
    {"- 2024", "-2024"},
    {"2024-05", "2024-05 m4"},
    {"2024-05-06x", "error: date format unknown"},
    {"2024-5-6-7", "error: date format unknown"},
    {"2024-123", "error: date format unknown"},
    {"", "error: date format unknown"},
    {"~", "error: date format unknown"},
    {"２０２４", "error: date format unknown"},  // full-width digits are numeric but not ASCII
};

// Accepted shapes are year, year-month and year-month-day, with an optional ~ for approximate,
// white space around each part, and ASCII digits only. A two-digit year below 50 gets 2000 added;
// any other gets 1900.
TEST(Date, ParsesTheThreeShapes) {
    for (const DateCase& c : date_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_dump(c.text), c.dump);
    }
}

TEST(Date, LeapYears) {
    struct Case {
        std::int32_t year;
        bool leap;
    };
    // A year is a leap year if divisible by 4, except when divisible by 100 but not by 400. This
    // extends to year 0 and negative years: 0, -4 and -400 are leap years, -100 is not.
    constexpr Case cases[] = {{2024, true}, {2023, false}, {1900, false}, {2000, true},
                              {0, true},    {-4, true},    {-100, false}, {-400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(is_leap_year(c.year), c.leap);
    }
}

TEST(Date, WritesYearsPaddedWithTheSignCounted) {
    struct Case {
        Date date;
        std::string_view text;
    };
    // The year is padded to four characters counting a minus sign, so -12 gives "-012" and 800
    // gives "0800". Longer years, INT32_MIN included, are written in full. A ~ marks approximate;
    // the season is not written.
    const Case cases[] = {
        {Date{800, 0, std::nullopt, false, std::nullopt}, "0800-01"},
        {Date{-12, std::nullopt, std::nullopt, false, std::nullopt}, "-012"},
        {Date{0, std::nullopt, std::nullopt, false, std::nullopt}, "0000"},
        {Date{12345, std::nullopt, std::nullopt, false, std::nullopt}, "12345"},
        {Date{INT32_MIN, std::nullopt, std::nullopt, false, std::nullopt}, "-2147483648"},
        {Date{2024, 4, 5, true, Season::Summer}, "~2024-05-06"},
        // Builders may store any month and day; they are written as they are.
        {Date{2024, 255, 255, false, std::nullopt}, "2024-256-256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(date_to_string(c.date), c.text);
    }
}

// The season is not written, yet it still makes two otherwise identical dates unequal, as does the
// approximate flag.
TEST(Date, ApproximateAndSeasonTakePartInEquality) {
    Date a{2024, std::nullopt, std::nullopt, false, std::nullopt};
    Date b = a;
    b.approximate = true;
    EXPECT_NE(a, b);
    b = a;
    b.season = Season::Winter;
    EXPECT_NE(a, b);
}

std::string duration_dump(std::string_view text) {
    auto d = parse_duration_text(text);
    if (!d) return "error: " + std::string(d.error().message());
    return duration_to_string(*d);
}

std::string range_dump(std::string_view text) {
    auto r = parse_duration_range(text);
    if (!r) return "error: " + std::string(r.error().message());
    return duration_range_to_string(*r);
}

// Minutes and seconds take two digits; the leading part may be longer and must fit in 32 bits. A
// lone leading part carries upward: 90:00 gives 01:30:00, and 25:00:00 gives 1:01:00:00. A lower
// part past its bound is an error when a higher part is given. Fractions round to milliseconds:
// 9994 gives 999 and 0005 gives 001, while 9996 would reach 1000 and is rejected.
TEST(Duration, ParsesAndWrites) {
    constexpr DateCase cases[] = {
        {"01:30", "01:30"},
        {"1:30", "error: duration string malformed"},
        {"90:00", "01:30:00"},
        {"1:00:00:05", "1:00:00:05"},
        {"25:00:00", "1:01:00:00"},
        {"1:24:00:00", "error: out of bounds value when greater order value is specified"},
        {"00:60", "error: out of bounds value when greater order value is specified"},
        {"00:05,5", "00:05,500"},
        {"00:05,9996", "error: out of bounds value when greater order value is specified"},
        {"00:05,9994", "00:05,999"},
        {"00:05,0005", "00:05,001"},
        {"00:05:00:00:00", "error: duration string malformed"},
        {"12", "error: duration string malformed"},
        {"00:05 ", "error: duration string malformed"},
        {"00:05,5 ", "00:05,500"},
        {"00:05,", "error: duration string malformed"},
        {"00:05,5x", "error: duration string malformed"},
        {"00:00", "00:00"},
        {" 00 : 05", "00:05"},
        {"00:5", "error: duration string malformed"},
        {"4294967295:00", "2982616:04:15:00"},
        {"4294967296:00", "error: duration string malformed"},
        {"00:05-", "error: duration string malformed"},
        {"", "error: duration string malformed"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(duration_dump(c.text), c.dump);
    }
}

// One or more hyphens, with optional spaces around them, separate the two ends; an en dash does
// not. A range whose ends are equal is written once.
TEST(Duration, RangesReadARunOfHyphens) {
    constexpr DateCase cases[] = {
        {"00:01-00:03", "00:01-00:03"},
        {"00:01--00:03", "00:01-00:03"},
        {"00:01 - 00:03", "00:01-00:03"},
        {"00:01", "00:01"},
        {"00:01-00:01", "00:01"},
        {"00:01-", "error: duration string malformed"},
        {"00:01\u201300:03", "error: duration string malformed"},
        {"00:01 x", "error: duration string malformed"},
        {"00:01-00:61", "error: out of bounds value when greater order value is specified"},
        {"1:00:00:00-2:00:00:00", "1:00:00:00-2:00:00:00"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(range_dump(c.text), c.dump);
    }
}

// "00:01" is one second, which is the fourth of Duration's five fields.
TEST(Duration, RangeOfOneDurationHasEqualEnds) {
    auto r = parse_duration_range("00:01");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, r->end);
    EXPECT_EQ(r->start, (Duration{0, 0, 0, 1, 0}));
}

}  // namespace
