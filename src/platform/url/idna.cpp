// Domain to ASCII. An ASCII domain is only lower-cased: under the options
// URLs use, UTS #46 maps ASCII to itself apart from case, and labels that
// already look like Punycode ("xn--") are kept as written. Anything else goes
// through ICU's UTS #46 ToASCII, whose failures we filter down to the checks
// URLs ask for: hyphen placement and DNS lengths are not errors here.
#include <unicode/uidna.h>

#include <array>
#include <climits>
#include <cstdint>

#include "platform/base/ascii.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/unicode/utf8.hpp"
#include "platform/url/encode.hpp"

namespace tessel::url {

namespace detail {

namespace {

// Nontransitional, CheckBidi and CheckJoiners on; UseSTD3ASCIIRules off.
// ICU has no switch for CheckHyphens or VerifyDnsLength: their errors are
// masked below instead.
const UIDNA* uts46() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Kept for the life of the process; ICU allows concurrent use.
        UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
        if (U_FAILURE(status)) throw InternalError("ICU cannot open its UTS #46 service");
        return idna;
    }();
    return instance;
}

constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool append_uts46_to_ascii(std::string& out, std::string_view domain, UrlErrorKind& error) {
    if (domain.size() > static_cast<std::size_t>(INT32_MAX)) {
        error = UrlErrorKind::Overflow;
        return false;
    }
    char stack[256];
    std::string heap;
    char* dest = stack;
    std::int32_t capacity = sizeof stack;
    UErrorCode status;
    UIDNAInfo info;
    std::int32_t length;
    for (int attempt = 0;; ++attempt) {
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        length = uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<std::int32_t>(domain.size()), dest,
                                        capacity, &info, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR || attempt == 1) break;
        heap.resize(static_cast<std::size_t>(length));
        dest = heap.data();
        capacity = length;
    }
    if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) {
        error = UrlErrorKind::IdnaError;
        return false;
    }
    out.append(dest, static_cast<std::size_t>(length));
    return true;
}

// Per byte: whether it is non-ASCII or a forbidden domain code point.
enum : std::uint8_t { NonAscii = 1, Forbidden = 2 };

constexpr auto domain_byte = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0x80; c < 0x100; ++c) table[c] = NonAscii;
    for (unsigned char c : std::string_view("\t\n\r #/:<>?@[\\]^|%\x7F")) table[c] = Forbidden;
    for (int c = 0; c < 0x20; ++c) table[c] = Forbidden;
    return table;
}();

}  // namespace

bool append_domain_to_ascii(std::string& out, std::string_view domain, UrlErrorKind& error) {
    const std::size_t start = out.size();
    out.resize(start + domain.size());
    char* write = out.data() + start;
    std::uint8_t seen = 0;
    for (char c : domain) {
        seen |= domain_byte[static_cast<unsigned char>(c)];
        *write++ = ascii_lower(c);
    }
    if (!(seen & NonAscii)) {
        if (seen & Forbidden) {
            error = UrlErrorKind::InvalidDomainCharacter;
            return false;
        }
        if (domain.empty()) {
            error = UrlErrorKind::EmptyHost;
            return false;
        }
        return true;
    }
    out.resize(start);
    if (!append_uts46_to_ascii(out, domain, error)) return false;
    if (out.size() == start) {
        error = UrlErrorKind::EmptyHost;
        return false;
    }
    for (std::size_t i = start; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (domain_byte[c] & NonAscii) {
            error = UrlErrorKind::IdnaError;
            return false;
        }
        if (domain_byte[c] & Forbidden) {
            error = UrlErrorKind::InvalidDomainCharacter;
            return false;
        }
    }
    return true;
}

}  // namespace detail

Result<std::string, UrlError> domain_to_ascii(std::string_view domain) {
    std::string repaired;
    if (!unicode::is_valid_utf8(domain)) {
        unicode::append_valid_utf8(repaired, domain);
        domain = repaired;
    }
    std::string out;
    UrlErrorKind error;
    if (!detail::append_domain_to_ascii(out, domain, error)) return Err{UrlError{error}};
    return out;
}

}  // namespace tessel::url
