// The block scanner and the entry parser, against compact dumps.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "dump.hpp"
#include "raw/document.hpp"

namespace tessel::raw {
namespace {

using testing::dump_blocks;
using testing::dump_fields;

struct BlockCase {
    std::string_view source;
    std::string_view dump;
};

// Block kinds and spans: where comments, raw text and "@" blocks end.
constexpr BlockCase block_cases[] = {
    {"", ""},
    {" \n\t\r\n", "ws 0..5"},
    {"% note\n@misc{k}", R"(comment "% note\n" 0..7 | entry misc "k" 7..15)"},
    // A "%" comment ends at an "@" on its line that starts a whole entry.
    {"% see @misc{k}\n", R"(comment "% see " 0..6 | entry misc "k" 6..14 | ws 14..15)"},
    // ... but not when the entry reaches past the next "@" line.
    {"% see @misc{k,\n@b{j}}", R"(comment "% see @misc{k,\n" 0..15 | entry b "j" 15..20 | raw "}" 20..21)"},
    {"text @misc{k}", R"(raw "text " 0..5 | entry misc "k" 5..13)"},
    {"text @ home\n", R"(raw "text @ home\n" 0..12)"},
    {"@comment\n", R"(comment "@comment\n" 0..9)"},
    {"  @COMMENT some words\nx", R"(ws 0..2 | comment "@COMMENT some words\n" 2..22 | raw "x" 22..23)"},
    {"@comment{anything}", R"(comment "@comment{anything}" 0..18)"},
    {"@comment ( x )", R"~(comment "@comment ( x )" 0..14)~"},
    {"@commentary\n", "failed (entry opener is missing) 0..12"},
    {"@misc{k, title = {A\n@article{j}",
     "failed (entry ended before closing delimiter) 0..20 | entry article \"j\" 20..31"},
    {"@misc{k, title = {A\n", "failed (entry ended before closing delimiter) 0..20"},
    {"@foo\n@bar{x}", R"(raw "@foo\n" 0..5 | entry bar "x" 5..12)"},
    {"@foo bar\n", "failed (entry opener is missing) 0..9"},
    {"@foo\n  @bar baz\n{x}", R"(failed (entry opener is missing) 0..7 | failed (entry type "bar baz" is invalid) 7..19)"},
    // Honouring backslashes the braces never close; the plain match is taken.
    {"@misc{k, path = {C:\\}}", R"(entry misc "k" 0..22)"},
    // Both close; the plain end is followed by "}", so the honoured end wins.
    {"@misc{k, t = {a\\}b}}", R"(entry misc "k" 0..20)"},
    {"@misc{k, t = {a\\}b} }\n", R"(entry misc "k" 0..21 | ws 21..22)"},
    {"@misc(k, t = {x)})", R"(entry misc "k" 0..18)"},
    {"@misc{k, t = \"a}\"}", R"(entry misc "k" 0..18)"},
    {"@misc{k, t = {a}} % c\n", R"(entry misc "k" 0..17 | ws 17..18 | comment "% c\n" 18..22)"},
    {"@comment{it's \"q\" % x}", R"(comment "@comment{it's \"q\" % x}" 0..22)"},
    {"@misc{k, % }\n t = 1}", R"(entry misc "k" 0..20)"},
    {"@string{Foo = {x}}", R"(string "foo"="x" 0..18)"},
    {"@STRING{ Foo = {bar} }", R"(string "foo"="bar" 0..22)"},
    {"@string{}", R"(string ""="" 0..9)"},
    {"@string{a = 1, b = 2}", R"(string ""="" 0..21)"},
    {"@string{a b = 1}", R"(string ""="" 0..16)"},
    {"@string{a = 1 % why\n}", R"(string "a"="1" 0..21)"},
    {"@preamble{}", R"(preamble "" 0..11)"},
    {"@preamble{\"a\" # \"b\"}", R"(preamble "\"a\" # \"b\"" 0..20)"},
    {"@preamble{ { x } }", R"(preamble "x" 0..18)"},
    {"@preamble{ x }", R"(preamble "x" 0..14)"},
    {"@misc{}", R"(entry misc "" 0..7)"},
    {"@@article{x}", R"(raw "@" 0..1 | entry article "x" 1..12)"},
    {"@a@b{x}", R"(raw "@a" 0..2 | entry b "x" 2..7)"},
    {"@misc{k}@misc{k}", R"(entry misc "k" 0..8 | entry misc "k" 8..16)"},
    {"caf\xC3\xA9 \xE3\x80\x80@misc{k}", "raw \"caf\xC3\xA9 \xE3\x80\x80\" 0..9 | entry misc \"k\" 9..17"},
    {"\xE2\x80\xA8@misc{k}", "ws 0..3 | entry misc \"k\" 3..11"},
};

TEST(RawParse, SplitsTextIntoBlocks) {
    for (const BlockCase& c : block_cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(dump_blocks(parse_bibtex_document(c.source)), c.dump);
    }
}

// Every message of a failed block, with what fills its placeholder.
constexpr BlockCase failed_cases[] = {
    {"@{x}", R"(failed (entry type "" is invalid) 0..4)"},
    {"@a\"b{x}", R"(failed (entry type "a\"b" is invalid) 0..7)"},
    {"@-x{k}", R"(failed (entry type "-x" is invalid) 0..6)"},
    {"@misc{a b, t = 1}", R"(failed (entry key "a b" is invalid) 0..17)"},
    {"@misc{a\xC2\x85" "b, t = 1}", R"(failed (entry key "a\u{85}b" is invalid) 0..18)"},
    // U+0085 is white space: trimmed off a key's ends.
    {"@misc{a\xC2\x85, t = 1}", R"(entry misc "a" 0..17)"},
    {"@misc{k, title\n= {A}}", R"(failed (field name contains invalid character "\n") 0..21)"},
    {"@misc{k, ti[tle = {A}}", R"(failed (field name contains invalid character "[") 0..22)"},
    {"@misc{k, ti\x01tle = {A}}", R"(failed (field name contains invalid character "\u{1}") 0..22)"},
    {"@misc{k, ,, = 1}", "failed (field name is empty) 0..16"},
    {"@misc(k})", "failed (field name is empty) 0..9"},
    {"@misc{k, title = {A} year = 2020}", "failed (field title is missing a separator) 0..33"},
    {"@misc{k, Big Name = {A} x}", "failed (field Big Name is missing a separator) 0..26"},
    {"@misc(k, note} x)", "failed (field note is missing a separator) 0..17"},
    {"@misc{k, t = }", "failed (field value is missing) 0..14"},
    {"@misc{k, t = ,}", "failed (field value is missing) 0..15"},
    {"@misc{k, t = a #}", "failed (field value is missing) 0..17"},
    // The walk skips the "%" comment in the name; the value starts inside it.
    {"@misc{k, a%b = \"x\n}\"", "failed (field value ended before closing quote) 0..19 | raw \"\\\"\" 19..20"},
    {"@misc{k, p = {C:\\}, t = \"x}}", "failed (field value ended before closing quote) 0..28"},
    {"@misc{k, a%b = {x\n}}", "failed (field value ended before closing brace) 0..19 | raw \"}\" 19..20"},
    {"@misc(k, year = 2020})", R"(failed (bare field value "2020}" is invalid) 0..22)"},
    {"@misc{k, t = a+b}", R"(failed (bare field value "a+b" is invalid) 0..17)"},
    {"@misc{k, t = M\xC3\xBCller}", "failed (bare field value \"M\xC3\xBCller\" is invalid) 0..21"},
};

TEST(RawParse, FailedBlocksCarryTheirMessages) {
    for (const BlockCase& c : failed_cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(dump_blocks(parse_bibtex_document(c.source)), c.dump);
    }
}

// The outline that the recovery pre-filter reads: the same blocks, failures
// and entry keys as the full parse, and no fields.
TEST(RawParse, OutlineHasTheBlocksOfTheFullParse) {
    for (const auto& cases : {std::span<const BlockCase>(block_cases), std::span<const BlockCase>(failed_cases)}) {
        for (const BlockCase& c : cases) {
            SCOPED_TRACE(c.source);
            const RawDocument outline = parse_bibtex_outline(std::string(c.source));
            EXPECT_EQ(dump_blocks(outline), c.dump);
            EXPECT_EQ(outline.text(), c.source);
            for (std::size_t i = 0; i < outline.entry_count(); ++i) EXPECT_EQ(outline.entry(i).field_count(), 0u);
        }
    }
}

struct FieldCase {
    std::string_view source;
    std::string_view key;
    std::string_view fields;
};

// Keys, values, parts and both spans of the fields of one entry.
constexpr FieldCase field_cases[] = {
    {"@misc{k, title = { A }}", "k", R"(title braced "A" 18..21 17..22 braced:" A ")"},
    {"@misc{k, t = \"A\" # x}", "k", R"(t cat "\"A\" # x" 13..20 13..20 quoted:"A" bare:"x")"},
    {"@misc{k, t = a # {b} # \"c\"}", "k", R"(t cat "a # {b} # \"c\"" 13..26 13..26 bare:"a" braced:"b" quoted:"c")"},
    {"@misc{k,note,}", "k", R"(note none "" 12..12 12..12)"},
    {"@misc{k,, ,note,}", "k", R"(note none "" 15..15 15..15)"},
    {"@misc{k, note}", "k", R"(note none "" 13..13 13..13)"},
    {"@misc{ k ,Title={A},TITLE=2}", "k", R"(Title braced "A" 17..18 16..19 braced:"A" | TITLE bare "2" 26..27 26..27 bare:"2")"},
    {"@misc{title = {A}}", "", R"(title braced "A" 15..16 14..17 braced:"A")"},
    {"@misc{a\"b, year = 2020}", "a\"b", R"(year bare "2020" 18..22 18..22 bare:"2020")"},
    {"@misc{k, p = {C:\\}, q = 1}", "k", R"(p braced "C:\\" 14..17 13..18 braced:"C:\\" | q bare "1" 24..25 24..25 bare:"1")"},
    {"@misc{k, t = \"a \\\" {\"} b\" }", "k", R"(t quoted "a \\\" {\"} b" 14..24 13..25 quoted:"a \\\" {\"} b")"},
    {"@misc{k, % c\n t = 1 % d\n, u = 2}", "k", R"(t bare "1" 18..19 18..19 bare:"1" | u bare "2" 30..31 30..31 bare:"2")"},
    {"@misc(k, t = {x)})", "k", R"~(t braced "x)" 14..16 13..17 braced:"x)")~"},
    {"@misc{k, \xC2\xA0t\xC2\xA0 = {\xC2\xA0x}}", "k", "t braced \"x\" 18..21 17..22 braced:\"\xC2\xA0x\""},
    {"@misc{k, t = {}}", "k", R"(t braced "" 14..14 13..15 braced:"")"},
    {"@misc{k}", "k", ""},
    {"@misc{k, }", "k", ""},
};

TEST(RawParse, ReadsKeysAndFields) {
    for (const FieldCase& c : field_cases) {
        SCOPED_TRACE(c.source);
        const RawDocument document = parse_bibtex_document(c.source);
        ASSERT_EQ(document.entry_count(), 1u) << dump_blocks(document);
        EXPECT_EQ(document.entry(0).key(), c.key);
        EXPECT_EQ(dump_fields(document.entry(0)), c.fields);
    }
}

TEST(RawParse, KeepsEntryTypeSourceAndSpan) {
    const RawDocument document = parse_bibtex_document("x\n@Article ( k , t = 1 )\n");
    ASSERT_EQ(document.entry_count(), 1u);
    const RawEntry entry = document.entry(0);
    EXPECT_EQ(entry.kind(), "Article");
    EXPECT_EQ(entry.key(), "k");
    EXPECT_EQ(entry.source(), "@Article ( k , t = 1 )");
    EXPECT_EQ(entry.span(), (Span{2, 24}));
}

TEST(RawParse, IndexesKeysWithDuplicatesInOrder) {
    const RawDocument document =
        parse_bibtex_document("@misc{Smith}@misc{smith}@misc{Smith}@misc{title = 1}@misc{,}@misc{b}");
    std::string index;
    for (const RawIndexGroup& group : document.key_index()) {
        index += quote_debug(group.name) + ":";
        for (std::uint64_t p : group.positions) index += std::to_string(p);
        index += " ";
    }
    EXPECT_EQ(index, R"("Smith":02 "smith":1 "":34 "b":5 )");
    EXPECT_EQ(document.distinct_key_count(), 4u);
    EXPECT_EQ(document.entry_positions(""), (std::vector<std::uint64_t>{3, 4}));
    EXPECT_TRUE(document.entry_positions("SMITH").empty());
}

TEST(RawParse, IndexesFieldNamesIgnoringAsciiCase) {
    // Small entries scan their names; large ones go through the name table.
    for (int extra : {0, 40}) {
        SCOPED_TRACE(extra);
        std::string source = "@misc{k, Title = {A}, year = 1, TITLE = {B}, \xC3\x89" "diteur = x";
        for (int i = 0; i < extra; ++i) source += ", f" + std::to_string(i) + " = 1";
        source += ", title}";
        const RawDocument document = parse_bibtex_document(source);
        ASSERT_EQ(document.entry_count(), 1u) << dump_blocks(document);
        const RawEntry entry = document.entry(0);
        EXPECT_EQ(entry.field_positions("tItLe"),
                  (std::vector<std::uint64_t>{0, 2, static_cast<std::uint64_t>(4 + extra)}));
        EXPECT_EQ(entry.field_positions("\xC3\xA9" "diteur"), std::vector<std::uint64_t>{});
        EXPECT_EQ(entry.field_positions("\xC3\x89" "DITEUR"), std::vector<std::uint64_t>{3});
        const auto index = entry.field_index();
        ASSERT_EQ(index.size(), static_cast<std::size_t>(3 + extra));
        EXPECT_EQ(entry.distinct_name_count(), index.size());
        EXPECT_EQ(index[0].name, "title");
        EXPECT_EQ(index[0].positions.size(), 3u);
        EXPECT_EQ(index[2].name, "\xC3\x89" "diteur");
        EXPECT_EQ(entry.field(2).name(), "TITLE");
    }
}

TEST(RawParse, NestsDeeplyWithoutRecursion) {
    constexpr std::size_t depth = 100000;
    const std::string value = std::string(depth, '{') + "x" + std::string(depth, '}');
    const std::string source = "@misc{k, t = " + value + "}\n@misc{j, t = " + std::string(depth, '{') + "}";
    const RawDocument document = parse_bibtex_document(source);
    ASSERT_EQ(document.block_count(), 3u) << dump_blocks(document).substr(0, 200);
    EXPECT_EQ(document.entry(0).field(0).value().size(), value.size() - 2);
    EXPECT_EQ(document.block(2).message(), "entry ended before closing delimiter");
}

TEST(RawParse, ChecksIdentifiers) {
    EXPECT_TRUE(is_bibtex_identifier("article"));
    EXPECT_TRUE(is_bibtex_identifier("a-b:c"));
    EXPECT_TRUE(is_bibtex_identifier("\xC3\xA9t\xC3\xA9"));
    EXPECT_FALSE(is_bibtex_identifier(""));
    EXPECT_FALSE(is_bibtex_identifier(":a"));
    EXPECT_FALSE(is_bibtex_identifier("<a"));
    EXPECT_FALSE(is_bibtex_identifier("a b"));
    EXPECT_FALSE(is_bibtex_identifier("a\xC2\xA0" "b"));
    EXPECT_FALSE(is_bibtex_identifier("a\xC2\x9F"));
    EXPECT_FALSE(is_bibtex_identifier("a~"));
    EXPECT_FALSE(is_bibtex_identifier_char(U'\u3000'));
    EXPECT_TRUE(is_bibtex_identifier_char(U'\u200B'));
}

TEST(RawParse, NormalizesEntryHeaders) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"@String {x = y}", "@string{x = y}"},
        {"@Comment foo", "@comment foo"},
        {"@PREAMBLE\n ( x )", "@preamble( x )"},
        {"@Misc", "@misc"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_entry_header(text), expected) << text;
}

}  // namespace
}  // namespace tessel::raw
