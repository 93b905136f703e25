// Dates: localized and own parts, eras, seasons, ordinals, values outside
// the calendar and sort keys.
#include <limits>

#include <gtest/gtest.h>

#include "kestrine/csl/rendering/date.hpp"
#include "support.hpp"

namespace tessel::engine {
namespace {

using namespace testing;

using P = csl::DatePartName;
using Form = csl::DatePartForm;

TEST(Date, YearsAndEras) {
    struct Case {
        std::int32_t year;
        csl::DatePartForm form;
        const char* text;
    };
    const Case cases[] = {
        {2024, Form::Short, "24"},
        {2005, Form::Short, "05"},
        {2024, Form::Long, "2024"},
        {999, Form::Short, "999AD"},
        {1, Form::Long, "1AD"},
        {0, Form::Long, "1BC"},
        {-43, Form::Long, "44BC"},
        {std::numeric_limits<std::int32_t>::min(), Form::Long, "2147483649BC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        RenderFixture f;
        f.item.date = date(c.year);
        EXPECT_EQ(f.text(date_element({date_part(P::Year, c.form)})), c.text);
    }
    RenderFixture no_terms;
    no_terms.files.clear();
    no_terms.item.date = date(-43);
    EXPECT_EQ(no_terms.text(date_element({date_part(P::Year)})), "44 BC");
    no_terms.item.date = date(999);
    EXPECT_EQ(no_terms.text(date_element({date_part(P::Year)})), "999 AD");
}

TEST(Date, LocalizedFormsAndOverrides) {
    RenderFixture f;
    f.item.date = date(2024, 4, 6);
    csl::Date text;
    text.variable = csl::DateVariable::Issued;
    text.form = csl::DateForm::Text;
    EXPECT_EQ(dump(f.tree(text)), R"(elem(date)["May " "7, " "2024"])");
    csl::Date numeric = text;
    numeric.form = csl::DateForm::Numeric;
    EXPECT_EQ(f.text(numeric), "5/7/2024");
    numeric.parts = {date_part(P::Month, Form::NumericLeadingZeros), date_part(P::Day, Form::NumericLeadingZeros)};
    EXPECT_EQ(f.text(numeric), "05/07/2024");
    numeric.date_parts = csl::DateParts::YearMonth;
    EXPECT_EQ(f.text(numeric), "05/2024");
    text.date_parts = csl::DateParts::Year;
    EXPECT_EQ(f.text(text), "2024");
    text.parts = {date_part(P::Month, Form::Short)};
    text.date_parts = std::nullopt;
    EXPECT_EQ(f.text(text), "May 7, 2024");
    f.item.date = date(2024, 0, 6);
    EXPECT_EQ(f.text(text), "Jan 7, 2024");
}

TEST(Date, SeasonsThroughTheMonthPart) {
    RenderFixture f;
    types::Date d = date(2024);
    d.season = types::Season::Summer;
    f.item.date = d;
    csl::Date text;
    text.variable = csl::DateVariable::Issued;
    text.form = csl::DateForm::Text;
    text.date_parts = csl::DateParts::Year;
    EXPECT_EQ(f.text(text), "Summer 2024");
    f.item.date = date(2024);
    EXPECT_EQ(f.text(text), "2024");
}

TEST(Date, DayOrdinalsAndTheDayOneLimit) {
    struct Case {
        std::uint8_t day;  // 0-based
        bool limit;
        const char* text;
    };
    const Case cases[] = {{1, true, "2"}, {0, true, "1st"}, {1, false, "2nd"}, {10, false, "11th"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RenderFixture f;
        f.files[0].options.emplace();
        f.files[0].options->limit_day_ordinals_to_day_1 = c.limit;
        f.item.date = date(2024, 4, c.day);
        EXPECT_EQ(f.text(date_element({date_part(P::Day, Form::Ordinal)})), c.text);
    }
}

TEST(Date, MonthsAndDaysOutsideTheCalendarAreAbsent) {
    RenderFixture f;
    csl::Date d = date_element({date_part(P::Day), date_part(P::Month), date_part(P::Year)});
    d.delimiter = " ";
    const std::pair<types::Date, const char*> cases[] = {
        {date(2024, 12, 0), "2024"},           // month 13
        {date(2024, 1, 29), "February 2024"},  // 30 February
        {date(2024, 1, 28), "29 February 2024"},
        {date(2023, 1, 28), "February 2023"},
        {date(2024, 255, 255), "2024"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        f.item.date = value;
        EXPECT_EQ(f.text(d), text);
    }
}

TEST(Date, SortKeys) {
    struct Case {
        types::Date value;
        const char* key;
    };
    const Case cases[] = {
        {date(2024, 4, 6), "P0000020240507"},
        {date(-1), "N21474836460000"},
        {date(2024, 40, 6), "P0000020240000"},
        {date(std::numeric_limits<std::int32_t>::min()), "N0000000000000"},
        {date(std::numeric_limits<std::int32_t>::max()), "P21474836470000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        RenderFixture f;
        f.purpose = RenderPurpose::SortNumbers;
        f.item.date = c.value;
        EXPECT_EQ(dump(f.tree(date_element({date_part(P::Year)}))), std::string("\"") + c.key + "\"");
    }
    // A macro sort key counts only the parts the element has.
    RenderFixture f;
    f.purpose = RenderPurpose::SortMacro;
    f.item.date = date(2024, 4, 6);
    EXPECT_EQ(f.text(date_element({date_part(P::Year), date_part(P::Month)})), "P00000202405");
}

TEST(Date, CollapsedCitesLeaveOutTheirNamesOrAllButTheFirstYearSuffix) {
    RenderFixture f;
    f.item.date = date(2024);
    f.item.title = fs("T");
    f.cite.disambiguation = YearSuffix{0};
    csl::DatePart year = date_part(P::Year);
    year.affixes.prefix = "(";
    year.affixes.suffix = ")";
    const csl::Elements layout = {el(text_var(csl::StandardVariable::Title)), el(date_element({year})),
                                  el(date_element({year}))};
    f.mode = RenderMode::SuppressNames;
    EXPECT_EQ(f.text(layout), "T(2024a)(2024)");
    f.mode = RenderMode::YearSuffixOnly;
    EXPECT_EQ(f.text(layout), "a");
}

}  // namespace
}  // namespace tessel::engine
