// Properties over many generated and mutated texts: the blocks tile the text,
// every block holds its own source, entries and indexes agree, and an
// unedited write gives the text back. A fixed seed keeps failures
// reproducible.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dump.hpp"
#include "reference.hpp"
#include "platform/unicode/utf8.hpp"
#include "raw/document.hpp"
#include "raw/edit.hpp"
#include "raw/write.hpp"

namespace tessel::raw {
namespace {

// Returns the first broken property, or an empty text.
std::string check_properties(std::string_view text) {
    const RawDocument document = parse_bibtex_document(text);
    std::uint64_t pos = 0;
    std::uint64_t entries = 0;
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        const RawBlock block = document.block(i);
        if (block.span().start != pos || block.span().end <= pos) return "block " + std::to_string(i) + " does not tile";
        pos = block.span().end;
        const std::string_view source = text.substr(block.span().start, block.span().size());
        if (block.kind() == BlockKind::Entry) {
            if (block.index() != entries) return "entry block out of order";
            const RawEntry entry = document.entry(entries++);
            if (entry.source() != source || entry.span() != block.span() || entry.key() != block.key())
                return "entry differs from its block";
            std::size_t grouped = 0;
            for (const RawIndexGroup& group : entry.field_index()) grouped += group.positions.size();
            if (grouped != entry.field_count()) return "field index does not cover the fields";
            for (RawField field : entry.fields())
                if (field.value_span().start < entry.span().start || field.value_span().end > entry.span().end)
                    return "field outside its entry";
        } else if (block.text() != source) {
            return "block text differs from its source";
        }
        if (block.kind() == BlockKind::Failed && source[0] != '@') return "failed block without \"@\"";
    }
    if (pos != text.size()) return "blocks end before the text";
    std::size_t keyed = 0;
    for (const RawIndexGroup& group : document.key_index()) keyed += group.positions.size();
    if (keyed != document.entry_count() || entries != document.entry_count()) return "key index does not cover the entries";
    const auto written = write_raw_document(document);
    if (!written.ok() || *written != text) return "unedited write differs";
    return {};
}

constexpr std::string_view fragments[] = {
    "@article{", "@misc(", "@string{", "@comment", "@comment{", "@preamble{", "@STRING(", "@", "@@", "}", ")",
    "{", "(", "\"", "\\", "%", "#", ",", "=", "\n", " ", "\t", "\r\n", "key", "title", " = {A}", "\"q\"",
    "2020", "jan", "{\\\"u}", "\xC3\xA9", "\xC2\xA0", "\xC2\x85", "\xE2\x80\xA8", "\xE3\x80\x80", "% c\n", "x y",
    "\n@misc{k, t = 1}\n", "author = \"A and B\",", "a # \"b\"", "{{", "}}", "\n  ", "@misc{", "note,",
};

constexpr std::string_view sample =
    "% library\n@string{jan = \"January\"}\n@preamble{\"\\newcommand{\\x}{y}\"}\n"
    "@article{smith2020,\n  author = {Smith, J. and M{\\\"u}ller, K.},\n  title = \"A {Study} of \\\"Things\\\"\",\n"
    "  journal = jan # \" Journal\",\n  year = 2020,\n  pages = {1--10},\n  note,\n}\n\n"
    "@book(b1, title = {C:\\}, path = {a\\}b})\n@comment{ignored {nested} \"q\" %}\n"
    "text between @ entries\n@misc{broken, title = {unclosed\n@misc{k2, t = x # {y} # \"z\"}\n";

TEST(RawProperties, HoldForGeneratedTexts) {
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const std::size_t pieces = random() % 40;
        for (std::size_t i = 0; i < pieces; ++i) text += fragments[random() % std::size(fragments)];
        const std::string broken = check_properties(text);
        ASSERT_EQ(broken, "") << quote_debug(text);
        ASSERT_EQ(testing::dump_document(parse_bibtex_document(text)), reference::dump_reference(text)) << quote_debug(text);
    }
}

TEST(RawProperties, HoldForMutatedTexts) {
    std::mt19937_64 random(7);
    constexpr std::string_view specials = "@{}()\"\\%#,=\n \xC2";
    for (int round = 0; round < 3000; ++round) {
        std::string text(sample);
        const std::size_t mutations = 1 + random() % 6;
        for (std::size_t m = 0; m < mutations && !text.empty(); ++m) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
                case 0: text.insert(at, 1, specials[random() % specials.size()]); break;
                case 1: text.erase(at, 1 + random() % 3); break;
                case 2: text[at] = specials[random() % specials.size()]; break;
                default: text.insert(at, text.substr(random() % text.size(), random() % 40)); break;
            }
        }
        const std::string broken = check_properties(text);
        ASSERT_EQ(broken, "") << quote_debug(text);
        ASSERT_EQ(testing::dump_document(parse_bibtex_document(text)), reference::dump_reference(text)) << quote_debug(text);
    }
}

TEST(RawProperties, AcceptedEditsKeepTheDocumentWritable) {
    std::mt19937_64 random(11);
    constexpr std::string_view values[] = {"", "x", "a b", "{a}", "a\"b", "{\"}", "50\\%", "M\xC3\xBCller", "a\\\\"};
    RawDocument document = parse_bibtex_document(sample);
    for (int round = 0; round < 200; ++round) {
        const std::uint64_t e = random() % document.entry_count();
        const std::uint64_t fields = document.entry(e).field_count();
        if (fields == 0) continue;
        (void)set_raw_field_value(document, e, random() % fields, std::string(values[random() % std::size(values)]));
        const auto written = write_raw_document(document);
        ASSERT_TRUE(written.ok());
        // The written text parses to as many entries, and each edited value reads back.
        const RawDocument reread = parse_bibtex_document(*written);
        ASSERT_EQ(reread.entry_count(), document.entry_count()) << *written;
        for (std::uint64_t i = 0; i < document.entry_count(); ++i) {
            for (RawField field : document.entry(i).fields()) {
                if (field.edited() && field.value_kind() != RawValueKind::NoAssignment &&
                    field.value_kind() != RawValueKind::Concatenated && field.value() == unicode::trim(field.value())) {
                    EXPECT_EQ(reread.entry(i).field(field.index()).value(), field.value()) << *written;
                }
            }
        }
    }
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Shapes that make a naive scanner quadratic or recursive; each must parse
// in one pass (a quadratic scanner would take minutes here).
TEST(RawProperties, HoldForAdversarialShapes) {
    const std::string texts[] = {
        repeat("@a{\n", 50000),
        repeat("@a{x,\"{\n", 50000),
        repeat("@b\\{x,\n", 50000),
        repeat("@a(x,(\n", 50000),
        repeat("@a{x,{(}\n", 50000),
        repeat("% @a{\n", 50000),
        repeat("@a{x,%", 50000),
        repeat("%", 50000) + repeat("@a{x,}", 20000),
        repeat("@", 200000) + "{",
        repeat("@", 20000) + "a{" + std::string(200000, 'x') + "}",
        repeat("@ x\n", 50000),
        "@a{x, t = \"" + std::string(200000, '{'),
        "@a{x, t = " + std::string(100000, '{') + std::string(100000, '}') + "}" + repeat("@a{x, t = {\n", 20000),
        repeat("@a{x, p = {C:\\}, q = {\\}, r = \"\\\"}\n", 20000),
        repeat("x @ y", 50000),
        repeat("@a{k\n", 30000) + repeat("}", 30000),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(quote_debug(text.substr(0, 24)));
        EXPECT_EQ(check_properties(text), "");
    }
}

}  // namespace
}  // namespace tessel::raw
