#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/base/internal_error.hpp"
#include "platform/json/json.hpp"
#include "platform/unicode/utf8.hpp"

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

// Byte by byte, as the writer's word-at-a-time scan must agree with.
std::string reference_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const unicode::Decoded d = unicode::decode_at(text, i);
            out.append(d.code_point == unicode::replacement_character ? "\xEF\xBF\xBD" : text.substr(i, d.size));
            i += d.size;
            continue;
        }
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            static constexpr char digits[] = "0123456789abcdef";
            const std::string_view named = c == '\b' ? "b" : c == '\f' ? "f" : c == '\n' ? "n" : c == '\r' ? "r" : c == '\t' ? "t" : "";
            out.push_back('\\');
            if (named.empty()) {
                out += "u00";
                out.push_back(digits[c >> 4]);
                out.push_back(digits[c & 15]);
            } else {
                out += named;
            }
        } else {
            out.push_back(static_cast<char>(c));
        }
        ++i;
    }
    return out + "\"";
}

// Plain text is tested eight bytes at a time, and a short text or the tail
// of a long one as one word of overlapping loads, so every byte that needs
// attention is tried at every position of texts of every length up to three
// words, alone and followed by another, along with the bytes just beside
// the special ones (0x1F/0x20, 0x7F/0x80).
TEST(JsonWrite, EscapesAtEveryPositionOfEveryLength) {
    const std::string_view specials[] = {"\"", "\\", std::string_view("\0", 1), "\x1F", " ", "\x7F", "!", "#",
                                         "[", "]", "\n", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "\xE2\x82",
                                         "\xC3"};
    for (std::string_view special : specials) {
        for (std::size_t length = 0; length <= 24; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                for (bool twice : {false, true}) {
                    std::string text(length, 'a');
                    text.insert(at, special);
                    if (twice) text.insert(std::min(text.size(), at + 9), special);
                    SCOPED_TRACE(testing::PrintToString(text));
                    ASSERT_EQ(to_compact(Value(text)), reference_string(text));
                }
            }
        }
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

TEST(JsonWrite, AppendsToWhatTheStringHolds) {
    std::string out = "[";
    for (int i = 0; i < 1000; ++i) {
        if (i > 0) out += ',';
        write_compact(Value(Object{{"k", Value(i)}}), out);
    }
    out += ']';
    EXPECT_EQ(out.size(), 1 + 999 + 1000 * 6 + 10 * 1 + 90 * 2 + 900 * 3 + 1);  // "[", commas, objects, "]"
    EXPECT_EQ(out.substr(0, 18), R"([{"k":0},{"k":1},{)");
    EXPECT_EQ(out.substr(out.size() - 10), R"({"k":999}])");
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

TEST(JsonValue, DeeplyNestedObjectsAndArraysAreDestroyedWithoutRecursion) {
    constexpr int depth = 200000;
    Value v("leaf");
    for (int i = 0; i < depth; ++i) {
        Value outer;
        if (i % 3 == 0) {
            outer.push(std::move(v));
            outer.push(Value(Array{Value(i)}));
        } else {
            outer.set("a", Value(Object{{"x", Value(i)}}));
            outer.set("k", std::move(v));
        }
        v = std::move(outer);
    }
    EXPECT_TRUE(v.is_object());
}

TEST(JsonValue, CheckedAccessors) {
    Value s("x");
    EXPECT_EQ(s.as_string(), "x");
    EXPECT_THROW((void)s.as_array(), InternalError);
    EXPECT_THROW((void)Value(1).as_object(), InternalError);
    EXPECT_THROW(Value(1).set("k", 2), InternalError);
    EXPECT_THROW(Value("a").push(2), InternalError);
}


// Arena values write as the owning values they copy into; members keep the
// order they were put in.
TEST(JsonArena, NodesWriteAndCopyLikeOwnedValues) {
    Arena arena;
    Node object = Node::object(arena, 8);
    object.put("a", Node::string(arena, "q\"\n\xFFz"));
    object.put("b", Node::boolean(true));
    object.put("c", Node::integer(-5));
    object.put("d", Node::unsigned_integer(std::numeric_limits<std::uint64_t>::max()));
    object.put("e", Node::number(2.0));
    object.put("f", Node::array(arena, 0));
    object.put("g", Node::object(arena, 0));
    Node array = Node::array(arena, 3);
    array.items()[0] = Node();
    array.items()[1] = Node::view("static");
    array.items()[2] = object;
    object.put("h", array);
    const std::string expected =
        R"({"a":"q\"\n)" "\xEF\xBF\xBD" R"(z","b":true,"c":-5,"d":18446744073709551615,"e":2.0,"f":[],"g":{},)"
        R"("h":[null,"static",{"a":"q\"\n)" "\xEF\xBF\xBD" R"(z","b":true,"c":-5,"d":18446744073709551615,"e":2.0,"f":[],"g":{}}]})";
    EXPECT_EQ(to_compact(object), expected);
    EXPECT_EQ(to_compact(to_value(object)), expected);
    EXPECT_EQ(to_compact(to_value(Node::string(arena, "x"))), R"("x")");
    ASSERT_NE(object.find("c"), nullptr);
    EXPECT_EQ(object.find("c")->as_int(), -5);
    EXPECT_EQ(object.find("z"), nullptr);
    EXPECT_THROW(object.put("i", Node()), InternalError);  // past the room asked for
    EXPECT_THROW((void)object.as_string(), InternalError);
    EXPECT_THROW((void)Node::integer(1).as_array(), InternalError);
}

TEST(JsonArena, TextsOfAnySizeAndMovedArenasStayPut) {
    Arena arena;
    std::vector<Node> nodes;
    std::string big(3 << 20, 'x');  // larger than any block the arena grows to
    for (int i = 0; i < 20000; ++i) nodes.push_back(Node::string(arena, std::to_string(i)));
    nodes.push_back(Node::string(arena, big));
    Arena moved = std::move(arena);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(nodes[static_cast<std::size_t>(i)].as_string(), std::to_string(i));
    EXPECT_EQ(nodes.back().as_string(), big);
    EXPECT_GE(moved.block_bytes(), big.size());
    EXPECT_EQ(arena.block_bytes(), 0u);  // NOLINT: a moved-from arena holds nothing
}

TEST(JsonArena, DeepNestingNeedsNoRecursion) {
    constexpr int depth = 200000;
    Arena arena;
    Node node = Node::string(arena, "leaf");
    for (int i = 0; i < depth; ++i) {
        if (i % 2 == 0) {
            Node outer = Node::array(arena, 1);
            outer.items()[0] = node;
            node = outer;
        } else {
            Node outer = Node::object(arena, 1);
            outer.put("k", node);
            node = outer;
        }
    }
    const std::string text = to_compact(node);
    EXPECT_EQ(text.size(), std::size_t{depth / 2} * 2 + std::size_t{depth / 2} * 6 + 6);
    const Value copy = to_value(node);
    EXPECT_EQ(to_compact(copy), text);
}

}  // namespace
}  // namespace tessel::json
