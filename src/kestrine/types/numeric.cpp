// Numerics and page ranges: parsers, text forms and orderings.
//
// parse_numeric reads prefix, first number, an optional run of further
// numbers joined by delimiters, and a suffix that must end the text. The
// white space right after the first number opens the suffix, so '1 - 3 ff.'
// keeps " ff." while '1-3 ff.' keeps "ff.". Page ranges cut the text at
// "&" and "," and parse every piece on its own.
#include "kestrine/types/numeric.hpp"

#include <charconv>

#include "platform/base/ascii.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::types {

namespace {

bool is_digit_char(char32_t cp) noexcept {
    return (cp >= U'0' && cp <= U'9') || (cp >= 0x80 && unicode::is_numeric(cp));
}

bool is_delimiter_char(char32_t cp) noexcept {
    return cp == U',' || cp == U'&' || cp == U'-' || cp == U'\u2013';
}

// Steps over a run of delimiter characters and returns it.
std::string_view take_delimiter_run(Cursor& cursor) noexcept {
    std::size_t start = cursor.pos;
    while (!cursor.at_end() && is_delimiter_char(cursor.peek())) cursor.advance();
    return cursor.text.substr(start, cursor.pos - start);
}

NumericDelimiter delimiter_of(char32_t first) noexcept {
    if (first == U',') return NumericDelimiter::Comma;
    if (first == U'&') return NumericDelimiter::Ampersand;
    return NumericDelimiter::Hyphen;
}

// The delimiter that a run between two numbers of a set stands for, or
// nothing when the run ends the set.
std::optional<NumericDelimiter> delimiter_of_run(std::string_view run) noexcept {
    if (run.empty()) return std::nullopt;
    if (run[0] == '-') return NumericDelimiter::Hyphen;
    if (run == ",") return NumericDelimiter::Comma;
    if (run == "&") return NumericDelimiter::Ampersand;
    if (run == "\u2013") return NumericDelimiter::Hyphen;
    return std::nullopt;
}

void append_int(std::string& out, std::int64_t value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

}  // namespace

std::string_view numeric_delimiter_text(NumericDelimiter delimiter) noexcept {
    switch (delimiter) {
        case NumericDelimiter::Comma: return ", ";
        case NumericDelimiter::Ampersand: return " & ";
        case NumericDelimiter::Hyphen: return "\u2013";
    }
    return ", ";
}

std::int32_t Numeric::single() const {
    if (!is_single()) throw InternalError("numeric is a set, not a single number");
    return std::get<0>(value);
}

const std::vector<NumericSetItem>& Numeric::set() const {
    if (is_single()) throw InternalError("numeric is a single number, not a set");
    return std::get<1>(value);
}

std::string_view numeric_error_message(NumericErrorKind kind) noexcept {
    switch (kind) {
        case NumericErrorKind::NoNumber: return "no number found";
        case NumericErrorKind::UnexpectedAfterSuffix: return "unexpected characters after postfix";
        case NumericErrorKind::NotADelimiter: return "not a delimiter";
        case NumericErrorKind::MissingDelimiter: return "missing delimiter";
    }
    return "no number found";
}

std::optional<std::int32_t> scan_numeric_part(Cursor& cursor) noexcept {
    bool negative = cursor.eat('-');
    std::string_view run = cursor.take_digit_run();
    if (run.empty()) return std::nullopt;
    for (char c : run)
        if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros never overflow, so a long run of them still reads.
    std::int64_t magnitude = 0;
    auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), magnitude);
    if (ec != std::errc() || end != run.data() + run.size()) return std::nullopt;
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

