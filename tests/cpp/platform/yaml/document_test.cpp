#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "dump.hpp"
#include "platform/yaml/document.hpp"

namespace tessel::yaml {
namespace {

using testing::dump_events;

struct EventCase {
    std::string_view text;
    std::string_view events;
};

// Which scalars are kept as views of the source: one-line plain and quoted
// scalars without escapes, also after multi-byte characters (the positions
// libyaml reports count characters, not bytes).
constexpr EventCase event_cases[] = {
    {"", ""},
    {"# only a comment\n", ""},
    {"---", "_"},
    {"---\n...\n", "_"},
    {"a:\n- ", "{ a [ _ ] }"},
    {"a: b", "{ a b }"},
    {"a: [1, 'x', \"y\"]", "{ a [ 1 'x' \"y\" ] }"},
    {"\xC3\xA9\xC3\xA9: '\xC3\xA9''x'\nb: \"\xE2\x82\xAC\\ty\"\nc: \xC3\xA9 z", "{ \xC3\xA9\xC3\xA9 '\xC3\xA9'x'= b \"\xE2\x82\xAC\ty\"= c \xC3\xA9 z }"},
    {"a: x\n  y", "{ a x y= }"},
    {"a: |\n  x\n", "{ a |x\n= }"},
    {"a: >\n  x\n", "{ a >x\n= }"},
    {"\xEF\xBB\xBF" "a: b\r\nc: d", "{ a b c d }"},
    {"a: &x [1]\nb: *x", "{ a [ 1 ] b *2 }"},
    {"a: &x 1\na: &x 2\nb: *x", "{ a 1 a 2 b *4 }"},
    {"a: !Book\nb: !!int 3\nc: !<tag:yaml.org,2002:str> s\nd: ! x", "{ a <!Book>_ b <tag:yaml.org,2002:int>3 c <tag:yaml.org,2002:str>s d <!>x }"},
    {"!x {a: b}", "<!x>{ a b }"},
};

TEST(YamlDocument, RecordsTheEventsOfTheFirstDocument) {
    for (const EventCase& c : event_cases) {
        SCOPED_TRACE(c.text);
        Document doc = Document::load(c.text);
        EXPECT_EQ(dump_events(doc), c.events);
        EXPECT_FALSE(doc.error().has_value());
        EXPECT_FALSE(doc.has_more_documents());
    }
}

TEST(YamlDocument, LinksCollectionsToTheirEnds) {
    Document doc = Document::load("a: [1, {b: c}]\nd: e");
    auto events = doc.events();
    ASSERT_EQ(events.size(), 12u);
    EXPECT_EQ(events[0].link, 12u);  // the top mapping
    EXPECT_EQ(events[2].link, 9u);   // [1, {b: c}]
    EXPECT_EQ(events[4].link, 8u);   // {b: c}
    EXPECT_EQ(events[2].mark, (Mark{0, 3}));
    EXPECT_EQ(events[9].mark, (Mark{1, 0}));  // d
}

struct ErrorCase {
    std::string_view text;
    std::string_view events;  // what was loaded before the error
    std::string_view error;
};

constexpr ErrorCase error_cases[] = {
    {"a: [1\n", "{ a [ 1", "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 4"},
    {"a: b\n- c", "{ a b", "did not find expected key at line 2 column 1, while parsing a block mapping"},
    {"a: *x", "{ a", "unknown anchor at line 1 column 4"},
    {"a: \xFF", "", "invalid leading UTF-8 octet at position 3"},
    {"a: 1\n...\n]", "{ a 1 }", "did not find expected <document start> at line 3 column 1"},
};

TEST(YamlDocument, KeepsTheErrorThatEndsTheDocument) {
    for (const ErrorCase& c : error_cases) {
        SCOPED_TRACE(c.text);
        Document doc = Document::load(c.text);
        EXPECT_EQ(dump_events(doc), c.events);
        ASSERT_TRUE(doc.error().has_value());
        EXPECT_EQ(doc.error()->to_string(), c.error);
    }
}

std::string times(std::string_view unit, std::size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Block mappings nested by indentation, level n on line n at column n.
std::string indented(std::size_t levels) {
    std::string out;
    for (std::size_t level = 0; level < levels; ++level) out += std::string(level, ' ') + "a:\n";
    return out;
}

struct DepthCase {
    std::string text;
    std::size_t events;     // loaded before the error
    std::string_view error;  // "" when the document loads whole
};

// libyaml's scanner works on every open flow level at each token, so reading
// on past the limit would cost time quadratic in the text: loading stops at
// the first collection nested deeper than 128, in flow or block style,
// before libyaml scans further.
TEST(YamlDocument, StopsAtTheFirstCollectionTooDeep) {
    const DepthCase cases[] = {
        {times("[", 128) + times("]", 128), 256, ""},
        {times("[", 65536), 128, "recursion limit exceeded at line 1 column 129"},
        {times("{", 65536), 128, "recursion limit exceeded at line 1 column 129"},
        {"a: " + times("[", 127) + "x" + times("]", 127) + "\nb: " + times("{", 65536), 385,
         "recursion limit exceeded at line 2 column 131"},
        {times("- ", 100000), 128, "recursion limit exceeded at line 1 column 257"},
        {times("? ", 100000), 128, "recursion limit exceeded at line 1 column 257"},
        {indented(2000), 256, "recursion limit exceeded at line 129 column 129"},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Document doc = Document::load(c.text);
        EXPECT_EQ(doc.events().size(), c.events);
        EXPECT_EQ(doc.error() ? doc.error()->to_string() : "", c.error);
    }
    // The limit is the caller's.
    EXPECT_FALSE(Document::load(times("[", 200) + times("]", 200), 200).error());
    EXPECT_EQ(Document::load(times("[", 3), 2).error()->to_string(), "recursion limit exceeded at line 1 column 3");
}

TEST(YamlDocument, StopsAtASecondDocument) {
    for (std::string_view text : {"a: 1\n---\nb: 2", "a: 1\n--- [", "--- a\n--- b\n"}) {
        SCOPED_TRACE(text);
        Document doc = Document::load(text);
        EXPECT_TRUE(doc.has_more_documents());
        EXPECT_FALSE(doc.error().has_value());
    }
}

}  // namespace
}  // namespace tessel::yaml
