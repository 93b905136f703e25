// Whole tidy calls: the entry layout, block separation, comments, the syntax
// failure and its position, warnings, and two properties over generated
// documents (a second tidy changes nothing; the output parses cleanly).
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <string_view>

#include "raw/document.hpp"
#include "tidy/driver.hpp"
#include "tidy/options.hpp"
#include "tidy/render/layout.hpp"

namespace tessel::tidy {
namespace {

// The tidied text, or "failure: " and the message.
std::string tidied(std::string_view source, const TidyOptions& options = {}) {
    // A failure is turned into text, so success and failure rows compare the same way.
    auto result = run_tidy(source, options);
    if (!result) return "failure: " + result.error().message;
    return result->bibtex;
}

TidyOptions with(void (*set)(TidyOptions&)) {
    // As in the value tests, each captureless lambda below changes one default.
    TidyOptions options;
    set(options);
    return options;
}

const TidyOptions defaults;
// Most layout rows use " = " so that expected texts stay short.
const TidyOptions plain = with([](TidyOptions& o) { o.align.reset(); });
// Each set below resets align as well, so only the named option differs from plain.
const TidyOptions blank = with([](TidyOptions& o) { o.align.reset(); o.blank_lines = true; });
const TidyOptions trailing = with([](TidyOptions& o) { o.align.reset(); o.trailing_commas = true; });
const TidyOptions omit_url = with([](TidyOptions& o) { o.align.reset(); o.omit = {"URL"}; });
const TidyOptions drop_empty = with([](TidyOptions& o) { o.align.reset(); o.remove_empty_fields = true; });
const TidyOptions keep_repeats = with([](TidyOptions& o) { o.align.reset(); o.remove_duplicate_fields = false; });
const TidyOptions keep_case = with([](TidyOptions& o) { o.align.reset(); o.lowercase = false; });
const TidyOptions tab = with([](TidyOptions& o) { o.align.reset(); o.tab = true; });
const TidyOptions align0 = with([](TidyOptions& o) { o.align = 0; });
const TidyOptions space0 = with([](TidyOptions& o) { o.align.reset(); o.space = 0; });
const TidyOptions strip = with([](TidyOptions& o) { o.align.reset(); o.strip_comments = true; });
const TidyOptions untidy = with([](TidyOptions& o) { o.align.reset(); o.tidy_comments = false; });
const TidyOptions untidy_blank = with([](TidyOptions& o) { o.align.reset(); o.tidy_comments = false; o.blank_lines = true; });
const TidyOptions sorted_fields = with([](TidyOptions& o) { o.align.reset(); o.sort_fields = std::vector<std::string>{}; });
const TidyOptions merged_untidy = with([](TidyOptions& o) {
    o.align.reset();
    o.tidy_comments = false;
    o.merge = MergeStrategy::First;
});
const TidyOptions wrap20 = with([](TidyOptions& o) { o.align.reset(); o.wrap = 20; });

struct LayoutCase {
    const char* what;
    // A reference, so each row names one of the option sets above without copying it. Those sets
    // are defined earlier in this file, so they are initialised first.
    const TidyOptions& options;
    std::string_view source;
    std::string_view expected;
};

// Traces: align 14 pads "title" (5 bytes) with 9 spaces before "= ", and "abcdefghijklmnop" is
// wider, so it gets " = ". An empty field that is dropped frees its name for a later one. The key
// keeps its case while the type is lowered. CRLF becomes LF and white space inside a braced value
// collapses. A preamble is copied except for its command word. Merging removes the duplicate b and
// the indentation before the comment.
const LayoutCase layout_cases[] = {
    {"aligned", defaults, "@Article{k, Title = {A}}", "@article{k,\n  title         = {A}\n}\n"},
    {"long name", defaults, "@misc{k, abcdefghijklmnop = 1}", "@misc{k,\n  abcdefghijklmnop = 1\n}\n"},
    {"no blank lines", plain, "@a{x, t={1}}\n\n\n@b{y, t={2}}", "@a{x,\n  t = {1}\n}\n@b{y,\n  t = {2}\n}\n"},
    {"blank lines", blank, "@a{x, t={1}}@b{y, t={2}}", "@a{x,\n  t = {1}\n}\n\n@b{y,\n  t = {2}\n}\n"},
    {"no fields", plain, "@misc{k}", "@misc{k,\n}\n"},
    {"no fields no key", plain, "@misc{}", "@misc{,\n}\n"},
    {"no key", plain, "@misc{title = {A}}", "@misc{\n  title = {A}\n}\n"},
    {"parentheses", plain, "@misc(k, t = 1)", "@misc{k,\n  t = 1\n}\n"},
    // "note" alone on the last line would read back as a name holding a
    // line feed, so it keeps its comma.
    {"no assignment last", plain, "@misc{k, t = 1, note}", "@misc{k,\n  t = 1,\n  note,\n}\n"},
    {"no key, no assignment", plain, "@misc{,note, t = 1}", "@misc{,\n  note,\n  t = 1\n}\n"},
    {"no assignment first", plain, "@misc{k, note, t = 1}", "@misc{k,\n  note,\n  t = 1\n}\n"},
    {"trailing commas", trailing, "@misc{k, t = 1, note}", "@misc{k,\n  t = 1,\n  note,\n}\n"},
    {"omit", omit_url, "@misc{k, url = {a}, Url = {b}, t = 1}", "@misc{k,\n  t = 1\n}\n"},
    {"repeated field", plain, "@misc{k, title = {A}, TITLE = {B}}", "@misc{k,\n  title = {A}\n}\n"},
    {"repeats kept", keep_repeats, "@misc{k, title = {A}, TITLE = {B}}",
     "@misc{k,\n  title = {A},\n  title = {B}\n}\n"},
    // An empty field that is dropped does not hide a later one of its name.
    {"empty then full", drop_empty, "@misc{k, title = {}, title = {X}}", "@misc{k,\n  title = {X}\n}\n"},
    {"all dropped", drop_empty, "@misc{k, a = { }, b = \"\", note}", "@misc{k,\n}\n"},
    {"case kept", keep_case, "@Misc{Key, Title = {A}}", "@Misc{Key,\n  Title = {A}\n}\n"},
    {"key never lowered", defaults, "@MISC{KeY}", "@misc{KeY,\n}\n"},
    {"tab", tab, "@misc{k, title = {A}}", "@misc{k,\n\ttitle = {A}\n}\n"},
    {"align 0", align0, "@misc{k, title = {A}}", "@misc{k,\n  title = {A}\n}\n"},
    {"space 0", space0, "@misc{k, title = {A}}", "@misc{k,\ntitle = {A}\n}\n"},
    {"concatenation", defaults, "@misc{k, t = \"a&\" #  x # {b_c}}", "@misc{k,\n  t             = \"a&\" # x # {b_c}\n}\n"},
    {"field order", sorted_fields, "@misc{k, note = 1, Title = 2, author = 3}",
     "@misc{k,\n  title = 2,\n  author = 3,\n  note = 1\n}\n"},
    {"wrapped", wrap20, "@misc{k, title = {aaa bbb ccc ddd eee}}",
     "@misc{k,\n  title = {\n    aaa bbb ccc ddd\n    eee\n  }\n}\n"},
    {"paragraphs", plain, "@misc{k, abstract = {one\n\n  two}}", "@misc{k,\n  abstract = {\n    one\n\n    two\n  }\n}\n"},
    {"string", plain, "@STRING {foo = {bar}}", "@string{foo = {bar}}\n"},
    {"preamble kept", plain, "  @Preamble( \"x\" #  y )  ", "@preamble( \"x\" #  y )\n"},
    {"comment entry", plain, "@Comment {x}\n@misc{k}", "@comment{x}\n@misc{k,\n}\n"},
    {"empty", plain, "", "\n"},
    {"white space only", plain, " \n\t\n", "\n"},
    {"crlf", plain, "@misc{k,\r\n t = {a\r\n b}}\r\n\r\n", "@misc{k,\n  t = {a b}\n}\n"},
    {"lone cr", untidy, "% a\r% b\r", "% a\n% b\n"},
    // Comments.
    {"comment lines", plain, "% a\n% b\n", "% a\n% b\n"},
    {"comment gap", plain, "% a\n\n% b\n", "% a\n\n% b\n"},
    {"comment gaps shrink", plain, "% a\n\n\n\n% b\n", "% a\n\n% b\n"},
    {"comment indent", plain, "% a\n  % b\n", "% a\n  % b\n"},
    {"comment then entry", blank, "% a\n\n@misc{k}\n\n@misc{j}", "% a\n@misc{k,\n}\n\n@misc{j,\n}\n"},
    {"entry then comment", blank, "@misc{k} % c\n", "@misc{k,\n}\n\n% c\n"},
    {"stripped", strip, "% c\n@misc{k}\nfree text\n", "@misc{k,\n}\n"},
    {"untidy keeps space", untidy, "\n\nfree text\n@misc{k}", "\n\nfree text\n@misc{k,\n}\n"},
    {"untidy after entry", untidy, "@misc{k}\n\n  % c\n", "@misc{k,\n}\n\n  % c\n"},
    // A removed duplicate takes the white space after it along.
    {"removed duplicate", merged_untidy, "@misc{a, doi = {10.1/x}}\n@misc{b, doi = {10.1/x}}\n\n  % c\n",
     "@misc{a,\n  doi = {10.1/x}\n}\n% c\n"},
    {"untidy separator", untidy_blank, "@misc{k}% c\n", "@misc{k,\n}\n\n% c\n"},
};

TEST(TidyLayout, Examples) {
    for (const auto& c : layout_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tidied(c.source, c.options), c.expected);
    }
}

TEST(TidyLayout, AssignmentText) {
    // With no align, or a name at least as wide as align, the text is " = ". With align 14 a
    // 5-byte name gets 9 spaces and "= ". Align 0 counts as no padding.
    EXPECT_EQ(field_assignment_text(5, std::nullopt), " = ");
    EXPECT_EQ(field_assignment_text(5, 14), std::string(9, ' ') + "= ");
    EXPECT_EQ(field_assignment_text(14, 14), " = ");
    EXPECT_EQ(field_assignment_text(20, 14), " = ");
    EXPECT_EQ(field_assignment_text(3, 0), " = ");
}

// Widths near 2^64 must neither wrap around nor abort: a huge indent or
// padding is an allocation failure, a huge wrap width a one-line value.
TEST(TidyLayout, HugeWidths) {
    TidyOptions options;
    // A maximal wrap keeps the value on one line, and the default align still pads it.
    options.wrap = UINT64_MAX;
    EXPECT_EQ(tidied("@misc{k, t = {a b}}", options), "@misc{k,\n  t             = {a b}\n}\n");
    options.space = UINT64_MAX;
    // Indenting a field by UINT64_MAX spaces is an allocation failure, not a wrapped-around small
    // width.
    EXPECT_THROW((void)run_tidy("@misc{k, t = 1}", options), std::bad_alloc);
    options = {};
    // UINT64_MAX - 1 as align asks for a padding near 2^64 after the one-byte name "t", which also
    // ends in bad_alloc.
    options.align = UINT64_MAX - 1;
    EXPECT_THROW((void)run_tidy("@misc{k, t = 1}", options), std::bad_alloc);
    options = {};
    options.space = UINT64_MAX;
    // With no fields there is no indented line, so the huge space never allocates.
    EXPECT_EQ(tidied("@misc{k}", options), "@misc{k,\n}\n");
}

// --- Failures and warnings ---------------------------------------------------

std::string failure_dump(std::string_view source) {
    auto result = run_tidy(source, {});
    if (result) return "ok";
    const TidyFailure& f = result.error();
    // The dump gives the kind, line:column, byte offset and the character as a number, or "none"
    // when the failure has no character.
    std::string out = f.kind == TidyFailure::Kind::Syntax ? "syntax " : "message ";
    out += std::to_string(f.line) + ":" + std::to_string(f.column) + " byte " + std::to_string(f.byte);
    out += " char " + (f.character ? std::to_string(static_cast<std::uint32_t>(*f.character)) : "none");
    return out + " " + f.message;
}

struct FailureCase {
    std::string_view source;
    std::string_view dump;
};

// In the third row "é" is two bytes but one column: "@" sits at column 3 and byte 5. The fourth
// row reports only the first failing block, even though a later block also fails.
constexpr FailureCase failure_cases[] = {
    {"x\r\n@misc{a b, t = 1}", "syntax 2:1 byte 2 char 64 entry key \"a b\" is invalid"},
    {"x\r@misc{a b}", "syntax 2:1 byte 2 char 64 entry key \"a b\" is invalid"},
    {"x\n\u00e9 @misc{k, t = {A} y = 2}", "syntax 2:3 byte 5 char 64 field t is missing a separator"},
    {"@{x}\n@misc{a b}", "syntax 1:1 byte 0 char 64 entry type \"\" is invalid"},
    {"@misc{k, t = 1}", "ok"},
};

TEST(TidyFailures, SyntaxPosition) {
    for (const auto& c : failure_cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(failure_dump(c.source), c.dump);
    }
}

TEST(TidyWarnings, MissingKeys) {
    // Three of the four entries have no key, one of them only white space. Each warning names the
    // type as written ("Misc"), and count includes the keyed entry too.
    auto result = run_tidy("@Misc{, t = 1}\n@misc{k}\n@book{ \t, t = 2}\n@misc{}", {});
    ASSERT_TRUE(result);
    std::string dump;
    for (const TidyWarning& w : result->warnings)
        dump += (w.kind == TidyWarningKind::missing_key() ? "missing: " : "other: ") + w.message + "\n";
    EXPECT_EQ(dump,
              "missing: Misc entry does not have a citation key.\n"
              "missing: book entry does not have a citation key.\n"
              "missing: misc entry does not have a citation key.\n");
    EXPECT_EQ(result->count, 4u);
}

// --- Properties --------------------------------------------------------------

// Random documents built from the pieces that make tidying hard: accents and
// LaTeX specials, math, escaped braces and quotes, nested groups, quoted and
// concatenated values, bare tokens, comments between and after entries,
// carriage returns, paragraph breaks and runs of white space. An escaped
// closing brace is never followed by "#" or ",": the parser would read such
// a value differently with and without backslash escapes, and which reading
// wins is the parser's business, not the tidier's.
class DocumentGenerator {
public:
    // std::mt19937's sequence is fixed by the standard, so a seed gives the same document with a
    // given standard library.
    explicit DocumentGenerator(std::uint32_t seed) : rng_(seed) {}

