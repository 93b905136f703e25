// Lookups and rules of the model: terms, ordinals, locale codes, page
// ranges and the inheritance of options.
#include <gtest/gtest.h>

#include <string>

#include "dump.hpp"
#include "platform/csl/locale.hpp"
#include "platform/csl/read.hpp"
#include "platform/csl/style.hpp"

namespace tessel::csl {
namespace {

LocaleTerm term(Term t, std::optional<std::string> single, std::optional<std::string> multiple,
                std::optional<std::string> text, TermForm form = TermForm::Long) {
    LocaleTerm record;
    record.term = t;
    record.form = form;
    record.single = std::move(single);
    record.multiple = std::move(multiple);
    record.text = std::move(text);
    return record;
}

TEST(CslLocale, TermTextByPlurality) {
    LocaleTerm both = term(Term::Page, "page", "pages", std::nullopt);
    EXPECT_EQ(both.text_for(false), "page");
    EXPECT_EQ(both.text_for(true), "pages");
    LocaleTerm plain = term(Term::And, std::nullopt, std::nullopt, "and");
    EXPECT_EQ(plain.text_for(false), "and");
    EXPECT_EQ(plain.text_for(true), "and");
    // A singular alone gives nothing in the plural: no fallback to it.
    LocaleTerm single = term(Term::Issue, "issue", std::nullopt, std::nullopt);
    EXPECT_EQ(single.text_for(true), std::nullopt);
    EXPECT_EQ(term(Term::In, std::nullopt, std::nullopt, std::nullopt).text_for(false), std::nullopt);
}

TEST(CslLocale, FindsTheFirstRecordOfExactlyThatForm) {
    Locale locale;
    locale.terms = {term(Term::Page, "p.", "pp.", {}, TermForm::Short), term(Term::Page, "page", "pages", {}),
                    term(Term::Page, "second", {}, {})};
    EXPECT_EQ(locale.find_term(Term::Page, TermForm::Long), &locale.terms[1]);
    EXPECT_EQ(locale.find_term(Term::Page, TermForm::Short), &locale.terms[0]);
    EXPECT_EQ(locale.find_term(Term::Page, TermForm::Symbol), nullptr);
    EXPECT_EQ(locale.find_term(Term::Volume, TermForm::Long), nullptr);
}

Locale english_ordinals() {
    auto read = read_locale_xml(R"~(<locale xml:lang="en-US"><terms>
        <term name="ordinal">th</term>
        <term name="ordinal-01">st</term><term name="ordinal-02">nd</term><term name="ordinal-03">rd</term>
        <term name="ordinal-11">th</term><term name="ordinal-12">th</term><term name="ordinal-13">th</term>
        <term name="long-ordinal-01">first</term><term name="and">and</term>
    </terms></locale>)~");
    return read.value();
}

struct OrdinalCase {
    long long n;
    const char* suffix;
};

constexpr OrdinalCase english_cases[] = {
    {0, "th"}, {1, "st"}, {2, "nd"}, {3, "rd"}, {4, "th"}, {11, "th"}, {12, "th"}, {13, "th"},
    {21, "st"}, {22, "nd"}, {101, "st"}, {111, "th"}, {112, "th"}, {1003, "rd"}, {-1, "st"},
};

TEST(CslLocale, OrdinalSuffixByLastDigits) {
    Locale locale = english_ordinals();
    OrdinalTerms ordinals = locale.ordinal_terms();
    EXPECT_EQ(ordinals.records().size(), 8u);  // the "and" term is not one
    for (const OrdinalCase& c : english_cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ordinals.ordinal_suffix(c.n, std::nullopt), c.suffix);
    }
}

TEST(CslLocale, OrdinalSuffixByGenderAndMatch) {
    auto read = read_locale_xml(R"~(<locale><terms>
        <term name="ordinal">e</term>
        <term name="ordinal-01" gender-form="masculine">er</term>
        <term name="ordinal-01" gender-form="feminine">re</term>
        <term name="ordinal-05" match="last-two-digits">x</term>
        <term name="ordinal-10" match="whole-number">ten</term>
    </terms></locale>)~");
    ASSERT_TRUE(read.ok());
    OrdinalTerms ordinals = read.value().ordinal_terms();
    EXPECT_EQ(ordinals.ordinal_suffix(1, Gender::Masculine), "er");
    EXPECT_EQ(ordinals.ordinal_suffix(1, Gender::Feminine), "re");
    // A noun without gender takes no gendered variant: "ordinal" serves it.
    EXPECT_EQ(ordinals.ordinal_suffix(1, std::nullopt), "e");
    EXPECT_EQ(ordinals.ordinal_suffix(21, Gender::Feminine), "re");
    EXPECT_EQ(ordinals.ordinal_suffix(2, Gender::Feminine), "e");
    EXPECT_EQ(ordinals.ordinal_suffix(105, std::nullopt), "x");
    EXPECT_EQ(ordinals.ordinal_suffix(15, std::nullopt), "e");
    EXPECT_EQ(ordinals.ordinal_suffix(10, std::nullopt), "ten");
    EXPECT_EQ(ordinals.ordinal_suffix(110, std::nullopt), "e");
    EXPECT_EQ(OrdinalTerms().ordinal_suffix(1, std::nullopt), std::nullopt);
}

// A term whose only variants are of another gender is passed over for the
// next that fits, down to "ordinal"; with nothing that fits, no suffix.
TEST(CslLocale, OrdinalSuffixPassesOverOtherGenders) {
    auto read = read_locale_xml(R"~(<locale><terms>
        <term name="ordinal" gender-form="feminine">a</term>
        <term name="ordinal" gender-form="masculine">è</term>
        <term name="ordinal-02" gender-form="masculine">n</term>
        <term name="ordinal-12" gender-form="feminine">f12</term>
    </terms></locale>)~");
    ASSERT_TRUE(read.ok());
    OrdinalTerms ordinals = read.value().ordinal_terms();
    struct Case {
        long long n;
        std::optional<Gender> gender;
        std::optional<std::string_view> suffix;
    };
    const Case cases[] = {
        {2, Gender::Feminine, "a"},   {2, Gender::Masculine, "n"},    {5, Gender::Masculine, "è"},
        {12, Gender::Masculine, "n"}, {12, Gender::Feminine, "f12"},  {2, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ordinals.ordinal_suffix(c.n, c.gender), c.suffix);
    }
}

struct CodeCase {
    const char* code;
    std::optional<std::string_view> base;
    std::optional<std::string_view> dialect;  // of the base
};

const CodeCase code_cases[] = {
    {"de-AT", "de", "de-DE"},
    {"en-GB", "en", "en-US"},
    {"en", "en", "en-US"},
    {"sr-Latn-RS", "sr", "sr-RS"},
    {"pt-BR", "pt", "pt-PT"},
    {"zh-TW", "zh", "zh-CN"},
    {"ar", "ar", std::nullopt},
    {"bal-PK", std::nullopt, std::nullopt},
    {"haw", std::nullopt, std::nullopt},
    {"i-klingon", "klingon", std::nullopt},
    {"I-de-x", "de", "de-DE"},
    {"x-private", std::nullopt, std::nullopt},
    {"i", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {"-DE", std::nullopt, std::nullopt},
};

TEST(CslLocale, BaseLanguageAndPrimaryDialect) {
    for (const CodeCase& c : code_cases) {
        SCOPED_TRACE(c.code);
        std::optional<std::string_view> base = base_language(c.code);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(base ? primary_dialect(*base) : std::nullopt, c.dialect);
    }
}

TEST(CslLocale, PrimaryDialectTableHasFortyLanguages) {
    int found = 0;
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b) {
            std::string language{a, b};
            if (auto dialect = primary_dialect(language)) {
                ++found;
                EXPECT_EQ(dialect->substr(0, 3), language + "-");
                EXPECT_EQ(dialect->size(), 5u);
            }
        }
    EXPECT_EQ(found, 40);
    EXPECT_FALSE(primary_dialect("deu"));
}

struct RangeCase {
    const char* start;
    const char* end;
    PageRangeFormat format;
    const char* expected;
};

// The examples of the CSL page-range formats and of the Chicago Manual.
constexpr RangeCase range_cases[] = {
    {"42", "45", PageRangeFormat::Expanded, "45"},
    {"321", "28", PageRangeFormat::Expanded, "328"},
    {"2787", "816", PageRangeFormat::Expanded, "2816"},
    {"42", "45", PageRangeFormat::Minimal, "5"},
    {"321", "328", PageRangeFormat::Minimal, "8"},
    {"2787", "2816", PageRangeFormat::Minimal, "816"},
    {"42", "45", PageRangeFormat::MinimalTwo, "45"},
    {"321", "328", PageRangeFormat::MinimalTwo, "28"},
    {"2787", "2816", PageRangeFormat::MinimalTwo, "816"},
    {"1", "5", PageRangeFormat::MinimalTwo, "5"},
    {"3", "10", PageRangeFormat::Chicago16, "10"},
    {"71", "72", PageRangeFormat::Chicago16, "72"},
    {"96", "117", PageRangeFormat::Chicago16, "117"},
    {"100", "104", PageRangeFormat::Chicago16, "104"},
    {"1100", "1113", PageRangeFormat::Chicago16, "1113"},
    {"101", "108", PageRangeFormat::Chicago16, "8"},
    {"808", "833", PageRangeFormat::Chicago16, "33"},
    {"1002", "1006", PageRangeFormat::Chicago16, "6"},
    {"321", "325", PageRangeFormat::Chicago16, "25"},
    {"415", "532", PageRangeFormat::Chicago16, "532"},
    {"11564", "11568", PageRangeFormat::Chicago16, "68"},
    {"13792", "13803", PageRangeFormat::Chicago16, "803"},
    {"1496", "1504", PageRangeFormat::Chicago16, "504"},
    {"2787", "2816", PageRangeFormat::Chicago16, "816"},
    {"1496", "1504", PageRangeFormat::Chicago15, "1504"},
    {"2787", "2816", PageRangeFormat::Chicago15, "2816"},
    {"321", "325", PageRangeFormat::Chicago15, "25"},
    {"1087", "1089", PageRangeFormat::Chicago15, "89"},
    // Not plain numbers, or an end longer than the start: unchanged.
    {"A12", "A15", PageRangeFormat::Minimal, "A15"},
    {"12", "", PageRangeFormat::Minimal, ""},
    {"98", "102", PageRangeFormat::Minimal, "102"},
};

TEST(CslStyle, PageRangeFormats) {
    for (const RangeCase& c : range_cases) {
        SCOPED_TRACE(std::string(c.start) + "-" + c.end + " format " + std::to_string(int(c.format)));
        EXPECT_EQ(format_page_range_end(c.start, c.end, c.format), c.expected);
    }
}

TEST(CslStyle, NameOptionsInherit) {
    NameOptions style;
    style.and_ = NameAnd::Text;
    style.et_al_min = 3;
    style.delimiter = "; ";
    NameOptions name;
    name.et_al_min = 5;
    name.initialize_with = ".";
    NameOptions merged = name.over(style);
    EXPECT_EQ(merged.and_, NameAnd::Text);
    EXPECT_EQ(merged.et_al_min, 5u);
    EXPECT_EQ(merged.initialize_with, ".");
    EXPECT_EQ(merged.delimiter_or_default(), "; ");
    // The defaults of what nobody sets.
    EXPECT_EQ(merged.sort_separator_or_default(), ", ");
    EXPECT_TRUE(merged.initialize_or_default());
    EXPECT_EQ(merged.form_or_default(), NameForm::Long);
    EXPECT_EQ(merged.delimiter_precedes_last_or_default(), DelimiterBehavior::Contextual);
    EXPECT_EQ(NameOptions().delimiter_or_default(), ", ");

    InheritableNameOptions outer{style, "; "};
    InheritableNameOptions inner{name, std::nullopt};
    InheritableNameOptions both = inner.over(outer);
    EXPECT_EQ(both.name, merged);
    EXPECT_EQ(both.names_delimiter, "; ");

    Formatting base;
    base.font_style = FontStyle::Italic;
    base.font_weight = FontWeight::Bold;
    Formatting top;
    top.font_weight = FontWeight::Normal;
    Formatting over = top.over(base);
    EXPECT_EQ(over.font_style, FontStyle::Italic);
    EXPECT_EQ(over.font_weight, FontWeight::Normal);
    EXPECT_TRUE(Formatting().is_empty());
    EXPECT_FALSE(over.is_empty());
}

const Names& names_in(const IndependentStyle& style, std::size_t macro) {
    return std::get<Names>(style.macros[macro].children[0].value);
}

TEST(CslStyle, ShorthandNamesInASubstituteTakeTheSubstitutedOptions) {
    auto read = read_style_xml(R"~(<style class="in-text"><info/>
        <macro name="outer"><names variable="author" delimiter="; " prefix="(" font-style="italic">
          <name and="symbol"/><et-al term="and others"/><label form="short"/>
          <substitute><names variable="editor"/></substitute></names></macro>
        <macro name="short"><names variable="editor" prefix="["><label form="verb"/></names></macro>
        <macro name="full"><names variable="editor"><name form="short"/></names></macro>
        <macro name="bare"><names variable="translator"/></macro>
        <citation><layout/></citation></style>)~");
    ASSERT_TRUE(read.ok());
    const IndependentStyle& style = std::get<IndependentStyle>(read.value());
    const Names& outer = names_in(style, 0);
    // Without a label of its own the shorthand takes the outer label.
    EXPECT_EQ(testing::dump({Element{merge_substitute_names(names_in(style, 3), outer)}}),
              R"~([names(translator delim="; " fs=italic pre="(")[name(and=symbol), et-al(and others), label(short contextual)]])~");
    Names merged = merge_substitute_names(names_in(style, 1), outer);
    // The outer substitute is never taken over, so substitution ends.
    EXPECT_EQ(testing::dump({Element{merged}}),
              R"~([names(editor delim="; " fs=italic pre="[")[name(and=symbol), et-al(and others), label(verb contextual)]])~");
    EXPECT_EQ(merged.substitute(), nullptr);
    // With a name child of its own the inner element stays as it is.
    EXPECT_EQ(merge_substitute_names(names_in(style, 2), outer), names_in(style, 2));
}

TEST(CslStyle, NamesChildrenAccessors) {
    auto read = read_style_xml(R"~(<style class="in-text"><info/>
        <macro name="a"><names variable="author" delimiter=", "><label/><name delimiter=" "/><substitute/></names></macro>
        <macro name="b"><names variable="author"><name/><label/></names></macro>
        <macro name="c"><names variable="editor"><label prefix=", "/></names></macro>
        <citation><layout/></citation></style>)~");
    ASSERT_TRUE(read.ok());
    const IndependentStyle& style = std::get<IndependentStyle>(read.value());
    const Names& a = names_in(style, 0);
    EXPECT_TRUE(a.label_before_name());
    EXPECT_NE(a.substitute(), nullptr);
    EXPECT_EQ(a.et_al(), nullptr);
    InheritableNameOptions handed_down = a.inheritable_options();
    EXPECT_EQ(handed_down.name.delimiter, " ");
    EXPECT_EQ(handed_down.names_delimiter, ", ");
    EXPECT_FALSE(names_in(style, 1).label_before_name());
    // Without a name child the names stand first.
    EXPECT_FALSE(names_in(style, 2).label_before_name());
}

}  // namespace
}  // namespace tessel::csl
