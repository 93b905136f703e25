#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_field;
using testing::read_parent_field;

struct FieldCase {
    std::string_view field;
    std::string_view value;   // written after the key on line 3
    std::string_view result;  // the entry's fields, or the message
};

constexpr std::string_view maybe_typed = "error: k: data did not match any variant of untagged enum MaybeTyped at line 2 column 3";

// Totals are numbers read from the events; the other fields try their type
// on a buffered copy and keep the text when it does not parse.
const FieldCase numeric_cases[] = {
    {"volume", "3", "volume=#3"},
    {"volume", "'3'", "volume=#3"},
    {"volume", "Spring", "volume='Spring'"},
    {"volume", "'1, 3 & 5-7'", "volume=#1, 3 & 5–7"},
    {"volume", "0x1F", "volume=#31"},
    {"volume", "~", ""},
    {"volume", "3000000000", maybe_typed},
    {"volume", "-3000000000", maybe_typed},
    {"volume", "1.5", maybe_typed},
    {"volume", "true", maybe_typed},
    {"volume", "[1, 2]", maybe_typed},
    {"volume", "'3000000000'", "volume='3000000000'"},
    {"volume", "!!str 12", "volume=#12"},
    {"volume", "!x 12", "error: k.volume: untagged and internally tagged enums do not support enum input at line 3 column 11"},
    {"issue", "Suppl. 3", "issue=#Suppl. 3"},
    {"edition", "-2", "edition=#-2"},
    {"volume-total", "12", "volume-total=12"},
    {"volume-total", "'xii'", "error: k.volume-total: no number found at line 3 column 17"},
    {"volume-total", "3000000000", "error: k.volume-total: value too large at line 3 column 17"},
    {"volume-total", "-3000000000", "error: k.volume-total: value out of bounds at line 3 column 17"},
    {"volume-total", "1.5", "error: k.volume-total: invalid type: floating point `1.5`, expected a numeric value with optional prefix and suffix at line 3 column 17"},
    {"volume-total", "[1]", "error: k.volume-total: invalid type: sequence, expected a numeric value with optional prefix and suffix at line 3 column 17"},
    {"page-total", "!x 5", "error: k.page-total: invalid type: enum, expected a numeric value with optional prefix and suffix at line 3 column 15"},
    {"page-range", "5", "page-range=#5"},
    {"page-range", "12-15", "page-range=#12-15"},
    {"page-range", "'5, 7 & 9'", "page-range=#5, 7&9"},
    {"page-range", "'x-'", "page-range='x-'"},
    {"runtime", "01:30:00", "runtime=#01:30:00"},
    {"runtime", "'01:30:00'", "runtime=#01:30:00"},
    {"runtime", "\"01:30:00\"", "runtime=#01:30:00"},
    {"runtime", "\"01:\\x330:00\"", "runtime='01:30:00'"},
    {"runtime", "|\n    01:30:00", "runtime='01:30:00'"},
    {"runtime", "90", maybe_typed},
    {"runtime", "ninety minutes", "runtime='ninety minutes'"},
    {"time-range", "00:01-00:05", "time-range=#00:01-00:05"},
    {"time-range", "{start: '00:01', end: '00:05'}", "time-range=#00:01-00:05"},
    {"time-range", "{0: '00:01', 1: '00:05'}", "time-range=#00:01-00:05"},
    {"time-range", "{from: '00:01', to: '00:05'}", maybe_typed},
    {"time-range", "{start: '00:01'}", maybe_typed},
    {"time-range", "{start: \"00:\\x301\", end: '00:05'}", maybe_typed},
};

TEST(YamlNumeric, ReadsNumbersPageRangesAndDurations) {
    for (const FieldCase& c : numeric_cases) {
        SCOPED_TRACE(std::string(c.field) + std::string(": ") + std::string(c.value));
        EXPECT_EQ(read_field(c.field, c.value), c.result);
    }
    EXPECT_EQ(read_parent_field("volume", "Spring"), "volume='Spring'");
    EXPECT_EQ(read_parent_field("volume-total", "3000000000"), "error: k: data did not match any variant of untagged enum OneOrMany at line 2 column 3");
}

}  // namespace
}  // namespace tessel::io
