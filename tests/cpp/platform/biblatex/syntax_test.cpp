// The syntax step: blocks, fields and values to entries and chunks, and its
// errors with their spans.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "dump.hpp"
#include "platform/biblatex/biblatex.hpp"

namespace tessel::biblatex {
namespace {

using testing::dump_chunks;
using testing::dump_parsed;

struct SyntaxCase {
    std::string_view source;
    std::string_view dump;
};

const SyntaxCase syntax_cases[] = {
    {"", ""},
    {"@article{k, title = {A Title}, year = 2001}", R"(article k: title=N"A Title" | year=N"2001")"},
    {"@Book(k, Title = \"T\",)", R"(book k: title=N"T")"},
    {"@misc{k}", "misc k:"},
    {"@misc{k,}", "misc k:"},
    // Empty keys are kept; resolution decides on repeats.
    {"@misc{, note = 1}", "misc : note=N\"1\""},
    {"@conference{a} @electronic{b} @WWW{c}", "inproceedings a: ; online b: ; online c:"},
    {"@misc{k, month = jan, other = DEC}", R"(misc k: month=N"January" | other=N"December")"},
    {"@misc{k, year = -500, volume = +3}", R"(misc k: year=N"-500" | volume=N"+3")"},
    {"@string{acm = \"ACM\"}\n@STRING(Pub = {The } # acm)\n@misc{k, publisher = pub # \" Press\"}",
     R"(misc k: publisher=N"The " N"ACM" N" Press")"},
    {"@comment{x {@misc{no}} y}\n@comment ignored line @misc{no2}\n@preamble{\"\\newcommand\" # \"x\"}\n@misc{k}",
     "misc k:"},
    // Text outside blocks is skipped; "%" hides the rest of its line.
    {"junk % @misc{hidden}\n@misc{k, % c\n note = {a%b}}", R"(misc k: note=N"a%b")"},
    {"@misc{k, title = {A}, Title = {B}, TITLE = {C}}", R"(misc k: title=N"A")"},
    {"@misc{k, title = {The {DNA} of $x^2$ {and $y$}}}",
     R"(misc k: title=N"The " V"DNA" N" of " M"x^2" N" " V"and " M"y")"},
    {"@misc{k, title = {  {Spaced}  }, note = \"  x  \"}", R"(misc k: title=V"Spaced" | note=N"x")"},
    {"@misc{k, url = {http://x.org/a\\_b%20{c}}, doi = \"10.1/x\\%y\"}",
     R"(misc k: url=V"http://x.org/a_b%20{c}" | doi=V"10.1/x%y")"},
    {"@misc{k, title = \"Schr\\\"odinger's {\\\"o}\"}", R"(misc k: title=N"Schrödinger's ö")"},
};

TEST(BiblatexSyntax, ReadsBlocksFieldsAndValues) {
    for (const SyntaxCase& c : syntax_cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(dump_parsed(parse_raw_bibliography(c.source)), c.dump);
    }
}

// Errors name the token or the abbreviation and point at where it stands;
// the end of the text gives an empty span there.
const SyntaxCase error_cases[] = {
    {"@misc{k, journal = foo}", "error: unknown abbreviation foo: 19-22"},
    {"@misc{k, journal = Foo # \"x\"}", "error: unknown abbreviation Foo: 19-22"},
    {"@misc{k, title {A}}", "error: expected equals: 15-16"},
    {"@misc{k title = {A}}", "error: expected comma: 8-9"},
    {"@misc{k, title = {A} year = 1}", "error: expected comma: 21-22"},
    {"@misc{k, title = {A}", "error: unexpected end of file: 20-20"},
    {"@misc{k, title = {A", "error: unexpected end of file: 19-19"},
    {"@misc{k, title = \"A}", "error: unexpected end of file: 20-20"},
    {"@misc{k, title = }", "error: unexpected closing brace: 17-18"},
    {"@misc{k, title = , year = 1}", "error: unexpected comma: 17-18"},
    {"@misc{k, {x} = 1}", "error: unexpected opening brace: 9-10"},
    {"@misc{k, = 1}", "error: unexpected equals: 9-10"},
    {"@misc{k, title = \"a}b\"}", "error: unexpected closing brace: 19-20"},
    {"@misc{k, title = {\\\"}}", "error: malformed command: 18-20"},
    {"@misc{k, title = {x \\}}", "error: malformed command: 20-21"},
    {"@misc{k, title = {\\'\\foo}}", "error: malformed command: 18-24"},
    {"@misc k}", "error: expected opening brace: 6-7"},
    {"@{k}", "error: expected identifier: 1-2"},
    {"@string{ = \"x\"}", "error: unexpected equals: 9-10"},
    {"@string{a \"x\"}", "error: expected equals: 10-11"},
    {"@preamble{\"x\" \"y\"}", "error: expected closing brace: 14-15"},
    {"@comment{open", "error: unexpected end of file: 13-13"},
    // Abbreviations must be defined before use.
    {"@misc{k, j = later}\n@string{later = \"x\"}", "error: unknown abbreviation later: 13-18"},
    {"@misc{k, title = {\xC3\xA9}, x = \xC2\x80}", "error: expected identifier: 27-29"},
};

TEST(BiblatexSyntax, ReportsOneErrorWithItsSpan) {
    for (const SyntaxCase& c : error_cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(dump_parsed(parse_raw_bibliography(c.source)), c.dump);
    }
}

struct ValueCase {
    std::string_view value;  // written as {value}
    std::string_view chunks;
};

// TeX commands to Unicode: accents over letters and dotless i, special
// letters, symbols, ligature dashes, ties, and commands left as written.
const ValueCase tex_cases[] = {
    {"{\\\"o}", R"(N"ö")"},
    {"\\\"o \\'{e} \\`a \\^{\\i} \\~n \\=a \\.z", R"(N"ö é à î ñ ā ż")"},
    {"\\c{c} \\v s \\H{o} \\u g \\k{a} \\r a \\d{s} \\b b", R"(N"ç š ő ğ ą å ṣ ḇ")"},
    {"\\\"{\\i} \\'\\i x", R"(N"ï íx")"},
    {"Stra\\ss e, \\o, {\\O}, \\aa, \\AE, \\l, \\i", R"(N"Straße, ø, Ø, å, Æ, ł, ı")"},
    {"Stra\\ss{}e \\LaTeX{} {}x", R"(N"Straße LaTeX x")"},
    {"\\t{oo}", "N\"o\xCD\xA1o\""},
    {"\\\"{Ab}", R"(N"Äb")"},
    {"1--2, a---b, c-d, e----f", R"(N"1–2, a—b, c-d, e—-f")"},
    {"A~B", "N\"A\xC2\xA0" "B\""},
    {"\\& \\% \\$ \\# \\_ \\{x\\}", R"(N"& % $ # _ {x}")"},
    {"a \\emph{b} {\\em c} \\textbf{d}", R"(N"a " V"b" N" c " V"d")"},
    {"\\LaTeX\\ and \\foo bar \\textendash", R"(N"LaTeX and \foo bar –")"},
    {"J.\\,R. x\\\\y \\-", R"(N"J. R. x y")"},
    {"cost \\$5 and $ alone", R"(N"cost $5 and $ alone")"},
    {"$$x$$ $a\\$b$ {$c}$", R"(M"x" N" " M"a\$b" N" " V"$c" N"$")"},
    {"\\unknown{x}", R"(V"x")"},
    {"\\\xC3\xA9", "N\"\\\xC3\xA9\""},
};

// A command this reader does not know gives the text of its braced
// argument (an empty group only ends its name); one without an argument
// stays as written. Logos and biblatex's punctuation commands are text,
// and \noopsort swallows its argument.
const ValueCase command_cases[] = {
    {"\\booktitle{The Book} x", R"(V"The Book" N" x")"},
    {"A \\foo{X} y", R"(N"A " V"X" N" y")"},
    {"A \\foo {X} \\bar{\\'e}", R"(N"A " V"X" N" é")"},
    {"\\foo{} x \\foo y \\foo", R"(N"\foo x \foo y \foo")"},
    {"\\LaTeXe, \\AmSTeX, \\AMSTeX, \\METAFONT, \\BibTeX, \\XeTeX\\ and \\LuaTeX{} or \\TeX",
     R"(N"LaTeX2ε, AMS-TeX, AMS-TeX, METAFONT, BibTeX, XeTeX and LuaTeX or TeX")"},
    {"and\\slash or, Jr\\adddot{} x\\hyphen y", R"(N"and/or, Jr. x-y")"},
    {"{\\noopsort{1973b}}1973 \\noopsort{a {b} c}x", R"(N"1973 x")"},
};

// TeX's quote ligatures outside math; a lone apostrophe stays as typed, and
// the dash ligatures and control spaces read as before.
const ValueCase quote_cases[] = {
    {"The ``pipe'' idea", R"(N"The “pipe” idea")"},
    {"`single' O'Reilly's", R"(N"‘single' O'Reilly's")"},
    {"{``DNA''} $f''(x)$", R"x(V"“DNA”" N" " M"f''(x)")x"},
    {"```a''' !`Hola! ?`Qu\\'e?", R"(N"“‘a”' ¡Hola! ¿Qué?")"},
    {"\\`a \\'e", R"(N"à é")"},
    {"1--2 a---b \\TeX\\ book \\TeX\\ \\ x", R"(N"1–2 a—b TeX book TeX x")"},
};

void expect_value_chunks(std::span<const ValueCase> cases) {
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string source = "@misc{k, title = {" + std::string(c.value) + "}}";
        auto parsed = parse_raw_bibliography(source);
        ASSERT_TRUE(parsed.ok()) << parsed.error().display();
        ASSERT_EQ(parsed->entries.size(), 1u);
        ASSERT_EQ(parsed->entries[0].fields.size(), 1u);
        EXPECT_EQ(dump_chunks(parsed->entries[0].fields[0].value), c.chunks);
    }
}

TEST(BiblatexSyntax, GivesUnknownCommandsTheirArgument) { expect_value_chunks(command_cases); }

TEST(BiblatexSyntax, ReadsQuoteLigatures) {
    expect_value_chunks(quote_cases);
    // Not in verbatim fields.
    auto parsed = parse_raw_bibliography("@misc{k, url = {http://x.org/``a''}}");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(dump_chunks(parsed->entries[0].fields[0].value), R"(V"http://x.org/``a''")");
}

TEST(BiblatexSyntax, TurnsTexCommandsIntoUnicode) { expect_value_chunks(tex_cases); }

struct FieldValueCase {
    std::string_view field;
    std::string_view value;  // as written after "="
    std::string_view chunks;
};

// White space as BibTeX reads it: any run of blanks, tabs and line ends is
// one blank, also across the edge of a brace group or a "#" part, and the
// value's ends lose theirs, braced chunks' too. Math keeps one blank per run
// (a control space there is TeX's); a tie is no white space. Verbatim fields
// keep theirs but for a line break and the indent around it.
const FieldValueCase white_space_cases[] = {
    {"title", "{A wrapped\n                  title}", R"(N"A wrapped title")"},
    {"title", "{a\t\tb \t c}", R"(N"a b c")"},
    {"title", "{A\r\n  B\r\n}", R"(N"A B")"},
    {"title", "{a {B\n    C} d}", R"(N"a " V"B C" N" d")"},
    {"title", "{a  {  B}  { } c}", R"(N"a " V"B" N" " N"c")"},
    {"title", "{ {Lead} and {Trail } }", R"(V"Lead" N" and " V"Trail")"},
    {"title", "{a $x +\n   y$ b}", R"(N"a " M"x + y" N" b")"},
    {"title", "{$x\\ $}", R"(M"x\ ")"},
    // Math loses the white space at its ends, which TeX ignores; math of
    // white space alone goes, and so does the second of the blanks around it.
    {"title", "{The $ \\aleph $ (Aleph) project}", R"(N"The " M"\aleph" N" (Aleph) project")"},
    {"title", "{a $\n x\t$b $ \\ $ c $ $ d}", R"(N"a " M"x" N"b " M"\ " N" c " N"d")"},
    {"title", "\"  quoted \n text \"", R"(N"quoted text")"},
    {"title", "{a } # \"  b\"", R"(N"a " N"b")"},
    {"title", "{x \\\\ \\  y}", R"(N"x y")"},
    {"title", "{x~ y}", "N\"x\xC2\xA0 y\""},
    {"url", "{http://x.org/a-\n    b}", R"(V"http://x.org/a-b")"},
    {"url", "{ http://x.org/a b\tc }", "V\"http://x.org/a b\tc\""},
};

// An accent over an empty group is the accent alone; one without a
// spacing form stays a malformed command.
const FieldValueCase empty_accent_cases[] = {
    {"title", "{x \\~{} y}", R"(N"x ~ y")"},
    {"title", "{\\^{}}", R"(N"^")"},
    {"title", "{\\'{}}", "N\"\xC2\xB4\""},
    {"title", "{\\`{}}", R"(N"`")"},
    {"title", "{\\\"{}}", "N\"\xC2\xA8\""},
    {"title", "\"\\\"{}\"", "N\"\xC2\xA8\""},
    {"title", "{\\={}}", "N\"\xC2\xAF\""},
    {"title", "{\\.{}}", "N\"\xCB\x99\""},
    {"title", "{\\~{ }x}", R"(N"~x")"},
    {"title", "{\\u{} \\v{} \\H{} \\r{} \\c{} \\k{}}", "N\"\xCB\x98 \xCB\x87 \xCB\x9D \xCB\x9A \xC2\xB8 \xCB\x9B\""},
    {"title", "{\\d{}}", "error: malformed command: 18-22"},
};

void expect_field_values(std::span<const FieldValueCase> cases) {
    for (const FieldValueCase& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string source = "@misc{k, " + std::string(c.field) + " = " + std::string(c.value) + "}";
        auto parsed = parse_raw_bibliography(source);
        if (!parsed) {
            EXPECT_EQ("error: " + parsed.error().display(), c.chunks);
            continue;
        }
        ASSERT_EQ(parsed->entries.size(), 1u);
        ASSERT_EQ(parsed->entries[0].fields.size(), 1u);
        EXPECT_EQ(dump_chunks(parsed->entries[0].fields[0].value), c.chunks);
    }
}

TEST(BiblatexSyntax, ReadsWhiteSpaceAsBibtexDoes) { expect_field_values(white_space_cases); }

TEST(BiblatexSyntax, WritesAnAccentOverNothingAlone) { expect_field_values(empty_accent_cases); }

// Spans point into the text: a group's braces and math's "$" signs belong
// to their chunks, trimmed white space does not, an abbreviation's chunks
// lie in its definition and a month's in the word that names it.
TEST(BiblatexSyntax, ChunkSpansPointAtTheirSource) {
    const std::string_view source =
        "@string{j = \"Jour\"}\n"
        "@misc{k, title = { A {B} $c$ }, journal = j # { x}, month = feb, year = 2001}";
    auto parsed = parse_raw_bibliography(source);
    ASSERT_TRUE(parsed.ok()) << parsed.error().display();
    const Entry& entry = parsed->entries.at(0);
    EXPECT_EQ(entry.key_span, (Span{26, 27}));
    EXPECT_EQ(entry.span, (Span{20, source.size()}));
    ASSERT_EQ(entry.fields.size(), 4u);
    EXPECT_EQ(dump_chunks(entry.fields[0].value, true), R"(N"A "@39-41 V"B"@41-44 N" "@44-45 M"c"@45-48)");
    EXPECT_EQ(entry.fields[0].span, (Span{37, 50}));
    EXPECT_EQ(dump_chunks(entry.fields[1].value, true), R"(N"Jour"@13-17 N" x"@67-69)");
    EXPECT_EQ(dump_chunks(entry.fields[2].value, true), R"(N"February"@80-83)");
    EXPECT_EQ(dump_chunks(entry.fields[3].value, true), R"(N"2001"@92-96)");
    for (const Field& field : entry.fields)
        for (const Chunk& chunk : field.value) EXPECT_LE(chunk.span.end, source.size());
}

// A reader that keeps only some fields: the others are read (and fail) as
// before, then dropped; chunks read from an abbreviation stay without their
// text, with the span every use of the abbreviation shares; a repeated name
// keeps its first value either way.
TEST(BiblatexSyntax, KeepsOnlyTheFieldsAsked) {
    const SyntaxOptions options{.keep_field = [](std::string_view name) { return name == "title"; }};
    const SyntaxCase cases[] = {
        {"@misc{k, note = {N}, title = {T}, x = 1}", "misc k: title=N\"T\""},
        {"@string{s = {S}}\n@misc{k, note = s # { n}, title = s, note = {again}}",
         "misc k: note=N\"\" | title=N\"S\""},
        {"@misc{k, title = {T}, title = {U}, note = {N}, note = {M}}", "misc k: title=N\"T\""},
        {"@misc{k, note = {\\'\\foo}, title = {T}}", "error: malformed command: 17-23"},
        {"@misc{k, note = undefined, title = {T}}", "error: unknown abbreviation undefined: 16-25"},
    };
    for (const SyntaxCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(dump_parsed(parse_raw_bibliography(c.source, options)), c.dump);
    }
    auto parsed = parse_raw_bibliography("@string{s = {S}}\n@misc{k, note = s # { n}}", options);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(dump_chunks(parsed->entries.at(0).fields.at(0).value, true), R"(N""@13-14)");
}

// Abbreviations built from abbreviations double at every step; the copies
// stop at a bound proportional to the text instead of exhausting memory.
TEST(BiblatexSyntax, BoundsAbbreviationExpansion) {
    std::string source = "@string{a0 = \"xxxxxxxxxxxxxxxx\"}\n";
    for (int i = 1; i <= 40; ++i)
        source += "@string{a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " # a" + std::to_string(i - 1) + "}\n";
    source += "@misc{k, title = a40}";
    auto parsed = parse_raw_bibliography(source);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().kind, ParseErrorKind::ExpansionTooLarge);
    EXPECT_LE(parsed.error().span.end, source.size());
    EXPECT_EQ(parsed.error().text(), "expansion too large");
}

// Deep nesting is counted, not recursed into.
TEST(BiblatexSyntax, ReadsDeeplyNestedBraces) {
    const std::size_t depth = 200000;
    const std::string source = "@misc{k, title = {" + std::string(depth, '{') + "x" + std::string(depth, '}') + "}}";
    auto parsed = parse_raw_bibliography(source);
    ASSERT_TRUE(parsed.ok()) << parsed.error().display();
    EXPECT_EQ(dump_chunks(parsed->entries.at(0).fields.at(0).value), R"(V"x")");
}

// Checking one entry alone leaves abbreviations unresolved, so an entry that
// uses a definition elsewhere in the file still passes.
TEST(BiblatexSyntax, ValidatesOneEntryWithoutAbbreviations) {
    EXPECT_TRUE(validate_entry_syntax("@article{k, journal = jacm, month = sep}").ok());
    auto failed = validate_entry_syntax("@article{k, title {A}}");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "expected equals: 18-19");
    EXPECT_EQ(validate_entry_syntax("@misc{k, title = {\\\"}}").error(), "malformed command: 18-20");
}

// One block read where it stands, whatever follows it; names unresolved.
TEST(BiblatexSyntax, ReadsOneBlockAt) {
    const std::string_view text = "x @misc{a, j = undefined} @misc{b, t = {1} @misc{c, t = {The \\{x} C}, y = 1}";
    EXPECT_FALSE(reads_block_at(text, 0));
    EXPECT_TRUE(reads_block_at(text, 2));
    EXPECT_FALSE(reads_block_at(text, 26));
    EXPECT_TRUE(reads_block_at(text, 43));
    EXPECT_FALSE(reads_block_at(text, text.size()));
}

// The recovering loader's reading: definitions and entries with their value
// parts as written, names neither expanded nor checked.
TEST(BiblatexSyntax, ReadsBlocksLiterally) {
    using Kind = ValuePart::Kind;
    auto read = read_literally(
        "@string{J = \"Jour\" # x}\n@Conference{k, Journal = j # { n} # -12, month = jan, title\n = {T}}");
    ASSERT_TRUE(read.ok()) << read.error().display();
    ASSERT_EQ(read->definitions.size(), 1u);
    EXPECT_EQ(read->definitions[0], (StringDefinition{"j", {{Kind::Text, "Jour"}, {Kind::Abbreviation, "x"}}}));
    ASSERT_EQ(read->entries.size(), 1u);
    const LiteralEntry expected{
        "inproceedings",
        "k",
        {
            {"journal", {{Kind::Abbreviation, "j"}, {Kind::Text, " n"}, {Kind::Number, "-12"}}},
            {"month", {{Kind::Abbreviation, "jan"}}},
            {"title", {{Kind::Text, "T"}}},
        }};
    EXPECT_EQ(read->entries[0], expected);
    EXPECT_EQ(read_literally("@misc{k, title = {\\\"}}").error().display(), "malformed command: 18-20");
}

}  // namespace
}  // namespace tessel::biblatex
