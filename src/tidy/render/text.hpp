// Small text helpers shared by the writers.
//
// Option values such as space, align and wrap are 64-bit counts chosen by the
// caller, so every length sum saturates instead of wrapping, and a text too
// large to build fails with std::bad_alloc (never std::length_error).
#pragma once

#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace tessel::tidy {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

constexpr std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) noexcept {
    return a > b ? a - b : 0;
}

// Appends count copies of c.
inline void append_repeated(std::string& out, char c, std::uint64_t count) {
    if (count > out.max_size() - out.size()) throw std::bad_alloc();
    out.append(static_cast<std::size_t>(count), c);
}

}  // namespace tessel::tidy
