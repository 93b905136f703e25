#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_library;

struct LibraryCase {
    std::string_view text;
    std::string_view result;
};

const LibraryCase library_cases[] = {
    // No document at all, a bare document marker and comments read as an
    // empty library; a top node of another kind does not.
    {"", ""},
    {"---", ""},
    {"# nothing here\n\n# at all\n", ""},
    {"~", "error: invalid type: unit value, expected a map between cite keys and entries"},
    {"- a", "error: invalid type: sequence, expected a map between cite keys and entries"},
    {"text", "error: invalid type: string \"text\", expected a map between cite keys and entries"},
    // Cite keys are the scalars' texts, whatever they look like.
    {"2020: {type: book}\ntrue: {type: book}\n~: {type: book}\n'': {type: book}",
     "2020: Book{} | true: Book{} | ~: Book{} | : Book{}"},
    {"2020: {type: book}\n\"2020\": {type: book}", "error: duplicate key 2020"},
    // The repeated key is reported before its entry is read.
    {"a: {type: book}\nb: {type: book}\na: [not, an, entry]", "error: duplicate key a"},
    {"k:", "error: k: no entry type for `k` at line 1 column 3"},
    {"a: {type: book}\nk:\n", "error: k: no entry type for `k` at line 2 column 3"},
    {"[a]: {type: book}", "error: invalid type: sequence, expected a string"},
    {"a: {type: book}\n? [a]\n: {type: book}", "error: invalid type: sequence, expected a string at line 2 column 3"},
    // Document order, not key order.
    {"zeta: {type: book}\nalpha: {type: misc}\nmid: {type: web}", "zeta: Book{} | alpha: Misc{} | mid: Web{}"},
    // Parent types default level by level from the child's resolved type.
    {"a: {type: article, parent: {parent: {}}}", "a: Article{parent=[Periodical{parent=[Misc{}]}]}"},
    {"a: {type: chapter, parent: {}}\nb: {type: entry, parent: {}}\nc: {type: anthos, parent: {}}",
     "a: Chapter{parent=[Book{}]} | b: Entry{parent=[Reference{}]} | c: Anthos{parent=[Anthology{}]}"},
    {"a: {type: legislation, parent: {}}\nb: {type: post, parent: {}}\nc: {type: audio, parent: {}}",
     "a: Legislation{parent=[Anthology{}]} | b: Post{parent=[Post{}]} | c: Audio{parent=[Audio{}]}"},
    {"a: {type: video, parent: {}}\nb: {type: web, parent: {}}\nc: {type: scene, parent: {}}\nd: {type: artwork, parent: {}}",
     "a: Video{parent=[Video{}]} | b: Web{parent=[Web{}]} | c: Scene{parent=[Video{}]} | d: Artwork{parent=[Exhibition{}]}"},
    {"a: {type: thesis, parent: [{}, {}]}", "a: Thesis{parent=[Misc{}, Misc{}]}"},
    {"a: {type: article, parent: {type: book, parent: {}}}", "a: Article{parent=[Book{parent=[Misc{}]}]}"},
    {"a: {type: chapter, parent: {type: anthology, parent: {type: web}}}",
     "a: Chapter{parent=[Anthology{parent=[Web{}]}]}"},
    // Two documents fail even when both are valid; a failing entry of the
    // first document is reported first.
    {"a: {type: book}\n---\nb: {type: book}",
     "error: deserializing from YAML containing more than one document is not supported"},
    {"a: {type: book}\n--- [", "error: deserializing from YAML containing more than one document is not supported"},
    {"a: {type: book, date: x}\n---\nb: {type: book}", "error: a.date: date format unknown at line 1 column 23"},
    // Syntax errors carry libyaml's problem, position and context.
    {"a: {type: book}\nb: {type: book\n", "error: did not find expected ',' or '}' at line 3 column 1, while parsing a flow mapping at line 2 column 4"},
    {"a: {type: book}\nb: [", "error: b: invalid type: sequence, expected a map representing a bibliography entry at line 2 column 4"},
    {"a: {type: book}\n- b", "error: did not find expected key at line 2 column 1, while parsing a block mapping"},
    {"a: {type: book}\n...\n}", "error: did not find expected <document start> at line 3 column 1"},
    // An entry reached through an alias is read again under its own key.
    {"a: &e {type: book, title: T}\nb: *e", "a: Book{title=T} | b: Book{title=T}"},
    {"a: *nowhere", "error: unknown anchor at line 1 column 4"},
    {"a: {type: book, zzz: [*nowhere]}", "error: unknown anchor at line 1 column 23"},
};

TEST(YamlLibrary, ReadsTheTopLevelMapping) {
    for (const LibraryCase& c : library_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_library(c.text), c.result);
    }
}

TEST(YamlLibrary, ParentsCarryTheCiteKey) {
    auto library = library_from_yaml("k: {type: article, parent: {parent: [{}, {}]}}");
    ASSERT_TRUE(library);
    const types::Entry& k = *library->find("k");
    ASSERT_EQ(k.parents.size(), 1u);
    EXPECT_EQ(k.parents[0].key, "k");
    ASSERT_EQ(k.parents[0].parents.size(), 2u);
    EXPECT_EQ(k.parents[0].parents[1].key, "k");
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(YamlLibrary, NestingDeeperThan128Fails) {
    // The top mapping and the entry take two levels; the parent value the rest.
    EXPECT_EQ(read_library(std::string("k: {type: misc, parent: ") + nested(126) + "}"),
              "error: k: data did not match any variant of untagged enum OneOrMany at line 1 column 4");
    EXPECT_EQ(read_library(std::string("k: {type: misc, parent: ") + nested(127) + "}"),
              "error: recursion limit exceeded at line 1 column 151");
    // Unknown keys are skipped whole, but the text itself may not nest deeper
    // either: loading stops there, before libyaml scans the rest.
    EXPECT_EQ(read_library(std::string("k: {type: misc, other: ") + nested(126) + "}"), "k: Misc{}");
    EXPECT_EQ(read_library(std::string("k: {type: misc, other: ") + nested(1000) + "}"),
              "error: recursion limit exceeded at line 1 column 150");
}

// Nine levels of nine-fold aliases (about 400 million entries if expanded)
// in under 1 KB.
std::string alias_bomb() {
    std::string text = "a0: &a0 {type: book, parent: [{}, {}, {}, {}, {}, {}, {}, {}, {}]}\n";
    for (int i = 1; i <= 9; ++i) {
        std::string prev = std::string("*a").append(std::to_string(i - 1));
        std::string name = std::string("a").append(std::to_string(i));
        text += name + std::string(": &") + name + " {type: book, parent: [";
        for (int j = 0; j < 9; ++j) text += (j ? ", " : "") + prev;
        text += "]}\n";
    }
    return text;
}

TEST(YamlLibrary, RepeatedAliasesAreBudgeted) {
    std::string text = alias_bomb();
    ASSERT_LT(text.size(), 1024u);
    EXPECT_EQ(read_library(text), "error: a3.parent[7].parent[1].parent[5]: repetition limit exceeded at line 2 column 56");
    // Reuse within the budget reads normally.
    EXPECT_EQ(read_library("p: &p {type: book, title: P}\na: {type: chapter, parent: *p}\nb: {type: chapter, parent: *p}"),
              "p: Book{title=P} | a: Chapter{parent=[Book{title=P}]} | b: Chapter{parent=[Book{title=P}]}");
}

}  // namespace
}  // namespace tessel::io
