#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/internal_error.hpp"
#include "platform/json/json.hpp"

namespace tessel::json {
namespace {

struct StringCase {
    std::string_view input;
    std::string_view json;
};

// Every control character has an escape; ill-formed UTF-8 becomes U+FFFD once
// per maximal subpart; a lone surrogate encoded in UTF-8 (ED A0 80) is
// ill-formed too, so the writer never emits it.
constexpr StringCase string_cases[] = {
    {"", R"("")"},
    {"plain", R"("plain")"},
    {"q\"b\\s/", R"("q\"b\\s/")"},
    {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
    {std::string_view("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
    {"é€😀", "\"é€😀\""},
    {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
    {"a\xFFz", "\"a\xEF\xBF\xBDz\""},
    {"\xE2\x82", "\"\xEF\xBF\xBD\""},                   // truncated: one subpart
    {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},       // overlong: two
    {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\""},
};

TEST(JsonWrite, EscapesEveryString) {
    for (const auto& c : string_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        EXPECT_EQ(to_compact(Value(c.input)), c.json);
    }
}

TEST(JsonWrite, Numbers) {
    struct Case {
        Value value;
        std::string_view json;
    };
    const Case cases[] = {
        {Value(0), "0"},
        {Value(std::int64_t{-42}), "-42"},
        {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Value(1.5), "1.5"},
        {Value(2.0), "2.0"},
        {Value(-0.0), "-0.0"},
        {Value(0.1), "0.1"},
        {Value(1e22), "1e+22"},
        {Value(5e-324), "5e-324"},
        {Value(std::numeric_limits<double>::infinity()), "null"},
        {Value(std::nan("")), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(to_compact(c.value), c.json);
    }
}

TEST(JsonWrite, ObjectsSortKeysByBytesAndSetReplaces) {
    Value v;
    v.set("b", 1);
    v.set("a", true);
    v.set("\xC3\xA9", nullptr);  // é: after every ASCII key
    v.set("Z", "z");
    v.set("b", Value(Array{Value(1), Value("x"), Value(Object{})}));
    EXPECT_EQ(to_compact(v), R"({"Z":"z","a":true,"b":[1,"x",{}],"é":null})");

    Value list;
    list.push(Value());
    list.push(Value(Array{}));
    EXPECT_EQ(to_compact(list), "[null,[]]");
}

TEST(JsonWrite, DeepNestingNeedsNoRecursion) {
    constexpr int depth = 200000;
    Value v;
    for (int i = 0; i < depth; ++i) {
        Value outer;
        outer.push(std::move(v));
        v = std::move(outer);
    }
    const std::string text = to_compact(v);
    EXPECT_EQ(text.size(), 2u * depth + 4);
    EXPECT_EQ(text.substr(depth - 1, 7), "[null]]");
}  // destroying v must not overflow either

TEST(JsonValue, CheckedAccessors) {
    Value s("x");
    EXPECT_EQ(s.as_string(), "x");
    EXPECT_THROW((void)s.as_array(), InternalError);
    EXPECT_THROW((void)Value(1).as_object(), InternalError);
    EXPECT_THROW(Value(1).set("k", 2), InternalError);
    EXPECT_THROW(Value("a").push(2), InternalError);
}

}  // namespace
}  // namespace tessel::json
