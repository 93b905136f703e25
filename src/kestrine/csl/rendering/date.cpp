// cs:date.
//
// A localized date takes its parts, delimiter, formatting and text case
// from the first locale along the locale chain that has a format of the
// element's form; cs:date-part children of the element override the form,
// formatting and text case of the locale's parts of the same name. The
// date-parts setting keeps the year, the year and month, or all three; under
// "year" a season still shows through the month part.
#include "kestrine/csl/rendering/date.hpp"

#include <cstdio>
#include <vector>

#include "kestrine/csl/locale.hpp"
#include "kestrine/csl/rendering/common.hpp"
#include "kestrine/csl/rendering/values.hpp"

namespace tessel::engine {

namespace {

// The implicit year suffix. Without a suffix for the cite, the look over
// both layouts for an explicit one decides nothing, so it is skipped unless
// looking could mark the item (a disambiguate test, citation-number or
// citation-label), which disambiguation and the bibliography read back.
void write_implicit_year_suffix(RenderContext& context) {
    if (!year_suffix_of(context.cite.disambiguation) && !context.style().macro_index.marks_items) {
        // Read all the same: inside a substitute the read is recorded.
        (void)resolve_standard_variable_checked(context, csl::TermForm::Long, csl::StandardVariable::YearSuffix);
        return;
    }
    render_implicit_year_suffix(context);
}

bool date_passes_mode(const RenderContext& context) {
    const RenderScope scope = render_scope(context);
    if (scope_is_open(scope)) return true;
    return scope == RenderScope::DateOnly && context.writing.first_date_pending;
}

std::string two_digits(unsigned n) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02u", n % 100);
    return buffer;
}

// The sign letter and the number with at least nine digits.
std::string year_key(char sign, std::int64_t n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%c%09lld", sign, static_cast<long long>(n));
    return buffer;
}

bool has_part(const csl::Date& date, csl::DatePartName name) {
    for (const csl::DatePart& part : date.parts)
        if (part.name == name) return true;
    return false;
}

void write_sort_key(const csl::Date& element, const types::Date& date, RenderContext& context) {
    bool year = true;
    bool month = true;
    bool day = true;
    if (element.form) {
        const csl::DateParts parts = element.date_parts.value_or(csl::DateParts::YearMonthDay);
        month = parts != csl::DateParts::Year;
        day = parts == csl::DateParts::YearMonthDay;
    } else if (context.purpose == RenderPurpose::SortMacro) {
        year = has_part(element, csl::DatePartName::Year);
        month = has_part(element, csl::DatePartName::Month);
        day = has_part(element, csl::DatePartName::Day);
    }
    if (year) {
        context_push_str(context, date_year_sort_key(date.year));
        write_implicit_year_suffix(context);
    }
    if (month) {
        const std::optional<unsigned> m = date_month(date);
        context_push_str(context, m ? two_digits(*m) : "00");
    }
    if (day) {
        const std::optional<unsigned> d = date_day(date);
        context_push_str(context, d ? two_digits(*d) : "00");
    }
}

// The date format of that form from the first locale along the chain that
// has one.
const csl::Date* find_locale_format(csl::DateForm form, const RenderContext& context) {
    for (const csl::Locale* locale : context.locale_table().chain())
        if (const csl::Date* format = locale->date_format(form)) return format;
    return nullptr;
}

// limit-day-ordinals-to-day-1 of the first locale along the chain; unset
// reads as false.
bool limits_day_ordinals(const RenderContext& context) {
    const LocaleChain& chain = context.locale_table().chain();
    if (chain.size() == 0) return false;
    const csl::Locale& first = **chain.begin();
    return first.options && first.options->limit_day_ordinals_to_day_1.value_or(false);
}

const csl::DatePart* element_part(const csl::Date& element, csl::DatePartName name) {
    for (const csl::DatePart& part : element.parts)
        if (part.name == name) return &part;
    return nullptr;
}

// A locale part with the element's overrides of form, formatting and case.
csl::DatePart overridden(const csl::DatePart& locale_part, const csl::Date& element) {
    csl::DatePart part = locale_part;
    if (const csl::DatePart* own = element_part(element, locale_part.name)) {
        if (own->form) part.form = own->form;
        part.formatting = own->formatting.over(locale_part.formatting);
        if (own->text_case) part.text_case = own->text_case;
    }
    return part;
}

struct DateWriter {
    RenderContext& context;
    const types::Date& date;
    bool limit_day_ordinals;
    bool year_suffix_pending;

