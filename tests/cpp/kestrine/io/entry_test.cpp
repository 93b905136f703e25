#include <gtest/gtest.h>

#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_library;

struct EntryCase {
    std::string_view text;
    std::string_view result;
};

// Each entry's key table, duplicate rule, null rule and the positions that
// its messages carry.
const EntryCase entry_cases[] = {
    {"k:\n  type: book\n  title: A\n  title: B", "error: k: duplicate field `title` at line 2 column 3"},
    // A null value counts as given.
    {"k:\n  type: book\n  title: ~\n  title: B", "error: k: duplicate field `title` at line 2 column 3"},
    {"k: {type: book, serial: 1, serial-number: 2}", "error: k: duplicate field `serial-number` at line 1 column 4"},
    {"k: {type: book, serial-number: 1, serial: 2}", "error: k: duplicate field `serial-number` at line 1 column 4"},
    // Keys match exactly; others are skipped with their values.
    {"k: {type: book, Title: A, 2: B, true: C, ~: D, title : E}", "k: Book{title=E}"},
    {"k: {type: book, <<: {title: Merged}}", "k: Book{}"},
    {"m: &m {type: misc, title: M}\nk: {type: book, <<: *m}", "m: Misc{title=M} | k: Book{}"},
    {"k: {type: book, other: {date: [bad, !tag x, {y: z}]}, more: !!int x}", "k: Book{}"},
    {"k: {type: book, [title]: A}", "error: k: invalid type: sequence, expected field identifier at line 1 column 17"},
    {"k: {type: book, {a: b}: A}", "error: k: invalid type: map, expected field identifier at line 1 column 17"},
    // A key through an alias selects its field; its value's path is "?".
    {"k: {type: book, &t title: A}\nj: {type: book, *t : 5}",
     "error: j.?: invalid type: integer `5`, expected a formattable string or a dictionary with an optional short version at line 2 column 22"},
    // An entry value that is no mapping.
    {"k: {}", "error: k: no entry type for `k` at line 1 column 4"},
    {"k: ~", "error: k: invalid type: unit value, expected a map representing a bibliography entry at line 1 column 4"},
    {"k: ''", "error: k: invalid type: string \"\", expected a map representing a bibliography entry at line 1 column 4"},
    {"k: 5", "error: k: invalid type: integer `5`, expected a map representing a bibliography entry at line 1 column 4"},
    {"k: [book]", "error: k: invalid type: sequence, expected a map representing a bibliography entry at line 1 column 4"},
    // A tag on the entry's mapping sets nothing.
    {"k: !book {title: A}", "error: k: no entry type for `k` at line 1 column 4"},
    // Null values: plain null words and !!null over them; quoted texts are values.
    {"k: {type: book, title: !!null null, note: , genre: NULL}", "k: Book{}"},
    {"k:\n  type: book\n  title: !!null\n", "error: k: invalid value: string \"\", expected null at line 2 column 3"},
    {"k: {type: book, title: !!null ''}", "error: k.title: invalid value: string \"\", expected null at line 1 column 24"},
    {"k: {type: book, title: 'null', note: \"~\"}", "k: Book{title=null; note=~}"},
    {"k:\n  type: book\n  title:\n  note: N", "k: Book{note=N}"},
    // The first failing key or value decides.
    {"k: {type: book, date: x, title: 5}", "error: k.date: date format unknown at line 1 column 23"},
    {"k: {type: book, title: 5, date: x}",
     "error: k.title: invalid type: integer `5`, expected a formattable string or a dictionary with an optional short version at line 1 column 24"},
    {"k: {title: A}", "error: k: no entry type for `k` at line 1 column 4"},
    {"k: {type: book}", "k: Book{}"},
};

TEST(YamlEntry, ReadsTheEntryRecord) {
    for (const EntryCase& c : entry_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_library(c.text), c.result);
    }
}

TEST(YamlEntry, ReadsEveryField) {
    EXPECT_EQ(read_library(R"(k:
  type: article
  title: {value: Title, short: T}
  author: Doe, Jane
  date: 2021-03-04
  editor: [Roe, Poe]
  affiliated: {names: Moe, role: translator}
  publisher: {name: ACM, location: NY}
  location: Here
  organization: Org
  issue: 2
  chapter: 3
  volume: 4
  volume-total: 5
  edition: 6
  page-range: 7-9
  page-total: 10
  time-range: 00:01-00:02
  runtime: 01:00
  url: https://example.org/a
  serial-number: {doi: 10.1/2}
  language: de
  archive: Ar
  archive-location: AL
  call-number: CN
  note: No
  abstract: Ab
  genre: Ge
)"),
              "k: Article{title=Title|T; author=[Doe/Jane]; date=2021 m2 d3; editor=[Roe, Poe]; "
              "affiliated=[translator[Moe]]; publisher=ACM @ NY; location=Here; organization=Org; issue=#2; "
              "chapter=#3; volume=#4; volume-total=5; edition=#6; page-range=#7-9; page-total=10; "
              "time-range=#00:01-00:02; runtime=#01:00; url=https://example.org/a; serial-number=doi:10.1/2; "
              "language=de; archive=Ar; archive-location=AL; call-number=CN; note=No; abstract=Ab; genre=Ge}");
}

}  // namespace
}  // namespace tessel::io
