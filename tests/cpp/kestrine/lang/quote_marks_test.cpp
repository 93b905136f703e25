#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kestrine/lang/case_folder.hpp"
#include "kestrine/lang/quote_marks.hpp"

namespace tessel::lang {
namespace {

// The roles of a text's marks in one letter each: a as typed, p apostrophe,
// o/c outer open/close, i/j inner open/close.
std::string roles_of(std::span<const QuoteMarkPiece> pieces, bool inside_quotes, bool inner_first) {
    std::vector<QuoteMarkRole> roles;
    read_quote_marks(pieces, inside_quotes, inner_first, roles);
    std::string out;
    for (const QuoteMarkRole role : roles) out += "apocij"[static_cast<int>(role)];
    return out;
}

std::string roles_of(std::string_view text, bool inside_quotes = false) {
    const QuoteMarkPiece piece{text};
    return roles_of(std::span(&piece, 1), inside_quotes, inside_quotes);
}

struct MarkCase {
    std::string_view text;
    std::string_view roles;
};

// Why these are hard: "'" is an apostrophe, an opening or a closing quote
// by the characters around it alone, and a closing "'" may be either.
constexpr MarkCase mark_cases[] = {
    {"O'Reilly", "p"},
    {"Tim's book and the 'little' things", "poc"},
    {"'09 results", "p"},
    {"the Smiths' 'Best' hits", "poc"},
    {"rock 'n' roll", "pp"},
    {"rock'n'roll", "pp"},
    {"'Tis the season", "p"},
    {"the 'old' and the '90s", "ocp"},
    {"a \"b\" c", "oc"},
    {"\"a 'b' c\"", "oijc"},
    {"\"a \"b\" c\"", "oijc"},
    // An open "'" inside a closing double pair was an apostrophe.
    {"\"the '90s\" again", "opc"},
    {"\"'Twas\"", "opc"},
    // A lone double mark stays; marks around nothing are no pair.
    {"a 5\" disk", "a"},
    {"\"\" x", "aa"},
    {"'' x", "pp"},
    // Typeset pairs count among the levels but keep their marks outside quotes.
    {"\u201Ca \"b\" c\u201D", "aija"},
    {"(\"a\")", "oc"},
    {"x/'y'", "oc"},
};

TEST(QuoteMarks, ReadsEachMarkByItsNeighbours) {
    for (const MarkCase& c : mark_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(roles_of(c.text), c.roles);
    }
}

TEST(QuoteMarks, InsideQuotesPairsStartInner) {
    EXPECT_EQ(roles_of("a 'b' \"c\"", true), "ijij");
    EXPECT_EQ(roles_of("\u201Ca \"b\" c\u201D", true), "iocj");
    // Two quotes deep the outermost pairs are outer again.
    const QuoteMarkPiece piece{"'b'"};
    EXPECT_EQ(roles_of(std::span(&piece, 1), true, false), "oc");
}

TEST(QuoteMarks, UnreadPiecesAreContextOnly) {
    // "{UNIX}'s": the protected piece's letters make the mark an apostrophe,
    // and its own mark is not read.
    const QuoteMarkPiece pieces[] = {{"UNIX", false}, {"'s 'x' ", true}, {"it's", false}};
    EXPECT_EQ(roles_of(pieces, false, false), "poc");
}

TEST(QuoteMarks, FindsTypedMarks) {
    EXPECT_TRUE(has_typed_quote_mark("it's"));
    EXPECT_TRUE(has_typed_quote_mark("\u201Dx"));
    EXPECT_FALSE(has_typed_quote_mark("it\u2019s \u2018x\u2019"));
    EXPECT_FALSE(has_typed_quote_mark("\xE2\x80"));
    // Long texts are scanned a word at a time: marks in any byte of a word, and past the last whole word.
    EXPECT_TRUE(has_typed_quote_mark("abcdefghijklmno'"));
    EXPECT_TRUE(has_typed_quote_mark("abcdefgh\"ijklmnop"));
    EXPECT_TRUE(has_typed_quote_mark("abcdefghijklmnopq\u201D"));
    EXPECT_FALSE(has_typed_quote_mark("abcdefghijklm\u2019nopqrstuvw"));
    EXPECT_EQ(typed_quote_mark_at("a\u201Cb", 1), 3u);
    EXPECT_EQ(typed_quote_mark_at("a\u2018b", 1), 0u);
}

// A mark written in the place of a typed one folds as the typed one did.
TEST(QuoteMarks, FolderWritesTheSetMarkAndFoldsTheTypedOne) {
    const auto fold = [](const CaseSetting& setting) {
        CaseFolder folder;
        folder.reconfigure(setting);
        folder.push_str("rock ");
        folder.push_in_place_of(U'\'', "\u2019");
        folder.push_str("n");
        folder.push_in_place_of(U'\'', "\u2019");
        folder.push_str(" roll and the ");
        folder.push_in_place_of(U'"', "\u201C");
        folder.push_str("tim");
        folder.push_in_place_of(U'\'', "\u2019");
        folder.push_str("s");
        folder.push_in_place_of(U'"', "\u201D");
        folder.push_str(" thing");
        return folder.finish();
    };
    EXPECT_EQ(fold(CaseSetting::title()), "Rock \u2019n\u2019 Roll and the \u201CTim\u2019s\u201D Thing");
    EXPECT_EQ(fold(CaseSetting::uppercase()), "ROCK \u2019N\u2019 ROLL AND THE \u201CTIM\u2019S\u201D THING");
    EXPECT_EQ(fold(CaseSetting::unchanged()), "rock \u2019n\u2019 roll and the \u201Ctim\u2019s\u201D thing");
}

}  // namespace
}  // namespace tessel::lang