Result<Numeric, NumericErrorKind> parse_numeric(std::string_view text) {
    Cursor cursor{text};
    cursor.skip_white_space();
    const std::size_t prefix_start = cursor.pos;
    while (!cursor.at_end()) {
        char32_t cp = cursor.peek();
        if (cp == U'-' || is_digit_char(cp)) break;
        cursor.advance();
    }
    if (cursor.pos < text.size() && text[cursor.pos] == '0') {
        while (cursor.pos < text.size() && text[cursor.pos] == '0') ++cursor.pos;
        // Zeros before another digit are text ('007'); otherwise the last
        // zero is the number ('0', 'A0').
        if (cursor.at_end() || !is_digit_char(cursor.peek())) --cursor.pos;
    }

    Numeric numeric;
    if (cursor.pos > prefix_start) numeric.prefix = std::string(text.substr(prefix_start, cursor.pos - prefix_start));

    auto first = scan_numeric_part(cursor);
    if (!first) return Err{NumericErrorKind::NoNumber};
    const std::string_view gap = cursor.skip_white_space();

    if (!cursor.at_end() && is_delimiter_char(cursor.peek())) {
        std::vector<NumericSetItem> items;
        std::optional<NumericDelimiter> delimiter = delimiter_of(cursor.peek());
        take_delimiter_run(cursor);
        items.push_back({*first, delimiter});
        for (;;) {
            cursor.skip_white_space();
            auto next = scan_numeric_part(cursor);
            if (!next) return Err{NumericErrorKind::NoNumber};
            cursor.skip_white_space();
            delimiter = delimiter_of_run(take_delimiter_run(cursor));
            items.push_back({*next, delimiter});
            if (!delimiter) break;
        }
        numeric.value = std::move(items);
    } else {
        numeric.value = *first;
    }

    cursor.skip_white_space();
    const std::size_t suffix_start = cursor.pos;
    while (!cursor.at_end()) {
        char32_t cp = cursor.peek();
        if (is_digit_char(cp) || unicode::is_white_space(cp)) break;
        cursor.advance();
    }
    if (!cursor.at_end()) return Err{NumericErrorKind::UnexpectedAfterSuffix};
    if (cursor.pos > suffix_start) {
        std::string suffix(gap);
        suffix.append(text.substr(suffix_start));
        numeric.suffix = std::move(suffix);
    }
    return numeric;
}

void numeric_write_display(const Numeric& numeric, std::string& out) {
    if (numeric.prefix) out.append(*numeric.prefix);
    if (const auto* number = std::get_if<0>(&numeric.value)) {
        append_int(out, *number);
    } else {
        for (const NumericSetItem& item : std::get<1>(numeric.value)) {
            append_int(out, item.number);
            if (item.delimiter) out.append(numeric_delimiter_text(*item.delimiter));
        }
    }
    if (numeric.suffix) out.append(*numeric.suffix);
}

std::string numeric_to_string(const Numeric& numeric) {
    std::string out;
    numeric_write_display(numeric, out);
    return out;
}

std::strong_ordering numeric_cmp(const Numeric& a, const Numeric& b) noexcept {
    const auto* a_single = std::get_if<0>(&a.value);
    const auto* b_single = std::get_if<0>(&b.value);
    if (a_single && b_single) return *a_single <=> *b_single;
    if (a_single || b_single) {
        // A single number against a set: by the set's first number, the
        // single number first when the set has more.
        std::int32_t single = a_single ? *a_single : *b_single;
        const auto& set = a_single ? std::get<1>(b.value) : std::get<1>(a.value);
        std::strong_ordering single_vs_set = std::strong_ordering::greater;
        if (!set.empty()) {
            single_vs_set = single <=> set.front().number;
            if (single_vs_set == 0 && set.size() > 1) single_vs_set = std::strong_ordering::less;
        }
        if (a_single) return single_vs_set;
        return 0 <=> single_vs_set;
    }
    const auto& x = std::get<1>(a.value);
    const auto& y = std::get<1>(b.value);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (auto c = x[i].number <=> y[i].number; c != 0) return c;
    return x.size() <=> y.size();
}

bool operator==(const PageRangesPart& a, const PageRangesPart& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case PageRangesPartKind::Ampersand:
        case PageRangesPartKind::Comma: return true;
        case PageRangesPartKind::SinglePage: return a.start == b.start;
        case PageRangesPartKind::EscapedRange:
        case PageRangesPartKind::Range: return a.start == b.start && a.end == b.end;
    }
    return false;
}

std::string_view PageRangeError::message() const noexcept {
    switch (kind) {
        case PageRangeErrorKind::InvalidNumber: return "page range contained invalid numeric value";
        case PageRangeErrorKind::Malformed: return "page range string malformed";
        case PageRangeErrorKind::Empty: return "page range is empty";
    }
    return "page range string malformed";
}

namespace {

Result<Numeric, PageRangeError> page_numeric(std::string_view text) {
    auto numeric = parse_numeric(text);
    if (!numeric) return Err{PageRangeError{PageRangeErrorKind::InvalidNumber, numeric.error()}};
    return std::move(*numeric);
}

// The first "-" or "–" at or after from, and its length in bytes.
std::pair<std::size_t, std::size_t> find_dash(std::string_view text, std::size_t from) noexcept {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '-') return {i, 1};
        if (text.compare(i, 3, "\u2013") == 0) return {i, 3};
    }
    return {std::string_view::npos, 0};
}

