// Golden renders: a library of twenty entries of our own, cited in twelve
// citations, rendered end to end (render requests, driver, element
// renderer, outputs) in built-in styles and compared with files that were
// checked by hand against each style's rules. TESSEL_UPDATE_GOLDEN=1
// rewrites the files instead (review the difference before committing).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "library/load.hpp"
#include "render/request.hpp"
#include "style/cache.hpp"

namespace tessel::render {
namespace {

std::string read_file(const std::string& path) {
    // The file is read in binary mode so the comparison is byte for byte. A missing file reads as
    // an empty string, and the comparison then fails.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The golden directory comes from the TESSEL_GOLDEN_DIR macro. Both the library file and the
// expected outputs are read from it.
const std::string golden_dir = TESSEL_GOLDEN_DIR;

// A short helper for building a cite: a key, with an optional locator and an optional locator
// label.
CiteInput c(std::string key, std::optional<std::string> locator = std::nullopt,
            std::optional<std::string> label = std::nullopt) {
    return CiteInput{std::move(key), std::move(locator), std::move(label)};
}

// Some entries are cited more than once, for example brown2015 with locator 23 in two citations in
// a row, and the smith entries again in the last citation. This makes the styles show their forms
// for repeated cites.
std::vector<CitationCites> golden_citations() {
    return {
        {c("smith2020a")},
        {c("smith2020b"), c("smith2019")},
        {c("brown2015", "23")},
        {c("brown2015", "23")},
        {c("taylor2016a"), c("taylor2016b")},
        {c("doe2010a"), c("doe2010b")},
        {c("nguyen2018", "3", "chapter")},
        {c("w3c2021"), c("kim2022")},
        {c("mueller2017"), c("lee2021"), c("eco2014", "12-14")},
        {c("anderson2019"), c("ons2020"), c("roe")},
        {c("schmidt2019"), c("vanderberg2012"), c("garcia2018")},
        {c("smith2019"), c("smith2020a"), c("smith2020b"), c("brown2015")},
    };
}

std::string render_golden(const types::Library& library, std::string_view style_name,
                          std::optional<std::string> locale) {
    auto style = style::load_bundled_style(style_name);
    // Failures are returned as text rather than stopping the test, so they end up in the rendered
    // output and show up in the comparison.
    if (!style) return "style failed: " + style.error().message();
    const DocumentData document{&library, *style, std::move(locale)};
    auto out = render_document(document, golden_citations());
    if (!out) return "render failed: " + out.error().text;
    // The output format is: a "# citations" section with each citation's number and text, then its
    // HTML indented on the next line, followed by the bibliography as text and as HTML.
    std::string text = "# citations\n";
    for (std::size_t i = 0; i < out->citations.size(); ++i) {
        text += std::to_string(i + 1) + ". " + out->citations[i].text + "\n";
        text += "   " + out->citations[i].html + "\n";
    }
    text += "# bibliography\n" + out->bibliography.text + "\n# bibliography html\n" + out->bibliography.html + "\n";
    return text;
}

struct GoldenCase {
    const char* file;
    const char* style;
    std::optional<std::string> locale;
};

TEST(Golden, BuiltInStyles) {
    auto loaded = library::parse_library(read_file(golden_dir + "/library.bib"), "bib", true, false);
    ASSERT_TRUE(loaded) << loaded.error();
    const types::Library& library = loaded->library;
    // The library must have exactly twenty entries. If it does not, the test stops before any
    // golden file is compared or rewritten.
    ASSERT_EQ(library.size(), 20u);
    const GoldenCase cases[] = {
        {"apa", "apa", std::nullopt},
        {"ieee", "ieee", std::nullopt},
        {"chicago-author-date", "chicago-author-date", std::nullopt},
        {"chicago-fullnotes", "chicago-fullnotes", std::nullopt},
        {"modern-language-association", "modern-language-association", std::nullopt},
        {"nature", "nature", std::nullopt},
        {"alphanumeric", "alphanumeric", std::nullopt},
        {"apa-de-DE", "apa", "de-DE"},
    };
    // Only the presence of the variable is checked, so any value, even an empty one, turns on
    // update mode.
    const bool update = std::getenv("TESSEL_UPDATE_GOLDEN") != nullptr;
    for (const GoldenCase& g : cases) {
        SCOPED_TRACE(g.file);
        const std::string rendered = render_golden(library, g.style, g.locale);
        const std::string path = golden_dir + "/" + g.file + ".txt";
        if (update) {
            // In update mode the file is overwritten and the comparison is skipped, so the test
            // passes whatever was rendered.
            std::ofstream(path, std::ios::binary) << rendered;
            continue;
        }
        EXPECT_EQ(rendered, read_file(path));
    }
}

}  // namespace
}  // namespace tessel::render
