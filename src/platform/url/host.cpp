// Host parsing: IPv6 addresses in brackets, opaque hosts of non-special
// URLs, and domains of special URLs, which are percent-decoded, brought to
// ASCII and read as IPv4 addresses when their last label is a number.
//
// Numbers of any length are read with saturation: a value past 2^32 fails
// whatever its exact size, so clamping keeps the result and the time linear.
#include <array>
#include <cstdint>

#include "platform/base/ascii.hpp"
#include "platform/unicode/utf8.hpp"
#include "platform/url/encode.hpp"

namespace tessel::url::detail {

namespace {

// Bytes that make an opaque host fail: NUL, tab, line feed, carriage return, space and the listed
// delimiters; '%' is absent, so an opaque host keeps its percent escapes as written.
constexpr auto forbidden_host = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\t\n\r #/:<>?@[\\]^|")) table[c] = true;
    table[0] = true;
    return table;
}();

// The saturation bound. It is above 2^32, so a clamped number still fails every range check in
// parse_ipv4. It is also small enough that the next step, cap * 16 + 15, cannot overflow 64 bits.
constexpr std::uint64_t number_cap = std::uint64_t{1} << 40;


// ---------------------------------------------------------------- IPv4

// One dot-separated part: decimal, octal after "0", hex after "0x".
bool parse_ipv4_number(std::string_view part, std::uint64_t& value) {
    // An empty part fails, as in "1..2". After the prefix is stripped, "0x" leaves an empty part,
    // which skips the loop and reads as 0.
    if (part.empty()) return false;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    value = 0;
    for (char c : part) {
        // A negative value (not a hex digit) or a digit at or above the radix rejects the part;
        // for example, 'a' fails in decimal.
        const int digit = ascii_hex_value(c);
        if (digit < 0 || digit >= radix) return false;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > number_cap) value = number_cap;
    }
    return true;
}

// Returns the text after the last dot, or the whole domain when it has no dot; "a.b." yields an
// empty label.
std::string_view last_label(std::string_view domain) {
    const std::size_t dot = domain.rfind('.');
    return dot == std::string_view::npos ? domain : domain.substr(dot + 1);
}

// Whether the last label (one trailing empty label aside) is a number, which
// makes the whole host an IPv4 address or a failure.
bool ends_in_number(std::string_view domain) {
    std::string_view last = last_label(domain);
    // One trailing dot is allowed: in "1.2.3.4." the empty last label is dropped and "4" is read
    // instead. An empty domain returns false here. For "." or "a..", the empty label that follows
    // is caught by the next check.
    if (last.empty()) {
        if (last.size() == domain.size()) return false;
        domain.remove_suffix(1);
        last = last_label(domain);
    }
    if (last.empty()) return false;
    bool digits = true;
    // A label of only digits counts even when parse_ipv4_number would reject it. So "foo.09" is
    // treated as IPv4 and then fails as InvalidIpv4Address instead of passing as a domain.
    for (char c : last) digits = digits && ascii_is_digit(c);
    std::uint64_t ignored;
    return digits || parse_ipv4_number(last, ignored);
}

bool parse_ipv4(std::string_view text, std::uint32_t& address) {
    // Drops one trailing dot, but a lone "." is kept so that it fails as an empty part.
    if (!text.empty() && text.back() == '.' && text.size() > 1) text.remove_suffix(1);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // A fifth part fails, as in "1.2.3.4.5".
        if (count == 4 || !parse_ipv4_number(part, numbers[count])) return false;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Every number but the last must fit one byte.
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255) return false;
    const std::uint64_t last = numbers[count - 1];
    // The last number fills the bytes that remain: below 2^32 for one part, 2^24 for two, 2^16 for
    // three, 2^8 for four.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return false;
    std::uint64_t value = last;
    // The earlier numbers take the high bytes in order. For "1.2.3": 1<<24 + 2<<16 + 3, which is
    // serialised as 1.2.0.3.
    for (std::size_t i = 0; i + 1 < count; ++i) value += numbers[i] << (8 * (3 - i));
    address = static_cast<std::uint32_t>(value);
    return true;
}

// Dotted decimal, most significant byte first.
void append_ipv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift) out += '.';
    }
}

// ---------------------------------------------------------------- IPv6

