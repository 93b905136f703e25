// Core-schema resolution by hand-written matchers: every form is a short
// fixed pattern, so each matcher is one pass over the text without regular
// expressions or allocation.
#include "platform/yaml/scalar.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tessel::yaml {
namespace {

using u128 = unsigned __int128;

constexpr u128 u128_max = ~u128{0};

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int digit_value(char c, int base) noexcept {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

// A decimal integer written with a leading zero (0123, -00): text, so that
// identifiers such as zip codes and page numbers keep their zeros.
bool is_leading_zero_decimal(std::string_view text) noexcept {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (text.size() < 2 || text[0] != '0') return false;
    for (char c : text)
        if (!is_digit(c)) return false;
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
    while (i < n && is_digit(text[i])) ++i, ++int_digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && is_digit(text[i])) ++i, ++frac_digits;
    }
    if (int_digits == 0 && frac_digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < n && is_digit(text[i])) ++i, ++exp_digits;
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
    for (; i < n && is_digit(text[i]); ++i) {
        if (text[i] != '0') significant = true;
        if (significant) ++magnitude;
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (!significant)
            for (; i < n && text[i] == '0'; ++i) --magnitude;
        while (i < n && is_digit(text[i])) ++i;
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

void append_u128(std::string& out, u128 value) {
    char buf[40];
    std::size_t n = 0;
    do {
        buf[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    while (n > 0) out += buf[--n];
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
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
        base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
        text.remove_prefix(2);
        if (text.empty()) return std::nullopt;
    } else if (text.size() > 1 && text[0] == '0') {
        return std::nullopt;
    }
    u128 magnitude = 0;
    for (char c : text) {
        int d = digit_value(c, base);
        if (d < 0) return std::nullopt;
        if (magnitude > (u128_max - static_cast<u128>(d)) / static_cast<u128>(base)) return std::nullopt;
        magnitude = magnitude * static_cast<u128>(base) + static_cast<u128>(d);
    }
    Scalar s;
    if (negative) {
        constexpr u128 i64_limit = u128{1} << 63;
        constexpr u128 i128_limit = u128{1} << 127;
        if (magnitude <= i64_limit) {
            s.kind = ScalarKind::Signed;
            s.signed_value = magnitude == i64_limit ? std::numeric_limits<std::int64_t>::min()
                                                    : -static_cast<std::int64_t>(magnitude);
        } else if (magnitude <= i128_limit) {
            s.kind = ScalarKind::BigSigned;
            s.big_magnitude = magnitude;
        } else {
            return std::nullopt;
        }
    } else if (magnitude <= std::numeric_limits<std::uint64_t>::max()) {
        s.kind = ScalarKind::Unsigned;
        s.unsigned_value = static_cast<std::uint64_t>(magnitude);
    } else {
        s.kind = ScalarKind::BigUnsigned;
        s.big_magnitude = magnitude;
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

std::string float_to_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest round-trip digits come from scientific notation; they are
    // then laid out without an exponent.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    std::string out;
    if (!sci.empty() && sci[0] == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
    long n = static_cast<long>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(point - n), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

void append_debug_quoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    auto append_code = [&](unsigned cp) {
        out += "\\u{";
        if (cp >= 16) out += hex[cp >> 4];
        out += hex[cp & 15];
        out += '}';
    };
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            append_code(c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            append_code(static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

std::string found_string(std::string_view text) {
    std::string out = "string ";
    append_debug_quoted(out, text);
    return out;
}

std::string found_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string found_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string found_float(double value) {
    std::string text = float_to_text(value);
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
        append_u128(out, scalar.big_magnitude);
        out += scalar.kind == ScalarKind::BigSigned ? "` as i128" : "` as u128";
        return out;
    }
    case ScalarKind::Float: return found_float(scalar.float_value);
    case ScalarKind::Text: break;
    }
    return found_string(text);
}

}  // namespace tessel::yaml
