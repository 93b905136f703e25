// Typed quotation marks and apostrophes, read as a typesetter reads them.
//
// A keyboard has one "'" for the apostrophe and both single quotes, and one
// '"' for both double quotes; typeset text has "’" for the apostrophe and a
// pair of marks for every quotation, alternating between outer and inner
// marks as quotations nest. read_quote_marks tells, for every typed mark of
// a text in order, what it stands for; the caller writes the typeset marks
// (the apostrophe, and its locale's quotes for the pairs) in their place.
//
// The reading looks only at the characters around a mark:
// - "'" between two letters or digits is an apostrophe ("O'Reilly").
// - A mark at the start, after white space, an opening bracket, a dash, a
//   slash or an opening mark, and before text, opens; a mark after text
//   closes the innermost open mark of its kind (single or double). A
//   typeset double pair (U+201C, U+201D) counts among the pairs; marks
//   with only white space between them are no pair.
// - Every "'" that pairs with nothing is an apostrophe ("'09", "Smiths'"),
//   and so are the two of "rock 'n' roll". A '"' that pairs with nothing
//   stays as typed (an inch sign, a stray quote).
// The work is linear in the text: one pass with a stack of open marks, one
// pass for the nesting levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessel::lang {

// What a typed mark is written as.
enum class QuoteMarkRole : std::uint8_t {
    AsTyped,     // left as it is
    Apostrophe,  // U+2019
    OpenOuter,   // the opening mark of an outer quotation
    CloseOuter,
    OpenInner,   // the opening mark of an inner quotation
    CloseInner,
};

// A piece of text; the marks of pieces that are not read (verbatim text)
// stay as typed and are not listed, but their characters are read around
// the marks of the others.
struct QuoteMarkPiece {
    std::string_view text;
    bool read = true;
};

// The byte length of the typed mark at `at`: "'" and '"' (1), U+201C and
// U+201D (3); 0 when none begins there.
std::size_t typed_quote_mark_at(std::string_view text, std::size_t at) noexcept;

// Whether the text holds a typed mark.
bool has_typed_quote_mark(std::string_view text) noexcept;

// Appends to `roles` the role of every typed mark of the read pieces, in
// order. Outermost pairs are outer quotations, unless `inner_first` (the
// text stands inside a quotation of its own); levels alternate inwards.
// The typeset double marks keep their role AsTyped unless `inside_quotes`
// (they are typeset already, and only need to follow the level of the
// quotes around the text).
void read_quote_marks(std::span<const QuoteMarkPiece> pieces, bool inside_quotes, bool inner_first,
                      std::vector<QuoteMarkRole>& roles);

}  // namespace tessel::lang
