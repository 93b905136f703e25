// Domain to ASCII against UTS #46's conformance cases (IdnaTestV2.json, in
// the URL Standard's selection: no IPv4-like names, no cases that depend on
// STD3 rules or on the Bidi rule of non-Bidi names).
#include <gtest/gtest.h>

#include <string>

#include "dump.hpp"
#include "idna_data_gaps.hpp"
#include "json_cases.hpp"
#include "platform/url/url.hpp"

namespace tessel::url {
namespace {

using testing::escaped;

// Columns checked: "input" is handed to domain_to_ascii; "output" is the
// expected ASCII name, or null when it must fail. "comment" (the UTS #46
// error codes) is only shown on failure. The one case with an empty input is
// skipped: a URL never asks for an empty host, and the URL rules turn an
// empty result into a failure where UTS #46 alone gives "". Cases that need
// newer Unicode data than ICU has are run but not compared
// (idna_data_gaps.hpp).
TEST(IdnaConformance, MatchesEveryIdnaTestV2Case) {
    std::string problem;
    const auto cases = testing::read_conformance_file("IdnaTestV2.json", &problem);
    ASSERT_TRUE(cases) << problem;
    ASSERT_GT(cases->size(), 1000u);
    std::size_t gaps = 0;
    for (const testing::JsonCase& c : *cases) {
        const std::string input = c.get("input").value_or("");
        if (input.empty()) continue;
        const auto expected = c.get("output");
        SCOPED_TRACE("IdnaTestV2.json case #" + std::to_string(c.index) + ", input \"" + escaped(input) +
                     "\", comment \"" + c.get("comment").value_or("") + "\"");
        const auto ascii = domain_to_ascii(input);
        if (testing::find_idna_data_gap("IdnaTestV2.json", input)) {
            ++gaps;
            continue;
        }
        if (!expected) {
            EXPECT_FALSE(ascii.ok()) << "gave " << escaped(*ascii);
        } else if (!ascii.ok()) {
            ADD_FAILURE() << "failed with \"" << ascii.error().message() << "\", expected " << *expected;
        } else {
            EXPECT_EQ(*ascii, *expected);
        }
    }
    EXPECT_EQ(gaps, testing::count_idna_data_gaps("IdnaTestV2.json")) << "a listed gap is no longer in the data";
}

struct DomainCase {
    std::string_view input;
    std::string_view ascii;  // "" when it fails
    UrlErrorKind error = UrlErrorKind::IdnaError;
};

const DomainCase domain_cases[] = {
    // ASCII takes the lower-casing path, "xn--" labels included.
    {"EXAMPLE.Org", "example.org"},
    {"xn--a.XN--ZCA", "xn--a.xn--zca"},
    {"a..b.", "a..b."},
    {"Stra\xC3\x9F" "e.de", "xn--strae-oqa.de"},
    {"\xE2\x84\xAA.com", "k.com"},  // KELVIN SIGN maps to ASCII through ICU
    // What the URL rules add to UTS #46.
    {"", "", UrlErrorKind::EmptyHost},
    {"\xC2\xAD", "", UrlErrorKind::EmptyHost},  // only an ignored code point
    {"a%b", "", UrlErrorKind::InvalidDomainCharacter},
    {"a\xEF\xBC\x9A" "b", "", UrlErrorKind::InvalidDomainCharacter},  // FULLWIDTH COLON maps to ':'
    // Ill-formed UTF-8 reads as U+FFFD, which UTS #46 disallows.
    {"a\xFF.com", "", UrlErrorKind::IdnaError},
    {"\xC3", "", UrlErrorKind::IdnaError},
};

TEST(DomainToAscii, LowerCasesMapsAndRejects) {
    for (const DomainCase& c : domain_cases) {
        SCOPED_TRACE(escaped(c.input));
        const auto ascii = domain_to_ascii(c.input);
        if (c.ascii.empty()) {
            ASSERT_FALSE(ascii.ok()) << escaped(*ascii);
            EXPECT_EQ(ascii.error().kind, c.error);
        } else {
            ASSERT_TRUE(ascii.ok()) << ascii.error().message();
            EXPECT_EQ(*ascii, c.ascii);
        }
    }
}

}  // namespace
}  // namespace tessel::url
