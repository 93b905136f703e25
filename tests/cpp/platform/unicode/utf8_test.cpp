/*
 * Checks the UTF-8 layer by running small tables of byte strings through its decoder, validity
 * checks, boundary stepping, encoder, white-space matchers and trims, each against written
 * expectations. dump_decode turns one decode into a single string of code points and byte sizes,
 * so a table row compares a whole sequence at once and a failure shows all of it. The white-space
 * test encodes every scalar value with append_utf8 before asking the byte matchers about it, so it
 * relies on the encoder for every non-surrogate value.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/unicode/utf8.hpp"

namespace tessel::unicode {
namespace {

// Each character as "U+XXXX/size", joined by spaces.
std::string dump_decode(std::string_view text) {
    std::string out;
    // The size of each item shows how many bytes an ill-formed run took, e.g. a truncated
    // three-byte sequence prints U+FFFD/2.
    for (auto c : code_points(text)) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%sU+%04X/%u", out.empty() ? "" : " ", static_cast<unsigned>(c.code_point),
                      c.size);
        out += buf;
    }
    return out;
}

struct DecodeCase {
    std::string_view bytes;
    std::string_view dump;
};

// Ill-formed input gives one U+FFFD per maximal subpart: the longest prefix
// of some well-formed sequence, or a single byte when there is none.
constexpr DecodeCase decode_cases[] = {
    {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "U+0061/1 U+00E9/2 U+20AC/3 U+1F600/4"},
    {"\xEF\xBF\xBD", "U+FFFD/3"},
    {"\xE2\x82", "U+FFFD/2"},                         // truncated at the end
    {"\xE2\x82z", "U+FFFD/2 U+007A/1"},
    {"\xF0\x9F\x98", "U+FFFD/3"},
    {"\xC0\x80", "U+FFFD/1 U+FFFD/1"},                // overlong lead
    {"\xE0\x80\x80", "U+FFFD/1 U+FFFD/1 U+FFFD/1"},   // overlong three-byte form
    {"\xED\xA0\x80", "U+FFFD/1 U+FFFD/1 U+FFFD/1"},   // surrogate
    {"\xF4\x90\x80\x80", "U+FFFD/1 U+FFFD/1 U+FFFD/1 U+FFFD/1"},  // above U+10FFFF
    {"\xF5", "U+FFFD/1"},
    {"\x80\xBF", "U+FFFD/1 U+FFFD/1"},
    {"\xC3", "U+FFFD/1"},
    {"\xF4\x8F\xBF\xBF", "U+10FFFF/4"},
};

TEST(Utf8, DecodesMaximalSubparts) {
    for (const auto& c : decode_cases) {
        SCOPED_TRACE(dump_decode(c.bytes));
        EXPECT_EQ(dump_decode(c.bytes), c.dump);
        // Walks the bytes again with decode_utf8, which advances pos past each character; the
        // number of calls must equal count_chars, and pos must stop exactly at the end, not beyond
        // it.
        std::size_t pos = 0;
        std::size_t count = 0;
        while (pos < c.bytes.size()) {
            decode_utf8(c.bytes, pos);
            ++count;
        }
        EXPECT_EQ(pos, c.bytes.size());
        EXPECT_EQ(count_chars(c.bytes), count);
    }
}

TEST(Utf8, ValidityAndCleaning) {
    EXPECT_TRUE(is_valid_utf8("plain ascii and é€😀 \xEF\xBF\xBD"));
    EXPECT_FALSE(is_valid_utf8("abcdefgh\xFF"));
    // The result is the offset of the first ill-formed sequence: ten ASCII bytes, then a truncated
    // sequence, gives 10.
    EXPECT_EQ(find_invalid_utf8("abcdefghij\xE2\x82"), 10u);
    std::string out;
    // The overlong pair yields two replacements and the truncated tail one, as the maximal-subpart
    // rule of the decode table gives.
    append_valid_utf8(out, "a\xC0\x80" "b\xE2\x82");
    EXPECT_EQ(out, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Utf8, PreviousBoundaryStepsBackOneCharacter) {
    // Offsets: 'a' at 0, a two-byte character at 1, a four-byte one at 3, a stray continuation
    // byte at 7.
    const std::string_view text = "a\xC3\xA9\xF0\x9F\x98\x80\x80";
    EXPECT_EQ(previous_boundary(text, 1), 0u);
    EXPECT_EQ(previous_boundary(text, 3), 1u);
    EXPECT_EQ(previous_boundary(text, 7), 3u);
    EXPECT_EQ(previous_boundary(text, 8), 7u);  // a stray continuation byte stands alone
}

TEST(Utf8, AppendEncodesAndReplacesNonCharacters) {
    std::string out;
    for (char32_t cp : {U'a', U'é', U'€', U'😀'}) append_utf8(out, cp);
    append_utf8(out, 0xD800);
    append_utf8(out, 0x110000);
    EXPECT_EQ(out, "aé€😀\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The byte matcher of white space must agree with the code-point class for
// every character, and the class must be exactly the White_Space list.
TEST(Utf8, WhiteSpaceOnBytesMatchesTheCodePointClass) {
    std::size_t count = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are skipped because append_utf8 writes U+FFFD for them, so the bytes would
        // not stand for cp.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string s;
        append_utf8(s, cp);
        const bool space = is_white_space(cp);
        count += space;
        // ASSERT stops at the first mismatching value instead of reporting up to a million
        // failures; each matcher must give the full byte length of a white-space character and 0
        // otherwise.
        ASSERT_EQ(white_space_at(s, 0), space ? s.size() : 0) << std::hex << static_cast<unsigned>(cp);
        ASSERT_EQ(white_space_before(s, s.size()), space ? s.size() : 0) << std::hex << static_cast<unsigned>(cp);
    }
    EXPECT_EQ(count, 25u);
    EXPECT_EQ(white_space_at("\xE2\x80", 0), 0u);  // truncated U+2000
    EXPECT_EQ(white_space_at("\xC2", 0), 0u);
}

TEST(Utf8, Trims) {
    struct Case {
        std::string_view text, trimmed, start, end;
    };
    constexpr Case cases[] = {
        {"\xC2\xA0 x y\t\xE3\x80\x80", "x y", "x y\t\xE3\x80\x80", "\xC2\xA0 x y"},
        {" \n", "", "", ""},
        {"", "", "", ""},
        {"x\xE2\x80\x8B", "x\xE2\x80\x8B", "x\xE2\x80\x8B", "x\xE2\x80\x8B"},  // U+200B is not White_Space
        {"\xE2\x80\xAFx\xE1\x9A\x80", "x", "x\xE1\x9A\x80", "\xE2\x80\xAFx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trim(c.text), c.trimmed);
        EXPECT_EQ(trim_start(c.text), c.start);
        EXPECT_EQ(trim_end(c.text), c.end);
        // The counts are byte lengths: in the first case trim_start removes two bytes of no-break
        // space and one space, so 3.
        EXPECT_EQ(leading_white_space(c.text), c.text.size() - c.start.size());
        EXPECT_EQ(trailing_white_space(c.text), c.text.size() - c.end.size());
    }
}

TEST(Utf8, FixedClasses) {
    for (unsigned cp : {0x00u, 0x1Fu, 0x7Fu, 0x80u, 0x9Fu}) EXPECT_TRUE(is_control(cp)) << cp;
    for (unsigned cp : {0x20u, 0x7Eu, 0xA0u, 0x200Bu, 0xFEFFu, 0x10FFFFu}) EXPECT_TRUE(is_printable(cp)) << cp;
    EXPECT_EQ(control_at("\x1B", 0), 1u);
    EXPECT_EQ(control_at("\x7F", 0), 1u);
    EXPECT_EQ(control_at("\xC2\x85", 0), 2u);
    EXPECT_EQ(control_at("\xC2\xA0", 0), 0u);  // no-break space prints
    // A lone lead byte, or one followed by a byte that cannot continue it, is not read as a
    // control.
    EXPECT_EQ(control_at("\xC2", 0), 0u);
    EXPECT_EQ(control_at("\xC2" "A", 0), 0u);
    EXPECT_EQ(control_at("a", 0), 0u);
    for (unsigned cp : {0x4E00u, 0x9FFFu, 0x3400u, 0x20000u, 0x2CEAFu, 0xF900u, 0x2FA1Fu})
        EXPECT_TRUE(is_cjk_ideograph(cp)) << cp;
    for (unsigned cp : {0x4DFFu, 0x3000u, 0x2A6E0u, 0x2CEB0u, 0x30000u, 0x61u})
        EXPECT_FALSE(is_cjk_ideograph(cp)) << cp;
}

}  // namespace
}  // namespace tessel::unicode
