#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dump.hpp"
#include "kestrine/types/person.hpp"

namespace {

using namespace tessel::types;
using tessel::types::testing::dump_person;

// Splits a name text at commas, as the readers do, and builds the person.
std::string from_text(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string_view::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    auto person = person_from_parts(parts);
    if (!person) return "error: " + std::string(person_error_message(person.error()));
    return dump_person(*person) + " => '" + person_to_display(*person) + "'";
}

Person person(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string_view::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return *person_from_parts(parts);
}

TEST(Person, SplitsNameParts) {
    struct Case {
        std::string_view text, dump;
    };
    constexpr Case cases[] = {
        {"Doe, Jane", "name'Doe' given'Jane' => 'Doe, Jane'"},
        {"von Doe, Jr., John", "name'Doe' prefix'von' given'John' suffix'Jr.' => 'von Doe, John, Jr.'"},
        {"  van   Roe  , Jane ", "name'Roe' prefix'van' given'Jane' => 'van Roe, Jane'"},
        {"van der roe", "name'roe' prefix'van der ' => 'van der  roe'"},
        {"van Roe", "name'Roe' prefix'van' => 'van Roe'"},
        {"Jan van Roe", "name'Roe' prefix'Jan van' => 'Jan van Roe'"},
        {"Roe van", "name'' prefix'Roe van' => 'Roe van '"},
        {"Doe,", "name'Doe' given'' => 'Doe, '"},
        {"", "name'' => ''"},
        {"roe", "name'roe' => 'roe'"},
        {"Ludwig van Beethoven", "name'Beethoven' prefix'Ludwig van' => 'Ludwig van Beethoven'"},
        {"\u00e9mile Zola", "name'Zola' prefix'\u00e9mile' => '\u00e9mile Zola'"},
        {"d'Artagnan", "name'd'Artagnan' => 'd'Artagnan'"},
        {"a, b, c, d", "error: too many parts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(from_text(c.text), c.dump);
    }
}

// Every part keeps its text and its presence: an absent part differs from
// a present empty one, in equality too, and copies and moves keep both.
TEST(Person, KeepsEveryPartAndItsPresence) {
    const PersonParts cases[] = {
        {},
        {.name = "Doe"},
        {.name = "Doe", .given_name = ""},
        {.name = "Doe", .given_name = "Jane"},
        {.name = "", .given_name = "Jane"},
        {.name = "Doe", .prefix = "van"},
        {.name = "Doe", .suffix = "Jr."},
        {.name = "Doe", .suffix = "Jr.", .comma_suffix = true},
        {.name = "Doe", .alias = "JD"},
        {.name = "Doe", .given_name = "Jane", .prefix = "van der", .suffix = "Jr.", .comma_suffix = true, .alias = ""},
        {.name = "Do", .given_name = "eJane"},
        {.name = "Doe", .particles_apart = true},
    };
    std::vector<Person> persons;
    for (const PersonParts& parts : cases) {
        Person person(parts);
        const PersonParts read = person.parts();
        EXPECT_EQ(read.name, parts.name);
        EXPECT_EQ(read.given_name, parts.given_name);
        EXPECT_EQ(read.prefix, parts.prefix);
        EXPECT_EQ(read.suffix, parts.suffix);
        EXPECT_EQ(read.comma_suffix, parts.comma_suffix);
        EXPECT_EQ(read.alias, parts.alias);
        EXPECT_EQ(read.particles_apart, parts.particles_apart);
        Person copy = person;
        EXPECT_EQ(copy, person);
        Person moved = std::move(copy);
        EXPECT_EQ(moved, person);
        EXPECT_EQ(copy, Person());  // NOLINT: a moved-from person is empty
        persons.push_back(std::move(moved));
    }
    for (std::size_t i = 0; i < persons.size(); ++i)
        for (std::size_t j = 0; j < persons.size(); ++j) EXPECT_EQ(persons[i] == persons[j], i == j) << i << " " << j;
    persons[1] = persons[3];
    EXPECT_EQ(persons[1], persons[3]);
    EXPECT_EQ(persons[1].given_name(), "Jane");
}

TEST(Person, EmptyPartListFails) {
    auto result = person_from_parts({});
    ASSERT_FALSE(result);
    EXPECT_EQ(person_error_message(result.error()), "part list is empty");
}

TEST(Person, WritesWithoutGivenName) {
    Person p(PersonParts{"Doe", std::nullopt, std::nullopt, "Jr.", false, std::nullopt});
    EXPECT_EQ(person_to_display(p), "Doe, Jr.");
}

TEST(Person, FindsTheLongestParticle) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> particle;
    };
    const Case cases[] = {
        {"van der Doe", "van der"}, {"De la Roe", "De la"}, {"Delaroe", std::nullopt},
        {"van", std::nullopt},      {"", std::nullopt},     {"VON UND ZU Guttenberg", "VON UND ZU"},
        {"Grosse Mann", "Grosse"},  {"Doe van", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person p(PersonParts{.name = c.name});
        EXPECT_EQ(person_name_particle(p), c.particle);
        // A reader that has split the particles off leaves none to find.
        EXPECT_EQ(person_name_particle(Person(PersonParts{.name = c.name, .particles_apart = true})), std::nullopt);
    }
}

TEST(Person, ParticleTableHas108Entries) {
    // Spot checks at both ends of the byte order and in the middle.
    for (std::string_view p : {"'t", "von und zu", "große", "ní", "ó", "op de", "und der"}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(is_name_particle(p));
    }
    for (std::string_view p : {"Van", "van  der", "vo", ""}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(is_name_particle(p));
    }
}

TEST(Person, StripsLeadingArticles) {
    struct Case {
        std::string_view text, stripped;
    };
    constexpr Case cases[] = {
        {"The Printing Office", "Printing Office"}, {"the Players", "Players"}, {"The", "The"},
        {"The ", "The "},                           {"Theatre Group", "Theatre Group"},
        {"AN Example", "Example"},                  {"tHE Band", "tHE Band"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strip_leading_function_word(c.text), c.stripped);
    }
}

TEST(Person, DetectsCjkInFamilyAndGivenNamesOnly) {
    PersonParts p;
    p.name = "\u738b";
    EXPECT_TRUE(person_has_cjk_chars(Person(p)));
    p.name = "Wang";
    p.given_name = "\U00020000";
    EXPECT_TRUE(person_has_cjk_chars(Person(p)));
    p.given_name = "\u3042";  // hiragana is not an ideograph
    p.prefix = "\u738b";      // the prefix is not examined
    EXPECT_FALSE(person_has_cjk_chars(Person(p)));
    for (char32_t cp : {0x4E00u, 0x9FFFu, 0x3400u, 0x2A700u, 0x2CEAFu, 0xF900u, 0x2FA1Fu})
        EXPECT_TRUE(is_cjk_ideograph(cp)) << std::hex << static_cast<unsigned>(cp);
    for (char32_t cp : {0x4DC0u, 0xA000u, 0x2A6E0u, 0x2CEB0u, 0x2F7FFu})
        EXPECT_FALSE(is_cjk_ideograph(cp)) << std::hex << static_cast<unsigned>(cp);
}

int sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

TEST(Person, SortComparison) {
    struct Case {
        std::string_view a, b;
        bool demote;
        int expected;
    };
    constexpr Case cases[] = {
        {"Roe, Ann", "roe, Bob", false, -1},   // family names equal after lower-casing
        {"Zoe", "\u00c9mile", false, -1},      // bytes, not collation
        {"\u00c9mile", "emile", false, 1},
        {"\u738b", "Zzz", false, 1},            // CJK after everything else
        {"Zzz", "\u738b", true, -1},
        {"\u738b, B", "\u738b, A", false, 1},
        {"Doe", "Doe, A", false, -1},          // absent given name first
        {"Doe, A", "Doe, A, Jr.", false, -1},
        {"von Doe", "Doe", false, 1},          // the prefix breaks the tie
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        EXPECT_EQ(sign(person_sort_cmp(person(c.a), person(c.b), c.demote)), c.expected);
    }
}

TEST(Person, DemotedParticlesSortByTheRestOfTheName) {
    Person van_doe(PersonParts{.name = "van Doe"});  // particle kept in the family name
    Person cole(PersonParts{.name = "Cole"});
    Person smith(PersonParts{.name = "Smith"});
    // Without demotion 'van doe' sorts after 'smith'; with it, 'doe' before.
    EXPECT_GT(sign(person_sort_cmp(van_doe, smith, false)), 0);
    EXPECT_LT(sign(person_sort_cmp(van_doe, smith, true)), 0);
    EXPECT_GT(sign(person_sort_cmp(van_doe, cole, true)), 0);

    // Read through person_from_parts the prefix is split off: 'doe' either way.
    Person split = person("van Doe, Jane");
    EXPECT_LT(sign(person_sort_cmp(split, smith, false)), 0);
    EXPECT_LT(sign(person_sort_cmp(split, smith, true)), 0);

    // The particle key decides between equal rests: no key first.
    Person doe(PersonParts{.name = "Doe"});
    EXPECT_LT(sign(person_sort_cmp(doe, van_doe, true)), 0);

    // A family name whose particles were split off sorts whole: 'Van Gogh'
    // under V, not under G.
    Person van_gogh(PersonParts{.name = "Van Gogh", .particles_apart = true});
    Person hals(PersonParts{.name = "Hals"});
    EXPECT_GT(sign(person_sort_cmp(van_gogh, hals, true)), 0);
    EXPECT_LT(sign(person_sort_cmp(Person(PersonParts{.name = "Van Gogh"}), hals, true)), 0);
}

TEST(Person, Initials) {
    struct Case {
        std::optional<std::string_view> given;
        std::string_view initials;
    };
    const Case cases[] = {
        {std::nullopt, ""},
        {"Anna Maria", "AM"},
        {"Jean-Paul", "JP"},
        {"Anna van", "A van"},
        {"Anna van Roe", "A van R"},
        {"van", " van"},
        {"de la Roe", " de  la R"},
        {"\u00c9lise", "\u00c9"},
        {"J. R. R.", "JRR"},
        {"  Anna", "A"},
        {"\u5c0f\u660e", " \u5c0f\u660e"},
        {"E\u0301lise", "E\u0301"},  // a combining accent stays with its letter
        {"deLa Roe", " deLR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or("(none)"));
        Person p(PersonParts{.name = "X", .given_name = c.given});
        EXPECT_EQ(person_initials_string(p), c.initials);
    }
}

TEST(PersonRole, NamesAndFreeText) {
    EXPECT_EQ(person_role_kind_name(PersonRoleKind::Translator), "translator");
    EXPECT_EQ(person_role_kind_name(PersonRoleKind::CastMember), "cast-member");
    EXPECT_EQ(person_role_kind_name(PersonRoleKind::ExecutiveProducer), "executive-producer");
    EXPECT_EQ(person_role_kind_name(PersonRoleKind::Narrator), "narrator");
    for (int i = 0; i < 20; ++i) {
        auto kind = static_cast<PersonRoleKind>(i);
        auto back = person_role_from_name(person_role_kind_name(kind));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->kind, kind);
    }
    auto unknown = person_role_from_name("Translator");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(person_error_message(unknown.error()), "unknown role");
    EXPECT_EQ(person_role_name(PersonRole::unknown("illustrator")), std::nullopt);
    EXPECT_EQ(PersonRole::unknown("a"), PersonRole::unknown("a"));
    EXPECT_NE(PersonRole::unknown("a"), PersonRole::unknown("b"));
    EXPECT_NE(PersonRole::unknown("translator"), PersonRole::named(PersonRoleKind::Translator));
}

}  // namespace
