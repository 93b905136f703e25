// Every bibliography file under tests/data, read in both recovery modes:
// what each mode keeps and says, and that recovery never loses what the
// strict load reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "library/load.hpp"

namespace tessel::library {
namespace {

struct Expected {
    bool strict_loads;           // the strict load succeeds
    std::size_t entries;         // entries after recovery
    std::size_t diagnostics;     // notes of the recovering load
};

// What the files made for these tests give; bibliography files that other
// tests keep under tests/data are read too, with the general checks only.
const std::map<std::string, Expected> expected = {
    {"physics.bib", {true, 10, 0}},
    {"humanities.bib", {true, 10, 0}},
    {"messy.bib", {false, 5, 9}},
    {"windows1252.bib", {true, 1, 1}},
    {"handwritten.bib", {true, 4, 0}},
    // Strict loading stops at the one undefined journal macro.
    {"abbreviations.bib", {false, 6, 2}},
    {"library.yaml", {true, 4, 0}},
};

bool is_bibliography(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".bib" || extension == ".yaml" || extension == ".yml";
}

TEST(DataFiles, LoadInBothModes) {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(TESSEL_TEST_DATA_DIR))
        if (item.is_regular_file() && is_bibliography(item.path())) files.push_back(item.path());
    std::sort(files.begin(), files.end());
    std::size_t named = 0;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        auto strict = read_library(file.string(), true, true);
        auto report = read_library(file.string(), false, true);
        ASSERT_TRUE(report.ok()) << report.error();
        EXPECT_FALSE(report->library.empty());
        const auto it = expected.find(file.filename().string());
        if (it != expected.end() && file.parent_path() == std::filesystem::path(TESSEL_TEST_DATA_DIR)) {
            ++named;
            EXPECT_EQ(strict.ok(), it->second.strict_loads);
            EXPECT_EQ(report->library.size(), it->second.entries);
            EXPECT_EQ(report->diagnostics.size(), it->second.diagnostics);
        }
        if (!strict) {
            EXPECT_FALSE(strict.error().empty());
            continue;
        }
        // Only the decoding note can come with a strict load, and recovery
        // keeps everything a strict load reads.
        EXPECT_LE(strict->diagnostics.size(), 1u);
        EXPECT_EQ(strict->library.size(), report->library.size());
        for (const auto& [key, entry] : strict->library) {
            const types::Entry* recovered = report->library.find(key);
            ASSERT_TRUE(recovered) << key;
            EXPECT_EQ(*recovered, entry);
        }
    }
    EXPECT_EQ(named, expected.size());
}

TEST(DataFiles, MessyFileKeepsWhatCanBeRead) {
    auto loaded = read_library(TESSEL_TEST_DATA_DIR "/messy.bib", false, true);
    ASSERT_TRUE(loaded.ok());
    std::string keys;
    for (const auto& [key, entry] : loaded->library) keys += key + " ";
    EXPECT_EQ(keys, "smith2019 kowalski2021 dubois_series tanaka_data last_good ");
    const std::vector<std::string> notes = {
        "ignored duplicate BibTeX entry key \"smith2019\" at 488..630",
        "ignored malformed BibTeX block at 632..744: entry ended before closing delimiter",
        "ignored raw BibTeX text at 996..1033",
        "syntax recovery could not pre-filter BibTeX entries after parse error: unknown abbreviation "
        "journal_macro_never_defined: 1088-1115",
        "kept undefined abbreviation \"journal_macro_never_defined\" as its name in field \"howpublished\" of entry "
        "\"tanaka_data\" during literal recovery",
        "ignored BibTeX field \"month\" in entry \"smith2019\" because value \"Sept\" is not valid for normalization",
        "ignored BibTeX field \"month\" in entry \"kowalski2021\" because value \"13\" is not valid for normalization",
        "ignored BibTeX field \"year\" in entry \"kowalski2021\" because value \"2021a\" is not valid for normalization",
        "ignored BibTeX field \"volumes\" in entry \"dubois_series\" because type conversion failed: invalid number: "
        "886-890",
    };
    EXPECT_EQ(loaded->diagnostics, notes);
    const types::Entry& data = *loaded->library.find("tanaka_data");
    ASSERT_TRUE(data.note());
    // The literal rewrite escapes the bare "%" and keeps the escaped one.
    EXPECT_EQ(types::chunked_string_to_display(data.note()->value), "Spreadsheet with 5% of rows flagged, see % column");
}

}  // namespace
}  // namespace tessel::library
