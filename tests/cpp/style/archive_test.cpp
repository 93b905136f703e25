#include "style/archive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tessel::style {
namespace {

// What eight threads, released at once, each get from `get`.
template <class Get>
auto race_first_callers(Get get) {
    constexpr int callers = 8;
    std::latch start(callers);
    std::vector<decltype(get())> seen(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = get();
        });
    for (std::thread& t : threads) t.join();
    return seen;
}

// One line of the data folder's MANIFEST.tsv.
struct ManifestRow {
    std::vector<std::string> names;
    std::string file;
    std::string title;
    std::string style_class;
    std::string default_locale;
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::vector<ManifestRow> read_manifest() {
    std::ifstream in(TESSEL_CSL_DIR "/MANIFEST.tsv");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ManifestRow> rows;
    std::vector<std::string> lines = split(text.str(), '\n');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        std::vector<std::string> columns = split(lines[i], '\t');
        columns.resize(9);
        rows.push_back({split(columns[0], ','), columns[1], columns[5], columns[6], columns[7]});
    }
    return rows;
}

bool is_style(const ManifestRow& row) { return row.file.rfind("styles/", 0) == 0; }

TEST(StyleArchive, EveryBuiltInStyleReadsBackItsManifest) {
    std::vector<ManifestRow> manifest = read_manifest();
    std::size_t styles = 0, without_locale = 0;
    std::vector<std::string> note;
    for (const ManifestRow& row : manifest) {
        if (!is_style(row)) continue;
        ++styles;
        SCOPED_TRACE(row.names[0]);
        std::optional<BundledStyle> bundled = bundled_style_by_name(row.names[0]);
        ASSERT_TRUE(bundled);
        EXPECT_EQ(bundled->names(), std::vector<std::string_view>(row.names.begin(), row.names.end()));
        for (const std::string& name : row.names) EXPECT_EQ(bundled_style_by_name(name), bundled);
        csl::Style decoded = decode_bundled_style(*bundled);
        const auto* style = std::get_if<csl::IndependentStyle>(&decoded);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->info.title.value, row.title);
        EXPECT_EQ(style->style_class == csl::StyleClass::Note ? "note" : "in-text", row.style_class);
        EXPECT_EQ(style->default_locale.value_or(""), row.default_locale);
        if (style->style_class == csl::StyleClass::Note) note.push_back(row.names[0]);
        if (!style->default_locale) ++without_locale;
    }
    // The manifest's 79 and the archive's own alphanumeric style.
    EXPECT_EQ(styles, 79u);
    EXPECT_EQ(note, (std::vector<std::string>{"chicago-fullnotes", "chicago-shortened-notes", "gb-7714-2015-note",
                                              "modern-humanities-research-association", "turabian-fullnote-8"}));
    EXPECT_EQ(without_locale, 17u);  // and alphanumeric: 18 built-in styles name none
    EXPECT_EQ(bundled_style_count(), 80u);
}

TEST(StyleArchive, EveryBuiltInLocaleDecodesWithItsCode) {
    std::vector<std::string> codes;
    for (const ManifestRow& row : read_manifest())
        if (!is_style(row)) codes.push_back(row.names[0]);
    ASSERT_EQ(codes.size(), 63u);
    std::vector<csl::Locale> locales = bundled_locales_decode();
    ASSERT_EQ(locales.size(), 63u);
    std::set<std::string> unique;
    for (std::size_t i = 0; i < locales.size(); ++i) {
        SCOPED_TRACE(codes[i]);
        EXPECT_EQ(locales[i].lang, codes[i]);
        EXPECT_EQ(bundled_locale_code(i), codes[i]);
        EXPECT_FALSE(locales[i].terms.empty());
        unique.insert(*locales[i].lang);
    }
    EXPECT_EQ(unique.size(), 63u);
    EXPECT_EQ(bundled_locale_code(0), "af-ZA");
    EXPECT_EQ(bundled_locale_code(62), "zh-TW");
}

