#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.hpp"
#include "kestrine/types/format_string.hpp"

namespace {

using namespace tessel::types;
using tessel::types::testing::dump_chunks;

std::string parse_dump(std::string_view text) {
    auto parsed = parse_chunked_string(text);
    if (!parsed) return "error: " + parsed.error().message();
    return dump_chunks(*parsed);
}

TEST(ChunkedString, ParsesBracesDollarsAndEscapes) {
    struct Case {
        std::string_view text, dump;
    };
    constexpr Case cases[] = {
        {"", ""},
        {"abc", "N'abc'"},
        {"The {DNA} helix", "N'The ' V'DNA' N' helix'"},
        {"{{a}b}c", "V'ab' N'c'"},
        {"x $a+b$ y", "N'x ' M'a+b' N' y'"},
        {"{a $b$ c}", "V'a ' M'b' V' c'"},
        {"$a{b}$", "M'a{b}'"},
        {"$a}b$", "M'a}b'"},
        {"\\{x\\}", "N'{x}'"},
        {"a\\\\b", "N'a\\b'"},
        {"\\n", "N'\\n'"},
        {"a\\", "N'a\\'"},
        {"\\$5", "N'$5'"},
        {"{\\}}", "V'}'"},
        {"a}b", "error: unmatched closing brace at position 1"},
        {"\xc3\xa9}", "error: unmatched closing brace at position 2"},
        {"{a}}", "error: unmatched closing brace at position 3"},
        {"{abc", "V'abc'"},
        {"$x", "M'x'"},
        {"{}", ""},
        {"a{}b", "N'ab'"},
        {"$$", ""},
        {"\xff{\xfe}", "N'\xff' V'\xfe'"},  // invalid bytes pass through untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_dump(c.text), c.dump);
    }
}

TEST(ChunkedString, DeepNestingNeedsNoStack) {
    std::string text(200000, '{');
    text += "x";
    text += std::string(200000, '}');
    EXPECT_EQ(parse_dump(text), "V'x'");
    text += "}";
    EXPECT_EQ(parse_dump(text), "error: unmatched closing brace at position 400001");
}

TEST(ChunkedString, PushesExtendTheLastChunkOfTheSameKind) {
    ChunkedString s;
    chunked_string_push_str(s, "a", ChunkKind::Normal);
    chunked_string_push_str(s, "b", ChunkKind::Normal);
    chunked_string_push_str(s, "", ChunkKind::Math);
    EXPECT_EQ(dump_chunks(s), "N'ab' M''");
    chunked_string_push_str(s, "", ChunkKind::Math);
    chunked_string_push_char(s, U'\u00e9', ChunkKind::Math);
    chunked_string_push_char(s, U'x', ChunkKind::Verbatim);
    EXPECT_EQ(dump_chunks(s), "N'ab' M'\xc3\xa9' V'x'");

    ChunkedString empty;
    chunked_string_push_str(empty, "", ChunkKind::Normal);
    EXPECT_EQ(empty.chunks.size(), 1u);
}

TEST(ChunkedString, DisplayAndFormattableForms) {
    ChunkedString s;
    chunked_string_push_str(s, "a{b}$", ChunkKind::Normal);
    chunked_string_push_str(s, "DNA", ChunkKind::Verbatim);
    chunked_string_push_str(s, "x^2", ChunkKind::Math);
    chunked_string_push_str(s, "\\", ChunkKind::Normal);
    EXPECT_EQ(chunked_string_to_display(s), "a{b}$DNA$x^2$\\");
    EXPECT_EQ(chunked_string_to_formattable(s), "a\\{b\\}\\${DNA}$x^2$\\\\");
    auto back = parse_chunked_string(chunked_string_to_formattable(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
}

}  // namespace
