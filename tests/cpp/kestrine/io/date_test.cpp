#include <gtest/gtest.h>

#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_field;
using testing::read_parent_field;

// An empty result means the entry has no fields at all, as for "~" or an empty value, which leave
// the date absent.
struct FieldCase {
    std::string_view value;   // written after "date: " on line 3
    std::string_view result;  // the entry's fields, or the message
};

// Dates are integers (a year), texts or mappings; the model holds month and
// day 0-based, which the mapping form takes as they are.
const FieldCase date_cases[] = {
    {"2020", "date=2020"},
    {"-44", "date=-44"},
    {"'2020'", "date=2020"},
    {"44", "date=44"},
    {"'44'", "error: k.date: date format unknown at line 3 column 9"},
    {"!!int 2020", "date=2020"},
    {"2147483647", "date=2147483647"},
    {"3000000000", "error: k.date: year out of bounds at line 3 column 9"},
    {"-3000000000", "error: k.date: year out of bounds at line 3 column 9"},
    {"99999999999999999999", "error: k.date: invalid type: integer `99999999999999999999` as u128, expected a date in the format YYYY-MM-DD at line 3 column 9"},
    {"2020-05-17", "date=2020 m4 d16"},
    {"~2020-05", "date=2020 m4 ~"},
    {"2020-13-01", "error: k.date: month not in interval 1-12 at line 3 column 9"},
    {"2021-02-29", "error: k.date: month has no day 29 at line 3 column 9"},
    {"2020-02-29", "date=2020 m1 d28"},
    {"2020/05/17", "error: k.date: date format unknown at line 3 column 9"},
    {"'~'", "error: k.date: date format unknown at line 3 column 9"},
    {"2020.5", "error: k.date: invalid type: floating point `2020.5`, expected a date in the format YYYY-MM-DD at line 3 column 9"},
    {"true", "error: k.date: invalid type: boolean `true`, expected a date in the format YYYY-MM-DD at line 3 column 9"},
    {"[2020]", "error: k.date: invalid type: sequence, expected a date in the format YYYY-MM-DD at line 3 column 9"},
    {"!x 2020", "error: k.date: invalid type: enum, expected a date in the format YYYY-MM-DD at line 3 column 9"},
    {"!!int x", "error: k.date: invalid value: string \"x\", expected an integer at line 3 column 9"},
    {"~", ""},
    {"", ""},
    {"{year: 2020, month: 4, day: 16}", "date=2020 m4 d16"},
    {"{year: 2020, season: 2}", "date=2020 s1"},
    {"{year: 2020, season: 7}", "date=2020"},
    {"{year: 2020, season: 0, approximate: true}", "date=2020 ~"},
    {"{year: 2020, month: ~, day: ~, season: ~}", "date=2020"},
    // Months past December and days past the 31st are refused.
    {"{year: 2020, month: 11, day: 30}", "date=2020 m11 d30"},
    {"{year: 2020, month: 12}", "error: k.date.month: invalid value: integer `12`, expected a month from 0 (January) to 11 (December) at line 3 column 29"},
    {"{year: 2020, month: 200}", "error: k.date.month: invalid value: integer `200`, expected a month from 0 (January) to 11 (December) at line 3 column 29"},
    {"{year: 2020, day: 31}", "error: k.date.day: invalid value: integer `31`, expected a day from 0 (the first) to 30 at line 3 column 27"},
    {"{year: 2020, month: 256}", "error: k.date.month: invalid value: integer `256`, expected u8 at line 3 column 29"},
    {"{month: 4}", "error: k.date: missing field `year` at line 3 column 9"},
    {"{year: 2020, year: 2021}", "error: k.date: duplicate field `year` at line 3 column 9"},
    {"{year: 2020, month: ~, month: 3}", "error: k.date: duplicate field `month` at line 3 column 9"},
    {"{year: 2020, Year: 1999, era: [x]}", "date=2020"},
    {"{year: '2020'}", "error: k.date.year: invalid type: string \"2020\", expected i32 at line 3 column 16"},
    {"{year: 3000000000}", "error: k.date.year: invalid value: integer `3000000000`, expected i32 at line 3 column 16"},
    {"{year: 2020, month: -1}", "error: k.date.month: invalid value: integer `-1`, expected u8 at line 3 column 29"},
    {"{year: 2020, month: x}", "error: k.date.month: invalid type: string \"x\", expected u8 at line 3 column 29"},
    {"{year: 2020, approximate: 1}", "error: k.date.approximate: invalid type: integer `1`, expected a boolean at line 3 column 35"},
    {"{year: 2020, month: !!null x}", "error: k.date: invalid value: string \"x\", expected null at line 3 column 9"},
    {"{0: 2020, 1: 4}", "error: k.date: missing field `year` at line 3 column 9"},
};

// Among the rows, the integer 44 is a year but the text '44' is refused. Seasons 1 to 4 become
// 0-based (2 gives s1), other seasons are dropped, and null members count as absent. Unknown keys
// such as Year or era are ignored, and leap days are checked against the year.
TEST(YamlDate, ReadsIntegersTextsAndMappings) {
    for (const FieldCase& c : date_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read_field("date", c.value), c.result);
    }
    // Inside a parent, integer keys 0 and 1 are read as year and month, although the same mapping
    // at top level reports a missing year.
    EXPECT_EQ(read_parent_field("date", "{0: 2020, 1: 4}"), "date=2020 m4");
    // In a parent, the untagged OneOrMany reader swallows the inner message and reports only the
    // parent's own position.
    EXPECT_EQ(read_parent_field("date", "-3000000000"), "error: k: data did not match any variant of untagged enum OneOrMany at line 2 column 3");
    EXPECT_EQ(read_parent_field("date", "{year: 2020, month: 12}"), "error: k: data did not match any variant of untagged enum OneOrMany at line 2 column 3");
}

}  // namespace
}  // namespace tessel::io
