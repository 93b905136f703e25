#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dump.hpp"
#include "platform/yaml/reader.hpp"

namespace tessel::yaml {
namespace {

using testing::dump_content;

// Walks the whole document with next(), following every alias, and lists
// the scalars met.
std::string read_all(Reader& r) {
    std::string out;
    for (;;) {
        auto followed = r.follow_alias();
        if (!followed) return out + " !" + followed.error().to_string();
        auto e = r.next();
        if (!e) return out + " !" + e.error().to_string();
        if ((*e)->kind == EventKind::Void) return out;
        if ((*e)->kind == EventKind::Scalar) out += std::string(out.empty() ? "" : " ") + std::string((*e)->text());
    }
}

TEST(YamlReader, AliasesReplayTheirAnchoredValue) {
    Document doc = Document::load("a: &x [1, {b: 2}]\nc: *x\nd: &y 3\ne: *y\nf: g");
    Reader r(doc);
    EXPECT_EQ(read_all(r), "a 1 b 2 c 1 b 2 d 3 e 3 f g");
}

TEST(YamlReader, SkipTakesOneWholeValueWithoutFollowingAliases) {
    Document doc = Document::load("a: &x [1, {b: [2]}]\nc: *x\nd: e");
    Reader r(doc);
    ASSERT_TRUE(r.next());  // {
    ASSERT_TRUE(r.next());  // a
    r.skip();
    EXPECT_EQ((*r.next())->text(), "c");
    r.skip();
    EXPECT_EQ((*r.next())->text(), "d");
    r.skip();
    EXPECT_EQ((*r.next())->kind, EventKind::MappingEnd);
    EXPECT_EQ((*r.peek())->kind, EventKind::Void);
}

TEST(YamlReader, RunningPastACutDocumentGivesItsError) {
    Document doc = Document::load("a: [1, *nothing]");
    Reader r(doc);
    EXPECT_EQ(read_all(r), "a 1 !unknown anchor at line 1 column 8");
    Document empty = Document::load("");
    Reader e(empty);
    EXPECT_EQ((*e.next())->kind, EventKind::Void);
}

struct NullCase {
    std::string_view text;
    std::string_view result;  // "null", "value" or the message
};

constexpr NullCase null_cases[] = {
    {"", "null"},
    {"~", "null"},
    {"NULL", "null"},
    {"!!null ~", "null"},
    {"!!null Null", "null"},
    {"!!null ''", "value"},
    {"!!null x", R"(invalid value: string "x", expected null)"},
    {"!!null", R"(invalid value: string "", expected null)"},
    {"'~'", "value"},
    {"\"null\"", "value"},
    {"!!str ~", "value"},
    {"!x ~", "value"},
    {"nul", "value"},
    {"[]", "value"},
    {"a: &n ~\nb: *n", "null"},
};

TEST(YamlReader, TakesNullValues) {
    for (const NullCase& c : null_cases) {
        SCOPED_TRACE(c.text);
        Document doc = Document::load(c.text);
        Reader r(doc);
        if ((*r.peek())->kind == EventKind::MappingStart) {
            // Go to the value of the last key.
            for (int i = 0; i < 4; ++i) (void)r.next();
            r.skip();
            (void)r.next();
        }
        auto taken = r.take_null();
        std::string result = !taken ? taken.error().to_string() : *taken ? "null" : "value";
        EXPECT_EQ(result, c.result);
    }
}

TEST(YamlReader, NestingIsLimited) {
    Document doc = Document::load("");
    Reader r(doc);
    std::vector<Reader::DepthGuard> guards;
    for (int i = 0; i < 128; ++i) {
        auto g = r.enter(Mark{});
        ASSERT_TRUE(g);
        guards.push_back(std::move(*g));
    }
    auto over = r.enter(Mark{2, 4});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().to_string(), "recursion limit exceeded at line 3 column 5");
    guards.pop_back();
    EXPECT_TRUE(r.enter(Mark{}));
    EXPECT_EQ(r.remaining_depth(), 1u);
}

struct BufferCase {
    std::string_view text;
    std::string_view result;  // the dumped content or the message
};

const BufferCase buffer_cases[] = {
    {"", "~"},
    {"[1, -2, 1.5, x, ~, true, '3', \"a\\tb\", 'it''s']", "[u1, i-2, f1.5, 'x', ~, true, '3', 'a\tb'=, 'it's'=]"},
    {"- |\n  lit\n- >\n  fold\n- ", "['lit\n'=, 'fold\n'=, ~]"},
    {"{a: x\n  y, 1: [], ? [k]: v}", "{'a': 'x y'=, u1: [], ['k']: 'v'}"},
    {"a: &x {b: [1]}\nc: *x\n<<: *x", "{'a': {'b': [u1]}, 'c': {'b': [u1]}, '<<': {'b': [u1]}}"},
    {"[!!int 0x1F, !!float 2, !!float 0x10, !!bool True, !!null NULL, !!str 5, !<tag:x> 6]", "[u31, f2, f16, true, ~, '5', '6']"},
    {"- !!int abc", R"([0]: invalid value: string "abc", expected an integer at line 1 column 3)"},
    {"- !!bool 1", R"([0]: invalid value: string "1", expected a boolean at line 1 column 3)"},
    {"- !!float x", R"([0]: invalid value: string "x", expected a float at line 1 column 3)"},
    {"a:\n  b: [1, !x c]", "a.b[1]: untagged and internally tagged enums do not support enum input at line 2 column 10"},
    {"a: !Book", "a: untagged and internally tagged enums do not support enum input at line 1 column 4"},
    {"!x {}", "untagged and internally tagged enums do not support enum input"},
    {"a: {[k]: !x v}", "a.?: untagged and internally tagged enums do not support enum input at line 1 column 10"},
    {"a: &k k\n*k : !x v", "?: untagged and internally tagged enums do not support enum input at line 2 column 6"},
    {"a: [18446744073709551616]", "a[0]: invalid type: integer `18446744073709551616` as u128, expected any value at line 1 column 5"},
    {"a: -9223372036854775809", "a: invalid type: integer `-9223372036854775809` as i128, expected any value at line 1 column 4"},
    {"a: [1, *x]", "unknown anchor at line 1 column 8"},
};

TEST(YamlReader, BuffersValues) {
    for (const BufferCase& c : buffer_cases) {
        SCOPED_TRACE(c.text);
        Document doc = Document::load(c.text);
        Reader r(doc);
        auto buffered = r.buffer(Path::root());
        EXPECT_EQ(buffered ? dump_content(buffered->root()) : buffered.error().to_string(), c.result);
    }
}

TEST(YamlReader, BufferingTakesTheNestingBudget) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    Document ok = Document::load(nested(128));
    Reader r1(ok);
    EXPECT_TRUE(r1.buffer(Path::root()));
    // Loaded with room to spare, so that the reader's budget is what fails.
    const std::string deep_text = "a: " + nested(129);
    Document deep = Document::load(deep_text, 256);
    Reader r2(deep);
    (void)r2.next();
    (void)r2.next();
    auto failed = r2.buffer(Path::root().key("a"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "recursion limit exceeded at line 1 column 132");
    // Levels already entered count against the same budget.
    Reader r3(ok);
    auto guard = r3.enter(Mark{});
    EXPECT_FALSE(r3.buffer(Path::root()));
}

// Nine levels of nine-fold aliases: about 400 million scalars if expanded,
// from a text of under 1 KB.
std::string alias_bomb() {
    std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i <= 9; ++i) {
        std::string prev = std::string("*a").append(std::to_string(i - 1));
        std::string name = std::string("a").append(std::to_string(i));
        text += name + ": &" + name + " [";
        for (int j = 0; j < 9; ++j) text += (j ? ", " : "") + prev;
        text += "]\n";
    }
    return text + "b: *a9\n";
}

