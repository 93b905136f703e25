#include <gtest/gtest.h>

#include <string_view>

#include "raw/quote.hpp"

namespace tessel::raw {
namespace {

struct QuoteCase {
    std::string_view text;
    std::string_view quoted;
};

// The NUL case needs an explicit length, since a string_view built from a plain literal stops at
// the first NUL.
constexpr QuoteCase quote_cases[] = {
    {"", R"("")"},
    {"'", R"("'")"},
    {"\\n", R"("\\n")"},
    {"a\tb\nc\rd\"e\\f", R"("a\tb\nc\rd\"e\\f")"},
    {std::string_view("\0", 1), R"("\u{0}")"},
    {"\x07\x1b\x7f", R"("\u{7}\u{1b}\u{7f}")"},
    {"\xC2\x85\xC2\x9F", R"("\u{85}\u{9f}")"},
    // Non-control characters above ASCII stay as they are, white space included.
    {"\xC2\xA0\xE2\x80\xA8\xE2\x80\x8B\xEF\xBB\xBF M\xC3\xBCller \xF0\x9F\x98\x80", "\"\xC2\xA0\xE2\x80\xA8\xE2\x80\x8B\xEF\xBB\xBF M\xC3\xBCller \xF0\x9F\x98\x80\""},
};

TEST(QuoteDebug, EscapesControlsQuotesAndBackslashes) {
    for (const QuoteCase& c : quote_cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(quote_debug(c.text), c.quoted);
    }
}

}  // namespace
}  // namespace tessel::raw
