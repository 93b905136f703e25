// Loading by path and by format name: extensions, decoding, the blank-text
// and empty-result rules, and the messages of strict loading.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "library/load.hpp"
#include "library/strict.hpp"
#include "temp_file.hpp"

namespace tessel::library {
namespace {

using testing::TempDir;

// "keys a b | note / note", or "error: message".
std::string summary(const Result<LibraryLoad, std::string>& loaded) {
    if (!loaded) return "error: " + loaded.error();
    std::string out = "keys";
    for (const auto& [key, entry] : loaded->library) out += " " + key;
    out += " |";
    for (std::size_t i = 0; i < loaded->diagnostics.size(); ++i) out += (i ? " / " : " ") + loaded->diagnostics[i];
    return out;
}

// Every "{path}" in pattern replaced by path.
std::string with_path(std::string_view pattern, const std::string& path) {
    std::string out(pattern);
    for (std::size_t at; (at = out.find("{path}")) != std::string::npos;) out.replace(at, 6, path);
    return out;
}

TEST(PathExtension, FollowsTheLastComponent) {
    struct Case {
        std::string_view path;
        std::optional<std::string_view> extension;
    };
    const Case cases[] = {
        {"refs.bib", "bib"},       {"dir/REFS.BIB", "BIB"},     {"a.tar.yaml", "yaml"},   {"dir.d/refs", std::nullopt},
        {"refs.", ""},             {".bib", std::nullopt},      {"dir/.bib", std::nullopt}, {"..bib", "bib"},
        {"..", std::nullopt},      {"dir/..", std::nullopt},    {".", std::nullopt},      {"refs.bib/", "bib"},
        {"refs.bib/.", "bib"},     {"/", std::nullopt},         {"", std::nullopt},       {"a.b\xFF", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_extension(c.path), c.extension);
    }
}

TEST(ReadLibrary, ChoosesTheFormatByExtensionBeforeReading) {
    struct Case {
        std::string_view name;
        std::string_view bytes;
        bool strict;
        std::string_view result;  // "{path}" stands for the file's path
    };
    const Case cases[] = {
        {"upper.BIB", "@misc{k,}", true, "keys k |"},
        {"upper.YML", "k: {type: book}", true, "keys k |"},
        {"lower.yaml", "k: {type: book}", false, "keys k |"},
        {"refs.biblatex", "@misc{k,}", true, "error: unsupported bibliography extension \"biblatex\""},
        {"refs.JSON", "{}", true, "error: unsupported bibliography extension \"json\""},
        {"refs.", "@misc{k,}", true, "error: unsupported bibliography extension \"\""},
        {".bib", "@misc{k,}", true, "error: bibliography path has no extension"},
        {"noext", "@misc{k,}", false, "error: bibliography path has no extension"},
        // The decoding note leads the diagnostics in both modes.
        {"cafe.bib", "@misc{k, title = {caf\xE9}}", true,
         "keys k | decoded {path} as Windows-1252-compatible text because it is not valid UTF-8"},
        {"dup.bib", "@misc{k, title = {\x81}}\n@misc{k,}", false,
         "keys k | decoded {path} as Windows-1252-compatible text because it is not valid UTF-8 / "
         "ignored duplicate BibTeX entry key \"k\" at 24..33"},
        {"bad.yaml", "k: [", true, "error: yaml parse error: k: invalid type: sequence, expected a map representing a "
                                   "bibliography entry at line 1 column 4"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.bytes);
        EXPECT_EQ(summary(read_library(path, c.strict, true)), with_path(c.result, path));
    }
    // The extension is looked at before anything is read.
    EXPECT_EQ(summary(read_library(dir.path("missing.txt"), true, true)),
              "error: unsupported bibliography extension \"txt\"");
    const std::string missing = dir.path("missing.bib");
    EXPECT_EQ(summary(read_library(missing, true, true)),
              "error: failed to read " + missing + ": No such file or directory (os error 2)");
    // Without collecting, the note goes too.
    EXPECT_EQ(summary(read_library(dir.path("cafe.bib"), false, false)), "keys k |");
}

TEST(ReadLibrary, DecodesWindows1252Text) {
    TempDir dir;
    struct Case {
        std::string_view bytes, title;
    };
    const Case cases[] = {
        {"@misc{k, title = {caf\xE9}}", "caf\xC3\xA9"},
        {"@misc{k, title = {\x81}}", "\xEF\xBF\xBD"},
        // One bad byte turns the whole file: é written in UTF-8 becomes Ã©.
        {"@misc{k, title = {\xC3\xA9 \xE9}}", "\xC3\x83\xC2\xA9 \xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto loaded = read_library(dir.write("x.bib", c.bytes), true, true);
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        const types::Entry* entry = loaded->library.find("k");
        ASSERT_TRUE(entry && entry->title);
        EXPECT_EQ(types::chunked_string_to_display(entry->title->value), c.title);
    }
}

struct ParseCase {
    std::string_view text;
    std::string_view format;
    bool strict;
    bool collect;
    std::string_view result;
};

TEST(ParseLibrary, AppliesTheFormatAndTheEmptyResultRules) {
    const ParseCase cases[] = {
        {"@misc{k,}", "BibLaTeX", true, true, "keys k |"},
        {"@misc{k,}", "bib", false, true, "keys k |"},
        {"k: {type: misc}", "YML", false, true, "keys k |"},
        {"@misc{k,}", "JSON", true, true, "error: unsupported bibliography format \"json\""},
        {"@misc{k,}", "bib tex", true, true, "error: unsupported bibliography format \"bib tex\""},
        // Blank texts load empty in both modes.
        {"", "bibtex", true, true, "keys |"},
        {" \n\t\u3000", "bibtex", false, true, "keys |"},
        {"% only a comment\n", "bibtex", true, true, "keys |"},
        {"@string{a = {A}}\n@comment{x}\n", "bibtex", true, true, "keys |"},
        // A text whose every entry is dropped fails with its notes.
        {"stray\n@misc{a, title={A}\n", "bibtex", false, true,
         "error: ignored raw BibTeX text at 0..6\nignored malformed BibTeX block at 6..25: entry ended before "
         "closing delimiter"},
        // Without collecting, a second load finds the notes.
        {"stray\n@misc{a, title={A}\n", "bibtex", false, false,
         "error: ignored raw BibTeX text at 0..6\nignored malformed BibTeX block at 6..25: entry ended before "
         "closing delimiter"},
        // Nothing readable and nothing to say: an empty library.
        {"% @misc{a,}\n", "bibtex", false, true, "keys |"},
        {"zeta: {type: misc}\nalpha: {type: misc}", "yaml", false, false, "keys zeta alpha |"},
        {"@misc{zeta,}\n@misc{alpha,}", "bibtex", true, true, "keys zeta alpha |"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(summary(parse_library(c.text, c.format, c.strict, c.collect)), c.result);
    }
}

TEST(ParseLibrary, StrictLoadingListsEveryError) {
    const ParseCase cases[] = {
        // One line per failed entry, in source order; the good one is gone.
        {"@book{a, maintitle = {M}, volume = {1}, volumes = {many}}\n@misc{b,}\n"
         "@book{c, maintitle = {M}, volume = {1}, volumes = {lots}}",
         "bibtex", true, true,
         "error: biblatex type error: invalid number: 51-55\nbiblatex type error: invalid number: 119-123"},
        {"@misc{a,}\n@misc{b, title = {B}", "bibtex", true, true, "error: biblatex parse error: unexpected end of file: 30-30"},
        {"@misc{a,}\n@misc{a,}", "bibtex", true, true, "error: biblatex parse error: duplicate key a: 16-17"},
        {"@misc{a, title = undefined}", "bibtex", true, true,
         "error: biblatex parse error: unknown abbreviation undefined: 17-26"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(summary(parse_library(c.text, c.format, c.strict, c.collect)), c.result);
    }
}

// A text in which no entry can name another is converted entry by entry as
// it is read; one that mentions "crossref" or "xdata" anywhere (here in a
// comment, which changes nothing else) goes through resolution first. Both
// give the same library, notes and errors, in the same order.
TEST(ParseLibrary, ConvertingWhileReadingChangesNothing) {
    const std::string_view texts[] = {
        "@misc{a, title = {A}}\n@misc{b, year = {20x}, month = {13}}\n@misc{a, title = {B}}\n",
        "@misc{a, year = {1999}, month = {nope}}\n@book{b, maintitle = {M}, volume = {1}, volumes = {x}}\n",
        "@book{a, maintitle = {M}, volume = {1}, volumes = {many}}\n@misc{a,}\n@misc{c, title = {C}, = x}\n",
        "@book{a, maintitle = {M}, volume = {1}, volumes = {many}}\n@misc{b,}\n@misc{b,}\n",
        "@string{q = {none}}\n@proceedings{k, note = q, eventyear = q, urldate = q}\n@misc{k2, title = q}\n",
        "junk @misc{a, title = {A}\n@misc{b, title = {B}}\n@misc{b, title = {C}}\n",
        "@misc{a, title = {A}}\n",
    };
    for (std::string_view text : texts) {
        const std::string referring = std::string(text) + "% CrossRef\n";
        ASSERT_FALSE(may_reference_entries(text));
        ASSERT_TRUE(may_reference_entries(referring));
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(std::string(text) + (strict ? " (strict)" : ""));
            EXPECT_EQ(summary(parse_library(text, "bibtex", strict, true)),
                      summary(parse_library(referring, "bibtex", strict, true)));
        }
    }
    EXPECT_TRUE(may_reference_entries("xDaTa"));
    EXPECT_FALSE(may_reference_entries("cross ref xdat a"));
}

TEST(ParseLibrarySource, SharesTheLoadedLibrary) {
    auto loaded = parse_library_source("@misc{b,}\n@misc{a,}\n", "bibtex", true, true);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ((*loaded)->library().size(), 2u);
    EXPECT_TRUE((*loaded)->diagnostics().empty());
    EXPECT_FALSE((*loaded)->keys_if_filled());
    EXPECT_FALSE((*loaded)->entry_index_if_filled());
    std::shared_ptr<const types::Library> library = (*loaded)->shared_library();
    loaded = parse_library_source("", "yaml", false, false);
    EXPECT_EQ(library->size(), 2u);
    EXPECT_EQ(parse_library_source("a: [", "yaml", false, false).error().substr(0, 17), "yaml parse error:");
}

}  // namespace
}  // namespace tessel::library
