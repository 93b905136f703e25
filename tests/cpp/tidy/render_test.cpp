// The value-level writers: LaTeX escapes, value rendering and delimiters,
// line wrapping and field order, each against its own small texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode/unicode.hpp"
#include "tidy/document.hpp"
#include "tidy/latex.hpp"
#include "tidy/options.hpp"
#include "tidy/render/fields.hpp"
#include "tidy/render/value.hpp"
#include "tidy/render/wrap.hpp"

namespace tessel::tidy {
namespace {

using raw::RawValueKind;

// --- LaTeX escapes -----------------------------------------------------------

struct EscapeCase {
    std::string_view input;
    std::string_view escaped;
};

// Each row pairs an input with its full escaped text. Together they show these rules: math between
// single dollars is kept, and a lone or doubled dollar is escaped. Existing escapes and accent
// commands such as \& and \'{e} pass through unchanged. Accented Latin letters become accent
// commands. Characters with no rule, such as × ÷ and CJK letters, are copied as they are.
constexpr EscapeCase escape_cases[] = {
    {"Smith & Jones", "Smith \\& Jones"},
    {"50%", "50\\%"},
    {"C#", "C\\#"},
    {"a@b_c", "a\\@b\\_c"},
    {"$x_2$ & y", "$x_2$ \\& y"},
    {"cost $5", "cost \\$5"},
    {"$$", "\\$\\$"},
    {"ends in $", "ends in \\$"},
    {"$a$$b$", "$a$$b$"},
    {"a \\& b", "a \\& b"},
    {"\\'{e}", "\\'{e}"},
    {"trailing \\", "trailing \\"},
    {"Caf\u00e9", "Caf\\'{e}"},
    {"L\u00edneas", "L\\'{\\i}neas"},
    {"se\u00f1or", "se\\~{n}or"},
    {"\u00d8re", "\\O{}re"},
    {"\u00d7 \u00f7", "\u00d7 \u00f7"},
    {"*", "\\textasteriskcentered"},
    {"a|b", "a\\vert{}b"},
    {"a\u00a0b", "a~b"},
    {"\u00c0\u00e4\u00c7\u00ff\u00cc", "\\`{A}\\\"{a}\\c{C}\\\"{y}\\`{I}"},
    {"\u00c5\u00c6\u00d0\u00de\u00df\u00e5\u00e6\u00f0\u00f8\u00fe",
     "\\AA{}\\AE{}\\DH{}\\TH{}\\ss{}\\aa{}\\ae{}\\dh{}\\o{}\\th{}"},
    {"\u016b \u025b", "\\={u} \\varepsilon{}"},
    {"\u00e9\u00e9\u00e9\u00e9", "\\'{e}\\'{e}\\'{e}\\'{e}"},
    {"\u4e2d\u6587 \u00fc", "\u4e2d\u6587 \\\"{u}"},
};

TEST(LatexEscape, RewritesSpecialsAndAccentedLetters) {
    // SCOPED_TRACE puts the input into any failure message, so a failing row can be told apart
    // inside the single loop.
    for (const auto& c : escape_cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(escape_latex(c.input), c.escaped);
    }
}

// Escaping twice equals escaping once, for the cases above and for every
// character of the Latin-1 letter range; × and ÷ are the only ones kept.
TEST(LatexEscape, IsIdempotent) {
    // Escaping the already escaped text must give it back unchanged; a rule that escaped its own
    // output, such as the backslash of \&, would fail here.
    for (const auto& c : escape_cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(escape_latex(escape_latex(c.input)), escape_latex(c.input));
    }
    // One string holds printable ASCII and U+00A0 to U+02FF, so a single call covers the specials
    // and every accented letter of those ranges at once.
    std::string all;
    for (char32_t cp = 0x20; cp <= 0x7E; ++cp) unicode::append_utf8(all, cp);
    for (char32_t cp = 0xA0; cp <= 0x2FF; ++cp) unicode::append_utf8(all, cp);
    const std::string once = escape_latex(all);
    EXPECT_EQ(escape_latex(once), once);
    // Each code point from U+00C0 to U+00FF is escaped on its own. The range holds 64 code points,
    // so a count of 62 leaves exactly two unchanged: the × and ÷ rows of the table.
    int changed = 0;
    for (char32_t cp = 0xC0; cp <= 0xFF; ++cp) {
        std::string one;
        unicode::append_utf8(one, cp);
        changed += escape_latex(one) != one;
    }
    EXPECT_EQ(changed, 62);
}

TEST(LatexEscape, ExemptFields) {
    // Exemption ignores ASCII case ("DOI", "File") but needs the whole name, so "urls" and "doi2"
    // are still escaped and the empty name is not exempt.
    for (std::string_view name : {"url", "DOI", "pdf", "File", "verba", "verbb", "verbc", "eprint"})
        EXPECT_TRUE(is_escape_exempt_field(name)) << name;
    for (std::string_view name : {"urls", "title", "doi2", ""})
        EXPECT_FALSE(is_escape_exempt_field(name)) << name;
}

// --- Value rendering ---------------------------------------------------------

// The value as written after "= ": bare, quoted or braced (never wrapped here).
std::string written(std::string_view name, std::string_view value, RawValueKind kind,
                    const TidyOptions& options) {
    // render_tidy_value builds the text, then choose_value_delimiter decides from the name, the
    // rendered text, the original kind and the options. The helper adds the delimiter itself, so
    // each expected string reads exactly as it would after "= ".
    RenderedValue rendered = render_tidy_value(name, value, kind, options);
    switch (choose_value_delimiter(name, rendered, kind, options)) {
        case ValueDelimiter::Bare: return rendered.text;
        case ValueDelimiter::Quoted: return "\"" + rendered.text + "\"";
        case ValueDelimiter::Braced: return "{" + rendered.text + "}";
    }
    // Reached only if the delimiter is none of the three enumerators; the empty string then fails
    // the comparison.
    return {};
}

// Starts from default options and applies one change. A captureless lambda converts to this
// function pointer, so each option set below is a one-line lambda.
TidyOptions with(void (*set)(TidyOptions&)) {
    TidyOptions options;
    set(options);
    return options;
}

// options is held by value, so each row copies one of the named option sets below.
struct ValueCase {
    const char* what;
    TidyOptions options;
    std::string_view name;
    std::string_view value;
    RawValueKind kind;
    std::string_view expected;
};

const TidyOptions defaults;
const TidyOptions months = with([](TidyOptions& o) { o.months = true; });
const TidyOptions curly = with([](TidyOptions& o) { o.curly = true; });
const TidyOptions months_curly = with([](TidyOptions& o) { o.months = o.curly = true; });
const TidyOptions numeric = with([](TidyOptions& o) { o.numeric = true; });
const TidyOptions numeric_curly = with([](TidyOptions& o) { o.numeric = o.curly = true; });
const TidyOptions all_caps = with([](TidyOptions& o) { o.drop_all_caps = true; });
const TidyOptions urls = with([](TidyOptions& o) { o.encode_urls = true; });
// Turns off escaping, comment tidying, duplicate removal and lowercasing, and clears align. The
// "pages" rows use it to show that hyphen ranges are still rewritten with all of these off.
const TidyOptions nothing = with([](TidyOptions& o) {
    o.escape = o.tidy_comments = o.remove_duplicate_fields = o.lowercase = false;
    o.align.reset();
});
const TidyOptions two_authors = with([](TidyOptions& o) { o.max_authors = 2; });
const TidyOptions no_authors = with([](TidyOptions& o) { o.max_authors = 0; });
const TidyOptions strip = with([](TidyOptions& o) { o.strip_enclosing_braces = true; });
// The list says "TITLE" while the rows use "title", so the list matches field names without regard
// to ASCII case.
const TidyOptions enclose = with([](TidyOptions& o) { o.enclosing_braces = {{"TITLE"}}; });
const TidyOptions unbrace = with([](TidyOptions& o) { o.remove_braces = {{"title"}}; });

// Traces: "05" is neither a month name nor a plain month number, so it keeps its braces. With
// numeric, only digit strings without a leading zero go bare: "0123" and "0" stay braced. "a}b"
// cannot be braced, so its quotes stay. Uppercase "AND" is no separator, so the three names count
// as one and nothing is cut. max_authors 0 replaces the list with "others". "acm_press" escapes to
// acm\_press, which is no longer a token, so it is braced.
const ValueCase value_cases[] = {
    {"month name", months, "month", "May", RawValueKind::Braced, "may"},
    {"month digit", months, "Month", "5", RawValueKind::Bare, "may"},
    {"month upper", months, "month", "MAY ", RawValueKind::Braced, "may"},
    {"month full", months, "month", "september", RawValueKind::Quoted, "sep"},
    {"month zero", months, "month", "05", RawValueKind::Braced, "{05}"},
    {"month sept", months, "month", "sept", RawValueKind::Quoted, "\"sept\""},
    {"curly bare month", curly, "month", "jan", RawValueKind::Bare, "jan"},
    {"curly braced month", curly, "month", "jan", RawValueKind::Braced, "{jan}"},
    {"curly bare other", curly, "month", "foo", RawValueKind::Bare, "{foo}"},
    {"months+curly foo", months_curly, "month", "foo", RawValueKind::Bare, "foo"},
    {"curly string name", curly, "publisher", "acm", RawValueKind::Bare, "{acm}"},
    {"curly quoted", curly, "title", "A", RawValueKind::Quoted, "{A}"},
    {"curly quoted, unbalanced", curly, "title", "a}b", RawValueKind::Quoted, "\"a}b\""},
    {"numeric braced", numeric, "year", "2020", RawValueKind::Braced, "2020"},
    {"numeric quoted", numeric, "year", "2020", RawValueKind::Quoted, "2020"},
    {"numeric leading 0", numeric, "year", "0123", RawValueKind::Braced, "{0123}"},
    {"numeric zero", numeric, "year", "0", RawValueKind::Braced, "{0}"},
    {"numeric suffix", numeric, "year", "2020a", RawValueKind::Braced, "{2020a}"},
    {"numeric+curly year", numeric_curly, "year", "2020", RawValueKind::Braced, "2020"},
    {"numeric+curly month", numeric_curly, "month", "5", RawValueKind::Bare, "5"},
    {"all caps", all_caps, "title", "THE HISTORY OF ROME, VOL. II", RawValueKind::Braced,
     "{The History Of Rome, Vol. II}"},
    {"roman MIX", all_caps, "title", "MIX", RawValueKind::Braced, "{MIX}"},
    {"roman CD", all_caps, "title", "CD", RawValueKind::Braced, "{CD}"},
    {"mixed case", all_caps, "title", "A Study of DNA", RawValueKind::Braced, "{A Study of DNA}"},
    {"caps unicode", all_caps, "title", "\u00c9T\u00c9 STRASSE_NEU", RawValueKind::Braced,
     "{\\'{E}t\\'{e} Strasse\\_neu}"},
    {"url underscore", urls, "url", "a_b", RawValueKind::Braced, "{a\\%5Fb}"},
    {"url escaped", urls, "URL", "a\\_b", RawValueKind::Braced, "{a\\%5Fb}"},
    {"note underscore", urls, "note", "a_b", RawValueKind::Braced, "{a\\_b}"},
    {"pages", nothing, "pages", "10-20", RawValueKind::Braced, "{10--20}"},
    {"pages chain", nothing, "Pages", "1-2-3", RawValueKind::Bare, "1--2--3"},
    {"pages kept", nothing, "pages", "1--2, 1 - 2, a-b", RawValueKind::Braced, "{1--2, 1 - 2, a-b}"},
    {"authors cut", two_authors, "author", "A and B and C", RawValueKind::Braced, "{A and B and others}"},
    {"authors fit", two_authors, "author", "A and B", RawValueKind::Braced, "{A and B}"},
    {"authors upper", two_authors, "author", "A AND B AND C", RawValueKind::Braced, "{A AND B AND C}"},
    {"authors zero", no_authors, "author", "A", RawValueKind::Braced, "{others}"},
    {"strip", strip, "title", "{Deep Learning}", RawValueKind::Braced, "{Deep Learning}"},
    {"strip nested", strip, "title", "{Deep} {Learning}", RawValueKind::Braced, "{{Deep} {Learning}}"},
    {"enclose", enclose, "title", "Deep Learning", RawValueKind::Braced, "{{Deep Learning}}"},
    {"enclose once", enclose, "title", "{Deep Learning}", RawValueKind::Braced, "{{Deep Learning}}"},
    {"unbrace", unbrace, "title", "The {RNA} of {\\emph{Mus}}", RawValueKind::Braced,
     "{The RNA of \\emph{Mus}}"},
    {"unbrace spaced command", unbrace, "title", "\\textbf {x}", RawValueKind::Braced, "{\\textbf x}"},
    {"unbrace nested argument", unbrace, "title", "{\\emph{a {b {c}}}}", RawValueKind::Braced,
     "{\\emph{a {b c}}}"},
    {"unbrace unclosed argument", unbrace, "title", "\\emph{a", RawValueKind::Braced, "{\\emph{a}}"},
    // Escaped braces are characters, not groups.
    {"unbrace escaped open", unbrace, "title", "a\\{b", RawValueKind::Braced, "{a\\{b}"},
    {"unbrace escaped close", unbrace, "title", "{a\\}b}", RawValueKind::Braced, "{a\\}b}"},
    {"unbrace accent", unbrace, "title", "\\'{e}t{\\'e}", RawValueKind::Braced, "{\\'{e}t\\'e}"},
    {"white space", defaults, "title", "a\n  b\t c", RawValueKind::Braced, "{a b c}"},
    {"paragraph", defaults, "title", "a \n \n b", RawValueKind::Braced, "{a\n\nb}"},
    {"quoted keeps space", defaults, "title", "a\n  b", RawValueKind::Quoted, "\"a\n  b\""},
    // A double quote at brace depth 0 would end a quoted value early.
    {"quoted accent", defaults, "title", "\u00e4", RawValueKind::Quoted, "{\\\"{a}}"},
    {"quoted accent spread", defaults, "title", "\u00e4\n  x", RawValueKind::Quoted, "{\\\"{a} x}"},
    {"quoted unbraced quote", unbrace, "title", "a {\"} b", RawValueKind::Quoted, "{a \" b}"},
    {"quoted inner quote", defaults, "title", "a {\"} b", RawValueKind::Quoted, "\"a {\"} b\""},
    {"quoted trailing backslash", nothing, "title", "C:\\", RawValueKind::Quoted, "{C:\\}"},
    // An escaped bare token would no longer read back as a token.
    {"bare escaped", defaults, "publisher", "acm_press", RawValueKind::Bare, "{acm\\_press}"},
    {"bare plain", defaults, "publisher", "acm", RawValueKind::Bare, "acm"},
    {"doi exempt", defaults, "doi", "10.1000/a_b", RawValueKind::Braced, "{10.1000/a_b}"},
};

TEST(ValueRendering, OptionsAndDelimiters) {
    // Each row runs through written, so render and delimiter choice are checked together.
    for (const auto& c : value_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(written(c.name, c.value, c.kind, c.options), c.expected);
    }
}

TEST(ValueRendering, DeepNestingNeedsNoStack) {
    // 200000 nested groups would exhaust a recursive parser's stack. remove_value_braces must
    // collapse them to the two groups around x.
    const std::size_t depth = 200000;
    std::string value = "\\emph" + std::string(depth, '{') + "x" + std::string(depth, '}');
    std::string removed = remove_value_braces(value);
    EXPECT_EQ(removed, "\\emph{{x}}");
    // Open braces that never close form no group, so every one is dropped and the result is empty.
    std::string open_only(depth, '{');
    EXPECT_EQ(remove_value_braces(open_only), "");
}

TEST(ValueRendering, ConcatenationIsOnlyRejoined) {
    // The parts come out joined by " # ". The bare token is trimmed, quoted and braced contents
    // are neither escaped nor respaced, and the white-space-only bare part disappears, so four
    // parts give three pieces.
    std::vector<raw::RawValuePart> parts = {
        {"A  &", RawValueKind::Quoted}, {" x ", RawValueKind::Bare}, {"b_c", RawValueKind::Braced},
        {" ", RawValueKind::Bare}};
    std::string out;
    append_concatenated_value(out, parts);
    EXPECT_EQ(out, "\"A  &\" # x # {b_c}");
}

TEST(ValueRendering, BraceEnclosure) {
    // True only when the first brace closes at the very end: "{a}{b}" closes early, and "}a{" does
    // not open first.
    EXPECT_TRUE(is_brace_enclosed("{}"));
    EXPECT_TRUE(is_brace_enclosed("{a{b}c}"));
    EXPECT_FALSE(is_brace_enclosed("{a}{b}"));
    EXPECT_FALSE(is_brace_enclosed("{"));
    EXPECT_FALSE(is_brace_enclosed("}a{"));
}

// --- Line wrapping -----------------------------------------------------------

struct WrapCase {
    const char* what;
    // nullopt means no width: the value breaks only at paragraph breaks, as the "no width" and
    // "paragraphs" rows show.
    std::optional<std::uint64_t> wrap;
    std::uint64_t line_length;  // indent + name + assignment
    std::string_view value;
    std::string_view expected;
};

// indent goes before the closing brace and double_indent before each wrapped line, as in "\n
// aaa ...\n  }".
constexpr std::string_view indent = "  ";
constexpr std::string_view double_indent = "    ";

// "{aaa bbb ccc ddd eee}" is 21 bytes. With 10 before it, one line takes 31, so width 31 fits.
// Width 30 moves the value to its own lines even though "    aaa bbb ccc ddd eee" (23 bytes) would
// fit. Width 20 ends the first line after ddd, since " eee" would make 23. A word wider than the
// width gets a line alone, and width 0 gives every word a line. Runs of spaces stay inside a line
// but vanish at a break.
const WrapCase wrap_cases[] = {
    // "  title = " is 10 bytes; the one-line length is 31.
    {"packs words", 20, 10, "aaa bbb ccc ddd eee", "{\n    aaa bbb ccc ddd\n    eee\n  }"},
    {"exact width", 31, 10, "aaa bbb ccc ddd eee", "{aaa bbb ccc ddd eee}"},
    {"one byte over", 30, 10, "aaa bbb ccc ddd eee", "{\n    aaa bbb ccc ddd eee\n  }"},
    {"no width", std::nullopt, 1000, "a b", "{a b}"},
    {"paragraphs", std::nullopt, 10, "a  b\n\nc", "{\n    a  b\n\n    c\n  }"},
    {"three line feeds", std::nullopt, 10, "a\n\n\nb", "{\n    a\n\n    \nb\n  }"},
    {"width zero", 0, 10, "a b c", "{\n    a\n    b\n    c\n  }"},
    {"long word", 10, 10, "abcdefghij k", "{\n    abcdefghij\n    k\n  }"},
    {"spaces at break", 10, 10, "aaa  bbb", "{\n    aaa\n    bbb\n  }"},
    {"spaces kept", 30, 30, "a  b", "{\n    a  b\n  }"},
    {"wrapped paragraphs", 10, 10, "aa bb cc\n\ndd", "{\n    aa bb\n    cc\n\n    dd\n  }"},
    {"saturating length", UINT64_MAX, UINT64_MAX, "a", "{a}"},
};

TEST(LineWrapping, BracedValues) {
    for (const auto& c : wrap_cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        // The layout is built per row from the shared indents and the row's width.
        append_braced_value(out, c.value, c.line_length, WrapLayout{indent, double_indent, c.wrap});
        EXPECT_EQ(out, c.expected);
    }
}

TEST(LineWrapping, TabLinesStayBelowWidth) {
    // 200 words "a" make a value far longer than one line, so many wrapped lines are produced.
    std::string value;
    for (int i = 0; i < 200; ++i) value += "a ";
    std::string out;
    append_braced_value(out, value, 10, WrapLayout{"\t", "\t\t", 80});
    std::size_t start = 0, longest = 0;
    // Measures each line in bytes between line feeds, the last one ending at the end of out.
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    // The longest line is the two tab bytes of double_indent plus 77 bytes of words, below the
    // width of 80.
    EXPECT_EQ(longest, 2u + 77u);
}

// --- Field order -------------------------------------------------------------

std::string ordered(std::vector<std::string_view> names, const TidyOptions& options) {
    std::vector<TidyField> fields;
    // index is read from fields.size() before the push, so it is the field's source position,
    // printed after its name below.
    for (std::string_view name : names) fields.push_back(TidyField{std::string(name), "", {}, fields.size(), {}, {}, RawValueKind::Braced});
    std::vector<const TidyField*> pointers;
    // Pointers are taken only after every push_back, since a later push could reallocate the
    // vector and leave earlier pointers dangling.
    for (const TidyField& f : fields) pointers.push_back(&f);
    order_fields(pointers, options);
    std::string out;
    // Each field prints as name plus source index, so a reordering shows where each field came
    // from.
    for (const TidyField* f : pointers) out += (out.empty() ? "" : " ") + f->name + std::to_string(f->index);
    return out;
}

struct OrderCase {
    const char* what;
    std::optional<std::vector<std::string>> sort_fields;
    std::vector<std::string_view> names;
    std::string_view expected;
};

// nullopt keeps source order, and an empty list means the default list. Listed names match
// ignoring ASCII case but print as written. A name listed twice takes its first position. Every
// field of a listed name sits at that position, in source order. Unlisted fields follow in source
// order. "Éditeur" matches neither "éditeur" nor "EDITEUR", because only ASCII letters fold, so it
// goes after "editeur".
const OrderCase order_cases[] = {
    {"absent", std::nullopt, {"note", "title", "author"}, "note0 title1 author2"},
    {"default list", std::vector<std::string>{}, {"note", "title", "author"}, "title1 author2 note0"},
    {"default keeps case", std::vector<std::string>{}, {"Note", "Foo", "TITLE", "bar", "Author"},
     "TITLE2 Author4 Note0 Foo1 bar3"},
    {"given list", std::vector<std::string>{"Year", "TITLE"}, {"title", "year", "pages"}, "year1 title0 pages2"},
    {"first occurrence", std::vector<std::string>{"year", "title", "year"}, {"title", "year"}, "year1 title0"},
    {"repeats listed", std::vector<std::string>{"title", "author"}, {"author", "title", "author", "foo"},
     "title1 author0 author2 foo3"},
    {"repeats unlisted", std::vector<std::string>{"title"}, {"foo", "bar", "foo"}, "foo0 bar1 foo2"},
    {"on", std::vector<std::string>{}, {"publisher", "ON", "location"}, "location2 ON1 publisher0"},
    {"ascii folding only", std::vector<std::string>{"\u00e9diteur", "EDITEUR"}, {"\u00c9diteur", "editeur"},
     "editeur1 \u00c9diteur0"},
    {"single", std::vector<std::string>{}, {"zzz"}, "zzz0"},
};

TEST(FieldOrder, ListPositionsThenSourceOrder) {
    for (const auto& c : order_cases) {
        SCOPED_TRACE(c.what);
        TidyOptions options;
        options.sort_fields = c.sort_fields;
        EXPECT_EQ(ordered(c.names, options), c.expected);
    }
}

TEST(Options, DefaultsAndListSetters) {
    TidyOptions options;
    // The asserted defaults: align 14, space 2, four switches on, and no sorting, duplicates,
    // merge or wrap.
    EXPECT_EQ(options.align, 14u);
    EXPECT_EQ(options.space, 2u);
    EXPECT_TRUE(options.escape && options.tidy_comments && options.remove_duplicate_fields && options.lowercase);
    EXPECT_FALSE(options.sort || options.sort_fields || options.duplicates || options.merge || options.wrap);
    options.sort_fields = std::vector<std::string>{"x"};
    // The setters take the options by value and return them, so the result is assigned back.
    // Afterwards the set list holds 25 names rather than {"x"}, and the sort keys are {"key"}.
    options = default_sort_fields(default_sort_keys(std::move(options)));
    ASSERT_EQ(options.sort_fields->size(), 25u);
    EXPECT_EQ((*options.sort_fields)[9], "on");
    EXPECT_EQ(*options.sort, std::vector<std::string>{"key"});
    // Only the sizes and the last name are checked here, not the contents of these tables.
    EXPECT_EQ(default_key_template.size(), 75u);
    EXPECT_EQ(tidy_option_names.back(), "wrap");
}

}  // namespace
}  // namespace tessel::tidy
