#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "dump.hpp"
#include "kestrine/csl/stack.hpp"
#include "kestrine/csl/writing.hpp"

namespace tessel::engine {
namespace {

using testing::dump;

csl::Formatting italic() {
    csl::Formatting f;
    f.font_style = csl::FontStyle::Italic;
    return f;
}

void write(WritingState& ws, std::string_view text) { ws.case_folder.push_str(text); }

struct ScriptCase {
    const char* name;
    std::function<void(WritingState&)> script;
    const char* tree;
};

// Each script writes through the writing state alone and must leave every
// stack as it found it; the finished tree is compared as a dump.
const ScriptCase script_cases[] = {
    {"same formatting joins one child", [](WritingState& ws) {
         write(ws, "A");
         writing_flush_buffer(ws);
         write(ws, "B");
     }, R"("AB")"},
    {"italics start a second child", [](WritingState& ws) {
         write(ws, "A");
         std::size_t p = writing_push_format(ws, italic());
         write(ws, "B");
         writing_pop_format(ws, p);
     }, R"("A" "B"/i)"},
    {"a format push with nothing set changes nothing", [](WritingState& ws) {
         write(ws, "A");
         std::size_t p = writing_push_format(ws, csl::Formatting{});
         EXPECT_EQ(p, ws.format_stack.len());
         EXPECT_EQ(ws.case_folder.buffer(), "A");  // no flush
         write(ws, "B");
         writing_pop_format(ws, p);
     }, R"("AB")"},
    {"setting a property to its default still pushes", [](WritingState& ws) {
         std::size_t outer = writing_push_format(ws, italic());
         write(ws, "A");
         csl::Formatting normal;
         normal.font_style = csl::FontStyle::Normal;
         std::size_t inner = writing_push_format(ws, normal);
         write(ws, "B");
         writing_pop_format(ws, inner);
         writing_pop_format(ws, outer);
     }, R"("A"/i "B")"},
    {"commit without display or meta splices", [](WritingState& ws) {
         write(ws, "x");
         ElemLocation l = writing_push_elem(ws, "(");
         write(ws, "y");
         writing_commit_elem(ws, l, std::nullopt, std::nullopt);
     }, R"("x" "(y")"},
    {"commit with meta yields one element", [](WritingState& ws) {
         ElemLocation l = writing_push_elem(ws, std::nullopt);
         write(ws, "y");
         writing_commit_elem(ws, l, std::nullopt, ElemMeta::of(ElemMetaKind::Date));
     }, R"(elem(date)["y"])"},
    {"commit with display yields an element even when empty", [](WritingState& ws) {
         ElemLocation l = writing_push_elem(ws, std::nullopt);
         writing_commit_elem(ws, l, ElemDisplay::Block, std::nullopt);
     }, R"(elem(,block)[])"},
    {"discard drops the level and its pending text", [](WritingState& ws) {
         write(ws, "a");
         ElemLocation l = writing_push_elem(ws, "[");
         write(ws, "b");
         writing_discard_elem(ws, l);
     }, R"("a")"},
    {"commit restores the formatting of the level", [](WritingState& ws) {
         auto [l, p] = writing_push_elem_formatted(ws, italic());
         (void)p;
         write(ws, "i");
         writing_commit_elem(ws, l, std::nullopt, std::nullopt);
         write(ws, "n");
     }, R"("i"/i "n")"},
    {"ensure space after pending text", [](WritingState& ws) {
         write(ws, "a");
         writing_ensure_space(ws);
         writing_ensure_space(ws);
     }, R"("a ")"},
    {"ensure space keeps a no-break space", [](WritingState& ws) {
         write(ws, "a\u00A0");
         writing_ensure_space(ws);
     }, "\"a\u00A0\""},
    {"ensure space appends to the last text leaf", [](WritingState& ws) {
         ElemLocation l = writing_push_elem(ws, std::nullopt);
         write(ws, "t");
         writing_commit_elem(ws, l, std::nullopt, ElemMeta::of(ElemMetaKind::Text));
         writing_ensure_space(ws);
     }, R"(elem(text)["t "])"},
    {"ensure space writes nothing after markup", [](WritingState& ws) {
         ws.current().emplace_back(Markup{"x"});
         writing_ensure_space(ws);
     }, "math(x)"},
};

TEST(WritingState, ScriptsBuildTrees) {
    for (const ScriptCase& c : script_cases) {
        SCOPED_TRACE(c.name);
        WritingState ws = writing_state_new({});
        c.script(ws);
        EXPECT_EQ(dump(writing_finish(std::move(ws))), c.tree);
    }
}

struct ContentCase {
    const char* name;
    lang::CaseSetting setting;  // in force while the prefix is written
    const char* prefix;
    const char* text;           // written after the prefix
    bool has_content;
};

// The prefix length is measured before folding; folding may lengthen the
// prefix ("İ" lower-cases to "i" and U+0307) or trimming may shorten it.
const ContentCase content_cases[] = {
    {"prefix alone", lang::CaseSetting::unchanged(), "(", "", false},
    {"prefix and white space", lang::CaseSetting::unchanged(), "(", " \u00A0", false},
    {"prefix and text", lang::CaseSetting::unchanged(), "(", "x", true},
    {"no prefix, text", lang::CaseSetting::unchanged(), "", "x", true},
    {"prefix lengthened by lower-casing", lang::CaseSetting::lowercase(), "\u0130", "", false},
    {"prefix shortened by trimming", lang::CaseSetting::title(), "( ", "", false},
};

TEST(WritingState, ContentSinceLocation) {
    for (const ContentCase& c : content_cases) {
        SCOPED_TRACE(c.name);
        WritingState ws = writing_state_new({});
        ws.case_folder.reconfigure(c.setting);
        ElemLocation l = writing_push_elem(ws, *c.prefix ? std::optional<std::string_view>(c.prefix) : std::nullopt);
        write(ws, c.text);
        EXPECT_EQ(writing_has_content_since(ws, l), c.has_content);
        writing_commit_elem(ws, l, std::nullopt, std::nullopt);
        (void)writing_finish(std::move(ws));
    }
}

TEST(WritingState, ContentOfLaterChildren) {
    WritingState ws = writing_state_new({});
    ElemLocation l = writing_push_elem(ws, "(");
    ElemLocation inner = writing_push_elem(ws, std::nullopt);
    writing_commit_elem(ws, inner, std::nullopt, ElemMeta::of(ElemMetaKind::Text));  // empty element first
    ws.current().emplace_back(Transparent{3, {}});
    EXPECT_TRUE(writing_has_content_since(ws, l));
}

TEST(WritingState, TextLengthCountsAllLevels) {
    WritingState ws = writing_state_new({});
    write(ws, "ab");
    ElemLocation l = writing_push_elem(ws, "(");
    write(ws, "c");
    ws.current().emplace_back(Transparent{1, {}});
    EXPECT_EQ(writing_text_len(ws), 4u);
    writing_commit_elem(ws, l, std::nullopt, std::nullopt);
}

struct ErrorCase {
    const char* name;
    std::function<void(WritingState&)> script;
    const char* message;
};

const ErrorCase error_cases[] = {
    {"finish with an open level", [](WritingState& ws) {
         (void)writing_push_elem(ws, std::nullopt);
         (void)writing_finish(std::move(ws));
     }, "NonEmptyStack::finish called with non-empty stack"},
    {"finish with a pushed formatting", [](WritingState& ws) {
         (void)writing_push_format(ws, italic());
         (void)writing_finish(std::move(ws));
     }, "formatting stack is not one but 2"},
    {"commit of an outer level", [](WritingState& ws) {
         ElemLocation outer = writing_push_elem(ws, std::nullopt);
         (void)writing_push_elem(ws, std::nullopt);
         writing_commit_elem(ws, outer, std::nullopt, std::nullopt);
     }, "stack location does not match"},
    {"discard of an outer level", [](WritingState& ws) {
         ElemLocation outer = writing_push_elem(ws, std::nullopt);
         (void)writing_push_elem(ws, std::nullopt);
         writing_discard_elem(ws, outer);
     }, "stack location does not match"},
    {"suppressed list written while read", [](WritingState& ws) {
         auto reading = ws.suppressed.borrow();
         (void)ws.suppressed.borrow_mut();
     }, "already borrowed"},
    {"suppressed list read while written", [](WritingState& ws) {
         auto writing = ws.suppressed.borrow_mut();
         (void)ws.suppressed.borrow();
     }, "already mutably borrowed"},
};

TEST(WritingState, BrokenInvariantsAreInternalErrors) {
    for (const ErrorCase& c : error_cases) {
        SCOPED_TRACE(c.name);
        WritingState ws = writing_state_new({});
        try {
            c.script(ws);
            ADD_FAILURE() << "no error";
        } catch (const InternalError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(NonEmptyStack, PositionsRestoreHeights) {
    NonEmptyStack<int> s(0);
    std::size_t p1 = s.push(1);
    std::size_t p2 = s.push(2);
    EXPECT_EQ(p1, 1u);
    EXPECT_EQ(p2, 2u);
    s.pop_to(s.len());  // a skipped push's position: nothing happens
    EXPECT_EQ(s.last(), 2);
    s.pop_to(p1);  // drops the later push too
    EXPECT_EQ(s.last(), 0);
    EXPECT_EQ(s.len(), 1u);
    EXPECT_THROW(s.pop_to(5), InternalError);
    s.push(7);
    EXPECT_THROW((void)std::move(s).finish(), InternalError);
}

}  // namespace
}  // namespace tessel::engine