TEST(StyleArchive, LocaleSetsDecodeOncePerSetAndFindCodesExactly) {
    std::vector<csl::Locale> all = bundled_locales_decode();
    for (std::size_t i = 0; i < bundled_locale_count(); ++i)
        EXPECT_EQ(bundled_locale_by_code(bundled_locale_code(i)), i);
    for (const char* code : {"", "en", "EN-US", "en-US ", "xx-XX"})
        EXPECT_EQ(bundled_locale_by_code(code), std::nullopt) << code;

    const std::vector<std::size_t> indices{*bundled_locale_by_code("de-DE"), *bundled_locale_by_code("fr-FR"),
                                           *bundled_locale_by_code("en-US")};
    const std::vector<std::size_t> sorted_indices = [&] {
        std::vector<std::size_t> out = indices;
        std::sort(out.begin(), out.end());
        return out;
    }();
    // Racing first callers of one set share one list.
    const auto seen = race_first_callers([&] { return &bundled_locale_set(sorted_indices); });
    for (const auto* list : seen) EXPECT_EQ(list, seen[0]);
    ASSERT_EQ(seen[0]->size(), 3u);
    for (std::size_t k = 0; k < sorted_indices.size(); ++k) EXPECT_EQ((*seen[0])[k], all[sorted_indices[k]]);
    // Another set is another list.
    const std::vector<csl::Locale>& english = bundled_locale_set(std::vector<std::size_t>{indices[2]});
    EXPECT_NE(&english, seen[0]);
    ASSERT_EQ(english.size(), 1u);
    EXPECT_EQ(english[0].lang, "en-US");
}

struct NameCase {
    const char* name;
    const char* style;  // first name of the style found, or null
};

const NameCase name_cases[] = {
    {"apa", "american-psychological-association"},
    {"american-psychological-association", "american-psychological-association"},
    {"APA", nullptr},
    {"mla", "modern-language-association"},
    {"mla-8", "modern-language-association"},
    {"modern-language-association-8", "modern-language-association"},
    {"vancouver", "nlm-citation-sequence"},
    {"vancouver-superscript", "nlm-citation-sequence-superscript"},
    {"ieee", "institute-of-electrical-and-electronics-engineers"},
    {"chicago-notes", "chicago-fullnotes"},
    {"cse-name-year", "council-of-science-editors-author-date"},
    {"deutsche-gesellschaft-f\xC3\xBCr-psychologie", "deutsche-gesellschaft-f\xC3\xBCr-psychologie"},
    {"deutsche-gesellschaft-fuer-psychologie", nullptr},
    {"deutsche-gesellschaft-fur-psychologie", nullptr},
    {"DEUTSCHE-GESELLSCHAFT-F\xC3\x9CR-PSYCHOLOGIE", nullptr},
    {"alphanumeric", "alphanumeric"},
    {"", nullptr},
    {"ap", nullptr},
    {"apaa", nullptr},
    {"apa ", nullptr},
};

TEST(StyleArchive, FindsStylesByExactName) {
    for (const NameCase& c : name_cases) {
        SCOPED_TRACE(c.name);
        std::optional<BundledStyle> found = bundled_style_by_name(c.name);
        if (!c.style) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->first_name(), c.style);
    }
}

TEST(StyleArchive, ArchiveOrderIsTheByteOrderOfFirstNames) {
    std::size_t names = 0;
    for (std::size_t i = 0; i < bundled_style_count(); ++i) {
        names += bundled_style(i).names().size();
        if (i > 0) {
            EXPECT_LT(bundled_style(i - 1).first_name(), bundled_style(i).first_name());
        }
    }
    EXPECT_EQ(names, 93u);
    EXPECT_EQ(bundled_style(0).first_name(), "alphanumeric");
    EXPECT_EQ(bundled_style(79).first_name(), "turabian-fullnote-8");
    EXPECT_GT(bundled_data_size(), 3'000'000u);
}

