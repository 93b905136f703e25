#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "platform/numbers/numbers.hpp"

namespace tessel::numbers {
namespace {

TEST(Roman, Formats) {
    struct Case {
        std::int64_t n;
        std::string_view text;  // empty: not formatted
    };
    constexpr Case cases[] = {
        {4, "IV"}, {9, "IX"}, {14, "XIV"}, {40, "XL"}, {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"},
        {1, "I"},  {0, ""},   {-1, ""},    {4000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const auto text = format_roman(c.n);
        EXPECT_EQ(text.value_or(""), c.text);
        std::string out = "x";
        EXPECT_EQ(append_roman(out, c.n), !c.text.empty());
        std::string expected = "x";
        expected += c.text;
        EXPECT_EQ(out, expected);
    }
}

TEST(Roman, FormatsLowerCase) {
    EXPECT_EQ(format_roman(42, RomanCase::Lower), "xlii");
    EXPECT_EQ(format_roman(3999, RomanCase::Lower), "mmmcmxcix");
    EXPECT_EQ(format_roman(4000, RomanCase::Lower), std::nullopt);
    std::string out = "Vol. ";
    EXPECT_TRUE(append_roman(out, 14, RomanCase::Lower));
    EXPECT_EQ(out, "Vol. xiv");  // what was there keeps its case
}

TEST(Roman, ParsesCanonicalFormsInAnyCase) {
    struct Case {
        std::string_view text;
        std::uint32_t value;  // 0: not a numeral
    };
    constexpr Case cases[] = {
        {"IV", 4},   {"iv", 4},   {"Xiv", 14}, {"mmmcmxcix", 3999}, {"MCMXCIV", 1994},
        {"", 0},     {"IIII", 0}, {"VX", 0},   {"IC", 0},           {"MMMM", 0},
        {"VV", 0},   {"IIV", 0},  {"XM", 0},   {"I V", 0},          {"4", 0},
        {"ⅠⅤ", 0},  {"MMMDCCCLXXXVIII", 3888}, {"MMMDCCCLXXXVIIII", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_roman(c.text).value_or(0), c.value);
    }
    for (std::int64_t n = 1; n <= 3999; ++n) {
        const std::string text = *format_roman(n);
        ASSERT_EQ(parse_roman(text), n) << text;
    }
}

std::string dump_integer(std::string_view text) {
    const auto value = read_integer(text);
    return value ? describe_integer(*value) : "none";
}

TEST(Integer, ReadsSignsPrefixesAndWidths) {
    struct Case {
        std::string_view text;
        std::string_view result;
    };
    constexpr Case cases[] = {
        {"0", "integer `0`"},
        {"-0", "integer `0`"},
        {"+0", "integer `0`"},
        {"42", "integer `42`"},
        {"+42", "integer `42`"},
        {"-42", "integer `-42`"},
        {"0x1F", "integer `31`"},
        {"0x1f", "integer `31`"},
        {"+0x1F", "integer `31`"},
        {"-0x1F", "integer `-31`"},
        {"0o17", "integer `15`"},
        {"0b101", "integer `5`"},
        {"-0b101", "integer `-5`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"18446744073709551616", "integer `18446744073709551616` as u128"},
        {"0x10000000000000000", "integer `18446744073709551616` as u128"},
        {"-9223372036854775809", "integer `-9223372036854775809` as i128"},
        {"340282366920938463463374607431768211455",
         "integer `340282366920938463463374607431768211455` as u128"},
        {"-170141183460469231731687303715884105728",
         "integer `-170141183460469231731687303715884105728` as i128"},
        {"340282366920938463463374607431768211456", "none"},
        {"-170141183460469231731687303715884105729", "none"},
        {"0123", "none"},
        {"-007", "none"},
        {"+00", "none"},
        {"", "none"},
        {"+", "none"},
        {"-", "none"},
        {"0x", "none"},
        {"0x+1", "none"},
        {"0x-1", "none"},
        {"-0x-1", "none"},
        {"0X1F", "none"},
        {"0o8", "none"},
        {"0b2", "none"},
        {"++1", "none"},
        {"+-1", "none"},
        {"1_000", "none"},
        {" 1", "none"},
        {"1 ", "none"},
        {"1.0", "none"},
        {"٣", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dump_integer(c.text), c.result);
    }
}

TEST(Integer, KindIsTheNarrowestThatHolds) {
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(*read_integer("5")));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*read_integer("-5")));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*read_integer("-0")));
    EXPECT_TRUE(std::holds_alternative<u128>(*read_integer("99999999999999999999")));
    EXPECT_TRUE(std::holds_alternative<i128>(*read_integer("-99999999999999999999")));
    EXPECT_EQ(integer_to_string(*read_integer("-0x8000000000000000")), "-9223372036854775808");
}

TEST(Float, ShortestTextWithoutExponent) {
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {1.5, "1.5"},
        {2.0, "2"},
        {1501.00010, "1501.0001"},
        {0.1, "0.1"},
        {-0.0, "-0"},
        {0.0, "0"},
        {-12.25, "-12.25"},
        {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"},
        {123456789012345680.0, "123456789012345680"},
        {5e-324, "0." + std::string(323, '0') + "5"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
        {-std::nan(""), "NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(float_to_string(c.value), c.text);
    }
}

// Oracle: the text reads back to the same bits and never has an exponent.
TEST(Float, RoundTripsRandomBits) {
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::bit_cast<double>(rng());
        if (!std::isfinite(value)) continue;
        const std::string text = float_to_string(value);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        double back = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(res.ptr, text.data() + text.size()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    }
}

}  // namespace
}  // namespace tessel::numbers
