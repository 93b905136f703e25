// Dates: the date field's ISO-style forms, and the fallback to separate
// year, month and day fields with its errors.
#include <array>
#include <limits>

#include "platform/base/ascii.hpp"
#include "platform/biblatex/fields.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::biblatex {
namespace {

// Counts the ASCII digits in the run that starts at at, and returns 0 when at is past the end or
// the byte there is no digit. For example, "2024-05" read at 0 gives 4.
std::size_t digit_run(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && ascii_is_digit(text[end])) ++end;
    return end - at;
}

// Both bytes must be digits, which callers check with digit_run first. For example, "07" gives 7.
unsigned two_digits(std::string_view text, std::size_t at) {
    return static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0'));
}

// The qualifier flags come from a trailing '?', '~' or '%'; '%' sets both.
struct ParsedPoint {
    DatePoint point;
    bool uncertain = false;
    bool approximate = false;
};

// [+-]YYYY[-MM[-DD]][Thh:mm...][?~%]
Result<ParsedPoint, TypeErrorKind> parse_point(std::string_view text) {
    // Reads left to right with one cursor. Each part that is present must be complete, and the
    // whole text must be used up.
    ParsedPoint parsed;
    std::size_t pos = 0;
    bool negative = false;
    // A leading '+' is consumed like '-', but only '-' makes the year negative.
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    std::size_t digits = digit_run(text, pos);
    // No digits at all means the shape is wrong (InvalidFormat). Any count other than four, such
    // as "12345" or "987", is WrongNumberOfDigits.
    if (digits == 0) return Err{TypeErrorKind::InvalidFormat};
    if (digits != 4) return Err{TypeErrorKind::WrongNumberOfDigits};
    // For example, "1987" gives 1*1000 + 9*100 + 87.
    const int year = (text[pos] - '0') * 1000 + (text[pos + 1] - '0') * 100 + static_cast<int>(two_digits(text, pos + 2));
    parsed.point.year = negative ? -year : year;
    pos += 4;
    if (pos < text.size() && text[pos] == '-') {
        digits = digit_run(text, ++pos);
        if (digits == 0) return Err{TypeErrorKind::InvalidFormat};
        if (digits != 2) return Err{TypeErrorKind::WrongNumberOfDigits};
        const unsigned month = two_digits(text, pos);
        if (month < 1 || month > 12) return Err{TypeErrorKind::MonthOutOfRange};
        // Months are stored from zero, so "-03" gives 2. Days below are stored the same way.
        parsed.point.month = static_cast<std::uint8_t>(month - 1);
        pos += 2;
        if (pos < text.size() && text[pos] == '-') {
            digits = digit_run(text, ++pos);
            if (digits == 0) return Err{TypeErrorKind::InvalidFormat};
            if (digits != 2) return Err{TypeErrorKind::WrongNumberOfDigits};
            const unsigned day = two_digits(text, pos);
            // The bound does not depend on the month, so "2023-02-31" passes.
            if (day < 1 || day > 31) return Err{TypeErrorKind::DayOutOfRange};
            parsed.point.day = static_cast<std::uint8_t>(day - 1);
            pos += 2;
        }
    }
    if (pos < text.size() && text[pos] == 'T') {
        // A time of day is accepted and dropped.
        const std::size_t start = ++pos;
        // After 'T', digits, ':', '.', 'Z', '+' and '-' are consumed. "T12:30Z" passes, but an
        // empty time or one starting with something other than a digit ("TZ") is rejected.
        while (pos < text.size() && (ascii_is_digit(text[pos]) || text[pos] == ':' || text[pos] == '.' ||
                                     text[pos] == 'Z' || text[pos] == '+' || text[pos] == '-'))
            ++pos;
        if (pos == start || !ascii_is_digit(text[start])) return Err{TypeErrorKind::InvalidFormat};
    }
    // At most one qualifier is read, so "2020?~" leaves '~' unread and fails below.
    if (pos < text.size()) {
        switch (text[pos]) {
            case '?': parsed.uncertain = true; break;
            case '~': parsed.approximate = true; break;
            case '%': parsed.uncertain = parsed.approximate = true; break;
            default: return Err{TypeErrorKind::InvalidFormat};
        }
        ++pos;
    }
    if (pos != text.size()) return Err{TypeErrorKind::InvalidFormat};
    return parsed;
}

// An empty side ("2020/") or ".." ("../2020") leaves that end of a range open.
bool is_open(std::string_view side) { return side.empty() || side == ".."; }

// The span a value error points at: the value's one chunk, or the whole
// value expression when it has several (or none).
Span error_span(const Field& field) { return field.value.size() == 1 ? field.value[0].span : field.span; }

// Each name's index is its zero-based month. read_point also accepts the first three letters of
// each name.
constexpr std::array<std::string_view, 12> month_names = {"january", "february", "march",     "april",
                                                          "may",     "june",     "july",      "august",
                                                          "september", "october", "november", "december"};

