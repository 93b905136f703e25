// Core-schema resolution by hand-written matchers: every form is a short
// fixed pattern, so each matcher is one pass over the text without regular
// expressions or allocation.
#include "platform/yaml/scalar.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <variant>

#include "platform/base/ascii.hpp"
#include "platform/numbers/numbers.hpp"
#include "platform/unicode/quote.hpp"

namespace tessel::yaml {
namespace {

// A decimal integer written with a leading zero (0123, -00): text, so that
// identifiers such as zip codes and page numbers keep their zeros.
bool is_leading_zero_decimal(std::string_view text) noexcept {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (text.size() < 2 || text[0] != '0') return false;
    for (char c : text)
        if (!ascii_is_digit(c)) return false;
    return true;
}

// Could text be anything but a string? Every null, boolean and number form
// starts with one of these characters; the common case, a word, stops here.
bool may_resolve(std::string_view text) noexcept {
    if (text.empty()) return true;
    switch (text[0]) {
    case '~': case 'n': case 'N': case 't': case 'T': case 'f': case 'F':
    case '+': case '-': case '.':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        return true;
    default:
        return false;
    }
}

// Matches [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_float_syntax(std::string_view text) noexcept {
    std::size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < n && ascii_is_digit(text[i])) ++i, ++int_digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && ascii_is_digit(text[i])) ++i, ++frac_digits;
    }
    if (int_digits == 0 && frac_digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < n && ascii_is_digit(text[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == n;
}

// Whether a float text whose value is out of range overflows (rather than
// underflows): the position of its first significant digit plus the exponent.
bool overflows(std::string_view text) noexcept {
    std::size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    // Digits of the integer part from the first non-zero one; without any,
    // minus the zeros that follow the decimal point.
    long long magnitude = 0;
    bool significant = false;
    for (; i < n && ascii_is_digit(text[i]); ++i) {
        if (text[i] != '0') significant = true;
        if (significant) ++magnitude;
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (!significant)
            for (; i < n && text[i] == '0'; ++i) --magnitude;
        while (i < n && ascii_is_digit(text[i])) ++i;
    }
    long long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        for (; i < n; ++i)
            if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

}  // namespace

bool is_null_word(std::string_view text) noexcept {
    return text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::optional<bool> parse_bool(std::string_view text) noexcept {
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;
    return std::nullopt;
}

std::optional<Scalar> parse_integer(std::string_view text) noexcept {
    auto read = numbers::read_integer(text);
    if (!read) return std::nullopt;
    Scalar s;
    if (auto* u = std::get_if<std::uint64_t>(&*read)) {
        s.kind = ScalarKind::Unsigned;
        s.unsigned_value = *u;
    } else if (auto* i = std::get_if<std::int64_t>(&*read)) {
        s.kind = ScalarKind::Signed;
        s.signed_value = *i;
    } else if (auto* wide = std::get_if<numbers::u128>(&*read)) {
        s.kind = ScalarKind::BigUnsigned;
        s.big_magnitude = *wide;
    } else {
        s.kind = ScalarKind::BigSigned;
        s.big_magnitude = numbers::u128{0} - static_cast<numbers::u128>(std::get<numbers::i128>(*read));
    }
    return s;
}

std::optional<double> parse_float(std::string_view text) noexcept {
    std::string_view unsigned_text = text;
    bool negative = false;
    if (!unsigned_text.empty() && (unsigned_text[0] == '+' || unsigned_text[0] == '-')) {
        negative = unsigned_text[0] == '-';
        unsigned_text.remove_prefix(1);
    }
    if (unsigned_text == ".inf" || unsigned_text == ".Inf" || unsigned_text == ".INF")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (text == ".nan" || text == ".NaN" || text == ".NAN") return std::numeric_limits<double>::quiet_NaN();
    if (!is_float_syntax(text)) return std::nullopt;
    // from_chars takes no '+'.
    std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    double value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        value = overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -value : value;
    }
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

Scalar resolve_plain(std::string_view text) noexcept {
    Scalar s;
    if (!may_resolve(text)) return s;
    if (text.empty() || is_null_word(text)) {
        s.kind = ScalarKind::Null;
        return s;
    }
    if (auto b = parse_bool(text)) {
        s.kind = ScalarKind::Bool;
        s.boolean = *b;
        return s;
    }
    if (is_leading_zero_decimal(text)) return s;
    if (auto i = parse_integer(text)) return *i;
    if (auto f = parse_float(text)) {
        s.kind = ScalarKind::Float;
        s.float_value = *f;
    }
    return s;
}

std::string found_string(std::string_view text) {
    std::string out = "string ";
    unicode::append_quote_debug(out, text);
    return out;
}

std::string found_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string found_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string found_float(double value) {
    std::string text = numbers::float_to_string(value);
    // A whole number still reads as a float in messages: `2.0`, not `2`.
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return "floating point `" + text + "`";
}

std::string found_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string found_scalar(const Scalar& scalar, std::string_view text) {
    switch (scalar.kind) {
    case ScalarKind::Null: return std::string(found_unit);
    case ScalarKind::Bool: return found_bool(scalar.boolean);
    case ScalarKind::Unsigned: return found_unsigned(scalar.unsigned_value);
    case ScalarKind::Signed: return found_integer(scalar.signed_value);
    case ScalarKind::BigUnsigned:
    case ScalarKind::BigSigned: {
        std::string out = "integer `";
        if (scalar.kind == ScalarKind::BigSigned) out += '-';
        numbers::append_decimal(out, scalar.big_magnitude);
        out += scalar.kind == ScalarKind::BigSigned ? "` as i128" : "` as u128";
        return out;
    }
    case ScalarKind::Float: return found_float(scalar.float_value);
    case ScalarKind::Text: break;
    }
    return found_string(text);
}

}  // namespace tessel::yaml
