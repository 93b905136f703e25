// The basic URL parser without a base URL, writing the serialisation as it
// goes.
//
// The state machine of the standard is walked in one forward pass over the
// cleaned input (C0 controls and spaces trimmed, tabs and newlines removed,
// ill-formed UTF-8 repaired; the input is used in place when it needs none
// of that). Each component is appended to href in its final, percent-encoded
// form, so serialising is free. Two steps look back: a ".." segment drops the
// last segment written (a scan back to its '/', so each byte is dropped at
// most once), and a path that would read as an authority gets "/." inserted
// in front of it at the end.
//
// The authority is found before it is read: it ends at the first '/', '?',
// '#' (or '\' in special URLs); its userinfo is everything before its last
// '@'. This is what the standard's authority state computes when it re-reads
// its buffer at each '@', since '@' is itself in the userinfo encode set.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/base/ascii.hpp"
#include "platform/url/encode.hpp"
#include "platform/url/url.hpp"

namespace tessel::url {

// Each kind has a fixed text; a value outside the listed kinds gets "invalid URL".
std::string_view UrlError::message() const noexcept {
    switch (kind) {
        case UrlErrorKind::EmptyHost: return "empty host";
        case UrlErrorKind::IdnaError: return "invalid international domain name";
        case UrlErrorKind::InvalidPort: return "invalid port number";
        case UrlErrorKind::InvalidIpv4Address: return "invalid IPv4 address";
        case UrlErrorKind::InvalidIpv6Address: return "invalid IPv6 address";
        case UrlErrorKind::InvalidDomainCharacter: return "invalid domain character";
        case UrlErrorKind::RelativeUrlWithoutBase: return "relative URL without a base";
        case UrlErrorKind::RelativeUrlWithCannotBeABaseBase: return "relative URL with a cannot-be-a-base base";
        case UrlErrorKind::SetHostOnCannotBeABaseUrl: return "a cannot-be-a-base URL doesn\xE2\x80\x99t have a host to set";
        case UrlErrorKind::Overflow: return "URLs more than 4 GB are not supported";
    }
    return "invalid URL";
}

namespace {

using namespace detail;

// Other covers every non-special scheme.
enum class Scheme : std::uint8_t { Other, Http, Https, Ws, Wss, Ftp, File };

// Expects the lower-cased scheme; run passes the copy already lower-cased in out.
Scheme classify_scheme(std::string_view scheme) noexcept {
    if (scheme == "http") return Scheme::Http;
    if (scheme == "https") return Scheme::Https;
    if (scheme == "ws") return Scheme::Ws;
    if (scheme == "wss") return Scheme::Wss;
    if (scheme == "ftp") return Scheme::Ftp;
    if (scheme == "file") return Scheme::File;
    return Scheme::Other;
}

// Used to leave out a port equal to the scheme's default.
std::uint32_t default_port(Scheme scheme) noexcept {
    switch (scheme) {
        case Scheme::Http:
        case Scheme::Ws: return 80;
        case Scheme::Https:
        case Scheme::Wss: return 443;
        case Scheme::Ftp: return 21;
        default: return 0x10000;  // none: no port equals it
    }
}

// Bytes allowed after the first scheme byte: letters of either case, digits, '+', '-' and '.'.
constexpr auto scheme_byte = [] {
    std::array<bool, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 32] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    table['+'] = table['-'] = table['.'] = true;
    return table;
}();

// Accepts both "C:" and "C|"; path() writes a '|' in the first file segment as ':'.
bool is_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && ascii_is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// "." or its escape "%2e", in either case of 'e'.
bool is_single_dot(std::string_view s) noexcept {
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E'));
}

bool is_double_dot(std::string_view s) noexcept {
    // Consumes one dot form at i and advances past it. Two in a row that end the text match "..",
    // ".%2E", "%2e." and "%2e%2e".
    auto dot_at = [&](std::size_t& i) {
        if (i < s.size() && s[i] == '.') {
            i += 1;
            return true;
        }
        if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' && (s[i + 2] == 'e' || s[i + 2] == 'E')) {
            i += 3;
            return true;
        }
        return false;
    };
    std::size_t i = 0;
    return dot_at(i) && dot_at(i) && i == s.size();
}

// Builds href in out. Each offset field marks where a component begins or ends in out.
struct Parser {
    std::string_view in;
    std::size_t pos = 0;
    std::string out;
    Scheme scheme = Scheme::Other;
    bool special = false;
    // Kept when run rejects the input for having no scheme.
    UrlErrorKind error = UrlErrorKind::RelativeUrlWithoutBase;

