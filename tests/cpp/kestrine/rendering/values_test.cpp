// Numbers in their forms, page ranges in the page-range formats, locators
// and the implicit year suffix.
#include <gtest/gtest.h>

#include "kestrine/csl/rendering/values.hpp"
#include "support.hpp"

namespace tessel::engine {
namespace {

using namespace testing;

const csl::Variable volume = csl::Variable::number(csl::NumberVariable::Volume);

TEST(NumberForms, RomanOrdinalAndLongOrdinal) {
    struct Case {
        const char* volume;
        csl::NumberForm form;
        const char* text;
    };
    const Case cases[] = {
        {"4", csl::NumberForm::Roman, "iv"},
        {"3999", csl::NumberForm::Roman, "mmmcmxcix"},
        {"4000", csl::NumberForm::Roman, "4000"},
        {"0", csl::NumberForm::Roman, "0"},
        {"-4", csl::NumberForm::Roman, "-4"},
        {"2, 4", csl::NumberForm::Roman, "ii, iv"},
        {"1", csl::NumberForm::Ordinal, "1st"},
        {"12", csl::NumberForm::Ordinal, "12th"},
        {"22", csl::NumberForm::Ordinal, "22nd"},
        {"3", csl::NumberForm::LongOrdinal, "third"},
        {"10", csl::NumberForm::LongOrdinal, "tenth"},
        {"11", csl::NumberForm::LongOrdinal, "11th"},
        {"vol. 4", csl::NumberForm::Roman, "vol. 4"},  // a prefix keeps the display text
        {"IV", csl::NumberForm::Numeric, "IV"},        // text that holds no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        RenderFixture f;
        f.item.mutable_volume() = types::maybe_typed_numeric(c.volume);
        EXPECT_EQ(f.text(number(volume, c.form)), c.text);
    }
}

TEST(NumberForms, LongOrdinalTermMatches) {
    // A last-two-digits term answers for 101; a whole-number term only for
    // its own number.
    RenderFixture f;
    f.files[0].terms.clear();
    csl::LocaleTerm first = term(csl::long_ordinal_term(1), "first");
    first.match = csl::OrdinalMatch::LastTwoDigits;
    csl::LocaleTerm second = term(csl::long_ordinal_term(2), "second");
    second.match = csl::OrdinalMatch::WholeNumber;
    f.files[0].terms = {first, second, term(csl::Term::Ordinal, ".")};
    const std::pair<const char*, const char*> cases[] = {{"101", "first"}, {"102", "102."}, {"2", "second"}};
    for (auto [value, text] : cases) {
        SCOPED_TRACE(value);
        f.item.mutable_volume() = types::maybe_typed_numeric(value);
        EXPECT_EQ(f.text(number(volume, csl::NumberForm::LongOrdinal)), text);
    }
}

TEST(PageRanges, Formats) {
    struct Case {
        const char* pages;
        std::optional<csl::PageRangeFormat> format;
        const char* text;
    };
    const Case cases[] = {
        {"12-15, 20", csl::PageRangeFormat::Minimal, "12\u20135, 20"},
        {"12-15, 20", std::nullopt, "12\u201315, 20"},
        // Without a format only the range mark changes; the numbers stay.
        {"321-28", std::nullopt, "321\u201328"},
        {"110-5", std::nullopt, "110\u20135"},
        {"110-5", csl::PageRangeFormat::Expanded, "110\u2013115"},
        // An escaped hyphen is no range: written as a hyphen, never reformatted.
        {"327\\-30", std::nullopt, "327-30"},
        {"327\\-30", csl::PageRangeFormat::Expanded, "327-30"},
        {"321-328", csl::PageRangeFormat::MinimalTwo, "321\u201328"},
        {"1496-1504", csl::PageRangeFormat::Chicago15, "1496\u20131504"},
        {"5 & 7", std::nullopt, "5 & 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        RenderFixture f;
        f.style.page_range_format = c.format;
        f.item.mutable_page_range() = types::maybe_typed_page_ranges(c.pages);
        ASSERT_TRUE(f.item.page_range()->typed());
        EXPECT_EQ(f.text(text_var(csl::Variable::page())), c.text);
    }
}

TEST(PageRanges, DelimiterTermAndEscapedRanges) {
    RenderFixture f;
    f.files[0].terms.push_back(term(csl::Term::PageRangeDelimiter, "-"));
    f.style.page_range_format = csl::PageRangeFormat::Minimal;
    f.item.mutable_page_range() = types::maybe_typed_page_ranges("12-15, 101\\-108");
    ASSERT_TRUE(f.item.page_range()->typed());
    EXPECT_EQ(f.text(number(csl::Variable::page())), "12-5, 101-108");
}

// A page kept as text: cs:text turns range marks into en dashes, cs:number
// writes it as it stands; neither shows the escape of a hyphen.
TEST(PageRanges, PageTextWithoutEscapes) {
    RenderFixture f;
    f.item.mutable_page_range() = types::maybe_typed_page_ranges("A\\-3 and 5-6");
    ASSERT_FALSE(f.item.page_range()->typed());
    EXPECT_EQ(f.text(text_var(csl::Variable::page())), "A-3 and 5\u20136");
    EXPECT_EQ(f.text(number(csl::Variable::page())), "A-3 and 5-6");
}

TEST(Locator, NumberTextOrText) {
    const std::pair<const char*, const char*> cases[] = {
        {"12", "12"}, {"iv", "iv"}, {"12-14", "12\u201314"}, {"327\\-30", "327-30"}, {"A\\-3 and 5", "A-3 and 5"}};
    for (auto [locator, text] : cases) {
        SCOPED_TRACE(locator);
        RenderFixture f;
        f.cite.locator = CiteLocator{csl::Locator::Page, locator};
        EXPECT_EQ(f.text(text_var(csl::Variable::number(csl::NumberVariable::Locator))), text);
    }
}

// The label of a number kept as text counts the numbers in it; a page field
// kept as text is read the same way, and plural="always"/"never" win.
TEST(Label, PluralOfNumberTexts) {
    struct Case {
        const char* name;
        std::optional<const char*> pages;    // the page-range field
        std::optional<const char*> locator;  // else the locator
        csl::LabelPlural plural;
        const char* text;
    };
    const Case cases[] = {
        {"page and", "213 and 235", {}, csl::LabelPlural::Contextual, "pages 213 and 235"},
        {"page escaped", "327\\-30", {}, csl::LabelPlural::Contextual, "page 327-30"},
        {"page escaped list", "327\\-30, 5", {}, csl::LabelPlural::Contextual, "pages 327-30, 5"},
        {"page never", "213 and 235", {}, csl::LabelPlural::Never, "page 213 and 235"},
        {"page always", "5", {}, csl::LabelPlural::Always, "pages 5"},
        {"locator and", {}, "213 and 235", csl::LabelPlural::Contextual, "pages 213 and 235"},
        {"locator ampersand text", {}, "iv & 7", csl::LabelPlural::Contextual, "pages iv & 7"},
        {"locator single text", {}, "12 ff", csl::LabelPlural::Contextual, "page 12 ff"},
        {"locator word between", {}, "12, n. 3", csl::LabelPlural::Contextual, "page 12, n. 3"},
        {"locator prefix", {}, "Suppl. 3", csl::LabelPlural::Contextual, "page Suppl. 3"},
        {"locator escaped", {}, "327\\-30", csl::LabelPlural::Contextual, "page 327-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFixture f;
        csl::Variable variable = csl::Variable::page();
        if (c.pages) {
            f.item.mutable_page_range() = types::maybe_typed_page_ranges(*c.pages);
        } else {
            f.cite.locator = CiteLocator{csl::Locator::Page, *c.locator};
            variable = csl::Variable::number(csl::NumberVariable::Locator);
        }
        csl::Label l = label(variable);
        l.plural = c.plural;
        l.affixes.suffix = " ";
        EXPECT_EQ(f.text({el(l), el(text_var(variable))}), c.text);
    }
}

TEST(YearSuffix, WrittenAfterTheFirstDateUnlessTheStyleRendersIt) {
    RenderFixture f;
    f.item.date = date(2020);
    f.item.title = fs("T");
    f.cite.disambiguation = YearSuffix{1};
    csl::Date year = date_element({date_part(csl::DatePartName::Year)});
    EXPECT_EQ(f.text({el(year), el(text_value("|")), el(year)}), "2020b|2020");
    EXPECT_EQ(f.text({el(year), el(text_var(csl::StandardVariable::YearSuffix))}), "2020b");
    f.cite.disambiguation = NoDisambiguation{};
    EXPECT_EQ(f.text(year), "2020");
}

TEST(ParentTitles, AVolumeTitleIsNotTheContainerAgain) {
    const auto titled = [](EntryType type, std::string_view title) {
        Entry e("p", type);
        e.title = fs(title);
        return e;
    };
    const csl::Variable container = csl::Variable::standard(csl::StandardVariable::ContainerTitle);
    const csl::Variable volume_title = csl::Variable::standard(csl::StandardVariable::VolumeTitle);
    struct Case {
        const char* name;
        EntryType type;
        std::vector<Entry> parents;
        const char* text;
    };
    const Case cases[] = {
        {"chapter in an anthology", EntryType::Anthos, {titled(EntryType::Anthology, "Book")}, "Book|"},
        {"paper in proceedings", EntryType::Article, {titled(EntryType::Proceedings, "Proc")}, "Proc|"},
        {"article in a reference work", EntryType::Article,
         {titled(EntryType::Periodical, "J"), titled(EntryType::Reference, "Ref")}, "J|Ref"},
        {"entry of a book", EntryType::Entry, {titled(EntryType::Book, "First")}, "|First"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFixture f;
        f.item = Entry("k", c.type);
        f.item.parents = c.parents;
        EXPECT_EQ(f.text({el(text_var(container)), el(text_value("|")), el(text_var(volume_title))}), c.text);
    }
}

TEST(SmallConversions, Texts) {
    EXPECT_EQ(page_text_with_en_dashes("1-2-3"), "1\u20132\u20133");
    EXPECT_EQ(chunked_string_from_string("x").chunks.size(), 1u);
    EXPECT_EQ(number_value_to_string(NumberValue{std::uint64_t{7}}), "7");
    EXPECT_EQ(identifier_link_url("https://doi.org/", "a b\x01"), "https://doi.org/a%20b%01");
}

}  // namespace
}  // namespace tessel::engine
