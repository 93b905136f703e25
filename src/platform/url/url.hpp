// URLs after the WHATWG URL Standard, parsed without a base URL.
//
// A Url keeps its serialisation (href) and the offsets of its components in
// it; it is a plain value, safe to share between threads. Parsing is linear
// in the input and never recurses; invalid UTF-8 reads as U+FFFD per maximal
// subpart. Failures carry the standard's failure kinds with the texts the
// loaders show to users. Hosts of special URLs go through UTS #46 (ICU).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace tessel::url {

enum class UrlErrorKind {
    EmptyHost,                      // "empty host"
    IdnaError,                      // "invalid international domain name"
    InvalidPort,                    // "invalid port number"
    InvalidIpv4Address,             // "invalid IPv4 address"
    InvalidIpv6Address,             // "invalid IPv6 address"
    InvalidDomainCharacter,         // "invalid domain character"
    RelativeUrlWithoutBase,         // "relative URL without a base"
    RelativeUrlWithCannotBeABaseBase,  // "relative URL with a cannot-be-a-base base"
    SetHostOnCannotBeABaseUrl,      // "a cannot-be-a-base URL doesn’t have a host to set"
    Overflow,                       // "URLs more than 4 GB are not supported"
};

struct UrlError {
    UrlErrorKind kind;
    std::string_view message() const noexcept;
};

class Url {
public:
    // The serialised URL, e.g. "https://example.org/a?b#c".
    const std::string& href() const noexcept { return href_; }
    std::string_view scheme() const noexcept;
    std::string_view username() const noexcept;
    std::string_view password() const noexcept;
    std::optional<std::string_view> host() const noexcept;  // serialised host
    std::optional<std::uint16_t> port() const noexcept;     // absent when default
    std::string_view path() const noexcept;
    std::optional<std::string_view> query() const noexcept;     // without '?'
    std::optional<std::string_view> fragment() const noexcept;  // without '#'

    friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

private:
    friend Result<Url, UrlError> parse(std::string_view input);
    std::string href_;
    // Component offsets into href_, set by the parser.
    std::uint32_t scheme_end_ = 0, username_end_ = 0, host_start_ = 0, host_end_ = 0,
                  path_start_ = 0, query_start_ = 0, fragment_start_ = 0;
    std::optional<std::uint16_t> port_;
    bool has_host_ = false, has_query_ = false, has_fragment_ = false;
};

// Parses input as an absolute URL and serialises it. An input that would
// need a base URL fails with RelativeUrlWithoutBase; a bad host with
// EmptyHost, IdnaError, InvalidIpv4Address, InvalidIpv6Address or
// InvalidDomainCharacter; a bad port with InvalidPort; a result past
// 4 GB with Overflow.
[[nodiscard]] Result<Url, UrlError> parse(std::string_view input);

// Domain to ASCII for the host of a special URL (already percent-decoded):
// ASCII is lower-cased, other text goes through UTS #46 ToASCII
// (nontransitional; CheckBidi and CheckJoiners on; CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off). Fails with IdnaError, with
// EmptyHost when nothing is left and with InvalidDomainCharacter for a
// forbidden domain code point. No IPv4 step.
[[nodiscard]] Result<std::string, UrlError> domain_to_ascii(std::string_view domain);

}  // namespace tessel::url
