#include <gtest/gtest.h>

#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_field;
using testing::read_parent_field;

struct FieldCase {
    std::string_view value;   // written after the key on line 3
    std::string_view result;  // the entry's fields, or the message
};

// Person texts are cut at every comma; mappings name the parts; a list is
// one person or a sequence of them.
const FieldCase author_cases[] = {
    {"'Doe, John'", "author=[Doe/John]"},
    {"'van Beek, Jan'", "author=[Beek/Jan +prefix van]"},
    {"'Doe, Jr., John'", "author=[Doe/John +suffix Jr.]"},
    {"'Doe, Jr., John, Sr.'", "error: k.author: too many parts at line 3 column 11"},
    {"[Poe, 'Doe, Jr., John, Sr.']", "error: k.author[1]: too many parts at line 3 column 17"},
    {"Aristo", "author=[Aristo]"},
    {"'Doe,'", "author=[Doe/]"},
    {"[Doe, John]", "author=[Doe, John]"},
    {"['Doe, John']", "author=[Doe/John]"},
    {"{name: Doe, given-name: John, comma-suffix: true}", "author=[Doe/John +comma]"},
    {"{name: Doe, prefix: von, suffix: III, alias: D}", "author=[Doe +prefix von +suffix III +alias D]"},
    {"{given-name: John}", "error: k.author: missing field `name` at line 3 column 11"},
    {"{name: 1234}", "author=[1234]"},
    {"{name: Doe, given-name: ~}", "author=[Doe]"},
    {"{name: Doe, nickname: [D]}", "author=[Doe]"},
    {"{name: A, name: B}", "error: k.author: duplicate field `name` at line 3 column 11"},
    {"{name: Doe, comma-suffix: 'true'}", "error: k.author.comma-suffix: invalid type: string \"true\", expected a boolean at line 3 column 37"},
    {"{name: [Doe]}", "error: k.author.name: invalid type: sequence, expected a string at line 3 column 18"},
    {"1234", "error: k.author: invalid type: integer `1234`, expected a name string or a dictionary with a \"name\" key at line 3 column 11"},
    {"true", "error: k.author: invalid type: boolean `true`, expected a map, a string, or a list at line 3 column 11"},
    {"1.5", "error: k.author: invalid type: floating point `1.5`, expected a map, a string, or a list at line 3 column 11"},
    {"[]", "author=[]"},
    {"[~]", "error: k.author[0]: invalid type: unit value, expected a name string or a dictionary with a \"name\" key at line 3 column 12"},
    {"[[Doe]]", "error: k.author[0]: invalid type: sequence, expected a name string or a dictionary with a \"name\" key at line 3 column 12"},
    {"!x Doe", "error: k.author: invalid type: enum, expected a map, a string, or a list at line 3 column 11"},
    {"~", ""},
    {"", ""},
};

TEST(YamlPersons, ReadsPersonLists) {
    for (const FieldCase& c : author_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read_field("author", c.value), c.result);
    }
    // In a parent the buffered integer is no name.
    EXPECT_EQ(read_parent_field("editor", "{name: 1234}"),
              "error: k: data did not match any variant of untagged enum OneOrMany at line 2 column 3");
    EXPECT_EQ(read_parent_field("editor", "[Doe, {name: Roe, given-name: ~, alias: R}]"), "editor=[Doe, Roe +alias R]");
}