bool parse_ipv6(std::string_view in, std::array<std::uint16_t, 8>& address) {
    // Zero-filled, so the pieces skipped by "::" read as zero.
    address = {};
    std::size_t piece = 0;
    // The piece index where "::" stands, or -1 when there is none.
    std::ptrdiff_t compress = -1;
    std::size_t p = 0;
    const std::size_t n = in.size();
    // Returns '\0' past the end, so look-ahead needs no bounds check.
    auto at = [&](std::size_t i) { return i < n ? in[i] : '\0'; };
    // A leading ':' must begin "::". Piece 0 stays zero and compress becomes 1.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return false;
        p += 2;
        compress = static_cast<std::ptrdiff_t>(++piece);
    }
    while (p < n) {
        if (piece == 8) return false;
        if (in[p] == ':') {
            // A second "::" fails.
            if (compress >= 0) return false;
            ++p;
            compress = static_cast<std::ptrdiff_t>(++piece);
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits are read. A fifth digit then fails below, because it is neither
        // ':' nor '.'.
        while (length < 4 && p < n && ascii_hex_value(in[p]) >= 0) {
            value = value * 16 + static_cast<unsigned>(ascii_hex_value(in[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return false;
            // The digits just read as hex are re-read as decimal IPv4 numbers.
            p -= length;
            // The embedded address needs two free pieces.
            if (piece > 6) return false;
            int numbers_seen = 0;
            while (p < n) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    // After the first number, each one must follow a '.', and at most four numbers
                    // are allowed.
                    if (in[p] == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return false;
                    }
                }
                if (!ascii_is_digit(at(p))) return false;
                while (ascii_is_digit(at(p))) {
                    const int number = in[p] - '0';
                    if (ipv4_piece < 0) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return false;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return false;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return false;
            // The inner loop ran to the end of the input, so the embedded address always ends the
            // input.
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A trailing single ':' fails, as in "1:".
            if (p == n) return false;
        } else if (p < n) {
            // Any byte other than ':' or '.' after a piece fails.
            return false;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress >= 0) {
        // Moves the pieces written after "::" to the end. For "1::2", piece 2 (value 2) swaps with
        // piece 7, giving 1:0:0:0:0:0:0:2.
        std::size_t swaps = piece - static_cast<std::size_t>(compress);
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[static_cast<std::size_t>(compress) + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without "::", exactly eight pieces are needed.
        return false;
    }
    return true;
}

// Lower-case hex pieces; the first longest run of two or more zero pieces
// becomes "::".
void append_ipv6(std::string& out, const std::array<std::uint16_t, 8>& address) {
    // Because best starts at 1, only runs of two or more zeros qualify, and the strict '>' keeps
    // the first of equal runs. For 1:0:0:2:0:0:0:3, the run at 4 wins: "[1:0:0:2::3]".
    int compress = -1, best = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out += '[';
    for (int i = 0; i < 8; ++i) {
        if (i == compress) {
            // A piece before the run has already written its own ':', so one more ':' makes "::".
            // A run that reaches piece 7 ends the loop, which gives "[1::]".
            out += i == 0 ? "::" : ":";
            i += best - 1;
            continue;
        }
        const unsigned value = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (value >> shift) & 15;
            // Leading zero digits are skipped, but the last digit is always written, so a zero
            // piece prints "0".
            if (digit == 0 && !started && shift != 0) continue;
            started = true;
            out += hex[digit];
        }
        if (i != 7) out += ':';
    }
    out += ']';
}

// ---------------------------------------------------------------- domains

bool append_domain(std::string& out, std::string_view input, UrlErrorKind& error) {
    std::string decoded;
    std::string_view domain = input;
    // Decoding and its copy happen only when a '%' is present; otherwise the input is used in
    // place.
    if (input.find('%') != std::string_view::npos) {
        std::string bytes;
        bytes.reserve(input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            // Only '%' followed by two hex digits is decoded; any other '%' is kept as is and
            // later rejected as a forbidden domain byte.
            if (input[i] == '%' && i + 2 < input.size() && ascii_hex_value(input[i + 1]) >= 0 &&
                ascii_hex_value(input[i + 2]) >= 0) {
                bytes += static_cast<char>(ascii_hex_value(input[i + 1]) * 16 + ascii_hex_value(input[i + 2]));
                i += 2;
            } else {
                bytes += input[i];
            }
        }
        // Decoded bytes such as "%FF" can be ill-formed UTF-8, and append_domain_to_ascii requires
        // well-formed input, so they are repaired first.
        if (unicode::is_valid_utf8(bytes)) {
            decoded = std::move(bytes);
        } else {
            decoded.reserve(bytes.size() + 8);
            unicode::append_valid_utf8(decoded, bytes);
        }
        domain = decoded;
    }
    // Remembered so the ASCII result can be checked in place and replaced by the IPv4 form.
    const std::size_t start = out.size();
    if (!append_domain_to_ascii(out, domain, error)) return false;
    const std::string_view ascii(out.data() + start, out.size() - start);
    if (ends_in_number(ascii)) {
        std::uint32_t address;
        if (!parse_ipv4(ascii, address)) {
            error = UrlErrorKind::InvalidIpv4Address;
            return false;
        }
        out.resize(start);
        append_ipv4(out, address);
    }
    return true;
}

}  // namespace

bool append_host(std::string& out, std::string_view input, bool special, UrlErrorKind& error) {
    // A bracketed host is read only as IPv6, for special and opaque hosts alike.
    if (!input.empty() && input.front() == '[') {
        std::array<std::uint16_t, 8> address;
        if (input.size() < 2 || input.back() != ']' || !parse_ipv6(input.substr(1, input.size() - 2), address)) {
            error = UrlErrorKind::InvalidIpv6Address;
            return false;
        }
        append_ipv6(out, address);
        return true;
    }
    if (special) return append_domain(out, input, error);
    for (unsigned char c : input) {
        if (forbidden_host[c]) {
            error = UrlErrorKind::InvalidDomainCharacter;
            return false;
        }
    }
    // Opaque hosts are not lower-cased. Only bytes below 0x20 and from 0x7F up are
    // percent-encoded.
    append_encoded(out, input, C0ControlSet);
    return true;
}

}  // namespace tessel::url::detail
