#include "platform/numbers/numbers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/base/ascii.hpp"

namespace tessel::numbers {
namespace {

struct RomanStep {
    std::uint32_t value;
    std::string_view letters;
};

constexpr RomanStep roman_steps[] = {
    {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
    {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"},
};

int roman_letter_value(char c) noexcept {
    switch (c | 0x20) {
        case 'i': return 1;
        case 'v': return 5;
        case 'x': return 10;
        case 'l': return 50;
        case 'c': return 100;
        case 'd': return 500;
        case 'm': return 1000;
        default: return 0;
    }
}

// The magnitude of a run of digits in radix, when it is not empty and stays
// at or below limit.
std::optional<u128> read_magnitude(std::string_view digits, unsigned radix, u128 limit) {
    if (digits.empty()) return std::nullopt;
    u128 value = 0;
    for (char c : digits) {
        const int d = ascii_hex_value(c);
        if (d < 0 || d >= static_cast<int>(radix)) return std::nullopt;
        if (value > (limit - static_cast<unsigned>(d)) / radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(d);
    }
    return value;
}

// A decimal with a redundant leading zero is text, not a number.
bool has_leading_zero(std::string_view text) noexcept {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (text.size() < 2 || text[0] != '0') return false;
    for (char c : text.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

// Radix of a "0x", "0o" or "0b" prefix at the start of text, or 0.
unsigned prefix_radix(std::string_view text) noexcept {
    if (text.size() < 2 || text[0] != '0') return 0;
    switch (text[1]) {
        case 'x': return 16;
        case 'o': return 8;
        case 'b': return 2;
        default: return 0;
    }
}

// A value written without a minus sign, at most limit.
std::optional<u128> read_unsigned(std::string_view text, u128 limit) {
    std::string_view rest = text;
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    if (const unsigned radix = prefix_radix(rest)) return read_magnitude(rest.substr(2), radix, limit);
    if (has_leading_zero(text)) return std::nullopt;
    return read_magnitude(rest, 10, limit);
}

// A value written with a minus sign, whose magnitude is at most limit.
std::optional<u128> read_negative_magnitude(std::string_view text, u128 limit) {
    if (text.empty() || text[0] != '-') return std::nullopt;
    std::string_view rest = text.substr(1);
    if (const unsigned radix = prefix_radix(rest)) return read_magnitude(rest.substr(2), radix, limit);
    if (has_leading_zero(text)) return std::nullopt;
    return read_magnitude(rest, 10, limit);
}

constexpr u128 u128_max = ~u128{0};
constexpr u128 i128_min_magnitude = u128{1} << 127;

}  // namespace

bool append_roman(std::string& out, std::int64_t n, RomanCase letter_case) {
    if (n < 1 || n > 3999) return false;
    const std::size_t start = out.size();
    auto left = static_cast<std::uint32_t>(n);
    for (const auto& step : roman_steps) {
        while (left >= step.value) {
            out += step.letters;
            left -= step.value;
        }
    }
    if (letter_case == RomanCase::Lower)
        for (std::size_t i = start; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
    return true;
}

std::optional<std::string> format_roman(std::int64_t n, RomanCase letter_case) {
    std::string out;
    if (!append_roman(out, n, letter_case)) return std::nullopt;
    return out;
}

std::optional<std::uint32_t> parse_roman(std::string_view text) {
    // The longest canonical numeral is MMMDCCCLXXXVIII.
    if (text.empty() || text.size() > 15) return std::nullopt;
    // Sum with the subtractive rule, then accept only the canonical spelling
    // of that sum, which rejects "IIII", "IC", "VV" and the like.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int v = roman_letter_value(text[i]);
        if (v == 0) return std::nullopt;
        const int next = i + 1 < text.size() ? roman_letter_value(text[i + 1]) : 0;
        total += next > v ? -v : v;
    }
    std::string canonical;
    if (!append_roman(canonical, total) || canonical.size() != text.size()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (ascii_upper(text[i]) != canonical[i]) return std::nullopt;
    return static_cast<std::uint32_t>(total);
}

std::optional<Integer> read_integer(std::string_view text) {
    if (auto v = read_unsigned(text, UINT64_MAX)) return Integer{static_cast<std::uint64_t>(*v)};
    if (auto m = read_negative_magnitude(text, u128{1} << 63))
        return Integer{static_cast<std::int64_t>(-static_cast<i128>(*m))};
    if (auto v = read_unsigned(text, u128_max)) return Integer{*v};
    if (auto m = read_negative_magnitude(text, i128_min_magnitude)) {
        // -2^127 has no positive counterpart: negate in unsigned arithmetic.
        return Integer{static_cast<i128>(~*m + 1)};
    }
    return std::nullopt;
}

void append_decimal(std::string& out, u128 value) {
    char buf[40];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    out.append(p, buf + sizeof buf);
}

void append_decimal(std::string& out, i128 value) {
    if (value < 0) {
        out += '-';
        append_decimal(out, ~static_cast<u128>(value) + 1);
    } else {
        append_decimal(out, static_cast<u128>(value));
    }
}

std::string integer_to_string(const Integer& value) {
    // Spelled out: in strict mode the library does not count the 128-bit
    // types as integral, so no trait can pick the overload.
    std::string out;
    switch (value.index()) {
        case 0: append_decimal(out, u128{std::get<0>(value)}); break;
        case 1: append_decimal(out, i128{std::get<1>(value)}); break;
        case 2: append_decimal(out, std::get<2>(value)); break;
        default: append_decimal(out, std::get<3>(value)); break;
    }
    return out;
}

std::string describe_integer(const Integer& value) {
    std::string out = "integer `" + integer_to_string(value) + "`";
    if (std::holds_alternative<u128>(value)) out += " as u128";
    if (std::holds_alternative<i128>(value)) out += " as i128";
    return out;
}

void append_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // The scientific form gives the shortest digits and where the point
    // goes; laying them out by hand pads with zeros instead of printing the
    // exact binary value, which the fixed form of to_chars would do.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    if (text[0] == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e_pos = text.find('e');
    int exponent = 0;
    std::string_view exp_text = text.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    char digits[24];
    std::size_t count = 0;
    for (char c : text.substr(0, e_pos))
        if (c != '.') digits[count++] = c;
    const std::string_view all(digits, count);
    // The point goes after point_at digits.
    const long point_at = static_cast<long>(exponent) + 1;
    if (point_at <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point_at), '0');
        out += all;
    } else if (static_cast<std::size_t>(point_at) >= count) {
        out += all;
        out.append(static_cast<std::size_t>(point_at) - count, '0');
    } else {
        out += all.substr(0, static_cast<std::size_t>(point_at));
        out += '.';
        out += all.substr(static_cast<std::size_t>(point_at));
    }
}

std::string float_to_string(double value) {
    std::string out;
    append_float(out, value);
    return out;
}

}  // namespace tessel::numbers