    std::string document() {
        std::string out;
        // Zero to eight blocks, each after a random white-space run, so empty and white-space-only
        // documents occur too.
        const int blocks = pick(0, 8);
        for (int i = 0; i < blocks; ++i) {
            out += one_of({"", " ", "\n", "\n\n", "\r\n", "\t \n  "});
            // Choices 5 to 9 make entries, so half of all blocks are entries.
            switch (pick(0, 9)) {
                case 0: out += "% comment " + word() + "\n"; break;
                case 1: out += "free " + word() + " text"; out += "\n"; break;
                case 2: out += "@string{" + word() + " = " + value() + "}"; break;
                case 3: out += "@preamble{" + value() + "}"; break;
                case 4: out += "@comment{" + word() + "}"; break;
                default: out += entry(); break;
            }
        }
        return out;
    }

private:
    // uniform_int_distribution includes both ends, so pick(0, 9) has ten outcomes.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    std::string one_of(std::initializer_list<std::string_view> texts) {
        // Picks one text with equal chance and copies it, since the initializer list ends with the
        // call.
        return std::string(*(texts.begin() + pick(0, static_cast<int>(texts.size()) - 1)));
    }

    std::string word() {
        return one_of({"a", "Title", "ÉTÉ", "caf\u00e9", "50%", "A&B", "$x_2$", "x_y", "\\'{e}", "\\{x",
                       "\\}x", "\\&", "#", "@", "~", "\u00a0", "*", "|", "\u00d8re", "\\textbf", "x--y",
                       "10-20", "\\\"o", "MIX", "\u4e2d"});
    }

