// Scalars under the YAML 1.2 core schema, and the words that messages use
// for what a reader found.
//
// A plain untagged scalar resolves to null ("", "~", "null", "Null",
// "NULL"), a boolean ("true", "True", "TRUE" and the same for false), an
// integer (decimal, or 0x/0o/0b, each with an optional sign; a decimal with a
// leading zero such as 0123 stays text), a float (decimal fractions and
// exponents, .inf and .nan spellings) or text. Integers beyond 64 bits keep
// their 128-bit value so that messages can name it ("as u128").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::yaml {

enum class ScalarKind : std::uint8_t {
    Null,
    Bool,
    Unsigned,     // an integer written without a minus sign that fits 64 bits
    Signed,       // an integer written with a minus sign that fits 64 bits
    BigUnsigned,  // an integer without a minus sign that needs more than 64 bits
    BigSigned,    // an integer with a minus sign that needs more than 64 bits
    Float,
    Text,
};

struct Scalar {
    ScalarKind kind = ScalarKind::Text;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
    unsigned __int128 big_magnitude = 0;  // BigUnsigned and BigSigned

    bool is_integer() const noexcept { return kind >= ScalarKind::Unsigned && kind <= ScalarKind::BigSigned; }
};

bool is_null_word(std::string_view text) noexcept;  // "~", "null", "Null", "NULL" (not "")
std::optional<bool> parse_bool(std::string_view text) noexcept;
// The integer forms above, up to 128 bits (numbers::read_integer); none for
// any other text and for integers beyond 128 bits.
std::optional<Scalar> parse_integer(std::string_view text) noexcept;
// The core-schema float forms (which include plain decimal integers); a
// value out of range becomes an infinity or zero.
std::optional<double> parse_float(std::string_view text) noexcept;

// What a plain untagged scalar resolves to.
Scalar resolve_plain(std::string_view text) noexcept;

// Words for what a reader found, as messages show them.
std::string found_scalar(const Scalar& scalar, std::string_view text);  // "integer `5`", "string \"a\""...
std::string found_string(std::string_view text);                        // "string \"a\""
std::string found_integer(std::int64_t value);
std::string found_unsigned(std::uint64_t value);
std::string found_float(double value);                                  // "floating point `1.0`"
std::string found_bool(bool value);
inline constexpr std::string_view found_unit = "unit value";
inline constexpr std::string_view found_sequence = "sequence";
inline constexpr std::string_view found_map = "map";
inline constexpr std::string_view found_enum = "enum";
inline constexpr std::string_view found_option = "Option value";

}  // namespace tessel::yaml
