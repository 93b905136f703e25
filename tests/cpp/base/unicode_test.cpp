#include <gtest/gtest.h>

#include "platform/unicode/unicode.hpp"

namespace tessel::unicode {
namespace {

TEST(Unicode, CaseMappingsAreFull) {
    struct Case { std::string_view in, lower, upper; };
    const Case cases[] = {
        {"ABC def", "abc def", "ABC DEF"},
        {"Straße", "straße", "STRASSE"},       // ß upper-cases to two letters
        {"ΟΔΟΣ", "οδος", "ΟΔΟΣ"},              // final sigma in a whole text
        {"İ", "i\xCC\x87", "İ"},               // dotted capital I lower-cases to two
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(to_lower(c.in), c.lower);
        EXPECT_EQ(to_upper(c.in), c.upper);
    }
    std::string one;
    append_lower(one, U'Σ');  // no context: plain small sigma
    EXPECT_EQ(one, "σ");
}

TEST(Unicode, PropertiesAndTrim) {
    EXPECT_TRUE(is_white_space(0x3000));
    EXPECT_FALSE(is_white_space(0x200B));
    EXPECT_TRUE(is_alphabetic(U'é'));
    EXPECT_TRUE(is_numeric(U'½'));
    EXPECT_FALSE(is_numeric(U'a'));
    EXPECT_TRUE(is_lowercase(U'ß'));
    EXPECT_EQ(trim("\xC2\xA0 x y\t\xE3\x80\x80"), "x y");
    EXPECT_EQ(count_chars("aé€😀"), 4u);
    std::size_t pos = 0;
    EXPECT_EQ(decode_utf8("\xE2\x82", pos), 0xFFFDu);
    EXPECT_EQ(pos, 1u);
}

}  // namespace
}  // namespace tessel::unicode