    // Braced text with balanced groups, built without recursion.
    std::string braced_text() {
        std::string out;
        // depth counts the open groups; a closing brace is added only while depth is positive, so
        // the text never closes a group it did not open.
        int depth = 0;
        const int pieces = pick(0, 8);
        for (int i = 0; i < pieces; ++i) {
            switch (pick(0, 6)) {
                case 0: out += "{"; ++depth; break;
                case 1: if (depth > 0) { out += "}"; --depth; } break;
                case 2: out += one_of({" ", "  ", "\n", "\n\n", " \n \n ", "\t"}); break;
                // A bare double quote is harmless inside braces; the quoted form below removes
                // these.
                case 3: out += "\"" ; break;
                default: out += word(); break;
            }
        }
        // Closes every group still open, so the result is always balanced.
        out.append(static_cast<std::size_t>(depth), '}');
        return out;
    }

    std::string value() {
        switch (pick(0, 5)) {
            case 0: return one_of({"2020", "jan", "x_y", "10-20", "acm"});
            case 1: {
                std::string text = braced_text();
                std::string quoted;
                for (char c : text) if (c != '"') quoted += c;  // a bare quote would end it
                return "\"" + quoted + "\"";
            }
            // The concatenation mixes a quoted string, a bare token and a braced group, as the
            // parser must rejoin them.
            case 2: return "\"a\" # " + one_of({"jan", "x"}) + " # {" + braced_text() + "}";
            default: return "{" + braced_text() + "}";
        }
    }

