// Properties and case mapping.
//
// Case mapping runs over UTF-8 directly. ASCII is mapped eight bytes at a
// time; any other character takes ICU's simple mapping (one code point to
// one), unless it is one of the few with a longer full mapping ("ß" to
// "SS"), which come from a table built once from ICU's own full mapping of
// every character that changes under it. Only the capital sigma looks at its
// context, for the Final_Sigma rule.
#include "platform/unicode/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/internal_error.hpp"
#include "platform/base/swar.hpp"

namespace tessel::unicode {

bool is_alphabetic(char32_t cp) noexcept {
    if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

bool is_lowercase(char32_t cp) noexcept {
    if (cp < 0x80) return cp >= 'a' && cp <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t cp) noexcept {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z';
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE);
}

bool is_cased(char32_t cp) noexcept {
    if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_CASED);
}

bool is_case_ignorable(char32_t cp) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_CASE_IGNORABLE);
}

bool is_numeric(char32_t cp) noexcept {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
    return (mask & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

bool is_decimal_digit(char32_t cp) noexcept {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    return u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

bool is_punctuation(char32_t cp) noexcept {
    // ASCII $ + < = > ^ ` | ~ are symbols, not punctuation.
    if (cp < 0x80) return cp > 0x20 && cp < 0x7F && !ascii_is_alnum(static_cast<char>(cp)) &&
                          std::string_view("$+<=>^`|~").find(static_cast<char>(cp)) == std::string_view::npos;
    return u_ispunct(static_cast<UChar32>(cp)) != 0;
}

bool is_latin_script(char32_t cp) noexcept {
    if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(cp), &status) == USCRIPT_LATIN;
}

namespace {

enum class CaseOp { Lower, Upper };

// A character whose full mapping is not its simple mapping, with that full
// mapping in UTF-8 (at most three characters).
struct FullMapping {
    char32_t code_point;
    unsigned char size;
    char utf8[15];
};

class FullMappings {
public:
    explicit FullMappings(CaseOp op) {
        UErrorCode status = U_ZERO_ERROR;
        const USet* changes = u_getBinaryPropertySet(
            op == CaseOp::Upper ? UCHAR_CHANGES_WHEN_UPPERCASED : UCHAR_CHANGES_WHEN_LOWERCASED, &status);
        if (U_FAILURE(status)) throw InternalError("Unicode case data is missing");
        const int32_t items = uset_getItemCount(changes);
        for (int32_t i = 0; i < items; ++i) {
            UChar32 start = 0, end = 0;
            status = U_ZERO_ERROR;
            if (uset_getItem(changes, i, &start, &end, nullptr, 0, &status) != 0) continue;
            for (UChar32 c = start; c <= end; ++c) add_if_long(c, op);
        }
        std::sort(entries_.begin(), entries_.end(),
                  [](const FullMapping& a, const FullMapping& b) { return a.code_point < b.code_point; });
        for (const FullMapping& m : entries_) blocks_[m.code_point >> 8] = true;
    }

    const FullMapping* find(char32_t cp) const noexcept {
        // Almost every character lies in a block of 256 without any.
        if (!blocks_[cp >> 8]) return nullptr;
        auto it = std::lower_bound(entries_.begin(), entries_.end(), cp,
                                   [](const FullMapping& m, char32_t c) { return m.code_point < c; });
        return it != entries_.end() && it->code_point == cp ? &*it : nullptr;
    }

private:
    void add_if_long(UChar32 c, CaseOp op) {
        UChar src[2];
        int32_t src_len = 0;
        U16_APPEND_UNSAFE(src, src_len, c);
        UChar dest[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t len = op == CaseOp::Upper ? u_strToUpper(dest, 8, src, src_len, "", &status)
                                                : u_strToLower(dest, 8, src, src_len, "", &status);
        if (U_FAILURE(status)) return;
        const UChar32 simple = op == CaseOp::Upper ? u_toupper(c) : u_tolower(c);
        int32_t i = 0;
        UChar32 first;
        U16_NEXT(dest, i, len, first);
        if (i == len && first == simple) return;
        FullMapping m{static_cast<char32_t>(c), 0, {}};
        std::string utf8;
        for (i = 0; i < len;) {
            UChar32 out;
            U16_NEXT(dest, i, len, out);
            append_utf8(utf8, static_cast<char32_t>(out));
        }
        if (utf8.size() > sizeof m.utf8) return;
        m.size = static_cast<unsigned char>(utf8.size());
        std::memcpy(m.utf8, utf8.data(), utf8.size());
        entries_.push_back(m);
    }

    std::vector<FullMapping> entries_;
    std::array<bool, 0x1100> blocks_{};  // per 256 code points: any entry there
};

const FullMappings& full_mappings(CaseOp op) {
    static const FullMappings upper(CaseOp::Upper);
    static const FullMappings lower(CaseOp::Lower);
    return op == CaseOp::Upper ? upper : lower;
}

// Maps one character that is not ASCII.
void append_mapped(std::string& out, char32_t cp, CaseOp op) {
    if (const FullMapping* m = full_mappings(op).find(cp)) {
        out.append(m->utf8, m->size);
        return;
    }
    const UChar32 c = static_cast<UChar32>(cp);
    append_utf8(out, static_cast<char32_t>(op == CaseOp::Upper ? u_toupper(c) : u_tolower(c)));
}

// Maps the ASCII bytes [from, to) of text; eight at a time where it can.
void append_ascii_mapped(std::string& out, const char* from, const char* to, CaseOp op) {
    const std::size_t start = out.size();
    out.append(from, to);
    char* p = out.data() + start;
    char* const end = out.data() + out.size();
    // Letters are [first, first + 25]; a letter gets 0x20 added or removed.
    const unsigned char first = op == CaseOp::Lower ? 'A' : 'a';
    for (; p + 8 <= end; p += 8) {
        std::uint64_t w = swar::load(p);
        // Every byte is below 0x80, so no sum carries into the next byte.
        const std::uint64_t at_least_first = w + swar::ones * (0x80 - first);
        const std::uint64_t above_last = w + swar::ones * (0x7F - (first + 25));
        const std::uint64_t letters = at_least_first & ~above_last & swar::highs;
        w ^= letters >> 2;
        std::memcpy(p, &w, 8);
    }
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= first && c <= first + 25) *p = static_cast<char>(c ^ 0x20);
    }
}

constexpr char32_t capital_sigma = 0x03A3;

// Final_Sigma: a cased letter before the sigma and none after it, with
// case-ignorable characters skipped on both sides. Each side stops at the
// first character that is not case-ignorable, so over a whole text every
// character is looked at a bounded number of times.
bool is_final_sigma(std::string_view text, std::size_t pos, std::size_t size) noexcept {
    bool cased_before = false;
    for (std::size_t p = pos; p > 0;) {
        const std::size_t q = previous_boundary(text, p);
        const char32_t cp = decode_at(text, q).code_point;
        if (!is_case_ignorable(cp)) {
            cased_before = is_cased(cp);
            break;
        }
        p = q;
    }
    if (!cased_before) return false;
    for (std::size_t p = pos + size; p < text.size();) {
        const Decoded d = decode_at(text, p);
        if (!is_case_ignorable(d.code_point)) return !is_cased(d.code_point);
        p += d.size;
    }
    return true;
}

void append_text_mapped(std::string& out, std::string_view text, CaseOp op) {
    if (text.size() > 64) out.reserve(out.size() + text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t ascii_end = skip_ascii(text, pos);
        if (ascii_end > pos) append_ascii_mapped(out, text.data() + pos, text.data() + ascii_end, op);
        pos = ascii_end;
        if (pos == text.size()) break;
        const Decoded d = decode_at(text, pos);
        if (op == CaseOp::Lower && d.code_point == capital_sigma) {
            out += is_final_sigma(text, pos, d.size) ? "\xCF\x82" : "\xCF\x83";
        } else {
            append_mapped(out, d.code_point, op);
        }
        pos += d.size;
    }
}

}  // namespace

void detail::append_char_lower(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF) cp = replacement_character;
    append_mapped(out, cp, CaseOp::Lower);
}

void detail::append_char_upper(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF) cp = replacement_character;
    append_mapped(out, cp, CaseOp::Upper);
}

void detail::append_text_lower(std::string& out, std::string_view text) {
    append_text_mapped(out, text, CaseOp::Lower);
}
void detail::append_text_upper(std::string& out, std::string_view text) {
    append_text_mapped(out, text, CaseOp::Upper);
}

std::string to_lower(std::string_view text) {
    std::string out;
    append_to_lower(out, text);
    return out;
}

std::string to_upper(std::string_view text) {
    std::string out;
    append_to_upper(out, text);
    return out;
}

}  // namespace tessel::unicode
