// The recovering BibTeX loader: as many entries as can be read from a text
// that the BibLaTeX parser rejects as a whole, with one diagnostic per piece
// left out.
//
// Eight stages, each on a text of its own (diagnostic offsets refer to the
// text of the stage that made them):
//   1. the recovery pre-filter (failed blocks, raw text, repeated keys);
//      when it leaves something out but the BibLaTeX parser reads the
//      whole text (the later entries of a repeated key left out), as a
//      strict load would, that reading goes on to stage 6, with the notes
//      of what lies outside every entry it keeps;
//   2. a first parse;
//   3. the pre-filter again, validating every entry alone;
//   4. the text rebuilt literally from the lossless document (values
//      written between braces, but for references to the @string
//      definitions met so far, which are kept; any other name is written
//      as text);
//   5. cutting out, one per pass, the top-level block the parser's error
//      points at (at most 16 cuts);
//   6. removing year, month and day fields whose values the conversion
//      would refuse;
//   7. converting the whole bibliography;
//   8. when that fails, converting entry by entry, removing the field that
//      a conversion error points at and trying again (at most 64 removals
//      per entry), or leaving the entry out.
// A successful parse skips to stage 6. When neither "crossref" nor
// "xdata" occurs in the text, no entry can name another: stages 6 to 8 then
// run on each entry as the parser reads it, with the same library, notes
// and errors, and the parsed entries are never all held. The load fails
// only when stage 5 cannot make progress or runs out of cuts, or stage 8
// runs out of removals; the message then begins with
// "non-strict recovery failed:\n".
//
// No state is kept between calls; any number of threads.
#pragma once

#include <string>
#include <string_view>

#include "library/loaded.hpp"
#include "platform/base/result.hpp"

namespace tessel::library {

inline constexpr std::size_t max_syntax_recovery_passes = 16;  // block cuts in stage 5
inline constexpr std::size_t max_type_recovery_passes = 64;    // field removals per entry in stage 8

// The library and, with collect_diagnostics, the notes of every stage in
// the order they were made (none without it). Fails as described above.
// When spent is given it holds text's bytes, which are freed as soon as the
// pre-filter has read them.
[[nodiscard]] Result<LibraryLoad, std::string> library_from_bibtex(std::string_view text, bool collect_diagnostics,
                                                                  std::string* spent = nullptr);

// Whether text is a month: after trimming white space and lower-casing
// ASCII, an English month name in full or in three letters, or an unsigned
// 8-bit decimal ("+" allowed, leading zeros too) from 1 to 12.
bool normalize_bibtex_month(std::string_view text);

}  // namespace tessel::library
