// The value readers one by one, where a whole entry would hide the detail
// (chunk boundaries, absent versus empty parts, the language table).
#include <gtest/gtest.h>

#include "kestrine/interop/biblatex.hpp"

namespace tessel::interop {
namespace {

using biblatex::Chunk;
using biblatex::ChunkKind;
using types::StringChunk;

// Wraps each (text, kind) pair in its own Chunk with the middle member value-initialized, so a
// test can set chunk boundaries exactly; those boundaries are what the merging readers below act
// on.
biblatex::Chunks chunks(std::initializer_list<std::pair<std::string_view, ChunkKind>> parts) {
    biblatex::Chunks out;
    for (const auto& [text, kind] : parts) out.push_back(Chunk{std::string(text), {}, kind});
    return out;
}

// The four strings are read in the order family, given, prefix, suffix, as the checks show; alias
// and comma_suffix are never set from this input.
TEST(PersonFromBiblatex, KeepsTheFamilyNameAndDropsEmptyParts) {
    const types::Person full = person_from_biblatex({"Doe", "Jane", "van", "Jr."});
    EXPECT_EQ(full.name(), "Doe");
    EXPECT_EQ(full.given_name(), "Jane");
    EXPECT_EQ(full.prefix(), "van");
    EXPECT_EQ(full.suffix(), "Jr.");
    EXPECT_FALSE(full.alias());
    EXPECT_FALSE(full.comma_suffix());
    // The parser has split the particles off: none is looked for in "Doe".
    EXPECT_TRUE(full.particles_apart());

    // Empty given, prefix and suffix become absent, not empty: the whole Person equals one built
    // from only name and particles_apart.
    const types::Person family = person_from_biblatex({"Doe", "", "", ""});
    const types::Person doe(types::PersonParts{.name = "Doe", .particles_apart = true});
    EXPECT_EQ(family, doe);
    // An empty family name is kept as "" rather than dropped, while the given name is still read.
    const types::Person given = person_from_biblatex({"", "Jane", "", ""});
    EXPECT_EQ(given.name(), "");
    EXPECT_EQ(given.given_name(), "Jane");
}

TEST(FormatStrings, MergeNeighboursButNotListItems) {
    // The two Normal neighbours "a" and "b" join into "ab", but the Verbatim and Math chunks keep
    // their own entries, so kinds are never mixed in one chunk.
    const auto merged = chunked_string_from_chunks(
        chunks({{"a", ChunkKind::Normal}, {"b", ChunkKind::Normal}, {"C", ChunkKind::Verbatim}, {"x", ChunkKind::Math}}));
    EXPECT_EQ(merged.chunks, (std::vector<StringChunk>{{"ab", types::ChunkKind::Normal},
                                                       {"C", types::ChunkKind::Verbatim},
                                                       {"x", types::ChunkKind::Math}}));

    const std::vector<biblatex::Chunks> items = {chunks({{"A", ChunkKind::Normal}}), chunks({{"B", ChunkKind::Normal}})};
    // The ", " separator is appended to the first item's Normal chunk, giving "A, ", yet "B"
    // starts a new chunk. Items are never merged with each other, and no short form is made.
    const auto list = format_string_from_chunk_list(items);
    EXPECT_EQ(list.value.chunks,
              (std::vector<StringChunk>{{"A, ", types::ChunkKind::Normal}, {"B", types::ChunkKind::Normal}}));
    EXPECT_FALSE(list.short_form);

    // A Verbatim item cannot take the separator, so ", " becomes a Normal chunk of its own between
    // "A" and "B".
    const std::vector<biblatex::Chunks> verbatim = {chunks({{"A", ChunkKind::Verbatim}}),
                                                    chunks({{"B", ChunkKind::Normal}})};
    EXPECT_EQ(format_string_from_chunk_list(verbatim).value.chunks,
              (std::vector<StringChunk>{{"A", types::ChunkKind::Verbatim},
                                        {", ", types::ChunkKind::Normal},
                                        {"B", types::ChunkKind::Normal}}));

    EXPECT_EQ(format_string_from_text("Master's thesis").value.chunks,
              (std::vector<StringChunk>{{"Master's thesis", types::ChunkKind::Normal}}));
}

// Index i is cast straight to biblatex::Language, so this relies on the enum counting 0 to 42 in
// the table's order. The de, de-AT, de-CH triple appears twice because two runs of enumerators
// give the same tags, and no tag carries variants.
TEST(LanguageFromBiblatex, GivesEveryTag) {
    // In the parser's language order.
    constexpr std::string_view tags[] = {
        "eu", "bg", "ca", "hr", "cs", "da", "nl", "en-US", "en-UK", "en-CA", "en-AU", "en-NZ", "et", "fi", "fr",
        "de", "de-AT", "de-CH", "de", "de-AT", "de-CH", "el", "hu", "is", "it", "lv", "lt", "mr", "nb", "nn",
        "pl", "pt-BR", "pt-PT", "ro", "ru", "sr-Latn", "sr-Cyrl", "sk", "sl", "es", "sv", "tr", "uk",
    };
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        SCOPED_TRACE(tags[i]);
        const types::LanguageId id = language_from_biblatex(static_cast<biblatex::Language>(i));
        EXPECT_EQ(id.to_string(), tags[i]);
        EXPECT_TRUE(id.variants.empty());
    }
}

// A Range yields its end point: start 2001-02 and end 2005 give year 2005 with no month, and the
// uncertain flag becomes approximate.
TEST(DateFromBiblatex, TakesOnePointOfARange) {
    biblatex::Date range;
    range.form = biblatex::DateForm::Range;
    range.start = {2001, 2, std::nullopt};
    range.end = {2005, std::nullopt, std::nullopt};
    range.uncertain = true;
    const types::Date end = date_from_biblatex(range);
    EXPECT_EQ(end.year, 2005);
    EXPECT_FALSE(end.month);
    EXPECT_TRUE(end.approximate);

    biblatex::Date open = range;
    // OpenEnd yields the start point instead, with year 2001 and month 2 passed through unshifted.
    // With uncertain cleared the result is not approximate.
    open.form = biblatex::DateForm::OpenEnd;
    open.uncertain = false;
    EXPECT_EQ(date_from_biblatex(open), (types::Date{2001, 2, std::nullopt, false, std::nullopt}));
    biblatex::Date approximate = open;
    // The date's own approximate flag also sets approximate, so either flag suffices.
    approximate.approximate = true;
    EXPECT_TRUE(date_from_biblatex(approximate).approximate);
    // A date given as free-text chunks has no point to take, so no date comes back.
    EXPECT_FALSE(date_from_biblatex(biblatex::DateOrChunks{chunks({{"2001", ChunkKind::Normal}})}));
}

TEST(Values, SerialNumbersUrlsAndTheAddendum) {
    types::EntryFields entry;
    // A second "doi" replaces the first, so only "2" remains; different keys sit side by side.
    insert_serial_number(entry, "doi", "1");
    insert_serial_number(entry, "doi", "2");
    insert_serial_number(entry, "arxiv", "3");
    EXPECT_EQ(*entry.serial_number, (types::SerialNumber{{"arxiv", "3"}, {"doi", "2"}}));

    // A URL containing a space is still accepted, while text with no scheme is refused.
    EXPECT_TRUE(url_from_text("https://example.org/x y"));
    EXPECT_FALSE(url_from_text("no url"));

    auto parsed = biblatex::parse_bibliography("@misc{k, addendum = {D}}");
    ASSERT_TRUE(parsed.ok());
    const biblatex::Chunks own = chunks({{"A", ChunkKind::Normal}});
    // A non-null value of the entry's own wins and comes back as the same pointer. Given null, the
    // function falls back to the parsed entry's addendum field, here "D".
    EXPECT_EQ(value_or_biblatex_addendum(&own, parsed->entries[0]), &own);
    const biblatex::Chunks* addendum = value_or_biblatex_addendum(nullptr, parsed->entries[0]);
    ASSERT_TRUE(addendum);
    EXPECT_EQ(biblatex::verbatim_text(*addendum), "D");
}

TEST(Values, NumbersKeepTheirText) {
    // Roman numerals are integers only in the integer-or-chunks shape.
    EXPECT_FALSE(maybe_numeric_from_chunks(chunks({{"IV", ChunkKind::Normal}})).is_typed());
    EXPECT_TRUE(maybe_numeric_from_biblatex(chunks({{"IV", ChunkKind::Normal}})).is_typed());
    // A word that is not a number gives nothing, and "12" reads back to the same text.
    EXPECT_FALSE(numeric_from_chunks(chunks({{"many", ChunkKind::Normal}})));
    const auto twelve = numeric_from_chunks(chunks({{"12", ChunkKind::Normal}}));
    ASSERT_TRUE(twelve);
    EXPECT_EQ(types::numeric_to_string(*twelve), "12");
}

}  // namespace
}  // namespace tessel::interop