// The range "start<separator>end" of a piece whose separator of the given
// length is at `at`; a further separator at `next` (npos: none) makes it
// malformed, once both sides have read as numbers.
Result<PageRangesPart, PageRangeError> parse_range(std::string_view piece, std::size_t at, std::size_t length,
                                                   std::size_t next, PageRangesPartKind kind) {
    const std::size_t end_start = at + length;
    auto start = page_numeric(unicode::trim(piece.substr(0, at)));
    if (!start) return Err{start.error()};
    const std::size_t end_length = next == std::string_view::npos ? std::string_view::npos : next - end_start;
    auto end = page_numeric(unicode::trim(piece.substr(end_start, end_length)));
    if (!end) return Err{end.error()};
    if (next != std::string_view::npos) return Err{PageRangeError{PageRangeErrorKind::Malformed}};
    return PageRangesPart{kind, std::move(*start), std::move(*end)};
}

}  // namespace

Result<PageRangesPart, PageRangeError> parse_page_range_part(std::string_view piece) {
    piece = unicode::trim(piece);
    if (piece == "&") return PageRangesPart::ampersand();
    if (piece == ",") return PageRangesPart::comma();
    if (piece.empty()) return Err{PageRangeError{PageRangeErrorKind::Empty}};

    if (const std::size_t escape = piece.find("\\-"); escape != std::string_view::npos)
        return parse_range(piece, escape, 2, piece.find("\\-", escape + 2), PageRangesPartKind::EscapedRange);

    if (const auto [dash, dash_length] = find_dash(piece, 0); dash != std::string_view::npos)
        return parse_range(piece, dash, dash_length, find_dash(piece, dash + dash_length).first,
                           PageRangesPartKind::Range);

    auto page = page_numeric(piece);
    if (!page) return Err{page.error()};
    return PageRangesPart::single_page(std::move(*page));
}

Result<PageRanges, PageRangeError> parse_page_ranges(std::string_view text) {
    PageRanges ranges;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t piece_end = i + 1;
        if (text[i] != '&' && text[i] != ',') {
            piece_end = text.find_first_of("&,", i);
            if (piece_end == std::string_view::npos) piece_end = text.size();
        }
        auto part = parse_page_range_part(text.substr(i, piece_end - i));
        if (!part) return Err{part.error()};
        ranges.parts.push_back(std::move(*part));
        i = piece_end;
    }
    return ranges;
}

void page_range_part_write_display(const PageRangesPart& part, std::string& out) {
    switch (part.kind) {
        case PageRangesPartKind::Ampersand: out.push_back('&'); break;
        case PageRangesPartKind::Comma: out.append(", "); break;
        case PageRangesPartKind::SinglePage: numeric_write_display(part.start, out); break;
        case PageRangesPartKind::EscapedRange:
        case PageRangesPartKind::Range:
            numeric_write_display(part.start, out);
            out.push_back('-');
            numeric_write_display(part.end, out);
            break;
    }
}

void page_ranges_write_display(const PageRanges& ranges, std::string& out) {
    for (const PageRangesPart& part : ranges.parts) page_range_part_write_display(part, out);
}

std::string page_ranges_to_string(const PageRanges& ranges) {
    std::string out;
    page_ranges_write_display(ranges, out);
    return out;
}

namespace {

int kind_rank(PageRangesPartKind kind) noexcept {
    switch (kind) {
        case PageRangesPartKind::Ampersand: return 0;
        case PageRangesPartKind::Comma: return 1;
        case PageRangesPartKind::SinglePage: return 2;
        case PageRangesPartKind::EscapedRange: return 3;
        case PageRangesPartKind::Range: return 4;
    }
    return 5;
}

}  // namespace

std::strong_ordering compare_page_range_parts(const PageRangesPart& a, const PageRangesPart& b) noexcept {
    if (a.kind != b.kind) return kind_rank(a.kind) <=> kind_rank(b.kind);
    switch (a.kind) {
        case PageRangesPartKind::Ampersand:
        case PageRangesPartKind::Comma: return std::strong_ordering::equal;
        case PageRangesPartKind::SinglePage: return numeric_cmp(a.start, b.start);
        case PageRangesPartKind::EscapedRange:
        case PageRangesPartKind::Range:
            if (auto c = numeric_cmp(a.start, b.start); c != 0) return c;
            return numeric_cmp(a.end, b.end);
    }
    return std::strong_ordering::equal;
}

