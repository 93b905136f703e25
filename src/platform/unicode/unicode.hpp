// Unicode character data and case mapping over UTF-8 text.
//
// ASCII takes a fast path everywhere; other characters go to ICU. Invalid
// UTF-8 never reaches these functions in practice (all text comes from
// Python str), but each decoder step still yields U+FFFD and moves on rather
// than reading past the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/ascii.hpp"

namespace tessel::unicode {

// Decodes the code point at text[pos] and advances pos past it. An invalid
// sequence yields U+FFFD and advances one byte.
char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept;
void append_utf8(std::string& out, char32_t cp);
std::size_t count_chars(std::string_view text) noexcept;

// The White_Space property (U+0009..U+000D, U+0020, U+0085, U+00A0, ...).
bool is_white_space(char32_t cp) noexcept;
bool is_alphabetic(char32_t cp) noexcept;
// General category Nd, Nl or No.
bool is_numeric(char32_t cp) noexcept;
bool is_lowercase(char32_t cp) noexcept;
bool is_uppercase(char32_t cp) noexcept;

// Length in bytes of the White_Space prefix / suffix of text.
std::size_t leading_white_space(std::string_view text) noexcept;
std::size_t trailing_white_space(std::string_view text) noexcept;
std::string_view trim(std::string_view text) noexcept;
std::string_view trim_start(std::string_view text) noexcept;
std::string_view trim_end(std::string_view text) noexcept;

// Full case mappings of one character, without context (may give several).
void append_lower(std::string& out, char32_t cp);
void append_upper(std::string& out, char32_t cp);

// Full case mappings of a whole text; lower-casing applies Final_Sigma.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

using tessel::ascii_iequals;
using tessel::ascii_lower;

}  // namespace tessel::unicode
