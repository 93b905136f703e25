#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "kestrine/csl/citation_label.hpp"

namespace tessel::engine {
namespace {

using namespace testing;
using T = EntryType;

struct LabelCase {
    const char* name;
    std::function<Entry()> build;
    const char* label;
};

Entry dated(Entry e, std::int32_t y) {
    e.date = year(y);
    return e;
}

Entry authored(Entry e, std::initializer_list<std::string_view> families) {
    e.author = persons(families);
    return e;
}

const LabelCase label_cases[] = {
    {"one author", [] { return dated(authored(entry(T::Book), {"Alpha"}), 1984); }, "Alp84"},
    {"three authors", [] { return dated(authored(entry(T::Book), {"Alpha", "Beta", "Gamma"}), 1986); }, "ABG86"},
    {"five authors", [] { return dated(authored(entry(T::Book), {"Epsilon", "Z", "Y", "X", "W"}), 2019); }, "Eps+19"},
    {"an empty family name adds nothing", [] { return dated(authored(entry(T::Book), {"Alpha", ""}), 2000); }, "A00"},
    {"an empty author list falls to the organization, not the editor",
     [] {
         Entry e = dated(entry(T::Book, "key"), 1986);
         e.author.emplace();
         e.mutable_editor() = persons({"Editor"});
         e.mutable_organization() = fs("Organization");
         return e;
     },
     "Org86"},
    {"editor without author list", [] { Entry e = dated(entry(T::Book), 1990); e.mutable_editor() = persons({"Ed"}); return e; },
     "Ed90"},
    {"title fallback", [] { return dated(titled(entry(T::Book), "Rivers of {Europe}"), 1986); }, "Riv86"},
    {"organization before title",
     [] {
         Entry e = dated(titled(entry(T::Book), "Rivers"), 1986);
         e.mutable_organization() = fs("UNESCO");
         return e;
     },
     "UNE86"},
    {"key letters", [] { return dated(entry(T::Misc, "alpha:1984a"), 1984); }, "alp84"},
    {"key of digits alone", [] { return entry(T::Misc, "1984"); }, ""},
    {"a combining accent stays with its letter",
     [] { return dated(authored(entry(T::Book), {"E\u0301mile"}), 2005); }, "E\u0301mi05"},
    {"year from a visited URL",
     [] {
         Entry e = authored(entry(T::Web), {"Web"});
         e.mutable_url() = types::QualifiedUrl{*url::parse("https://example.org/"), year(2021)};
         return e;
     },
     "Web21"},
    {"year 2000", [] { return dated(authored(entry(T::Book), {"Alpha"}), 2000); }, "Alp00"},
    {"year 0", [] { return dated(authored(entry(T::Book), {"Alpha"}), 0); }, "Alp01"},
    {"year -49", [] { return dated(authored(entry(T::Book), {"Alpha"}), -49); }, "Alp50"},
    {"year from the first dated parent",
     [] { return with_parents(authored(entry(T::Article), {"Alpha"}), {entry(T::Periodical), dated(entry(T::Book), 1977)}); },
     "Alp77"},
    {"a titleless chapter stands for its book",
     [] {
         Entry book = dated(authored(entry(T::Book), {"Book"}), 1950);
         return with_parents(dated(authored(entry(T::Chapter), {"Chap"}), 2000), {book});
     },
     "Boo50"},
    {"a titled chapter is its own",
     [] {
         Entry book = dated(authored(entry(T::Book), {"Book"}), 1950);
         return titled(with_parents(dated(authored(entry(T::Chapter), {"Chap"}), 2000), {book}), "Own");
     },
     "Cha00"},
    {"an episode without directors takes the series' producers",
     [] {
         Entry series = entry(T::Video, "series");
         add_role(series, types::PersonRoleKind::ExecutiveProducer, {"Producer"});
         Entry episode = dated(entry(T::Video, "ep"), 2010);
         episode.mutable_issue() = types::maybe_typed_numeric("1");
         episode.mutable_volume() = types::maybe_typed_numeric("2");
         return with_parents(episode, {series});
     },
     "Pro10"},
    {"a film without directors takes its own producers",
     [] {
         Entry film = dated(entry(T::Video), 2010);
         add_role(film, types::PersonRoleKind::ExecutiveProducer, {"Exec"});
         return film;
     },
     "Exe10"},
    {"compilers, then translators",
     [] {
         Entry e = dated(entry(T::Book), 1999);
         add_role(e, types::PersonRoleKind::Translator, {"Trans"});
         return e;
     },
     "Tra99"},
};

TEST(CitationLabel, Labels) {
    for (const LabelCase& c : label_cases) {
        SCOPED_TRACE(c.name);
        const Entry e = c.build();
        const types::ChunkedString label = build_citation_label(e);
        ASSERT_EQ(label.chunks.size(), 1u);
        EXPECT_EQ(label.chunks[0].kind, types::ChunkKind::Normal);
        EXPECT_EQ(label.chunks[0].value, c.label);
    }
}

TEST(YearSuffixLetters, BijectiveBase26) {
    const std::pair<std::uint32_t, const char*> rows[] = {
        {0, "a"}, {25, "z"}, {26, "aa"}, {27, "ab"}, {51, "az"}, {52, "ba"}, {255, "iv"}, {256, "iw"},
        {701, "zz"}, {702, "aaa"}, {4294967295u, "mwlqkwv"},
    };
    for (auto [n, letters] : rows) {
        SCOPED_TRACE(n);
        EXPECT_EQ(year_suffix_letters(n), letters);
    }
}

}  // namespace
}  // namespace tessel::engine
