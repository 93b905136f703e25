// Disambiguation through the driver: each method alone, their escalation,
// and the helpers it compares names with.
#include <string>
#include <vector>

#include "kestrine/csl/disambiguate.hpp"
#include "support.hpp"

namespace tessel::engine::testing {
namespace {

// Author (short names unless the options say otherwise), year and suffix.
std::string author_date(std::string_view citation_attributes, std::string_view name_attributes = "") {
    return style_text(citation_attributes,
                      std::string(R"(<layout delimiter="; "><group delimiter=" "><names variable="author"><name form="short" )") +
                          std::string(name_attributes) +
                          R"(/></names><group><date variable="issued"/><text variable="year-suffix"/></group></group></layout>)");
}

struct DisambiguationCase {
    const char* name;
    std::string style;
    std::vector<types::Entry> entries;
    const char* citations;
    const char* text;
};

std::vector<DisambiguationCase> disambiguation_cases() {
    return {
        {"add-names shows as many names as needed",
         author_date(R"(disambiguate-add-names="true")", R"(et-al-min="2" et-al-use-first="1")"),
         {make_entry("a", {"Doe", "Smith", "Brown"}, 2020), make_entry("b", {"Doe", "Jones"}, 2020)},
         "a|b", "Doe, Smith et al. 2020 | Doe, Jones 2020"},
        {"add-names needs the third name",
         author_date(R"(disambiguate-add-names="true")", R"(et-al-min="2" et-al-use-first="1")"),
         {make_entry("a", {"Doe", "Smith", "Brown"}, 2020), make_entry("b", {"Doe", "Smith", "Jones"}, 2020)},
         "a,b", "Doe, Smith, Brown 2020; Doe, Smith, Jones 2020"},
        {"without add-names the year suffix separates",
         author_date(R"(disambiguate-add-year-suffix="true")", R"(et-al-min="2" et-al-use-first="1")"),
         {make_entry("a", {"Doe", "Smith"}, 2020), make_entry("b", {"Doe", "Jones"}, 2020)},
         "a|b", "Doe et al. 2020a | Doe et al. 2020b"},
        {"suffixes in order of first citation",
         author_date(R"(disambiguate-add-year-suffix="true")"),
         {make_entry("z", {"Doe"}, 2020, "Z"), make_entry("y", {"Doe"}, 2020, "Y")},
         "y|z,y", "Doe 2020a | Doe 2020b; Doe 2020a"},
        {"two cites of one entry form no group",
         author_date(R"(disambiguate-add-year-suffix="true")"),
         {make_entry("a", {"Doe"}, 2020), make_entry("b", {"Doe"}, 2021)},
         "a,a|b", "Doe 2020; Doe 2020 | Doe 2021"},
        {"by-cite: same initials need the full given name",
         author_date(R"(disambiguate-add-givenname="true")"),
         {make_entry("a", {"Doe, John"}, 2020), make_entry("b", {"Doe, Jane"}, 2020)},
         "a,b", "John Doe 2020; Jane Doe 2020"},
        {"by-cite: different initials suffice",
         author_date(R"(disambiguate-add-givenname="true")"),
         {make_entry("a", {"Doe, John"}, 2020), make_entry("b", {"Doe, Mary"}, 2020)},
         "a,b", "J. Doe 2020; M. Doe 2020"},
        {"all-names: namesakes show given names in cites that differ",
         author_date(R"(disambiguate-add-givenname="true" givenname-disambiguation-rule="all-names")"),
         {make_entry("a", {"Doe, Ann"}, 2020), make_entry("b", {"Doe, Bob"}, 2021), make_entry("c", {"Roe, Bo"}, 2021)},
         "a|b,c", "Ann Doe 2020 | Bob Doe 2021; Roe 2021"},
        {"by-cite: namesakes in cites that differ stay short",
         author_date(R"(disambiguate-add-givenname="true")"),
         {make_entry("a", {"Doe, Ann"}, 2020), make_entry("b", {"Doe, Bob"}, 2021)},
         "a|b", "Doe 2020 | Doe 2021"},
        {"all-names-with-initials cannot separate equal initials; suffixes do",
         author_date(R"(disambiguate-add-givenname="true" givenname-disambiguation-rule="all-names-with-initials" disambiguate-add-year-suffix="true")"),
         {make_entry("a", {"Doe, John"}, 2020), make_entry("b", {"Doe, Jane"}, 2020)},
         "a,b", "Doe 2020a; Doe 2020b"},
        {"no date shown: no year suffix",
         style_text(R"(disambiguate-add-year-suffix="true")",
                    R"(<layout delimiter="; "><names variable="author"><name form="short"/></names></layout>)"),
         {make_entry("a", {"Doe"}, 2020), make_entry("b", {"Doe"}, 2021)},
         "a,b", "Doe; Doe"},
        {"a layout that writes the year suffix itself shows it without a date",
         style_text(R"(disambiguate-add-year-suffix="true")",
                    R"(<layout delimiter="; "><names variable="author"><name form="short"/></names><text variable="year-suffix"/></layout>)"),
         {make_entry("a", {"Doe"}, 2020), make_entry("b", {"Doe"}, 2021)},
         "a,b", "Doea; Doeb"},
        {"disambiguate condition for every cite of the group",
         style_text("", R"(<layout delimiter="; "><names variable="author"><name form="short"/></names><choose><if disambiguate="true"><text variable="title" prefix=" "/></if></choose></layout>)"),
         {make_entry("a", {"Doe"}, 2020, "First"), make_entry("b", {"Doe"}, 2021, "Second")},
         "a,b", "Doe First; Doe Second"},
        {"given names that tell the cites apart leave the condition out",
         style_text(R"(disambiguate-add-givenname="true" givenname-disambiguation-rule="all-names")",
                    R"(<layout delimiter="; "><names variable="author"><name form="short"/></names><choose><if disambiguate="true"><text variable="title" prefix=" "/></if></choose></layout>)"),
         {make_entry("a", {"Doe, Ann"}, 2020, "First"), make_entry("b", {"Doe, Bob"}, 2021, "Second")},
         "a,b", "Ann Doe; Bob Doe"},
        {"a names state that changes nothing falls through to the condition",
         style_text(R"(disambiguate-add-givenname="true" givenname-disambiguation-rule="all-names")",
                    R"(<layout delimiter="; "><names variable="author"><name form="short"/></names><choose><if disambiguate="true"><text variable="title" prefix=" "/></if></choose></layout>)"),
         {make_entry("a", {"Doe, Ann"}, 2020, "First"), make_entry("b", {"Doe, Ann"}, 2021, "Second")},
         "a,b", "Doe First; Doe Second"},
        {"a cite resolved by having fewer names than n has no n-th person to check",
         author_date(R"(disambiguate-add-names="true" disambiguate-add-givenname="true")", R"(et-al-min="2" et-al-use-first="1")"),
         {make_entry("a", {"Doe, Ann", "Roe, Bo"}, 2020), make_entry("b", {"Doe, Ann", "Roe, Bo", "Poe, Cy"}, 2020)},
         "a,b", "Doe et al. 2020; Doe, Roe, Poe 2020"},
    };
}

TEST(Disambiguate, Methods) {
    for (const DisambiguationCase& c : disambiguation_cases()) {
        SCOPED_TRACE(c.name);
        DocumentBuilder doc(style_xml(c.style));
        doc.entries(c.entries).citations(c.citations);
        EXPECT_EQ(citations_text(doc.run()), c.text);
    }
}

TEST(Disambiguate, TwentySeventhEntryOfAGroupGetsAa) {
    DocumentBuilder doc(style_xml(author_date(R"(disambiguate-add-year-suffix="true")")));
    std::vector<types::Entry> entries;
    std::string keys;
    for (int i = 0; i < 28; ++i) {
        entries.push_back(make_entry("k" + std::to_string(i), {"Doe"}, 2020, "T" + std::to_string(i)));
        keys += (i ? "," : "") + std::string("k") + std::to_string(i);
    }
    doc.entries(std::move(entries)).citations(keys);
    const std::string text = citations_text(doc.run());
    EXPECT_NE(text.find("Doe 2020z; Doe 2020aa; Doe 2020ab"), std::string::npos) << text;
}

TEST(Disambiguate, YearSuffixKeepsTheNamesShownBefore) {
    // Three names tell a from b and c; b and c still collide and get year
    // suffixes in the same pass, still written with three names.
    DocumentBuilder doc(style_xml(author_date(R"(disambiguate-add-names="true" disambiguate-add-year-suffix="true")",
                                              R"(et-al-min="2" et-al-use-first="1")")));
    doc.entries({make_entry("a", {"Doe", "Roe", "Poe"}, 2020, "A"), make_entry("b", {"Doe", "Roe", "Moe"}, 2020, "B"),
                 make_entry("c", {"Doe", "Roe", "Moe"}, 2020, "C")})
        .citations("a,b,c");
    EXPECT_EQ(citations_text(doc.run()), "Doe, Roe, Poe 2020; Doe, Roe, Moe 2020a; Doe, Roe, Moe 2020b");
}

TEST(Disambiguate, EveryGroupOfTheDocumentGetsSuffixes) {
    DocumentBuilder doc(style_xml(author_date(R"(disambiguate-add-year-suffix="true")")));
    std::vector<types::Entry> entries;
    std::string keys;
    std::string expected;
    for (const char* family : {"A", "B", "C", "D", "E", "F"})
        for (const char* n : {"1", "2"}) {
            entries.push_back(make_entry(std::string(family) + n, {family}, 1981, n));
            keys += (keys.empty() ? "" : "|") + std::string(family) + n;
            expected += (expected.empty() ? "" : " | ") + std::string(family) + " 1981" + (*n == '1' ? "a" : "b");
        }
    doc.entries(std::move(entries)).citations(keys);
    EXPECT_EQ(citations_text(doc.run()), expected);
}

TEST(Disambiguate, SuffixesFollowTheSortedBibliography) {
    const std::string bibliography =
        R"(<bibliography><sort><key variable="title"/></sort><layout><text variable="title"/><text variable="year-suffix" prefix=" "/></layout></bibliography>)";
    DocumentBuilder doc(style_xml(style_text(
        R"(disambiguate-add-year-suffix="true")",
        R"(<layout delimiter="; "><group delimiter=" "><names variable="author"><name form="short"/></names><group><date variable="issued"/><text variable="year-suffix"/></group></group></layout>)",
        bibliography)));
    doc.entries({make_entry("z", {"Doe"}, 2020, "Zeta"), make_entry("m", {"Doe"}, 2020, "Mu"),
                 make_entry("a", {"Doe"}, 2020, "Alpha")})
        .citations("z|m,a");
    const DriverResult result = doc.run();
    EXPECT_EQ(citations_text(result), "Doe 2020c | Doe 2020b; Doe 2020a");
    EXPECT_EQ(bibliography_text(result), "Alpha a | Mu b | Zeta c");
}

TEST(Disambiguate, AnEntryInTwoGroupsGetsLettersApartFromBoth) {
    // a collides with b without a locator and with c at page 5: the three
    // are lettered together, so b and c never share a letter.
    DocumentBuilder doc(style_xml(style_text(
        R"(disambiguate-add-year-suffix="true")",
        R"(<layout delimiter="; "><group delimiter=" "><names variable="author"><name form="short"/></names><group><date variable="issued"/><text variable="year-suffix"/></group><text variable="locator"/></group></layout>)")));
    doc.entries({make_entry("a", {"Doe"}, 2020, "A"), make_entry("b", {"Doe"}, 2020, "B"),
                 make_entry("c", {"Doe"}, 2020, "C")})
        .citations("a|b|a@5|c@5");
    EXPECT_EQ(citations_text(doc.run()), "Doe 2020a | Doe 2020b | Doe 2020a 5 | Doe 2020c 5");
}

struct ComparisonCase {
    GivenNameRule rule;
    std::size_t n;
    const char* result;
};

std::string names_text(const std::vector<types::Person>& persons) {
    std::string out;
    for (const types::Person& p : persons) {
        if (!out.empty()) out += "; ";
        out += p.name();
        if (p.given_name()) out += ", " + std::string(*p.given_name());
    }
    return out;
}

TEST(Disambiguate, NamesForComparison) {
    using Rule = csl::GivennameDisambiguationRule;
    const std::vector<types::Person> list = persons({"Doe, John Paul", "Roe, Mary", "Poe"});
    const ComparisonCase cases[] = {
        {Rule::AllNames, 2, "Doe, John Paul; Roe, Mary"},
        {Rule::AllNamesWithInitials, 3, "Doe, JP; Roe, M; Poe"},
        {Rule::PrimaryName, 3, "Doe, John Paul; Roe; Poe"},
        {Rule::PrimaryNameWithInitials, 2, "Doe, JP; Roe"},
        {Rule::ByCite, 9, "Doe, John Paul; Roe, Mary; Poe"},
        {std::nullopt, 2, "Doe; Roe"},
        {Rule::AllNames, 0, ""},
    };
    for (const ComparisonCase& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(names_text(names_for_comparison(list, c.n, c.rule)), c.result);
    }
}

TEST(Disambiguate, GivenNameInitials) {
    const std::pair<const char*, const char*> cases[] = {
        {"Abc Def", "AD"},   {"A. D.", "AD"},      {"Abc-Def", "AD"},    {"Abc de", "A de"},
        {"Jean  de", "J de"}, {"", ""},      {"Éva", "É"},         {"  Ann", "A"},
    };
    for (const auto& [given, initials] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(given_name_initials(given), initials);
    }
    // ASCII names take a shortcut; a leading no-break space changes nothing
    // but sends them the long way.
    for (const char* given : {"Abc Def", "A. D.", "Abc-Def", "Abc de", "Jean  de", "  Ann", "ab cd", "x-Y z ",
                              "Abc\tde", "Ann\r\nBo", "de  la Fontaine", "J.-P.", "e e  e--e"}) {
        SCOPED_TRACE(given);
        EXPECT_EQ(given_name_initials(given), given_name_initials(std::string("\u00A0") + given));
    }
}

}  // namespace
}  // namespace tessel::engine::testing