    std::string entry() {
        std::string out = "@" + one_of({"article", "Book", "MISC", "inproceedings"}) + "{";
        // The empty key makes keyless entries, which warn but still tidy.
        out += one_of({"", "key1", "Key2", "k:3", "x"});
        const int fields = pick(0, 5);
        for (int i = 0; i < fields; ++i) {
            out += ",";
            out += one_of({" ", "\n  ", "\r\n\t"});
            out += one_of({"title", "Author", "year", "url", "pages", "note", "doi", "month", "abstract"});
            out += one_of({" = ", "=", "  =  "});
            out += value();
        }
        // A trailing comma half the time, since the tidier must accept both.
        if (pick(0, 1)) out += ",";
        return out + one_of({"}", "\n}"});
    }

    std::mt19937 rng_;
};

TEST(TidyProperties, IdempotentAndReparsable) {
    int tidied_count = 0;
    // 5000 fixed seeds make the run repeatable.
    for (std::uint32_t seed = 1; seed <= 5000; ++seed) {
        DocumentGenerator generator(seed);
        const std::string source = generator.document();
        auto first = run_tidy(source, {});
        // Sources that fail to tidy are skipped; the count below bounds how many may.
        if (!first) continue;
        ++tidied_count;
        SCOPED_TRACE(source);
        // Tidying the tidied text must succeed and give the same text byte for byte.
        auto second = run_tidy(first->bibtex, {});
        ASSERT_TRUE(second) << first->bibtex << "\n" << second.error().message;
        ASSERT_EQ(second->bibtex, first->bibtex);
        raw::RawDocument reparsed = raw::parse_bibtex_document(first->bibtex);
        // Every block of the output must parse as something other than a failed block.
        for (std::size_t i = 0; i < reparsed.block_count(); ++i)
            ASSERT_NE(reparsed.block_kind(i), raw::BlockKind::Failed);
    }
    // At least 3500 of the 5000 documents must tidy, so the skip above cannot hide a generator
    // that mostly fails.
    EXPECT_GT(tidied_count, 3500);
}

}  // namespace
}  // namespace tessel::tidy