TEST(StyleArchive, AlphanumericIsTheArchivesOwnStyle) {
    csl::Style decoded = decode_bundled_style(*bundled_style_by_name("alphanumeric"));
    const auto& style = std::get<csl::IndependentStyle>(decoded);
    EXPECT_EQ(style.info.title.value, "Alphanumeric");
    ASSERT_TRUE(style.info.summary);
    EXPECT_EQ(style.info.summary->value, "Alphanumeric citations");
    EXPECT_EQ(style.info.categories, (std::vector<csl::Category>{{csl::CitationFormat::Label}}));
    EXPECT_EQ(style.style_class, csl::StyleClass::InText);
    EXPECT_FALSE(style.default_locale);
    EXPECT_FALSE(style.bibliography);
    EXPECT_TRUE(style.macros.empty());
    EXPECT_TRUE(style.initialize_with_hyphen);
    EXPECT_EQ(style.demote_non_dropping_particle, csl::DemoteNonDroppingParticle::DisplayAndSort);

    const csl::Citation& citation = style.citation;
    ASSERT_TRUE(citation.sort);
    ASSERT_EQ(citation.sort->keys.size(), 2u);
    EXPECT_EQ(*citation.sort->keys[0].variable(), csl::Variable::name(csl::NameVariable::Author));
    EXPECT_EQ(*citation.sort->keys[1].variable(), csl::Variable::date(csl::DateVariable::Issued));
    EXPECT_EQ(citation.sort->keys[0].direction, csl::SortDirection::Ascending);
    EXPECT_EQ(citation.sort->keys[1].direction, csl::SortDirection::Ascending);
    EXPECT_TRUE(citation.disambiguate_add_year_suffix);
    EXPECT_FALSE(citation.disambiguate_add_names);
    EXPECT_FALSE(citation.disambiguate_add_givenname);
    EXPECT_EQ(citation.givenname_disambiguation_rule, csl::GivennameDisambiguationRule::ByCite);
    EXPECT_EQ(citation.after_collapse_delimiter, "; ");
    EXPECT_EQ(citation.near_note_distance, 5u);

    const csl::Layout& layout = citation.layout;
    EXPECT_EQ(layout.affixes, (csl::Affixes{"[", "]"}));
    EXPECT_EQ(layout.delimiter, ", ");
    ASSERT_EQ(layout.children.size(), 1u);
    const auto& outer = std::get<csl::Group>(layout.children[0].value);
    EXPECT_EQ(outer.delimiter, ", ");
    ASSERT_EQ(outer.children.size(), 2u);
    const auto& label = std::get<csl::Group>(outer.children[0].value);
    EXPECT_FALSE(label.delimiter);
    ASSERT_EQ(label.children.size(), 2u);
    auto variable_of = [](const csl::Element& element) {
        return std::get<csl::TextVariable>(std::get<csl::Text>(element.value).source).variable;
    };
    EXPECT_EQ(variable_of(label.children[0]), csl::Variable::standard(csl::StandardVariable::CitationLabel));
    EXPECT_EQ(variable_of(label.children[1]), csl::Variable::standard(csl::StandardVariable::YearSuffix));
    EXPECT_EQ(variable_of(outer.children[1]), csl::Variable::number(csl::NumberVariable::Locator));
}

TEST(StyleArchive, DecodingTwiceGivesTwoEqualValues) {
    BundledStyle apa = *bundled_style_by_name("apa");
    csl::Style first = decode_bundled_style(apa);
    csl::Style second = decode_bundled_style(apa);
    EXPECT_EQ(first, second);
    EXPECT_NE(&std::get<csl::IndependentStyle>(first), &std::get<csl::IndependentStyle>(second));
}

// Runs in a fresh process (threadsafe death-test style re-executes the
// binary), so the list really is built here, by racing first callers.
TEST(StyleArchiveDeathTest, LocaleListIsBuiltOnceUnderConcurrentFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto seen = race_first_callers([] { return &bundled_locales(); });
            bool same = true;
            for (const auto* list : seen) same = same && list == seen[0];
            bool ok = same && seen[0]->size() == 63 && bundled_locales_build_count() == 1;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tessel::style
