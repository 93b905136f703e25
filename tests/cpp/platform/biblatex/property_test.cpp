// Properties over real-world-shaped BibTeX (documents of bench/gen_bibtex.py
// in data/) and the recovery pre-filter with this parser as its validator.
//
// The lossless document parser decides which texts count as readable
// BibTeX: every text it reads without failed blocks must come out of this
// parser either read, with every span inside the text, or as one error whose
// span lies inside the text. Whole documents, each entry alone, prefixes cut
// at block boundaries and entries with one byte deleted or inserted make the
// texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/biblatex/biblatex.hpp"
#include "platform/biblatex/fields.hpp"
#include "raw/document.hpp"
#include "raw/sanitize.hpp"

namespace tessel::biblatex {
namespace {

const char* const fixtures[] = {"generated-1.bib", "generated-15.bib", "generated-25.bib", "generated-29.bib",
                                "generated-125.bib"};

std::string read_fixture(const char* name) {
    std::ifstream file(std::string(TESSEL_BIBLATEX_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

// This parser as the pre-filter's validator.
const raw::EntryValidator validator = [](std::string_view source) -> Result<raw::BlockReading, std::string> {
    auto read = validate_entry_syntax(source);
    if (!read) return Err{std::move(read.error())};
    return raw::BlockReading{std::move(read->keys), std::move(read->abbreviations)};
};

bool has_failed_blocks(std::string_view text) {
    const raw::RawDocument document = raw::parse_bibtex_document(text);
    for (std::size_t i = 0; i < document.block_count(); ++i)
        if (document.block_kind(i) == raw::BlockKind::Failed) return true;
    return false;
}

::testing::AssertionResult inside(std::string_view text, Span span, std::string_view what) {
    if (span.start <= span.end && span.end <= text.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " span " << span.start << "-" << span.end << " outside text of "
                                         << text.size() << " bytes";
}

// Runs every typed read over every field; read errors must point inside.
void check_reads(std::string_view text, const Entry& entry) {
    for (const Field& field : entry.fields) {
        EXPECT_TRUE(inside(text, field.span, field.name));
        for (const Chunk& chunk : field.value) EXPECT_TRUE(inside(text, chunk.span, field.name));
        (void)read_names(entry, field.name);
        (void)read_list(entry, field.name);
        (void)read_text(entry, field.name);
        (void)read_integer_or_chunks(entry, field.name);
        (void)read_page_ranges(entry, field.name);
        (void)read_language_list(entry, field.name);
        (void)read_language(entry, field.name);
        if (auto integer = read_integer(entry, field.name); !integer) {
            EXPECT_TRUE(inside(text, integer.error().span, field.name));
        }
    }
    (void)read_editors(entry);
    for (DateField which : {DateField::Date, DateField::Event, DateField::Url})
        if (auto date = read_date(entry, which); !date) {
            EXPECT_TRUE(inside(text, date.error().span, "date"));
        }
}

// Read, or rejected with a span inside the text; true when read.
bool check_text(std::string_view text) {
    auto parsed = parse_bibliography(text);
    if (!parsed) {
        EXPECT_TRUE(inside(text, parsed.error().span, parsed.error().text())) << text;
        return false;
    }
    for (const Entry& entry : parsed->entries) {
        EXPECT_TRUE(inside(text, entry.span, "entry"));
        EXPECT_TRUE(inside(text, entry.key_span, "key"));
        check_reads(text, entry);
    }
    return true;
}

TEST(BiblatexProperty, ReadableBibtexIsReadOrRejectedInside) {
    std::size_t checked = 0;
    std::size_t read = 0;
    auto check = [&](std::string_view text) {
        ++checked;
        read += check_text(text) ? 1 : 0;
    };
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        const std::string document_text = read_fixture(name);
        ASSERT_FALSE(document_text.empty());
        const raw::RawDocument document = raw::parse_bibtex_document(document_text);

        if (!has_failed_blocks(document_text)) check(document_text);
        for (std::size_t i = 5; i < document.block_count(); i += 5) {
            const std::string_view prefix = std::string_view(document_text).substr(0, document.block_span(i).start);
            if (!has_failed_blocks(prefix)) check(prefix);
        }
        for (const raw::RawEntry entry : document.entries()) {
            const std::string source(entry.source());
            // Every entry the generator writes well passes on its own.
            EXPECT_TRUE(validate_entry_syntax(source).ok()) << source;
            check(source);
            for (std::size_t k = 1; k < 5; ++k) {
                const std::size_t at = source.size() * k / 5;
                std::string deleted = source;
                deleted.erase(at, 1);
                if (!has_failed_blocks(deleted)) check(deleted);
                for (char c : std::string_view("{}\"\\$#,=%@~-")) {
                    std::string inserted = source;
                    inserted.insert(at, 1, c);
                    if (!has_failed_blocks(inserted)) check(inserted);
                }
            }
        }
    }
    // Most are read; the rest are entries alone without the @string
    // definitions they use, and damage that the lossless parser tolerates.
    EXPECT_GT(checked, 5000u);
    EXPECT_GT(read, checked / 2);
}

// The pre-filter drops what the lossless parser cannot read (but for the
// blocks this parser reads as one entry), repeated keys and the entries this
// parser rejects; what it leaves must then parse.
TEST(BiblatexProperty, PrefilteredDocumentsParse) {
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        const std::string document_text = read_fixture(name);
        const raw::PrefilterResult filtered =
            raw::prefilter_bibtex_for_recovery(document_text, true, true, validator);
        auto parsed = parse_bibliography(filtered.text);
        ASSERT_TRUE(parsed.ok()) << parsed.error().display();
        // Each entry kept is an entry or a failed block of the lossless parser.
        const raw::RawDocument kept = raw::parse_bibtex_document(filtered.text);
        std::size_t failed = 0;
        for (std::size_t i = 0; i < kept.block_count(); ++i) failed += kept.block_kind(i) == raw::BlockKind::Failed;
        EXPECT_EQ(parsed->entries.size(), kept.entry_count() + failed);
        EXPECT_GT(parsed->entries.size(), 30u);
    }
}

struct PrefilterCase {
    std::string_view source;
    std::string_view text;
    std::vector<std::string> notes;
};

// The validator reads one entry alone: abbreviations defined elsewhere are
// no error there; a malformed command or a stray brace is, with offsets in
// the entry's own text.
const PrefilterCase prefilter_cases[] = {
    {"@string{j = \"J\"}\n@article{a, journal = j}\n", "@string{j = \"J\"}\n@article{a, journal = j}\n", {}},
    {"@misc{a, title = {\\\"}}\n@misc{b, note = \"x}y\"}\n@misc{c}\n", "\n\n@misc{c}\n",
     {"ignored BibTeX entry \"a\" at 0..22 because syntax validation failed: malformed command: 18-20",
      "ignored BibTeX entry \"b\" at 23..45 because syntax validation failed: unexpected closing brace: 18-19"}},
    // Blocks the lossless parser fails: a line break between a field's name
    // and "=" reads as one entry here and is kept, with the month names and
    // the names defined before it; a bare value that nothing defines, and
    // an unclosed entry, are not.
    {"@string{j = {J}}\n@misc{k,\n  journal\n    = j # Feb}\n@misc{b, year = 2020a+}\n@misc{c, title = {x}\n",
     "@string{j = {J}}\n@misc{k,\n  journal\n    = j # Feb}\n\n",
     {"ignored malformed BibTeX block at 51..74: bare field value \"2020a+\" is invalid",
      "ignored malformed BibTeX block at 75..96: entry ended before closing delimiter"}},
};

TEST(BiblatexProperty, ValidatesEntriesForThePrefilter) {
    for (const PrefilterCase& c : prefilter_cases) {
        SCOPED_TRACE(c.source);
        const raw::PrefilterResult result = raw::prefilter_bibtex_for_recovery(c.source, true, true, validator);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.notes, c.notes);
        EXPECT_TRUE(parse_bibliography(result.text).ok());
    }
}

}  // namespace
}  // namespace tessel::biblatex
