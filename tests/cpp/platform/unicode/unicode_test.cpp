#include <gtest/gtest.h>

#include "platform/unicode/unicode.hpp"

namespace tessel::unicode {
namespace {

struct CaseMapping {
    std::string_view in, lower, upper;
};

// Expected texts checked against ICU's whole-string mapping in the root
// locale.
constexpr CaseMapping case_mappings[] = {
    {"ABC def", "abc def", "ABC DEF"},
    {"straße", "straße", "STRASSE"},       // ß upper-cases to two letters
    {"İ", "i\xCC\x87", "İ"},               // lower-casing grows from 2 to 3 bytes
    {"ﬀ ŉ ΐ", "ﬀ ŉ ΐ", "FF ʼN \xCE\x99\xCC\x88\xCC\x81"},
    {"ǅ", "ǆ", "Ǆ"},
    {"ΟΔΟΣ", "οδος", "ΟΔΟΣ"},              // final sigma at the end
    {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος", "ΟΔΟΣ ΟΔΟΣ"},
    {"Σ", "σ", "Σ"},                       // nothing cased before it
    {"ΑΣΑ", "ασα", "ΑΣΑ"},                 // cased after it
    {"Α'Σ", "α'ς", "Α'Σ"},                 // case-ignorable skipped before
    {"ΑΣ'Α", "ασ'α", "ΑΣ'Α"},              // and after
    {"ΑΣ.", "ας.", "ΑΣ."},
    {"ΑΣ\xCC\x81", "ας\xCC\x81", "ΑΣ\xCC\x81"},
    {"1Σ", "1σ", "1Σ"},
    {"aΣ", "aς", "AΣ"},                    // an ASCII letter is cased too
    {"Σa", "σa", "ΣA"},
    {"a\xFF" "B\xE2\x82", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD", "A\xEF\xBF\xBD" "B\xEF\xBF\xBD"},
    {"The Quick Brown Fox Jumps Over 13 Lazy Dogs!", "the quick brown fox jumps over 13 lazy dogs!",
     "THE QUICK BROWN FOX JUMPS OVER 13 LAZY DOGS!"},
    {"@[`{ AZaz", "@[`{ azaz", "@[`{ AZAZ"},  // neighbours of the letter ranges stay
};

TEST(CaseMapping, WholeTexts) {
    for (const auto& c : case_mappings) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(to_lower(c.in), c.lower);
        EXPECT_EQ(to_upper(c.in), c.upper);
        std::string out = "x", expected = "x";
        append_to_lower(out, c.in);
        expected += c.lower;
        EXPECT_EQ(out, expected);
    }
}

TEST(CaseMapping, AsciiMatchesSingleCharacters) {
    std::string all;
    for (int c = 0; c < 0x80; ++c) all += static_cast<char>(c);
    all += all;  // straddles the eight-byte blocks at every offset
    std::string lower, upper;
    for (char c : all) {
        append_lower(lower, static_cast<char32_t>(c));
        append_upper(upper, static_cast<char32_t>(c));
    }
    for (std::size_t skip = 0; skip < 8; ++skip) {
        SCOPED_TRACE(skip);
        EXPECT_EQ(to_lower(std::string_view(all).substr(skip)), lower.substr(skip));
        EXPECT_EQ(to_upper(std::string_view(all).substr(skip)), upper.substr(skip));
    }
}

TEST(CaseMapping, SingleCharactersHaveNoContext) {
    struct Case {
        char32_t cp;
        std::string_view lower, upper;
    };
    constexpr Case cases[] = {
        {U'Σ', "σ", "Σ"}, {U'ς', "ς", "Σ"}, {U'ß', "ß", "SS"}, {U'İ', "i\xCC\x87", "İ"},
        {U'ǅ', "ǆ", "Ǆ"}, {U'ﬃ', "ﬃ", "FFI"}, {U'ᾳ', "ᾳ", "ΑΙ"}, {U'A', "a", "A"},
        {0x10400, "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // Deseret, outside the BMP
        {0xD800, "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.cp));
        std::string lower, upper;
        append_lower(lower, c.cp);
        append_upper(upper, c.cp);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
    }
}

TEST(Properties, Classes) {
    EXPECT_TRUE(is_alphabetic(U'é'));
    EXPECT_TRUE(is_alphabetic(U'中'));
    EXPECT_FALSE(is_alphabetic(U'1'));
    EXPECT_TRUE(is_numeric(U'½'));   // No
    EXPECT_TRUE(is_numeric(U'Ⅳ'));   // Nl
    EXPECT_TRUE(is_numeric(U'٣'));   // Nd
    EXPECT_FALSE(is_numeric(U'a'));
    EXPECT_TRUE(is_decimal_digit(U'٣'));
    EXPECT_FALSE(is_decimal_digit(U'½'));
    // Punctuation is the general category P; ASCII's symbols are not.
    std::string ascii;
    for (char32_t cp = 0; cp < 0x80; ++cp)
        if (is_punctuation(cp)) ascii += static_cast<char>(cp);
    EXPECT_EQ(ascii, "!\"#%&'()*,-./:;?@[\\]_{}");
    EXPECT_TRUE(is_punctuation(U'\u201C'));  // Pi
    EXPECT_TRUE(is_punctuation(U'\u2014'));  // Pd
    EXPECT_TRUE(is_punctuation(U'\u00BF'));  // Po
    EXPECT_FALSE(is_punctuation(U'\u00A9'));  // So
    EXPECT_FALSE(is_punctuation(U'\u02BC'));  // Lm, the modifier-letter apostrophe
    EXPECT_TRUE(is_lowercase(U'ß'));
    EXPECT_TRUE(is_lowercase(U'ª'));
    EXPECT_FALSE(is_lowercase(U'A'));
    EXPECT_TRUE(is_uppercase(U'É'));
    EXPECT_FALSE(is_uppercase(U'ǅ'));  // title case is neither
    // Script: Latin letters in every block, nothing else (digits are Common).
    for (char32_t cp : {U'a', U'Z', U'é', U'ŀ', U'ẞ', U'ﬁ'}) EXPECT_TRUE(is_latin_script(cp)) << static_cast<unsigned>(cp);
    for (char32_t cp : {U'1', U'-', U'α', U'Ж', U'中', U'\u0301'}) EXPECT_FALSE(is_latin_script(cp)) << static_cast<unsigned>(cp);
    EXPECT_TRUE(is_cased(U'ǅ'));
    EXPECT_TRUE(is_case_ignorable(U'\''));
    EXPECT_TRUE(is_case_ignorable(0x0301));
    EXPECT_FALSE(is_case_ignorable(U'a'));
}

// Clusters joined by "|"; expectations checked against ICU's character
// break iterator.
std::string dump_graphemes(std::string_view text) {
    std::string out;
    GraphemeCursor cursor(text);
    for (std::string_view g; cursor.next(g);) {
        if (!out.empty()) out += '|';
        out += g;
    }
    return out;
}

struct GraphemeCase {
    std::string_view text, clusters;
};

constexpr GraphemeCase grapheme_cases[] = {
    {"abc", "a|b|c"},
    {"e\xCC\x81", "e\xCC\x81"},                                  // e + combining acute: one
    {"e\xCC\x81x\xCC\x81\xCC\xA3", "e\xCC\x81|x\xCC\x81\xCC\xA3"},
    {"\r\n\n\r", "\r\n|\n|\r"},                                   // GB3, GB4
    {"a\r\xCC\x81", "a|\r|\xCC\x81"},                             // GB5 before GB9
    {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"},  // L V T
    {"가각\xE1\x86\xA8", "가|각\xE1\x86\xA8"},                     // LV, LVT + T
    {"🇩🇪🇫🇷🇮", "🇩🇪|🇫🇷|🇮"},                                 // regional indicator pairs
    {"👩\xE2\x80\x8D👦x", "👩\xE2\x80\x8D👦|x"},                    // emoji ZWJ sequence
    {"👍🏽", "👍🏽"},                                              // emoji modifier
    {"a\xE2\x80\x8D👦", "a\xE2\x80\x8D|👦"},                       // ZWJ after a letter
    {"\xD8\x80" "1", "\xD8\x80" "1"},                             // prepend joins what follows
    {"क\xE0\xA4\xBF", "क\xE0\xA4\xBF"},                           // spacing mark
    {"क्षa", "क्ष|a"},                                            // conjunct: consonant virama consonant
    {"a\xFF\xCC\x81", "a|\xFF\xCC\x81"},                          // U+FFFD takes marks like any base
    {"", ""},
};

TEST(Graphemes, ExtendedClusters) {
    for (const auto& c : grapheme_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dump_graphemes(c.text), c.clusters);
    }
}

TEST(Graphemes, CountAndPrefix) {
    const std::string_view text = "A\xCC\x8A" "bc🇩🇪d";
    EXPECT_EQ(count_graphemes(text), 5u);
    EXPECT_EQ(count_graphemes(""), 0u);
    EXPECT_EQ(grapheme_prefix(text, 1), 3u);
    EXPECT_EQ(grapheme_prefix(text, 3), 5u);
    EXPECT_EQ(grapheme_prefix(text, 4), 13u);
    EXPECT_EQ(grapheme_prefix(text, 99), text.size());
    EXPECT_EQ(grapheme_prefix(text, 0), 0u);
}

TEST(Normalization, ComposesAndDecomposes) {
    struct Case {
        std::string_view in, nfc, nfd;
    };
    constexpr Case cases[] = {
        {"e\xCC\x81", "é", "e\xCC\x81"},
        {"é", "é", "e\xCC\x81"},
        {"\xE2\x84\xAB", "Å", "A\xCC\x8A"},                                // Angstrom sign
        {"a\xCC\x81\xCC\xA3", "ạ\xCC\x81", "a\xCC\xA3\xCC\x81"},          // marks reordered
        {"\xE1\x84\x80\xE1\x85\xA1", "가", "\xE1\x84\x80\xE1\x85\xA1"},    // Hangul
        {"plain", "plain", "plain"},
        {"x\xFF\xCC\x81", "x\xEF\xBF\xBD\xCC\x81", "x\xEF\xBF\xBD\xCC\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(to_nfc(c.in), c.nfc);
        EXPECT_EQ(to_nfd(c.in), c.nfd);
        std::string out = "<", expected = "<";
        append_nfc(out, c.in);
        expected += c.nfc;
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
}  // namespace tessel::unicode
