#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "platform/yaml/scalar.hpp"

namespace tessel::yaml {
namespace {

struct ResolveCase {
    std::string_view text;
    std::string_view found;  // what messages call the resolved value
};

// Plain scalars at the edges of each core-schema form: capitalisation of
// the words, signs and prefixes of integers, leading zeros, the 64-bit and
// 128-bit boundaries, and float spellings that are not floats.
constexpr ResolveCase resolve_cases[] = {
    {"", "unit value"},
    {"~", "unit value"},
    {"null", "unit value"},
    {"Null", "unit value"},
    {"NULL", "unit value"},
    {"nULL", R"(string "nULL")"},
    {"true", "boolean `true`"},
    {"True", "boolean `true`"},
    {"FALSE", "boolean `false`"},
    {"tRUE", R"(string "tRUE")"},
    {"yes", R"(string "yes")"},
    {"0", "integer `0`"},
    {"-0", "integer `0`"},
    {"+5", "integer `5`"},
    {"0123", R"(string "0123")"},
    {"-0123", R"(string "-0123")"},
    {"00", R"(string "00")"},
    {"0x1F", "integer `31`"},
    {"0o17", "integer `15`"},
    {"0b101", "integer `5`"},
    {"-0x10", "integer `-16`"},
    {"0x", R"(string "0x")"},
    {"0X1F", R"(string "0X1F")"},
    {"0b102", R"(string "0b102")"},
    {"+-5", R"(string "+-5")"},
    {"18446744073709551615", "integer `18446744073709551615`"},
    {"18446744073709551616", "integer `18446744073709551616` as u128"},
    {"-9223372036854775808", "integer `-9223372036854775808`"},
    {"-9223372036854775809", "integer `-9223372036854775809` as i128"},
    {"-170141183460469231731687303715884105728", "integer `-170141183460469231731687303715884105728` as i128"},
    {"0xffffffffffffffffffffffffffffffff", "integer `340282366920938463463374607431768211455` as u128"},
    // Beyond 128 bits a decimal is still a float; a hexadecimal is text.
    {"340282366920938463463374607431768211456", "floating point `340282366920938500000000000000000000000.0`"},
    {"0x100000000000000000000000000000000", R"(string "0x100000000000000000000000000000000")"},
    {"1.5", "floating point `1.5`"},
    {"1e3", "floating point `1000.0`"},
    {"-2.5E-3", "floating point `-0.0025`"},
    {".5", "floating point `0.5`"},
    {"1.", "floating point `1.0`"},
    {"+1.5", "floating point `1.5`"},
    {"1e400", "floating point `inf`"},
    {"-1e400", "floating point `-inf`"},
    {"1e-400", "floating point `0.0`"},
    {".inf", "floating point `inf`"},
    {"-.Inf", "floating point `-inf`"},
    {"+.INF", "floating point `inf`"},
    {".nan", "floating point `NaN`"},
    {".NaN", "floating point `NaN`"},
    {"-.nan", R"(string "-.nan")"},
    {"inf", R"(string "inf")"},
    {"1e", R"(string "1e")"},
    {"e3", R"(string "e3")"},
    {".", R"(string ".")"},
    {"1_000", R"(string "1_000")"},
    {"12:30", R"(string "12:30")"},
    {"2020-05-17", R"(string "2020-05-17")"},
    {"a\t\"b\"\\", R"(string "a\t\"b\"\\")"},
    {"\x01\xC2\x85", R"(string "\u{1}\u{85}")"},
};

TEST(YamlScalar, ResolvesPlainScalarsByTheCoreSchema) {
    for (const ResolveCase& c : resolve_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(found_scalar(resolve_plain(c.text), c.text), c.found);
    }
}

TEST(YamlScalar, KeepsIntegerValuesExactly) {
    auto max = resolve_plain("0xffffffffffffffff");
    ASSERT_EQ(max.kind, ScalarKind::Unsigned);
    EXPECT_EQ(max.unsigned_value, std::numeric_limits<std::uint64_t>::max());
    auto min = resolve_plain("-9223372036854775808");
    ASSERT_EQ(min.kind, ScalarKind::Signed);
    EXPECT_EQ(min.signed_value, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(resolve_plain("-0").kind, ScalarKind::Signed);
}

}  // namespace
}  // namespace tessel::yaml
