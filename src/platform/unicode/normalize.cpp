// Canonical normalisation through ICU's UTF-8 normaliser. ASCII text and
// text already in the wanted form are copied without a pass through ICU;
// ill-formed input is cleaned to U+FFFD first, so ICU only sees valid UTF-8.
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <new>

#include "platform/base/internal_error.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::unicode {
namespace {

enum class Form { NFC, NFD };

const icu::Normalizer2& normalizer(Form form) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n =
        form == Form::NFC ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || n == nullptr) throw InternalError("Unicode normalisation data is missing");
    return *n;
}

void check(UErrorCode status) {
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) throw InternalError("Unicode normalisation failed");
}

// ICU takes lengths as 32-bit numbers: a longer text goes in pieces, each
// cut before a character that normalisation never joins to what precedes it.
constexpr std::size_t max_piece = std::size_t{1} << 30;

void append_piece(std::string& out, std::string_view text, const icu::Normalizer2& n);

void append_normalized(std::string& out, std::string_view text, Form form) {
    if (skip_ascii(text, 0) == text.size()) {
        out.append(text);
        return;
    }
    std::string clean;
    if (!is_valid_utf8(text)) {
        append_valid_utf8(clean, text);
        text = clean;
    }
    const icu::Normalizer2& n = normalizer(form);
    while (text.size() > max_piece) {
        const auto boundary_before = [&](std::size_t at) {
            return n.hasBoundaryBefore(static_cast<UChar32>(decode_at(text, at).code_point));
        };
        std::size_t cut = previous_boundary(text, max_piece);
        while (cut > max_piece / 2 && !boundary_before(cut)) cut = previous_boundary(text, cut);
        // Half a gigabyte of characters that all combine: cut anyway.
        if (cut <= max_piece / 2) cut = previous_boundary(text, max_piece);
        append_piece(out, text.substr(0, cut), n);
        text.remove_prefix(cut);
    }
    append_piece(out, text, n);
}

void append_piece(std::string& out, std::string_view text, const icu::Normalizer2& n) {
    const icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    const bool done = n.isNormalizedUTF8(piece, status);
    check(status);
    if (done) {
        out.append(text);
        return;
    }
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    n.normalizeUTF8(0, piece, sink, nullptr, status);
    check(status);
}

}  // namespace

void append_nfd(std::string& out, std::string_view text) { append_normalized(out, text, Form::NFD); }
void append_nfc(std::string& out, std::string_view text) { append_normalized(out, text, Form::NFC); }

std::string to_nfd(std::string_view text) {
    std::string out;
    append_nfd(out, text);
    return out;
}

std::string to_nfc(std::string_view text) {
    std::string out;
    append_nfc(out, text);
    return out;
}

}  // namespace tessel::unicode
