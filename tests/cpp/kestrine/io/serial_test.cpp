/*
 * Checks how the YAML reader turns serial-number and language fields into the dumped entry text or
 * an exact error message. Rows go through read_field and are compared whole, and two values are
 * also checked through read_parent_field. Serial numbers print as name:value pairs sorted by name,
 * and a single scalar is stored under the name serial. An unquoted 1501.00010 is read as a number
 * and prints as 1501.0001, while quoting keeps the text. A null field prints nothing.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "dump.hpp"

namespace tessel::io {
namespace {

using testing::read_field;
using testing::read_parent_field;

// field is the key written in the YAML, which for "serial" differs from the dumped name
// serial-number.
struct FieldCase {
    std::string_view field;
    std::string_view value;   // written after the key on line 3
    std::string_view result;  // the entry's fields, or the message
};

constexpr std::string_view choice = "error: k: data did not match any variant of untagged enum Choice at line 2 column 3";

// Serial numbers are a mapping of names to texts or numbers, or one value
// named "serial"; numbers are stored as their plain text.
const FieldCase serial_cases[] = {
    {"serial-number", "{doi: 10.1000/182, pmid: 12345678}", "serial-number=doi:10.1000/182,pmid:12345678"},
    {"serial-number", "978-3-16-148410-0", "serial-number=serial:978-3-16-148410-0"},
    {"serial", "{isbn: a, isbn: b}", "serial-number=isbn:b"},
    {"serial", "{arxiv: 1501.00010}", "serial-number=arxiv:1501.0001"},
    {"serial", "{arxiv: '1501.00010'}", "serial-number=arxiv:1501.00010"},
    {"serial", "{x: 0x1F, y: 0123, z: 2.0, w: -5, v: 18446744073709551615}", "serial-number=v:18446744073709551615,w:-5,x:31,y:0123,z:2"},
    {"serial", "{pmid: 1, doi: 2, arxiv: 3}", "serial-number=arxiv:3,doi:2,pmid:1"},
    {"serial", "{DOI: a, doi: b}", "serial-number=DOI:a,doi:b"},
    {"serial", "{inf: .inf, nan: .nan}", "serial-number=inf:inf,nan:NaN"},
    {"serial", "{doi: ~}", choice},
    {"serial", "{doi: true}", choice},
    {"serial", "{5: x}", choice},
    {"serial", "true", choice},
    {"serial", "[a]", choice},
    {"serial", "!x a", "error: k.serial: untagged and internally tagged enums do not support enum input at line 3 column 11"},
    {"serial", "!!null x", "error: k: invalid value: string \"x\", expected null at line 2 column 3"},
    {"serial", "~", ""},
    {"serial", "'~'", "serial-number=serial:~"},
    {"language", "en-US", "language=en-US"},
    {"language", "de_latn_ch", "language=de-Latn-CH"},
    {"language", "12", "error: k.language: Parser error: The given language subtag is invalid at line 3 column 13"},
    {"language", "en-x", "error: k.language: Parser error: Invalid subtag at line 3 column 13"},
    {"language", "[en]", "error: k.language: invalid type: sequence, expected A valid Unicode Language Identifier at line 3 column 13"},
    {"language", "{en: US}", "error: k.language: invalid type: map, expected A valid Unicode Language Identifier at line 3 column 13"},
    {"language", "~", ""},
};

TEST(YamlSerialAndLanguage, ReadsSerialNumbersAndLanguages) {
    for (const FieldCase& c : serial_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read_field(c.field, c.value), c.result);
    }
    EXPECT_EQ(read_parent_field("language", "12"), "error: k: data did not match any variant of untagged enum OneOrMany at line 2 column 3");
    EXPECT_EQ(read_parent_field("serial", "{doi: 10.1/x}"), "serial-number=doi:10.1/x");
}

}  // namespace
}  // namespace tessel::io
