#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_library;

struct ParentCase {
    std::string_view parent;  // written after "k: {type: misc, parent: "
    std::string_view result;  // the dumped entry k, or the message
};

constexpr std::string_view one_of = "error: k: data did not match any variant of untagged enum OneOrMany at line 1 column 4";

// A parent value is one entry (a mapping, or a positional sequence) or a
// list of entries, read from a buffered copy; any failure inside becomes the
// one OneOrMany message at the entry, except failures of the buffering.
const ParentCase parent_cases[] = {
    {"~", one_of},
    {"", one_of},
    {"[]", "Misc{}"},
    {"{}", "Misc{parent=[Misc{}]}"},
    {"[Book]", "Misc{parent=[Book{}]}"},
    {"[~, [], A title]", "Misc{parent=[Misc{title=A title}]}"},
    {"[~, ~, A title]", one_of},
    {"[{title: A}, {title: B}]", "Misc{parent=[Misc{title=A}, Misc{title=B}]}"},
    {"[{Book: ~}]", "Misc{parent=[Book{}]}"},
    {"[[Book], [Web]]", "Misc{parent=[Book{}, Web{}]}"},
    {"{title: A, parent: {title: B, parent: {title: C}}}", "Misc{parent=[Misc{title=A; parent=[Misc{title=B; parent=[Misc{title=C}]}]}]}"},
    // Keys of buffered entries: numbers select fields by position.
    {"{2: Two}", "Misc{parent=[Misc{title=Two}]}"},
    {"{'2': Two}", "Misc{parent=[Misc{}]}"},
    {"{28: x, 99: y}", "Misc{parent=[Misc{}]}"},
    {"{true: x}", one_of},
    {"{-1: x}", one_of},
    {"{title: A, title: B}", one_of},
    {"{serial: 1, serial-number: 2}", one_of},
    {"{date: 2021-02-29}", one_of},
    {"{type: {Book: ~}}", "Misc{parent=[Book{}]}"},
    {"{type: {book: ~}}", "Misc{parent=[Book{}]}"},
    {"{type: {19: ~}}", "Misc{parent=[Book{}]}"},
    {"{type: {30: ~}}", one_of},
    {"{type: {Book: x}}", one_of},
    {"{type: {Book: ~, Web: ~}}", one_of},
    {"{type: 19}", one_of},
    // Local tags and integers beyond 64 bits fail the buffering itself, also
    // under keys that the entry would skip.
    {"{type: !Book }", "error: k.parent.type: untagged and internally tagged enums do not support enum input at line 1 column 32"},
    {"{other: [!x y]}", "error: k.parent.other[0]: untagged and internally tagged enums do not support enum input at line 1 column 34"},
    {"{other: 18446744073709551616}",
     "error: k.parent.other: invalid type: integer `18446744073709551616` as u128, expected any value at line 1 column 33"},
    {"{other: -9223372036854775809}",
     "error: k.parent.other: invalid type: integer `-9223372036854775809` as i128, expected any value at line 1 column 33"},
    // Field values of every form from buffered content.
    {"{author: [Doe, {name: Roe, comma-suffix: true}], editor: ~, date: {0: 2020, 1: 4}}",
     "Misc{parent=[Misc{author=[Doe, Roe +comma]; date=2020 m4}]}"},
    {"{author: {name: 1234}}", one_of},
    {"{publisher: {0: ACM, 1: Berlin}, url: {0: 'https://a.org', 1: 2020}, language: de}",
     "Misc{parent=[Misc{publisher=ACM @ Berlin; url=https://a.org/ @2020; language=de}]}"},
    {"{language: 12}", one_of},
    {"{affiliated: [[Doe, translator]], title: {value: T, short: S}}",
     "Misc{parent=[Misc{title=T|S; affiliated=[translator[Doe]]}]}"},
    {"{affiliated: {names: Doe, role: {translator: ~}}}", "Misc{parent=[Misc{affiliated=[translator[Doe]]}]}"},
    {"{volume: 3, page-range: 5, runtime: '01:30:00', time-range: {0: '00:01', 1: '00:05'}}",
     "Misc{parent=[Misc{volume=#3; page-range=#5; time-range=#00:01-00:05; runtime=#01:30:00}]}"},
    {"{runtime: \"01:30:00\\n\"}", "Misc{parent=[Misc{runtime='01:30:00\n'}]}"},
    {"{serial-number: {doi: 10.1/x}, volume-total: 4}", "Misc{parent=[Misc{volume-total=4; serial-number=doi:10.1/x}]}"},
};

TEST(YamlParent, ReadsParentsFromBufferedValues) {
    for (const ParentCase& c : parent_cases) {
        SCOPED_TRACE(c.parent);
        std::string text = std::string("k: {type: misc, parent: ") + std::string(c.parent) + "}";
        std::string result = read_library(text);
        if (result.starts_with("k: ")) result.erase(0, 3);
        EXPECT_EQ(result, c.result);
    }
}

TEST(YamlParent, PositionalEntriesHoldAtMost28Fields) {
    std::string nulls_25;
    for (int i = 0; i < 25; ++i) nulls_25 += ", ~";
    EXPECT_EQ(read_library(std::string("k: {type: misc, parent: [Book, [], A title") + nulls_25 + "]}"),
              "k: Misc{parent=[Book{title=A title}]}");
    EXPECT_EQ(read_library(std::string("k: {type: misc, parent: [Book, [], A title") + nulls_25 + ", ~]}"), one_of);
}

TEST(YamlParent, AliasesAreCopied) {
    EXPECT_EQ(read_library("a: &a {type: book, title: A, <<: {title: B}}\nk: {type: chapter, parent: *a}"),
              "a: Book{title=A} | k: Chapter{parent=[Book{title=A}]}");
}

TEST(YamlParent, DeepChainsTakeTheNestingBudget) {
    auto chain = [](int levels) {
        std::string text = "k: {type: misc, parent: ";
        for (int i = 0; i < levels; ++i) text += "{parent: ";
        text += "{}";
        text.append(static_cast<std::size_t>(levels), '}');
        return text + "}";
    };
    auto ok = library_from_yaml(chain(125));
    ASSERT_TRUE(ok);
    EXPECT_EQ(read_library(chain(126)).substr(0, 38), "error: recursion limit exceeded at lin");
}

}  // namespace
}  // namespace tessel::io
