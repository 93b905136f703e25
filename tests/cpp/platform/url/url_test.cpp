// What the conformance tables cannot show: which failure kind a bad URL
// gives, components that are absent rather than empty, ill-formed UTF-8, and
// inputs large enough to expose quadratic work or recursion.
#include <gtest/gtest.h>

#include <string>

#include "dump.hpp"
#include "platform/url/url.hpp"

namespace tessel::url {
namespace {

using testing::dump_url;
using testing::escaped;

struct ErrorCase {
    std::string_view input;
    UrlErrorKind kind;
};

const ErrorCase error_cases[] = {
    {"", UrlErrorKind::RelativeUrlWithoutBase},
    {"example.org/a", UrlErrorKind::RelativeUrlWithoutBase},
    {"/a/b", UrlErrorKind::RelativeUrlWithoutBase},
    {"1http://h/", UrlErrorKind::RelativeUrlWithoutBase},
    {"http://", UrlErrorKind::EmptyHost},
    {"http://user:pass@/x", UrlErrorKind::EmptyHost},
    {"http://:80/", UrlErrorKind::EmptyHost},
    {"sc://:80/", UrlErrorKind::EmptyHost},
    {"http://%C2%AD/", UrlErrorKind::EmptyHost},  // maps to nothing
    {"http://h:65536/", UrlErrorKind::InvalidPort},
    {"http://h:8o/", UrlErrorKind::InvalidPort},
    {"http://h:99999999999999999999999999/", UrlErrorKind::InvalidPort},
    {"http://1.2.3.256/", UrlErrorKind::InvalidIpv4Address},
    {"http://0x100000000/", UrlErrorKind::InvalidIpv4Address},
    {"http://1.2.3.4.5/", UrlErrorKind::InvalidIpv4Address},
    {"http://a.b.0x/", UrlErrorKind::InvalidIpv4Address},  // "0x" is the number 0
    {"http://[::1/", UrlErrorKind::InvalidIpv6Address},
    {"http://[1:2:3:4:5:6:7:8:9]/", UrlErrorKind::InvalidIpv6Address},
    {"http://[::1.2.3.04]/", UrlErrorKind::InvalidIpv6Address},
    {"sc://[x]/", UrlErrorKind::InvalidIpv6Address},
    {"http://a b/", UrlErrorKind::InvalidDomainCharacter},
    {"http://a%25b/", UrlErrorKind::InvalidDomainCharacter},  // '%' after decoding
    {"sc://a<b/", UrlErrorKind::InvalidDomainCharacter},
    {"file://host:80/", UrlErrorKind::InvalidDomainCharacter},
    {"http://\xE2\x80\x8D.example/", UrlErrorKind::IdnaError},  // joiner outside its context
    {"http://xn--a.\xC3\x9F/", UrlErrorKind::IdnaError},         // bad Punycode next to Unicode
    {"http://\xFF/", UrlErrorKind::IdnaError},                    // U+FFFD is disallowed
};

TEST(UrlParse, FailsWithTheKindOfTheFault) {
    for (const ErrorCase& c : error_cases) {
        SCOPED_TRACE(escaped(c.input));
        const auto url = parse(c.input);
        ASSERT_FALSE(url.ok()) << escaped(url->href());
        EXPECT_EQ(url.error().kind, c.kind) << url.error().message();
    }
}

TEST(UrlError, HasTheTextsUsersSee) {
    const std::pair<UrlErrorKind, std::string_view> texts[] = {
        {UrlErrorKind::EmptyHost, "empty host"},
        {UrlErrorKind::IdnaError, "invalid international domain name"},
        {UrlErrorKind::InvalidPort, "invalid port number"},
        {UrlErrorKind::InvalidIpv4Address, "invalid IPv4 address"},
        {UrlErrorKind::InvalidIpv6Address, "invalid IPv6 address"},
        {UrlErrorKind::InvalidDomainCharacter, "invalid domain character"},
        {UrlErrorKind::RelativeUrlWithoutBase, "relative URL without a base"},
        {UrlErrorKind::RelativeUrlWithCannotBeABaseBase, "relative URL with a cannot-be-a-base base"},
        {UrlErrorKind::SetHostOnCannotBeABaseUrl, "a cannot-be-a-base URL doesn\xE2\x80\x99t have a host to set"},
        {UrlErrorKind::Overflow, "URLs more than 4 GB are not supported"},
    };
    for (const auto& [kind, text] : texts) EXPECT_EQ(UrlError{kind}.message(), text);
}

struct ComponentCase {
    std::string_view input;
    std::string_view href;
    std::string_view dump;  // scheme|username|password|host|port|path|query|fragment, "-" when absent
};

// Absent and empty differ here, where the web's getters show both as "".
const ComponentCase component_cases[] = {
    {"HTTPS://User:Pa%20ss@EXAMPLE.org:8443/a/../b/./c?q=1 2#f g",
     "https://User:Pa%20ss@example.org:8443/b/c?q=1%202#f%20g", "https|User|Pa%20ss|example.org|8443|/b/c|q=1%202|f%20g"},
    {"http://example.org:080", "http://example.org/", "http|||example.org|-|/|-|-"},
    {"http://h/?#", "http://h/?#", "http|||h|-|/||"},
    {"http://:@h/", "http://h/", "http|||h|-|/|-|-"},
    {"http://:p@h/", "http://:p@h/", "http||p|h|-|/|-|-"},
    {"http://u@h/", "http://u@h/", "http|u||h|-|/|-|-"},
    {"http://a@b:c@h/", "http://a%40b:c@h/", "http|a%40b|c|h|-|/|-|-"},
    {"sc:", "sc:", "sc|||-|-||-|-"},
    {"sc:?", "sc:?", "sc|||-|-|||-"},
    {"sc://", "sc://", "sc||||-||-|-"},
    {"sc://h", "sc://h", "sc|||h|-||-|-"},
    {"sc://h?q", "sc://h?q", "sc|||h|-||q|-"},
    {"mailto:a@b.org#x", "mailto:a@b.org#x", "mailto|||-|-|a@b.org|-|x"},
    {"web+demo:/.//not-a-host/?q", "web+demo:/.//not-a-host/?q", "web+demo|||-|-|//not-a-host/|q|-"},
    {"web+demo://h/..//x", "web+demo://h//x", "web+demo|||h|-|//x|-|-"},
    {"file:///C|/x/../../y", "file:///C:/y", "file||||-|/C:/y|-|-"},
    {"file://localhost/etc", "file:///etc", "file||||-|/etc|-|-"},
    {"file://C:/x", "file:///C:/x", "file||||-|/C:/x|-|-"},
    {"sc://[::ffff:192.168.0.1]:0/", "sc://[::ffff:c0a8:1]:0/", "sc|||[::ffff:c0a8:1]|0|/|-|-"},
    {"http://0x7f.1/", "http://127.0.0.1/", "http|||127.0.0.1|-|/|-|-"},
};

TEST(UrlParse, SplitsIntoComponents) {
    for (const ComponentCase& c : component_cases) {
        SCOPED_TRACE(c.input);
        const auto url = parse(c.input);
        ASSERT_TRUE(url.ok()) << url.error().message();
        EXPECT_EQ(url->href(), c.href);
        EXPECT_EQ(dump_url(*url), c.dump);
    }
}

struct Utf8Case {
    std::string_view input;
    std::string_view href;
};

// Each ill-formed maximal subpart is one U+FFFD (%EF%BF%BD); tabs are
// removed only after decoding, so they never join bytes into a character.
const Utf8Case utf8_cases[] = {
    {"http://h/\xC3(", "http://h/%EF%BF%BD("},
    {"http://h/\xE1\x80" "A", "http://h/%EF%BF%BDA"},
    {"http://h/\xE2\x82", "http://h/%EF%BF%BD"},
    {"http://h/\xF0\x80\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"http://h/\xED\xA0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"http://h/\xF4\x90\x80\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"http://h/\xC3\t\xA9", "http://h/%EF%BF%BD%EF%BF%BD"},
    {"http://h/\xC3\xA9", "http://h/%C3%A9"},
    {"http://h/?\xFF#\xFE", "http://h/?%EF%BF%BD#%EF%BF%BD"},
    {"sc://\xC3\xA9\xFF/", "sc://%C3%A9%EF%BF%BD/"},
    {"sc:\x80", "sc:%EF%BF%BD"},
    {"http://%C3%A9/", "http://xn--9ca/"},
};

TEST(UrlParse, ReadsIllFormedUtf8AsReplacementCharacters) {
    for (const Utf8Case& c : utf8_cases) {
        SCOPED_TRACE(escaped(c.input));
        const auto url = parse(c.input);
        ASSERT_TRUE(url.ok()) << url.error().message();
        EXPECT_EQ(url->href(), c.href);
    }
}

// Inputs that would take quadratic time, deep recursion or overflowing
// counters in a careless parser.
TEST(UrlParse, HandlesLargeInputs) {
    std::string dots = "http://h/";
    for (int i = 0; i < 100000; ++i) dots += "a/";
    for (int i = 0; i < 100001; ++i) dots += "../";
    auto url = parse(dots);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->href(), "http://h/");

    url = parse("http://h:" + std::string(100000, '0') + "8080/");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->port(), 8080);

    url = parse("http://" + std::string(100000, '@') + "h/");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->username().size(), 3u * 99999);

    url = parse("http://" + std::string(100000, '1') + "/");
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error().kind, UrlErrorKind::InvalidIpv4Address);

    url = parse(std::string(100000, ' ') + "sc:" + std::string(100000, '\t') + "x" + std::string(100000, '\x01'));
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->href(), "sc:x");
}

// ICU encodes at most 1000 code points per label as Punycode; a longer label
// fails, although the URL rules set no length limit.
TEST(UrlParse, RejectsLabelsPastIcusPunycodeLimit) {
    std::string label;
    for (int i = 0; i < 1000; ++i) label += "\xC3\xA9";
    EXPECT_TRUE(parse("http://" + label + "/").ok());
    label += "\xC3\xA9";
    const auto url = parse("http://" + label + "/");
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error().kind, UrlErrorKind::IdnaError);
}

}  // namespace
}  // namespace tessel::url
