#include <gtest/gtest.h>

#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_field;
using testing::read_parent_field;

// Only the value varies because every row is read under the url key; null and empty values both
// dump nothing.
struct FieldCase {
    std::string_view value;   // written after "url: " on line 3
    std::string_view result;  // the entry's fields, or the message
};


// URLs are texts or mappings of value and date; the parser's failure text is
// the message, with the quoted text under "value".
const FieldCase url_cases[] = {
    {"https://example.org/a b", "url=https://example.org/a%20b"},
    {"{value: 'https://example.org', date: 2020-05-17}", "url=https://example.org/ @2020 m4 d16"},
    {"{value: 'https://example.org'}", "url=https://example.org/"},
    {"{value: 'https://example.org', date: ~}", "url=https://example.org/"},
    {"{value: !!int 'https://x.org'}", "url=https://x.org/"},
    {"a/path", "error: k.url: relative URL without a base at line 3 column 8"},
    {"{value: a/path}", "error: k.url.value: relative URL without a base: \"a/path\" at line 3 column 16"},
    {"'http://[::1'", "error: k.url: invalid IPv6 address at line 3 column 8"},
    {"'http://a:99999'", "error: k.url: invalid port number at line 3 column 8"},
    {"'http://'", "error: k.url: empty host at line 3 column 8"},
    {"'http://1.2.3.256'", "error: k.url: invalid IPv4 address at line 3 column 8"},
    {"'http://a<b'", "error: k.url: invalid domain character at line 3 column 8"},
    {"{url: 'https://x.org'}", "error: k.url: missing field `value` at line 3 column 8"},
    {"{value: 'https://a.org', value: b}", "error: k.url: duplicate field `value` at line 3 column 8"},
    {"{value: 'https://x.org', Date: 2020}", "url=https://x.org/"},
    {"{value: 'https://x.org', date: 2020-13-01}", "error: k.url.date: month not in interval 1-12 at line 3 column 39"},
    {"{value: [a]}", "error: k.url.value: invalid type: sequence, expected a string representing an URL at line 3 column 16"},
    {"42", "error: k.url: invalid type: integer `42`, expected a URL string or a dictionary with \"value\" and an optional \"date\" at line 3 column 8"},
    {"true", "error: k.url: invalid type: boolean `true`, expected a URL string or a dictionary with \"value\" and an optional \"date\" at line 3 column 8"},
    {"[a]", "error: k.url: invalid type: sequence, expected a URL string or a dictionary with \"value\" and an optional \"date\" at line 3 column 8"},
    {"!x y", "error: k.url: invalid type: enum, expected a URL string or a dictionary with \"value\" and an optional \"date\" at line 3 column 8"},
    {"~", ""},
    {"", ""},
};

TEST(YamlUrl, ReadsTextsAndMappings) {
    for (const FieldCase& c : url_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read_field("url", c.value), c.result);
    }
    // Numbered keys are taken as value and date on this path; with only a year, the date prints as
    // @2020.
    EXPECT_EQ(read_parent_field("url", "{0: 'https://x.org', 1: 2020}"), "url=https://x.org/ @2020");
    // An inner type error surfaces here as the untagged OneOrMany failure at the entry, not as
    // k.url.value at column 16.
    EXPECT_EQ(read_parent_field("url", "{value: 5}"), "error: k: data did not match any variant of untagged enum OneOrMany at line 2 column 3");
}

}  // namespace
}  // namespace tessel::io