// A group names persons and a role; roles are written by name, by a local
// tag, and in parents also as a mapping.
const FieldCase affiliated_cases[] = {
    {"{names: 'Doe, John', role: translator}", "affiliated=[translator[Doe/John]]"},
    {"[{names: [Doe, Roe], role: director}, {names: Poe, role: narrator}]", "affiliated=[director[Doe, Roe], narrator[Poe]]"},
    {"{names: Doe, role: !translator }", "affiliated=[translator[Doe]]"},
    {"{names: Doe, role: !cast-member ~}", "affiliated=[cast-member[Doe]]"},
    {"{names: Doe, role: !translator x}", "error: k.affiliated.role: invalid value: string \"x\", expected null at line 3 column 34"},
    {"{names: Doe, role: !director [a]}", "error: k.affiliated.role: invalid type: sequence, expected unit at line 3 column 34"},
    {"{names: Doe, role: Translator}",
     "error: k.affiliated.role: unknown variant `Translator`, expected one of `translator`, `afterword`, `foreword`, "
     "`introduction`, `annotator`, `commentator`, `holder`, `compiler`, `founder`, `collaborator`, `organizer`, "
     "`cast-member`, `composer`, `producer`, `executive-producer`, `writer`, `cinematography`, `director`, "
     "`illustrator`, `narrator` at line 3 column 34"},
    {"{names: Doe, role: editor}", "error: k.affiliated.role: unknown variant `editor`, expected one of `translator`, `afterword`, `foreword`, "
     "`introduction`, `annotator`, `commentator`, `holder`, `compiler`, `founder`, `collaborator`, `organizer`, "
     "`cast-member`, `composer`, `producer`, `executive-producer`, `writer`, `cinematography`, `director`, "
     "`illustrator`, `narrator` at line 3 column 34"},
    {"{names: Doe, role: }", "error: k.affiliated.role: unknown variant ``, expected one of `translator`, `afterword`, `foreword`, "
     "`introduction`, `annotator`, `commentator`, `holder`, `compiler`, `founder`, `collaborator`, `organizer`, "
     "`cast-member`, `composer`, `producer`, `executive-producer`, `writer`, `cinematography`, `director`, "
     "`illustrator`, `narrator` at line 3 column 34"},
    {"{names: [], role: translator}", "affiliated=[translator[]]"},
    {"{names: {name: Doe, given-name: John}, role: writer}", "affiliated=[writer[Doe/John]]"},
    {"{names: Doe}", "error: k.affiliated: missing field `role` at line 3 column 15"},
    {"{role: translator}", "error: k.affiliated: missing field `names` at line 3 column 15"},
    {"{}", "error: k.affiliated: missing field `names` at line 3 column 15"},
    {"{names: Doe, names: Roe}", "error: k.affiliated: duplicate field `names` at line 3 column 15"},
    {"{names: ~, role: translator}", "error: k.affiliated.names: invalid type: unit value, expected a map, a string, or a list at line 3 column 23"},
    {"{names: Doe, role: {translator: ~}}", "error: k.affiliated.role: invalid type: map, expected a YAML tag starting with '!' at line 3 column 34"},
    {"'Doe'", "error: k.affiliated: invalid type: string \"Doe\", expected struct PersonsWithRoles at line 3 column 15"},
    {"5", "error: k.affiliated: invalid type: integer `5`, expected struct PersonsWithRoles at line 3 column 15"},
    {"[Doe]", "error: k.affiliated[0]: invalid type: string \"Doe\", expected struct PersonsWithRoles at line 3 column 16"},
    {"[5]", "error: k.affiliated[0]: invalid type: integer `5`, expected struct PersonsWithRoles at line 3 column 16"},
    {"[~]", "error: k.affiliated[0]: invalid type: unit value, expected struct PersonsWithRoles at line 3 column 16"},
    {"[[Doe, translator]]", "error: k.affiliated[0]: invalid type: sequence, expected struct PersonsWithRoles at line 3 column 16"},
    {"[]", "affiliated=[]"},
    {"true", "error: k.affiliated: invalid type: boolean `true`, expected a map, a string, or a list at line 3 column 15"},
    {"~", ""},
};

TEST(YamlAffiliated, ReadsGroupsAndRoles) {
    for (const FieldCase& c : affiliated_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read_field("affiliated", c.value), c.result);
    }
    EXPECT_EQ(read_parent_field("affiliated", "{names: Doe, role: {translator: ~}}"), "affiliated=[translator[Doe]]");
    EXPECT_EQ(read_parent_field("affiliated", "[[Doe, translator], {names: Roe, role: {19: ~}}]"),
              "affiliated=[translator[Doe], narrator[Roe]]");
    EXPECT_EQ(read_parent_field("affiliated", "[[Doe, translator, x]]"),
              "error: k: data did not match any variant of untagged enum OneOrMany at line 2 column 3");
}

}  // namespace
}  // namespace tessel::io
