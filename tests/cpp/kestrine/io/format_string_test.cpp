#include <gtest/gtest.h>

#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_field;

struct FieldCase {
    std::string_view value;   // written after "title: " on line 3
    std::string_view result;  // the entry's fields, or the message
};


// Texts are parsed for braces (verbatim chunks) and dollar signs (math);
// scalars that resolve to other types are refused; mappings are tried as
// {value, short} first, then as {value, verbatim}.
const FieldCase format_cases[] = {
    {"'Foo {Bar}'", "title=Foo {Bar}"},
    {"a $x$ \\{b", "title=a $x$ \\{b"},
    {"'1984'", "title=1984"},
    {"!!str 1984", "title=1984"},
    {"'~'", "title=~"},
    {"~", ""},
    {"", ""},
    {"1984", "error: k.title: invalid type: integer `1984`, expected a formattable string or a dictionary with an optional short version at line 3 column 10"},
    {"true", "error: k.title: invalid type: boolean `true`, expected a formattable string or a dictionary with an optional short version at line 3 column 10"},
    {"1.5", "error: k.title: invalid type: floating point `1.5`, expected a formattable string or a dictionary with an optional short version at line 3 column 10"},
    {"!!int x", "error: k.title: invalid value: string \"x\", expected an integer at line 3 column 10"},
    {"'a}b'", "error: k.title: unmatched closing brace at position 1 at line 3 column 10"},
    {"{value: Foo, short: F}", "title=Foo|F"},
    {"{value: Foo, short: ~}", "title=Foo"},
    {"{value: 'a{b}', verbatim: true}", "title=a{b}"},
    {"{value: {value: 'a{b}', verbatim: true}}", "title={a\\{b\\}}"},
    {"{value: 'a}b', verbatim: true}", "title={a\\}b}"},
    {"{value: Foo, short: 5}", "title=Foo"},
    {"{0: Foo, 1: F}", "title=Foo|F"},
    {"{short: F}", "error: k.title: data did not match any variant of untagged enum Inner at line 3 column 10"},
    {"{value: 5}", "error: k.title: data did not match any variant of untagged enum Inner at line 3 column 10"},
    {"{}", "error: k.title: data did not match any variant of untagged enum Inner at line 3 column 10"},
    {"{value: 'a}b'}", "error: k.title: data did not match any variant of untagged enum Inner at line 3 column 10"},
    {"{value: !x Foo}", "error: k.title.value: untagged and internally tagged enums do not support enum input at line 3 column 18"},
    {"[a, b]", "error: k.title: invalid type: sequence, expected a formattable string or a dictionary with an optional short version at line 3 column 10"},
    {"!x Foo", "error: k.title: invalid type: enum, expected a formattable string or a dictionary with an optional short version at line 3 column 10"},
};

TEST(YamlFormatString, ReadsTextsAndMappings) {
    for (const FieldCase& c : format_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read_field("title", c.value), c.result);
    }
    EXPECT_EQ(read_field("publisher", "'ACM {Press}'"), "publisher=ACM {Press} @ -");
}

TEST(YamlFormatString, KeepsChunkKinds) {
    auto library = library_from_yaml("k: {type: misc, title: 'Foo {Bar} $x$', note: {value: {value: 'a{b}', verbatim: true}}}");
    ASSERT_TRUE(library);
    const types::Entry& k = *library->find("k");
    ASSERT_EQ(k.title->value.chunks.size(), 4u);
    EXPECT_EQ(k.title->value.chunks[1], (types::StringChunk{"Bar", types::ChunkKind::Verbatim}));
    EXPECT_EQ(k.title->value.chunks[3], (types::StringChunk{"x", types::ChunkKind::Math}));
    ASSERT_EQ(k.note()->value.chunks.size(), 1u);
    EXPECT_EQ(k.note()->value.chunks[0], (types::StringChunk{"a{b}", types::ChunkKind::Verbatim}));
}

}  // namespace
}  // namespace tessel::io
