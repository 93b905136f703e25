// Number texts: Roman numerals, integer literals with radix prefixes, and
// the shortest decimal text of a double.
//
// Pure functions over their arguments: no state, safe on any thread, no
// exceptions apart from std::bad_alloc. A text that is not a number of the
// asked form gives an empty optional; nothing is partly read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessel::numbers {

// ---------------------------------------------------------------------------
// Roman numerals

enum class RomanCase { Upper, Lower };

// Appends n as Roman numerals (greedy over M, CM, D, CD, C, XC, L, XL, X,
// IX, V, IV, I), upper-case unless asked otherwise, when 1 <= n <= 3999 and
// returns true; any other n appends nothing and returns false.
bool append_roman(std::string& out, std::int64_t n, RomanCase letter_case = RomanCase::Upper);
std::optional<std::string> format_roman(std::int64_t n, RomanCase letter_case = RomanCase::Upper);

// The value of a Roman numeral in its canonical form (the form append_roman
// writes), in any letter case: "IV", "iv" and "mcmxcix" read, "IIII", "VX",
// "" and "MMMM" do not.
std::optional<std::uint32_t> parse_roman(std::string_view text);

// ---------------------------------------------------------------------------
// Integer literals

using u128 = unsigned __int128;
using i128 = __int128;

// An integer read from text, in the narrowest of these kinds that holds it,
// tried in this order: unsigned 64-bit (no minus sign), signed 64-bit,
// unsigned 128-bit, signed 128-bit.
using Integer = std::variant<std::uint64_t, std::int64_t, u128, i128>;

// Reads a whole text as an integer: an optional sign, then decimal digits or
// "0x", "0o" or "0b" and hexadecimal, octal or binary digits (the prefixes
// in lower case, hex digits in either case). A decimal with a leading zero
// ("0123", "-007") is not an integer; "0" and "-0" are. No white space, no
// digit separators. A value beyond 128 bits is not read either.
std::optional<Integer> read_integer(std::string_view text);

// The decimal text of an integer.
std::string integer_to_string(const Integer& value);
void append_decimal(std::string& out, u128 value);
void append_decimal(std::string& out, i128 value);

// How a type mismatch names an integer: "integer `{}`" for the 64-bit kinds,
// "integer `{}` as u128" or "integer `{}` as i128" for the wide ones.
std::string describe_integer(const Integer& value);

// ---------------------------------------------------------------------------
// Floating point

// Appends the shortest decimal text that reads back to the same double,
// written out without an exponent and without a trailing ".0": 1.5 gives
// "1.5", 2.0 gives "2", 1e21 gives "1000000000000000000000", 1e-7 gives
// "0.0000001", -0.0 gives "-0"; infinities give "inf" and "-inf", every NaN
// gives "NaN".
void append_float(std::string& out, double value);
std::string float_to_string(double value);

}  // namespace tessel::numbers
