// The URL Standard's own test data, read at test time: every parsing case
// without a base URL, and every host of toascii.json through the parser.
#include <gtest/gtest.h>

#include <string>

#include "dump.hpp"
#include "idna_data_gaps.hpp"
#include "json_cases.hpp"
#include "platform/url/url.hpp"

namespace tessel::url {
namespace {

using testing::escaped;
using testing::JsonCase;

std::string case_name(std::string_view file, const JsonCase& c) {
    return std::string(file) + " case #" + std::to_string(c.index) + ", input \"" +
           escaped(c.get("input").value_or("")) + "\"";
}

// urltestdata.json: an object without "base" (or with a null one) is parsed
// alone; "failure" means the parse must fail, otherwise href and every
// component getter must match. The serialisation must also parse back to
// itself.
TEST(UrlConformance, ParsesEveryCaseWithoutBase) {
    std::string problem;
    const auto cases = testing::read_conformance_file("urltestdata.json", &problem);
    ASSERT_TRUE(cases) << problem;
    std::size_t checked = 0;
    for (const JsonCase& c : *cases) {
        if (c.get("base")) continue;
        ++checked;
        SCOPED_TRACE(case_name("urltestdata.json", c));
        const auto url = parse(c.get("input").value_or(""));
        if (c.has("failure")) {
            EXPECT_FALSE(url.ok()) << "parsed as " << escaped(url->href());
            continue;
        }
        if (!url.ok()) {
            ADD_FAILURE() << "failed with \"" << url.error().message() << "\", expected "
                          << escaped(c.get("href").value_or(""));
            continue;
        }
        EXPECT_EQ(url->href(), c.get("href"));
        EXPECT_EQ(testing::protocol_of(*url), c.get("protocol"));
        EXPECT_EQ(url->username(), c.get("username"));
        EXPECT_EQ(url->password(), c.get("password"));
        EXPECT_EQ(testing::host_of(*url), c.get("host"));
        EXPECT_EQ(testing::hostname_of(*url), c.get("hostname"));
        EXPECT_EQ(testing::port_of(*url), c.get("port"));
        EXPECT_EQ(url->path(), c.get("pathname"));
        EXPECT_EQ(testing::search_of(*url), c.get("search"));
        EXPECT_EQ(testing::hash_of(*url), c.get("hash"));
        const auto again = parse(url->href());
        EXPECT_TRUE(again.ok() && *again == *url) << "serialisation does not parse back to itself";
    }
    EXPECT_GT(checked, 500u) << "too few cases without a base: is urltestdata.json complete?";
}

// toascii.json, as the web's tests run it: the host of "https://{input}/x";
// a null output means the parse fails. Cases that need newer Unicode data
// than ICU has are run but not compared (idna_data_gaps.hpp).
TEST(UrlConformance, BringsEveryToAsciiHostToAscii) {
    std::string problem;
    const auto cases = testing::read_conformance_file("toascii.json", &problem);
    ASSERT_TRUE(cases) << problem;
    ASSERT_GT(cases->size(), 50u);
    std::size_t gaps = 0;
    for (const JsonCase& c : *cases) {
        SCOPED_TRACE(case_name("toascii.json", c));
        const std::string input = c.get("input").value_or("");
        const auto expected = c.get("output");
        const auto url = parse("https://" + input + "/x");
        if (testing::find_idna_data_gap("toascii.json", input)) {
            ++gaps;
            continue;
        }
        if (!expected) {
            EXPECT_FALSE(url.ok()) << "parsed as " << escaped(url->href());
            continue;
        }
        if (!url.ok()) {
            ADD_FAILURE() << "failed with \"" << url.error().message() << "\", expected " << *expected;
            continue;
        }
        EXPECT_EQ(url->host(), *expected);
        EXPECT_EQ(url->path(), "/x");
        EXPECT_EQ(url->href(), "https://" + *expected + "/x");
    }
    EXPECT_EQ(gaps, testing::count_idna_data_gaps("toascii.json")) << "a listed gap is no longer in the data";
}

}  // namespace
}  // namespace tessel::url