    std::size_t scheme_end = 0, username_end = 0, host_start = 0, host_end = 0, path_start = 0, query_start = 0,
                fragment_start = 0;
    std::optional<std::uint16_t> port;
    bool has_host = false, has_query = false, has_fragment = false, opaque_path = false;
    // The number of path segments written to out, which shorten relies on.
    std::size_t segments = 0;

    std::uint16_t slashes = StopSlash;  // and StopBackslash in special URLs

    bool at(char c) const noexcept { return pos < in.size() && in[pos] == c; }
    // A backslash counts as a slash only in special URLs.
    bool at_slash() const noexcept { return pos < in.size() && (in[pos] == '/' || (special && in[pos] == '\\')); }

    bool fail(UrlErrorKind kind) {
        error = kind;
        return false;
    }

    bool run();
    bool authority();
    bool file();
    void path();
    void path_from_start();
    void opaque();
    void query();
    void fragment();
    void shorten();
};

bool Parser::run() {
    // Without a base URL, input with no "scheme:" fails: the first byte must be a letter and a ':'
    // must end the scheme bytes.
    if (in.empty() || !ascii_is_alpha(in[0])) return fail(UrlErrorKind::RelativeUrlWithoutBase);
    std::size_t end = 1;
    while (end < in.size() && scheme_byte[static_cast<unsigned char>(in[end])]) ++end;
    if (end == in.size() || in[end] != ':') return fail(UrlErrorKind::RelativeUrlWithoutBase);

    out.reserve(in.size() + 16);
    out.resize(end);
    // The scheme is written lower-cased, so "HTTP:" classifies as http.
    for (std::size_t i = 0; i < end; ++i) out[i] = ascii_lower(in[i]);
    scheme = classify_scheme(out);
    special = scheme != Scheme::Other;
    if (special) slashes |= StopBackslash;
    scheme_end = end;
    out += ':';
    pos = end + 1;

    if (scheme == Scheme::File) return file();
    if (special) {
        // Any run of slashes and backslashes, even none, leads to the authority.
        while (pos < in.size() && (in[pos] == '/' || in[pos] == '\\')) ++pos;
        if (!authority()) return false;
        path_from_start();
        return true;
    }
    if (at('/')) {
        ++pos;
        if (at('/')) {
            ++pos;
            if (!authority()) return false;
            path_from_start();
            return true;
        }
        path_start = out.size();
        path();
        return true;
    }
    opaque();
    return true;
}

bool Parser::authority() {
    // "//" is written before the userinfo, so the scheme and "//" take scheme_end + 3 bytes.
    out += "//";
    has_host = true;
    const std::size_t end = find_stop(in, pos, slashes | StopQuestion | StopHash);
    const std::string_view section = in.substr(pos, end - pos);
    const std::size_t at_sign = section.rfind('@');
    username_end = out.size();
    if (at_sign != std::string_view::npos) {
        if (at_sign + 1 == section.size()) return fail(UrlErrorKind::EmptyHost);
        const std::string_view userinfo = section.substr(0, at_sign);
        // The first ':' splits username from password, so the password may itself hold ':'.
        const std::size_t colon = userinfo.find(':');
        append_encoded(out, userinfo.substr(0, colon), UserinfoSet);
        username_end = out.size();
        // An empty password is omitted: "u:@h" becomes "u@h".
        if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
            out += ':';
            append_encoded(out, userinfo.substr(colon + 1), UserinfoSet);
        }
        if (out.size() > scheme_end + 3) {
            out += '@';
        } else {
            username_end = out.size();
        }
        pos += at_sign + 1;
    }
    host_start = out.size();

    // The host ends at a ':' outside brackets; the rest is the port.
    std::size_t host_stop = pos;
    bool in_brackets = false;
    while (host_stop < end) {
        const char c = in[host_stop];
        if (c == ':' && !in_brackets) break;
        if (c == '[') in_brackets = true;
        if (c == ']') in_brackets = false;
        ++host_stop;
    }
    const std::string_view host = in.substr(pos, host_stop - pos);
    if (host.empty() && (special || host_stop < end)) return fail(UrlErrorKind::EmptyHost);
    if (!append_host(out, host, special, error)) return false;
    host_end = out.size();

    if (host_stop < end) {
        std::uint32_t value = 0;
        for (std::size_t i = host_stop + 1; i < end; ++i) {
            const char c = in[i];
            // The port takes digits only; the check after each digit keeps value at most 65535
            // before the next multiply, so it cannot overflow.
            if (c < '0' || c > '9') return fail(UrlErrorKind::InvalidPort);
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > 0xFFFF) return fail(UrlErrorKind::InvalidPort);
        }
        if (host_stop + 1 < end && value != default_port(scheme)) {
            port = static_cast<std::uint16_t>(value);
            out += ':';
            out += std::to_string(value);
        }
    }
    pos = end;
    return true;
}

