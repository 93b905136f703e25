#include <gtest/gtest.h>

#include "platform/langid/langid.hpp"

namespace tessel::langid {
namespace {

std::string dump(std::string_view text) {
    auto id = parse_language_identifier(text);
    if (!id) return std::string(id.error().message());
    return id->to_string();
}

struct Case {
    std::string_view input;
    std::string_view result;  // text form, or the error text
};

constexpr std::string_view bad_language = "Parser error: The given language subtag is invalid";
constexpr std::string_view bad_subtag = "Parser error: Invalid subtag";

constexpr Case cases[] = {
    {"sr-Latn-RS", "sr-Latn-RS"},
    {"und-CH", "und-CH"},
    {"en", "en"},
    {"EN_us", "en-US"},
    {"zh-hant-tw", "zh-Hant-TW"},
    {"es-419", "es-419"},
    {"de-DE-1996", "de-DE-1996"},
    {"sl-rozaj-biske-rozaj", "sl-biske-rozaj"},  // variants sorted, once each
    {"de-1901", "de-1901"},                      // variant right after the language
    {"und", "und"},
    {"root", "und"},
    {"abcdefgh", "abcdefgh"},
    {"", bad_language},
    {"e", bad_language},
    {"engl", bad_language},  // four letters is a script, not a language
    {"abcdefghi", bad_language},
    {"e1", bad_language},
    {"-en", bad_language},
    {"Latn-RS", bad_language},
    {"ü", bad_language},
    {"en-", bad_subtag},
    {"en--US", bad_subtag},
    {"en-US-Latn", bad_subtag},  // script after region
    {"en-US-GB", bad_subtag},
    {"en-Latn-Cyrl", bad_subtag},
    {"en-u-kn", bad_subtag},  // extensions belong to locale identifiers
    {"en US", bad_language},  // one subtag with a space in it
    {"root-CH", bad_subtag},
};

TEST(LanguageIdentifier, ParsesAndCanonicalises) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(dump(c.input), c.result);
    }
}

TEST(LanguageIdentifier, Fields) {
    auto id = parse_language_identifier("sr_latn_rs");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->language, "sr");
    EXPECT_EQ(id->script, "Latn");
    EXPECT_EQ(id->region, "RS");
    EXPECT_TRUE(id->variants.empty());

    auto und = parse_language_identifier("und-CH");
    ASSERT_TRUE(und);
    EXPECT_FALSE(und->language.has_value());
    EXPECT_EQ(und->region, "CH");
}

TEST(LanguageIdentifier, ErrorTexts) {
    EXPECT_EQ(LangIdError{LangIdErrorKind::InvalidLanguage}.message(), bad_language);
    EXPECT_EQ(LangIdError{LangIdErrorKind::InvalidSubtag}.message(), bad_subtag);
    EXPECT_EQ(LangIdError{LangIdErrorKind::Unknown}.message(), "Unknown error");
}

std::string dump_locale(std::string_view text) {
    auto id = parse_locale_identifier(text);
    if (!id) return std::string(id.error().message());
    std::string out = id->language.to_string();
    for (const auto& k : id->keywords) out += " " + k.key + "=" + k.value;
    return out;
}

constexpr Case locale_cases[] = {
    {"de-DE", "de-DE"},
    {"de-DE-u-co-phonebk", "de-DE co=phonebk"},
    {"en-u-kn", "en kn="},
    {"en-U-KN-TRUE-kf-upper", "en kn=true kf=upper"},
    {"en-u-kn-false-kn-true", "en kn=false"},  // the first of a repeated key wins
    {"en-u-attr1-co-pinyin", "en co=pinyin"},
    {"zh-u-co-zhuyin-x-private", "zh co=zhuyin"},
    {"en-t-de-latn-m0-ungegn", "en"},
    {"en-a-bbb-cc", "en"},
    {"", bad_language},
    {"en-u", bad_subtag},
    {"en-u-k", bad_subtag},
    {"en-u-co-x", bad_subtag},   // "x" needs subtags after it
    {"en-x", bad_subtag},
    {"en-x-a-u-co-ab", "en"},    // everything after -x- is private
    {"en-t", bad_subtag},
    {"en-t-m0", bad_subtag},
    {"en-a-b", bad_subtag},
    {"en-u-kn-u-co-pinyin", bad_subtag},  // an extension twice
    {"en-u-kn-", bad_subtag},
    {"en-US-u-kn-true-", bad_subtag},
    {"en-US-toolongsubtag", bad_subtag},
};

TEST(LocaleIdentifier, ParsesExtensions) {
    for (const auto& c : locale_cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(dump_locale(c.input), c.result);
    }
    auto id = parse_locale_identifier("de-u-kn-kf-lower");
    ASSERT_TRUE(id);
    ASSERT_NE(id->keyword("kn"), nullptr);
    EXPECT_EQ(*id->keyword("kn"), "");
    EXPECT_EQ(*id->keyword("kf"), "lower");
    EXPECT_EQ(id->keyword("co"), nullptr);
}

}  // namespace
}  // namespace tessel::langid
