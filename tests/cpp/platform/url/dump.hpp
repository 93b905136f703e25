// Text forms of URLs for test tables and failure reports.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url/url.hpp"

namespace tessel::url::testing {

// The text with bytes outside printable ASCII as \xNN, so that a failure
// report shows exactly which input failed.
inline std::string escaped(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        }
    }
    return out;
}

// The getters of the web's URL object, which the conformance data lists.
inline std::string protocol_of(const Url& url) { return std::string(url.scheme()) + ":"; }
inline std::string hostname_of(const Url& url) { return std::string(url.host().value_or("")); }
inline std::string port_of(const Url& url) { return url.port() ? std::to_string(*url.port()) : std::string(); }
inline std::string host_of(const Url& url) {
    return url.port() ? hostname_of(url) + ":" + port_of(url) : hostname_of(url);
}
inline std::string prefixed(char prefix, std::optional<std::string_view> part) {
    std::string out;
    if (part && !part->empty()) {
        out += prefix;
        out += *part;
    }
    return out;
}
inline std::string search_of(const Url& url) { return prefixed('?', url.query()); }
inline std::string hash_of(const Url& url) { return prefixed('#', url.fragment()); }

// Every component, with absent ones as "-":
// scheme|username|password|host|port|path|query|fragment.
inline std::string dump_url(const Url& url) {
    auto optional = [](std::optional<std::string_view> v) { return v ? std::string(*v) : std::string("-"); };
    return std::string(url.scheme()) + "|" + std::string(url.username()) + "|" + std::string(url.password()) + "|" +
           optional(url.host()) + "|" + (url.port() ? std::to_string(*url.port()) : "-") + "|" +
           std::string(url.path()) + "|" + optional(url.query()) + "|" + optional(url.fragment());
}

}  // namespace tessel::url::testing