TEST(YamlReader, ReplayedEventsAreBudgeted) {
    std::string text = alias_bomb();
    ASSERT_LT(text.size(), 1024u);
    Document doc = Document::load(text);
    Reader r(doc);
    auto failed = r.buffer(Path::root());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "repetition limit exceeded");

    // A document may replay a value a hundred times its own size.
    Document fine = Document::load("a: &x [1, 2, 3]\nb: [*x, *x, *x, *x, *x, *x, *x, *x, *x, *x]");
    Reader r2(fine);
    EXPECT_TRUE(r2.buffer(Path::root()));
    Reader r3(fine, ReaderLimits{128, 1});
    EXPECT_FALSE(r3.buffer(Path::root()));
}

// One anchored sequence of 198 scalars (200 events) replayed by G aliases:
// the document has G + 206 events, so the budget of 100 per event holds
// exactly 206 replays and the 207th fails, before it replays anything.
std::string fan_out(int aliases) {
    std::string text = "a: &a [";
    for (int i = 0; i < 198; ++i) text += i ? ", x" : "x";
    text += "]\nb: [";
    for (int i = 0; i < aliases; ++i) text += i ? ", *a" : "*a";
    return text + "]";
}

TEST(YamlReader, TheReplayBudgetEndsAtTheFirstAliasPastIt) {
    // The texts outlive their documents, which point into them.
    const std::string edge_text = fan_out(206), past_text = fan_out(207);
    Document edge = Document::load(edge_text);
    Reader r1(edge);
    auto read = r1.buffer(Path::root());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 203u + 206u * 199u);  // every alias copied out whole
    Document past = Document::load(past_text);
    Reader r2(past);
    auto failed = r2.buffer(Path::root());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "b[206]: repetition limit exceeded at line 2 column 829");
}

TEST(YamlError, ComposesPathMessageAndPosition) {
    Path root = Path::root();
    Path k = root.key("k");
    Path author = k.key("author");
    Path first = author.index(0);
    Path unknown = k.unknown();
    EXPECT_EQ(first.to_string(), "k.author[0]");
    EXPECT_EQ(unknown.to_string(), "k.?");
    EXPECT_EQ(root.unknown().to_string(), "?");

    Error e = custom_error("too many parts");
    fix(e, Mark{1, 9}, first);
    EXPECT_EQ(e.to_string(), "k.author[0]: too many parts at line 2 column 10");
    fix(e, Mark{0, 0}, root);  // a fixed error keeps its place
    EXPECT_EQ(e.to_string(), "k.author[0]: too many parts at line 2 column 10");

    Error at_start = duplicate_field("title");
    fix(at_start, Mark{0, 0}, root);
    EXPECT_EQ(at_start.to_string(), "duplicate field `title`");

    Error no_path = recursion_limit_exceeded(Mark{3, 0});
    fix(no_path, Mark{0, 5}, k);
    EXPECT_EQ(no_path.to_string(), "recursion limit exceeded at line 4 column 1");

    constexpr std::string_view roles[] = {"translator", "afterword"};
    EXPECT_EQ(unknown_variant("x", roles).message, "unknown variant `x`, expected one of `translator`, `afterword`");
    EXPECT_EQ(invalid_length(3, "2 elements in sequence").message, "invalid length 3, expected 2 elements in sequence");
    EXPECT_EQ(missing_field("name").message, "missing field `name`");
}

}  // namespace
}  // namespace tessel::yaml
