#include "library/read.hpp"

#include <cstring>
#include <new>

#include "platform/base/file.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::library {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five bytes the code page leaves out.
constexpr char16_t windows_1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_sequence(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
    unsigned char b = s[i];
    if (b < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > n) return 0;
    if (s[i + 1] < lo || s[i + 1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((s[i + k] & 0xC0) != 0x80) return 0;
    return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Skip ASCII eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        std::size_t len = utf8_sequence(s, i, n);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string decode_windows_1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if (b < 0xA0) {
            char16_t cp = windows_1252_high[b - 0x80];
            unicode::append_utf8(out, cp ? cp : 0xFFFD);
        } else {
            unicode::append_utf8(out, b);
        }
    }
    return out;
}

std::string display_path(std::string_view path) {
    const auto* s = reinterpret_cast<const unsigned char*>(path.data());
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        std::size_t len = utf8_sequence(s, i, path.size());
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(path.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string os_error_text(int error) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error) + ")";
}

Result<LossyText, std::string> read_text_lossy(std::string_view path) {
    auto failure = [&](std::string_view reason) {
        return Err{"failed to read " + display_path(path) + ": " + std::string(reason)};
    };
    auto out_of_memory = [&](std::uint64_t size) {
        return failure("not enough memory for its " + std::to_string(size) + " bytes");
    };
    auto bytes = read_regular_file(path);
    if (!bytes) {
        const ReadFileError& error = bytes.error();
        switch (error.kind) {
            case ReadFileErrorKind::System: return failure(os_error_text(error.os_error));
            case ReadFileErrorKind::NotRegularFile: return failure("not a regular file");
            case ReadFileErrorKind::OutOfMemory: return out_of_memory(error.size);
        }
        throw InternalError("unknown file read error kind");
    }
    if (is_valid_utf8(*bytes)) return LossyText{std::move(*bytes), std::nullopt};
    // The decoded text takes up to three bytes per byte read.
    std::string text;
    try {
        text = decode_windows_1252(*bytes);
    } catch (const std::bad_alloc&) {
        return out_of_memory(bytes->size());
    }
    return LossyText{std::move(text), "decoded " + display_path(path) +
                                          " as Windows-1252-compatible text because it is not valid UTF-8"};
}

}  // namespace tessel::library
