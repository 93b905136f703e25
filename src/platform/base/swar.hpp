// Tests on eight bytes at once, for scanners that skip runs of ordinary
// bytes: load eight, ask whether any of them is one to stop at, and only
// then look at them one by one.
//
// Each test leaves the high bit of some byte set exactly when some byte of
// the word matches; borrows between bytes can blur which byte it is, never
// whether there is one.
#pragma once

#include <cstdint>
#include <cstring>

namespace tessel::swar {

inline constexpr std::uint64_t ones = 0x0101010101010101ull;
inline constexpr std::uint64_t highs = 0x8080808080808080ull;

// Eight bytes from p, in memory order from the low byte (little endian).
inline std::uint64_t load(const void* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Some byte equals b.
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char b) noexcept {
    const std::uint64_t x = word ^ (ones * b);
    return (x - ones) & ~x & highs;
}

// Some byte is below b; b is at most 0x80.
constexpr std::uint64_t bytes_below(std::uint64_t word, unsigned char b) noexcept {
    return (word - ones * b) & ~word & highs;
}

// Some byte is 0x80 or above (not ASCII).
constexpr std::uint64_t bytes_not_ascii(std::uint64_t word) noexcept { return word & highs; }

}  // namespace tessel::swar