bool Parser::file() {
    // A file URL always has a host, even if empty.
    out += "//";
    has_host = true;
    host_start = host_end = username_end = out.size();
    // "file:x" and "file:/x" have no authority; the rest is path.
    if (!at_slash()) {
        path_start = out.size();
        path();
        return true;
    }
    ++pos;
    if (!at_slash()) {
        path_start = out.size();
        path();
        return true;
    }
    ++pos;
    const std::size_t end = find_stop(in, pos, StopSlash | StopBackslash | StopQuestion | StopHash);
    const std::string_view host = in.substr(pos, end - pos);
    if (is_windows_drive_letter(host)) {
        // "file://C:/x": the drive letter is the first path segment, not a host.
        path_start = out.size();
        path();
        return true;
    }
    if (!host.empty()) {
        // A file host is parsed as a special host. A result of "localhost", in any input case
        // since domains are lower-cased, becomes the empty host.
        if (!append_host(out, host, true, error)) return false;
        if (std::string_view(out).substr(host_start) == "localhost") out.resize(host_start);
        host_end = out.size();
    }
    pos = end;
    path_from_start();
    return true;
}

// The path start state after a host.
void Parser::path_from_start() {
    path_start = out.size();
    if (special) {
        // A special URL always has a list path; one leading slash is consumed, and an empty rest
        // still writes "/".
        if (at_slash()) ++pos;
        path();
        return;
    }
    // A non-special URL with an authority may have an empty path, and may go straight to a query
    // or fragment.
    if (pos == in.size()) return;
    if (at('?')) {
        ++pos;
        query();
        return;
    }
    if (at('#')) {
        ++pos;
        fragment();
        return;
    }
    if (at('/')) ++pos;
    path();
}

void Parser::shorten() {
    // With no segments left, ".." has nothing to remove.
    if (segments == 0) return;
    if (scheme == Scheme::File && segments == 1) {
        const std::string_view first = std::string_view(out).substr(path_start + 1);
        if (first.size() == 2 && ascii_is_alpha(first[0]) && first[1] == ':') return;
    }
    // The last '/' in out starts the last segment, because the segment being shortened was already
    // cut off.
    out.resize(out.rfind('/'));
    --segments;
}

// A list path from pos, which starts a segment; every segment is written as
// '/' and its encoded bytes.
void Parser::path() {
    while (true) {
        const std::size_t segment_in = pos;
        const std::size_t segment_out = out.size();
        // Each segment starts with '/'. In special URLs a backslash stops the segment too, so it
        // serialises as '/'.
        out += '/';
        pos = append_encoded_until(out, in, pos, PathSet, slashes | StopQuestion | StopHash);
        const std::string_view segment = in.substr(segment_in, pos - segment_in);
        const bool slash = at_slash();
        // ".." removes itself and the segment before it. At the end of the path it leaves an empty
        // segment, so "/a/.." serialises as "/".
        if (is_double_dot(segment)) {
            out.resize(segment_out);
            shorten();
            if (!slash) {
                out += '/';
                ++segments;
            }
        } else if (is_single_dot(segment)) {
            out.resize(segment_out);
            // "." is dropped, so "/a/./b" serialises as "/a/b"; at the end it leaves an empty
            // segment, as ".." does.
            if (!slash) {
                out += '/';
                ++segments;
            }
        } else {
            if (scheme == Scheme::File && segments == 0 && is_windows_drive_letter(segment))
                out[segment_out + 2] = ':';
            ++segments;
        }
        if (pos == in.size()) return;
        // The byte that stopped the segment is either '?', '#' or a slash; a slash loops to the
        // next segment.
        const char c = in[pos++];
        if (c == '?') return query();
        if (c == '#') return fragment();
    }
}

// An opaque path: C0 controls encoded, and a space before '?' or '#' as
// "%20" so that the serialisation keeps it.
void Parser::opaque() {
    opaque_path = true;
    path_start = out.size();
    pos = append_encoded_until(out, in, pos, C0ControlSet, StopQuestion | StopHash);
    if (pos == in.size()) return;
    // No trailing space can reach the end of the input, because parse trims bytes up to 0x20. So
    // only a space before '?' or '#' needs this.
    if (out.size() > path_start && out.back() == ' ') {
        out.pop_back();
        out += "%20";
    }
    if (in[pos++] == '?') return query();
    fragment();
}

