// The text cursor that the value parsers of the entry model share.
//
// A cursor is a byte position in a UTF-8 text. It moves by whole code points
// (an invalid byte reads as U+FFFD and moves one byte), so it never lands
// inside a sequence and never reads past the end. "White space" is the
// Unicode White_Space property; a "digit run" is a run of characters of the
// general categories Nd, Nl and No. Only ASCII digits ever parse as numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel::types {

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;  // byte offset into text

    bool at_end() const noexcept { return pos >= text.size(); }
    std::string_view rest() const noexcept { return text.substr(pos < text.size() ? pos : text.size()); }
    // The code point at pos (U+FFFD for an invalid byte) and its length in
    // bytes; 0 and 0 at the end.
    char32_t peek(std::size_t* length = nullptr) const noexcept;
    // Steps over the ASCII character c when it comes next.
    bool eat(char c) noexcept;
    // Steps over one code point, if any.
    void advance() noexcept;
    // Advances over white space; returns the text passed over.
    std::string_view skip_white_space() noexcept;
    // Advances over a digit run; returns the text passed over.
    std::string_view take_digit_run() noexcept;
};

// The read-a-number operation: skip white space, take a digit run, check its
// length in digits against [min_digits, max_digits] and parse it at the
// given width. An empty run, a run holding a non-ASCII numeric character, a
// run outside the bounds or an overflow gives nothing; the cursor is then
// left where the run ended, and callers that try another shape rewind it.
std::optional<std::uint8_t> scan_bounded_u8(Cursor& cursor, std::size_t min_digits, std::size_t max_digits) noexcept;
std::optional<std::uint32_t> scan_bounded_u32(Cursor& cursor, std::size_t min_digits, std::size_t max_digits) noexcept;
// At least min_digits digits, no upper bound on their count.
std::optional<std::uint32_t> scan_u32_min_digits(Cursor& cursor, std::size_t min_digits) noexcept;
// The same read with one optional "+" or "-" first (white space may come
// before and after the sign); the digits must number exactly `digits`.
std::optional<std::int32_t> scan_signed_year(Cursor& cursor, std::size_t digits) noexcept;

}  // namespace tessel::types