    void write_day(const csl::DatePart& part, unsigned day) const {
        switch (part.form.value_or(csl::DatePartForm::Numeric)) {
            case csl::DatePartForm::NumericLeadingZeros:
                context_push_str(context, two_digits(day));
                return;
            case csl::DatePartForm::Ordinal: {
                if (day != 1 && limit_day_ordinals) break;
                context_push_str(context, std::to_string(day));
                std::optional<csl::Gender> gender;
                if (const std::optional<unsigned> month = date_month(date)) {
                    if (const csl::LocaleTerm* record =
                            context.locale_table().term(csl::month_term(*month), csl::TermForm::Long))
                        gender = record->gender;
                }
                if (const csl::OrdinalTerms* ordinals = context.locale_table().ordinal_terms())
                    if (auto suffix = ordinals->ordinal_suffix(day, gender)) context_push_str(context, *suffix);
                return;
            }
            default:
                break;
        }
        context_push_str(context, std::to_string(day));
    }

    void write_month(const csl::DatePart& part, unsigned month) const {
        const csl::DatePartForm form = part.form.value_or(csl::DatePartForm::Long);
        switch (form) {
            case csl::DatePartForm::Long:
            case csl::DatePartForm::Short: {
                const csl::TermForm term_form = form == csl::DatePartForm::Short ? csl::TermForm::Short : csl::TermForm::Long;
                if (auto name = lookup_locale_term(context, csl::month_term(month), term_form, false)) {
                    context_push_str(context, *name);
                } else {
                    context_push_str(context, std::to_string(month));
                }
                return;
            }
            case csl::DatePartForm::NumericLeadingZeros:
                context_push_str(context, two_digits(month));
                return;
            default:
                context_push_str(context, std::to_string(month));
                return;
        }
    }

    void write_season(const csl::DatePart& part, types::Season season) const {
        const csl::TermForm form =
            part.form == csl::DatePartForm::Short ? csl::TermForm::Short : csl::TermForm::Long;
        const unsigned index = static_cast<unsigned>(season) + 1;
        if (auto name = lookup_locale_term(context, csl::season_term(index), form, false)) context_push_str(context, *name);
    }

    void write_year(const csl::DatePart& part) const {
        const std::int64_t year = date.year;
        if (part.form == csl::DatePartForm::Short && year >= 1000) {
            context_push_str(context, two_digits(static_cast<unsigned>(year % 100)));
            return;
        }
        // Year 0 is 1 BC.
        const std::int64_t shown = year > 0 ? year : 1 - year;
        context_push_str(context, std::to_string(shown));
        if (year >= 1000) return;
        const bool ad = year > 0;
        const auto era = lookup_locale_term(context, ad ? csl::Term::Ad : csl::Term::Bc, csl::TermForm::Long, false);
        context_push_str(context, era ? *era : (ad ? std::string_view(" AD") : std::string_view(" BC")));
    }

    // Whether the date has a value for the part.
    bool has_value(const csl::DatePart& part, bool season_only) const {
        switch (part.name) {
            case csl::DatePartName::Day: return date_day(date).has_value();
            case csl::DatePartName::Month: return (!season_only && date_month(date)) || date.season;
            case csl::DatePartName::Year: return true;
        }
        return false;
    }