void Parser::query() {
    has_query = true;
    query_start = out.size();
    out += '?';
    // Special URLs also encode '\''; a later '#' ends the query.
    pos = append_encoded_until(out, in, pos, special ? SpecialQuerySet : QuerySet, StopHash);
    if (pos == in.size()) return;
    ++pos;
    fragment();
}

void Parser::fragment() {
    has_fragment = true;
    fragment_start = out.size();
    out += '#';
    // A '#' is not in the fragment set, so later '#' bytes stay literal.
    append_encoded(out, in.substr(pos), FragmentSet);
    pos = in.size();
}

}  // namespace

Result<Url, UrlError> parse(std::string_view input) {
    // Bytes up to 0x20 (C0 controls and space) are trimmed from both ends before cleaning.
    std::size_t begin = 0, end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
    input = input.substr(begin, end - begin);
    std::string cleaned;
    // Cleaning copies the input only when it has tabs, newlines or ill-formed UTF-8.
    if (!is_clean_input(input)) {
        cleaned.reserve(input.size() + 16);
        append_cleaned_input(cleaned, input);
        input = cleaned;
    }

    Parser parser;
    parser.in = input;
    if (!parser.run()) return Err{UrlError{parser.error}};
    Parser& p = parser;

    // A path starting with an empty segment would read back as an authority.
    if (!p.has_host && !p.opaque_path && std::string_view(p.out).substr(p.path_start, 2) == "//") {
        p.out.insert(p.path_start, "/.");
        p.path_start += 2;
        if (p.has_query) p.query_start += 2;
        if (p.has_fragment) p.fragment_start += 2;
    }
    // Offsets are stored as 32-bit values.
    if (p.out.size() > std::numeric_limits<std::uint32_t>::max()) return Err{UrlError{UrlErrorKind::Overflow}};
    // Without a host, the username and host offsets all point just past the scheme's ':'.
    if (!p.has_host) p.username_end = p.host_start = p.host_end = p.scheme_end + 1;

    Url url;
    url.href_ = std::move(p.out);
    url.scheme_end_ = static_cast<std::uint32_t>(p.scheme_end);
    url.username_end_ = static_cast<std::uint32_t>(p.username_end);
    url.host_start_ = static_cast<std::uint32_t>(p.host_start);
    url.host_end_ = static_cast<std::uint32_t>(p.host_end);
    url.path_start_ = static_cast<std::uint32_t>(p.path_start);
    url.query_start_ = static_cast<std::uint32_t>(p.query_start);
    url.fragment_start_ = static_cast<std::uint32_t>(p.fragment_start);
    url.port_ = p.port;
    url.has_host_ = p.has_host;
    url.has_query_ = p.has_query;
    url.has_fragment_ = p.has_fragment;
    return url;
}

// ---------------------------------------------------------------- accessors

std::string_view Url::scheme() const noexcept { return std::string_view(href_).substr(0, scheme_end_); }

std::string_view Url::username() const noexcept {
    if (!has_host_) return {};
    // The username lies between "://" and username_end.
    return std::string_view(href_).substr(scheme_end_ + 3, username_end_ - (scheme_end_ + 3));
}

std::string_view Url::password() const noexcept {
    // There is a password only when a ':' follows the username inside the userinfo. Its text ends
    // before the '@' at host_start - 1.
    if (!has_host_ || username_end_ == host_start_ || href_[username_end_] != ':') return {};
    return std::string_view(href_).substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
}

std::optional<std::string_view> Url::host() const noexcept {
    if (!has_host_) return std::nullopt;
    return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::optional<std::uint16_t> Url::port() const noexcept { return port_; }

std::string_view Url::path() const noexcept {
    // The path ends at the query, else at the fragment, else at the end of href.
    const std::size_t end = has_query_ ? query_start_ : has_fragment_ ? fragment_start_ : href_.size();
    return std::string_view(href_).substr(path_start_, end - path_start_);
}

std::optional<std::string_view> Url::query() const noexcept {
    if (!has_query_) return std::nullopt;
    const std::size_t end = has_fragment_ ? fragment_start_ : href_.size();
    // The +1 skips the '?', which query_start points at.
    return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const noexcept {
    if (!has_fragment_) return std::nullopt;
    // The +1 skips the '#', which fragment_start points at.
    return std::string_view(href_).substr(fragment_start_ + 1);
}

}  // namespace tessel::url
