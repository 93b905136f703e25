// The recovery pre-filter: rebuilds a BibTeX text so that a strict BibLaTeX
// parser can read it, keeping what such a parser can use and dropping what
// would make it fail, with one note per block dropped for a reason. The
// library loader's recovering mode runs it, first without validation and,
// when its parser still rejects the result, with validation of every entry.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "raw/document.hpp"

namespace tessel::raw {

// What a BibLaTeX parser read in one block's source text alone.
struct BlockReading {
    std::vector<std::string> keys;           // of the entries, in order
    std::vector<std::string> abbreviations;  // the names used, as written
};

// Parses one block's source text alone as a BibLaTeX bibliography: what it
// read, or the error's display text (its description, ": " and its start
// and end offsets in the given text joined by "-").
using EntryValidator = std::function<Result<BlockReading, std::string>(std::string_view source)>;

struct PrefilterResult {
    std::string text;                // the filtered text, unless deferred
    std::vector<std::string> notes;  // one per dropped block, in block order
    std::vector<Span> note_spans;    // the block of each note, in the input text
    std::vector<Span> left_out;      // every block left out, noted or not, in order
    // When the text is deferred and a block was left out: the input text and
    // the pieces of it that make the filtered text (write_kept).
    std::string source;
    std::vector<Span> kept;
};

// Filters text: keeps white space, comments, @preamble and @string blocks and
// the first entry of each key; drops failed blocks, raw text, later entries
// with a seen key and, when validate is set, entries that validator rejects
// (a rejected entry's key stays free for a later entry). A failed block that
// validator reads as one entry, using no abbreviation but the month names
// and the @string definitions before it, counts as that entry. Notes are
// collected only when collect_notes is set. Never fails.
PrefilterResult prefilter_bibtex_for_recovery(std::string_view text, bool validate, bool collect_notes,
                                              const EntryValidator& validator);
// The same on a text the filter may keep: it is parsed where it lies, and
// when no block is dropped it becomes the filtered text without a copy.
// With defer_text, a text that loses a block is handed back as source, with
// the pieces kept, for a caller that may not need the filtered text.
PrefilterResult prefilter_bibtex_for_recovery(std::string&& text, bool validate, bool collect_notes,
                                              const EntryValidator& validator, bool defer_text = false);

// The filtered text: the kept pieces of source, in order.
std::string write_kept(std::string_view source, const std::vector<Span>& kept);

// Whether block i of document stands on the line of an earlier "%" comment
// that ended before its line did (the text of an entry commented out there).
bool prefilter_skip_block(const RawDocument& document, std::size_t i);

}  // namespace tessel::raw