    // Writes one part that has a value.
    void write_part(const csl::DatePart& part, bool season_only) const {
        const std::optional<unsigned> month = season_only ? std::nullopt : date_month(date);
        const std::optional<unsigned> day = date_day(date);

        WritingState& ws = context.writing;
        const std::size_t format = writing_push_format(ws, part.formatting);
        const ElemLocation affixes = open_affixes(context, part.affixes);
        const bool outer_strip_periods = ws.strip_periods;
        if (part.name == csl::DatePartName::Month) ws.strip_periods = outer_strip_periods || part.strip_periods;
        const std::size_t text_case = push_item_case(context, part.text_case);
        switch (part.name) {
            case csl::DatePartName::Day:
                write_day(part, *day);
                break;
            case csl::DatePartName::Month:
                if (month) {
                    write_month(part, *month);
                } else {
                    write_season(part, *date.season);
                }
                break;
            case csl::DatePartName::Year:
                write_year(part);
                if (year_suffix_pending) write_implicit_year_suffix(context);
                break;
        }
        // strip-periods takes the periods out of the month term, never out
        // of the part's own suffix ("Jan. ").
        ws.strip_periods = outer_strip_periods;
        close_affixes(context, part.affixes, affixes);
        writing_pop_case(ws, text_case);
        writing_pop_format(ws, format);
    }
};

// The parts that have a value, with the delimiter between written ones.
void write_parts(const DateWriter& writer, const std::vector<csl::DatePart>& parts, const csl::Date& element,
                 const csl::Date* format, csl::DateParts kept, const std::optional<std::string>& delimiter,
                 RenderContext& context) {
    WritingState& ws = context.writing;
    const types::Date* date = &writer.date;
    bool previous_wrote = false;
    // The written length after the last part, while nothing was written since.
    std::optional<std::size_t> written;
    for (const csl::DatePart& listed : parts) {
        bool season_only = false;
        if (listed.name == csl::DatePartName::Day && kept != csl::DateParts::YearMonthDay) continue;
        if (listed.name == csl::DatePartName::Month && kept == csl::DateParts::Year) {
            if (!date->season) continue;
            season_only = true;
        }
        if (!writer.has_value(listed, season_only)) continue;
        const csl::DatePart part = format ? overridden(listed, element) : listed;
        if (delimiter && previous_wrote) {
            context_push_affix(context, *delimiter);
            written.reset();
        }
        const std::size_t before = written ? *written : writing_text_len(ws);
        writer.write_part(part, season_only);
        written = writing_text_len(ws);
        previous_wrote = *written > before;
    }
}

}  // namespace

std::optional<unsigned> date_month(const types::Date& date) noexcept {
    if (!date.month || *date.month >= 12) return std::nullopt;
    return static_cast<unsigned>(*date.month) + 1;
}

std::optional<unsigned> date_day(const types::Date& date) noexcept {
    static constexpr unsigned lengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const std::optional<unsigned> month = date_month(date);
    if (!month || !date.day) return std::nullopt;
    unsigned length = lengths[*month - 1];
    if (*month == 2 && !types::is_leap_year(date.year)) length = 28;
    if (*date.day >= length) return std::nullopt;
    return static_cast<unsigned>(*date.day) + 1;
}

std::string date_year_sort_key(std::int32_t year) {
    if (year >= 0) return year_key('P', year);
    // Earlier years get smaller numbers; the one year below the range of
    // the shift shares the smallest.
    std::int64_t shifted = static_cast<std::int64_t>(year) + 2147483647;
    if (shifted < 0) shifted = 0;
    return year_key('N', shifted);
}

void render_date_element(const csl::Date& element, RenderContext& context) {
    if (!date_passes_mode(context)) return;
    if (!element.variable) return;
    const types::Date* date = resolve_date_variable_checked(context, *element.variable);
    if (!date) return;
    if (renders_sort_key(context)) {
        write_sort_key(element, *date, context);
        return;
    }

    WritingState& ws = context.writing;
    const bool year_suffix_pending = ws.first_date_pending;
    ws.first_date_pending = false;

    const csl::Date* format = nullptr;
    if (element.form) {
        format = find_locale_format(*element.form, context);
        if (!format) return;
    }

    const csl::Formatting formatting = format ? element.formatting.over(format->formatting) : element.formatting;
    const auto [level, format_position] = writing_push_elem_formatted(ws, formatting);
    (void)format_position;
    const ElemLocation affixes = open_affixes(context, element.affixes);
    std::optional<csl::TextCase> text_case = element.text_case;
    if (!text_case && format) text_case = format->text_case;
    const std::size_t case_position = push_item_case(context, text_case);

    std::optional<csl::DateParts> date_parts = element.date_parts;
    if (!date_parts && format) date_parts = format->date_parts;
    const csl::DateParts kept = date_parts.value_or(csl::DateParts::YearMonthDay);
    const std::optional<std::string>& delimiter = format ? format->delimiter : element.delimiter;

    const DateWriter writer{context, *date, limits_day_ordinals(context), year_suffix_pending};
    const std::vector<csl::DatePart>& parts = format ? format->parts : element.parts;
    // A cite collapsed to its year suffix leaves out the year it repeats.
    if (context.render_mode == RenderMode::YearSuffixOnly) {
        if (year_suffix_pending) write_implicit_year_suffix(context);
    } else {
        write_parts(writer, parts, element, format, kept, delimiter, context);
    }

    writing_pop_case(ws, case_position);
    close_affixes(context, element.affixes, affixes);
    writing_commit_elem(ws, level, display_of(element.display), ElemMeta::of(ElemMetaKind::Date));
}

}  // namespace tessel::engine
