// Reading bibliography files as text.
//
// Runs without any Python object, so callers may release the interpreter
// lock around it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace tessel::library {

struct LossyText {
    std::string text;
    std::optional<std::string> note;  // set when the bytes were not UTF-8
};

// The whole regular file at path: its bytes when they are valid UTF-8 (a
// byte order mark included), else every byte decoded as Windows-1252 with a
// note. Fails with "failed to read {path}: " and the operating system's
// error, "not a regular file" (nothing is read), or "not enough memory for
// its {size} bytes".
Result<LossyText, std::string> read_text_lossy(std::string_view path);

// Windows-1252 bytes to UTF-8; the five undefined bytes become U+FFFD.
std::string decode_windows_1252(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes) noexcept;

// The path as shown in messages: invalid UTF-8 becomes U+FFFD.
std::string display_path(std::string_view path);

// "No such file or directory (os error 2)".
std::string os_error_text(int error);

}  // namespace tessel::library
