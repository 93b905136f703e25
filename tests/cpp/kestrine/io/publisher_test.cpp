#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_field;
using testing::read_parent_field;

// One row holds the key, the YAML text after it, and the expected dump or message; string_view is
// enough because every row is a literal.
struct FieldCase {
    std::string_view field;
    std::string_view value;   // written after the key on line 3
    std::string_view result;  // the entry's fields, or the message
};

// Every variant name in both spellings, in the order the unknown-variant message lists them; since
// messages are compared byte for byte, this text must match it exactly.
constexpr std::string_view all_types =
    "`Article`, `article`, `Chapter`, `chapter`, `Entry`, `entry`, `Anthos`, `anthos`, `Report`, `report`, "
    "`Thesis`, `thesis`, `Web`, `web`, `Scene`, `scene`, `Artwork`, `artwork`, `Patent`, `patent`, `Case`, "
    "`case`, `Newspaper`, `newspaper`, `Legislation`, `legislation`, `Manuscript`, `manuscript`, `Post`, "
    "`post`, `Misc`, `misc`, `Performance`, `performance`, `Periodical`, `periodical`, `Proceedings`, "
    "`proceedings`, `Book`, `book`, `Blog`, `blog`, `Reference`, `reference`, `Conference`, `conference`, "
    "`Anthology`, `anthology`, `Repository`, `repository`, `Thread`, `thread`, `Video`, `video`, `Audio`, "
    "`audio`, `Exhibition`, `exhibition`, `Original`, `original`";

// Builds the whole unknown-type message so rows differ only in the rejected name and its position;
// for "!Foo " the name is Foo, without the tag's '!'.
std::string unknown_type(std::string_view name, std::string_view position) {
    return std::string("error: k.type: unknown variant `") + std::string(name) + std::string("`, expected one of ") + std::string(all_types) +
           std::string(" at ") + std::string(position);
}

// Publishers are a name text or a mapping of name and location; types are
// names, or local tags naming the type on an empty value.
const FieldCase publisher_cases[] = {
    {"publisher", "ACM", "publisher=ACM @ -"},
    {"publisher", "{name: ACM, location: New York}", "publisher=ACM @ New York"},
    {"publisher", "{location: New York}", "publisher=- @ New York"},
    {"publisher", "{}", "publisher=- @ -"},
    {"publisher", "{name: ~}", "publisher=- @ -"},
    {"publisher", "{name: A, name: B}", "error: k.publisher: duplicate field `name` at line 3 column 14"},
    {"publisher", "{name: A, city: B}", "publisher=A @ -"},
    {"publisher", "{0: ACM, 1: Berlin}", "publisher=- @ -"},
    {"publisher", "'1999'", "publisher=1999 @ -"},
    {"publisher", "1999", "error: k.publisher: invalid type: integer `1999`, expected FormatString string or dictionary with \"name\" and \"location\" at line 3 column 14"},
    {"publisher", "[ACM]", "error: k.publisher: invalid type: sequence, expected FormatString string or dictionary with \"name\" and \"location\" at line 3 column 14"},
    {"publisher", "{name: 5}", "error: k.publisher.name: invalid type: integer `5`, expected a formattable string or a dictionary with an optional short version at line 3 column 21"},
    {"publisher", "{name: {value: A, short: B}, location: 'x}'}", "error: k.publisher.location: unmatched closing brace at position 1 at line 3 column 53"},
};

TEST(YamlPublisher, ReadsNamesAndMappings) {
    for (const FieldCase& c : publisher_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read_field(c.field, c.value), c.result);
    }
    // The numbered-key mapping that read_field dumps as "publisher=- @ -" yields both a name and a
    // location on this path.
    EXPECT_EQ(read_parent_field("publisher", "{0: ACM, 1: Berlin}"), "publisher=ACM @ Berlin");
}

// result is a std::string rather than a view because unknown_type builds some of them at run time.
struct TypeCase {
    std::string_view value;   // written after "type: " in "k: {type: ...}"
    std::string result;
};

TEST(YamlEntryType, ReadsNamesAndTags) {
    const TypeCase cases[] = {
        {"book", "k: Book{}"},
        {"Book", "k: Book{}"},
        {"'book'", "k: Book{}"},
        {"!Book ", "k: Book{}"},
        {"!book ~", "k: Book{}"},
        {"!!str book", "k: Book{}"},
        {"BOOK", unknown_type("BOOK", "line 1 column 11")},
        {"Books", unknown_type("Books", "line 1 column 11")},
        {"5", unknown_type("5", "line 1 column 11")},
        {"!Foo ", unknown_type("Foo", "line 1 column 11")},
        {"!Book x", "error: k.type: invalid value: string \"x\", expected null at line 1 column 11"},
        {"[Book]", "error: k.type: invalid type: sequence, expected a YAML tag starting with '!' at line 1 column 11"},
        {"{Book: ~}", "error: k.type: invalid type: map, expected a YAML tag starting with '!' at line 1 column 11"},
        {"~", "error: k: no entry type for `k` at line 1 column 4"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(testing::read_library(std::string("k: {type: ") + std::string(c.value) + "}"), c.result);
    }
}

}  // namespace
}  // namespace tessel::io
