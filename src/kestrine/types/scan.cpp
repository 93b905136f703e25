// Cursor steps and the bounded number reads of the value parsers.
#include "kestrine/types/scan.hpp"

#include <charconv>

#include "platform/unicode/unicode.hpp"

namespace tessel::types {

char32_t Cursor::peek(std::size_t* length) const noexcept {
    if (at_end()) {
        if (length) *length = 0;
        return 0;
    }
    std::size_t next = pos;
    char32_t cp = unicode::decode_utf8(text, next);
    // length is optional; passing nullptr just skips reporting the byte count.
    if (length) *length = next - pos;
    return cp;
}

bool Cursor::eat(char c) noexcept {
    // Compares one byte, so c is meant to be an ASCII character.
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

void Cursor::advance() noexcept {
    // decode_utf8 moves pos over the whole code point, or over one byte when the byte is invalid.
    if (!at_end()) unicode::decode_utf8(text, pos);
}

std::string_view Cursor::skip_white_space() noexcept {
    const std::size_t start = pos;
    pos = unicode::skip_white_space(text, pos);
    return text.substr(start, pos - start);
}

// Non-ASCII numeric characters are consumed into the run so that it ends where a reader sees the
// number end. "12½" is taken whole and then rejected by run_fits.
std::string_view Cursor::take_digit_run() noexcept {
    std::size_t start = pos;
    while (pos < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (byte >= '0' && byte <= '9') {
                ++pos;
                continue;
            }
            break;
        }
        std::size_t next = pos;
        if (!unicode::is_numeric(unicode::decode_utf8(text, next))) break;
        pos = next;
    }
    return text.substr(start, pos - start);
}

namespace {

// A run of ASCII digits only, within the bounds; a non-ASCII numeric
// character makes the run unreadable, whatever its length.
bool run_fits(std::string_view run, std::size_t min_digits, std::size_t max_digits) noexcept {
    // The empty test holds even when min_digits is 0, so a missing number never parses as zero.
    if (run.empty() || run.size() < min_digits || run.size() > max_digits) return false;
    for (char c : run)
        if (c < '0' || c > '9') return false;
    return true;
}

template <class T>
std::optional<T> read_number(Cursor& cursor, std::size_t min_digits, std::size_t max_digits) noexcept {
    cursor.skip_white_space();
    std::string_view run = cursor.take_digit_run();
    if (!run_fits(run, min_digits, max_digits)) return std::nullopt;
    // from_chars reports result_out_of_range when the digits overflow T. For uint8_t, "300" passes
    // a 3-digit bound and still gives nothing.
    T value{};
    auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    // The end check ensures every digit of the run was consumed by the parse.
    if (ec != std::errc() || end != run.data() + run.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint8_t> scan_bounded_u8(Cursor& cursor, std::size_t min_digits, std::size_t max_digits) noexcept {
    return read_number<std::uint8_t>(cursor, min_digits, max_digits);
}

std::optional<std::uint32_t> scan_bounded_u32(Cursor& cursor, std::size_t min_digits, std::size_t max_digits) noexcept {
    return read_number<std::uint32_t>(cursor, min_digits, max_digits);
}

std::optional<std::uint32_t> scan_u32_min_digits(Cursor& cursor, std::size_t min_digits) noexcept {
    // The largest size_t serves as a maximum that no run can exceed.
    return read_number<std::uint32_t>(cursor, min_digits, static_cast<std::size_t>(-1));
}

std::optional<std::int32_t> scan_signed_year(Cursor& cursor, std::size_t digits) noexcept {
    cursor.skip_white_space();
    bool negative = false;
    // The sign is consumed even if no valid digits follow; read_number then skips any white space
    // after it.
    if (cursor.eat('-')) negative = true;
    else cursor.eat('+');
    // The digits read as a non-negative value, so negating it cannot overflow.
    auto value = read_number<std::int32_t>(cursor, digits, digits);
    if (!value) return std::nullopt;
    // The value lies between 0 and INT32_MAX, so its negation fits in int32_t.
    return negative ? -*value : *value;
}

}  // namespace tessel::types