// Reads the field's verbatim text, trimmed, as an optional sign followed by digits only. An empty
// text is MissingNumber; a lone sign or any non-digit is InvalidNumber; a value outside [min, max]
// is reported as out_of_range.
Result<std::int64_t, TypeError> read_number(const Field& field, std::int64_t min, std::int64_t max,
                                            TypeErrorKind out_of_range) {
    const std::string text = verbatim_text(field.value);
    const std::string_view trimmed = unicode::trim(text);
    if (trimmed.empty()) return Err{TypeError{TypeErrorKind::MissingNumber, error_span(field)}};
    std::string_view digits = trimmed;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return Err{TypeError{TypeErrorKind::InvalidNumber, error_span(field)}};
    // Beyond this many digits the value is out of range anyway; keep counting
    // so that the error does not depend on an overflow.
    std::int64_t value = 0;
    bool huge = false;
    for (char c : digits) {
        if (!ascii_is_digit(c)) return Err{TypeError{TypeErrorKind::InvalidNumber, error_span(field)}};
        // While value is at most max/20, value*10+9 still fits. Past that, value stops growing,
        // but every later byte is still checked, so a later non-digit still gives InvalidNumber.
        if (value > std::numeric_limits<std::int64_t>::max() / 20) huge = true;
        if (!huge) value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (huge || value < min || value > max) return Err{TypeError{out_of_range, error_span(field)}};
    return value;
}

// Reads prefix+"year", then "month", then "day", each only when the one before it is present. With
// no year field the result is empty and not an error.
Result<std::optional<DatePoint>, TypeError> read_point(const Entry& entry, const std::string& prefix) {
    const Field* year_field = find_field(entry, prefix + "year");
    if (!year_field) return std::optional<DatePoint>{};
    constexpr std::int64_t year_min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t year_max = std::numeric_limits<std::int32_t>::max();
    // The year must fit in 32 bits; a value outside that range is reported as InvalidNumber.
    auto year = read_number(*year_field, year_min, year_max, TypeErrorKind::InvalidNumber);
    if (!year) return Err{year.error()};
    DatePoint point;
    point.year = static_cast<std::int32_t>(*year);

    const Field* month_field = find_field(entry, prefix + "month");
    if (!month_field) return std::optional<DatePoint>{point};
    // Names match without regard to case after lowering, in full or by their first three letters.
    // For example, "Sep" gives 8.
    const std::string month_text = ascii_lower(unicode::trim(verbatim_text(month_field->value)));
    for (std::size_t m = 0; m < month_names.size(); ++m)
        if (month_text == month_names[m] || month_text == month_names[m].substr(0, 3))
            point.month = static_cast<std::uint8_t>(m);
    if (!point.month) {
        // When no name matched, the month must be a number from 1 to 12: "3" gives 2, and "13"
        // gives MonthOutOfRange.
        auto month = read_number(*month_field, 1, 12, TypeErrorKind::MonthOutOfRange);
        if (!month) return Err{month.error()};
        point.month = static_cast<std::uint8_t>(*month - 1);
    }

    const Field* day_field = find_field(entry, prefix + "day");
    if (!day_field) return std::optional<DatePoint>{point};
    auto day = read_number(*day_field, 1, 31, TypeErrorKind::DayOutOfRange);
    if (!day) return Err{day.error()};
    point.day = static_cast<std::uint8_t>(*day - 1);
    return std::optional<DatePoint>{point};
}

}  // namespace

// Without a '/' the text is one point. With exactly one, it is a range whose start or end may be
// open, and the qualifier flags of both ends are OR'ed.
Result<Date, TypeErrorKind> parse_date(std::string_view text) {
    text = unicode::trim(text);
    Date date;
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        auto point = parse_point(text);
        if (!point) return Err{point.error()};
        date.start = point->point;
        date.uncertain = point->uncertain;
        date.approximate = point->approximate;
        return date;
    }
    const std::string_view left = text.substr(0, slash);
    const std::string_view right = text.substr(slash + 1);
    // A second slash, as in "2000/2001/2002", is refused.
    if (right.find('/') != std::string_view::npos) return Err{TypeErrorKind::InvalidFormat};
    const bool open_start = is_open(left);
    const bool open_end = is_open(right);
    // "/" and "../.." are both open on both sides.
    if (open_start && open_end) return Err{TypeErrorKind::OpenOnBothSides};
    date.form = open_start ? DateForm::OpenStart : open_end ? DateForm::OpenEnd : DateForm::Range;
    if (!open_start) {
        auto start = parse_point(left);
        if (!start) return Err{start.error()};
        date.start = start->point;
        date.uncertain = start->uncertain;
        date.approximate = start->approximate;
    }
    if (!open_end) {
        auto end = parse_point(right);
        if (!end) return Err{end.error()};
        date.end = end->point;
        date.uncertain = date.uncertain || end->uncertain;
        date.approximate = date.approximate || end->approximate;
    }
    return date;
}

Result<std::optional<DateOrChunks>, TypeError> read_date(const Entry& entry, DateField which) {
    // Event dates use "event…" fields, URL dates "url…", and any other DateField uses the bare
    // names.
    const std::string prefix = which == DateField::Event ? "event" : which == DateField::Url ? "url" : "";
    // A date field takes precedence over the separate fields. When it does not parse, its chunks
    // are returned as they are instead of an error.
    if (const Field* field = find_field(entry, prefix + "date")) {
        if (auto date = parse_date(verbatim_text(field->value))) return std::optional<DateOrChunks>{*date};
        return std::optional<DateOrChunks>{field->value};
    }
    // The fallback reads the start from year/month/day and the end from endyear/endmonth/endday
    // (with the same prefix, e.g. "eventendyear"). An end that is present makes the date a Range.
    auto start = read_point(entry, prefix);
    if (!start) return Err{start.error()};
    if (!*start) return std::optional<DateOrChunks>{};
    Date date;
    date.start = **start;
    auto end = read_point(entry, prefix + "end");
    if (!end) return Err{end.error()};
    if (*end) {
        date.form = DateForm::Range;
        date.end = **end;
    }
    return std::optional<DateOrChunks>{date};
}

}  // namespace tessel::biblatex