bool page_ranges_is_plural(const PageRanges& ranges) noexcept {
    std::size_t pages = 0;
    for (const PageRangesPart& part : ranges.parts) {
        // An escaped hyphen joins one page name ("327\-30"), not a range.
        if (part.kind == PageRangesPartKind::Range) {
            if (!(part.start == part.end)) return true;
            ++pages;
        } else if (part.kind == PageRangesPartKind::SinglePage || part.kind == PageRangesPartKind::EscapedRange) {
            ++pages;
        }
    }
    return pages > 1;
}

namespace {

// Roman numerals in one case ("xiv", "XIV"), as front matter is numbered.
bool is_roman_word(std::string_view word) noexcept {
    if (word.empty()) return false;
    const bool lower = word.front() >= 'a';
    const std::string_view letters = lower ? std::string_view("ivxlcdm") : std::string_view("IVXLCDM");
    return word.find_first_not_of(letters) == std::string_view::npos;
}

}  // namespace

bool number_text_is_plural(std::string_view text, std::string_view and_word) noexcept {
    // Words and joiners in turn: plural as soon as a number follows a joiner
    // that follows a number. Any other word breaks the chain ("12, n. 3").
    enum class Seen : std::uint8_t { Nothing, Number, Joined };
    Seen seen = Seen::Nothing;
    const auto join = [&] { seen = seen == Seen::Nothing ? Seen::Nothing : Seen::Joined; };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        const char32_t cp = unicode::decode_utf8(text, next);
        if (unicode::is_white_space(cp)) {
            pos = next;
            continue;
        }
        if (is_delimiter_char(cp)) {
            join();
            pos = next;
            continue;
        }
        const std::size_t start = pos;
        bool has_digit = false;
        while (pos < text.size()) {
            next = pos;
            const char32_t c = unicode::decode_utf8(text, next);
            if (c == U'\\' && next < text.size() && text[next] == '-') {
                pos = next + 1;  // an escaped hyphen stays inside the word
                continue;
            }
            if (unicode::is_white_space(c) || is_delimiter_char(c)) break;
            has_digit = has_digit || is_digit_char(c);
            pos = next;
        }
        const std::string_view word = text.substr(start, pos - start);
        if (has_digit || is_roman_word(word)) {
            if (seen == Seen::Joined) return true;
            seen = Seen::Number;
        } else if (!and_word.empty() && ascii_iequals(word, and_word)) {
            join();
        } else {
            seen = Seen::Nothing;
        }
    }
    return false;
}

namespace {

template <class T, class E>
MaybeTyped<T> typed_or_text(Result<T, E>&& parsed, std::string_view text) {
    if (parsed) return {std::move(*parsed)};
    return {std::string(text)};
}

template <class T>
std::string typed_or_text_to_string(const MaybeTyped<T>& value, std::string (*to_string)(const T&)) {
    if (const T* typed = value.typed()) return to_string(*typed);
    return *value.text();
}

}  // namespace

MaybeTyped<Numeric> maybe_typed_numeric(std::string_view text) { return typed_or_text(parse_numeric(text), text); }

MaybeTyped<PageRanges> maybe_typed_page_ranges(std::string_view text) {
    return typed_or_text(parse_page_ranges(text), text);
}

MaybeTyped<Duration> maybe_typed_duration(std::string_view text) {
    return typed_or_text(parse_duration_text(text), text);
}

MaybeTyped<DurationRange> maybe_typed_duration_range(std::string_view text) {
    return typed_or_text(parse_duration_range(text), text);
}

std::string maybe_typed_numeric_to_string(const MaybeTyped<Numeric>& value) {
    return typed_or_text_to_string(value, numeric_to_string);
}

std::string maybe_typed_page_ranges_to_string(const MaybeTyped<PageRanges>& value) {
    return typed_or_text_to_string(value, page_ranges_to_string);
}

std::string maybe_typed_duration_to_string(const MaybeTyped<Duration>& value) {
    return typed_or_text_to_string(value, duration_to_string);
}

std::string maybe_typed_duration_range_to_string(const MaybeTyped<DurationRange>& value) {
    return typed_or_text_to_string(value, duration_range_to_string);
}

}  // namespace tessel::types
