// Parses arbitrary bytes as a URL and checks what must hold for every
// result: the serialisation is printable ASCII, the components put back
// together give it again, and parsing it gives the same URL (the parser is
// idempotent). Also runs domain to ASCII, whose result must map to itself.
//
// Run: url_parse_fuzzer -dict=fuzz/url/url.dict -max_len=4096 -timeout=5 fuzz/url/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/url.hpp"

namespace {

using namespace tessel;

#define FUZZ_CHECK(cond)                                                         \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                        \
        }                                                                        \
    } while (0)

bool is_printable_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// The serialiser's rule, applied to the accessors.
std::string reassemble(const url::Url& u) {
    std::string out(u.scheme());
    out += ':';
    if (u.host()) {
        out += "//";
        if (!u.username().empty() || !u.password().empty()) {
            out += u.username();
            if (!u.password().empty()) {
                out += ':';
                out += u.password();
            }
            out += '@';
        }
        out += *u.host();
        if (u.port()) out += ':' + std::to_string(*u.port());
    } else if (u.path().substr(0, 2) == "//") {
        out += "/.";
    }
    out += u.path();
    if (u.query()) {
        out += '?';
        out += *u.query();
    }
    if (u.fragment()) {
        out += '#';
        out += *u.fragment();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto parsed = url::parse(text);
    if (parsed.ok()) {
        const url::Url& u = *parsed;
        FUZZ_CHECK(is_printable_ascii(u.href()));
        FUZZ_CHECK(reassemble(u) == u.href());
        const auto again = url::parse(u.href());
        if (!again.ok()) {
            std::fprintf(stderr, "serialisation does not parse: %s (%s)\n", u.href().c_str(),
                         std::string(again.error().message()).c_str());
            std::abort();
        }
        if (!(*again == u) || reassemble(*again) != u.href() || again->port() != u.port()) {
            std::fprintf(stderr, "not idempotent:\n  %s\n  %s\n", u.href().c_str(), again->href().c_str());
            std::abort();
        }
    } else {
        FUZZ_CHECK(!parsed.error().message().empty());
    }

    const auto ascii = url::domain_to_ascii(text);
    if (ascii.ok()) {
        FUZZ_CHECK(!ascii->empty() && is_printable_ascii(*ascii));
        const auto again = url::domain_to_ascii(*ascii);
        FUZZ_CHECK(again.ok() && *again == *ascii);
    }
    return 0;
}
