// Entry layout and block output: the tidied text, block by block.
//
// The driver hands every block, in writing order, to render_tidy_block with
// one BlockWriteState. White space between blocks is never copied through:
// separation is rebuilt from the state (comments may keep the white space
// written before them when tidy_comments is off). Entries are written in one
// canonical layout: "@type{key," / one indented line per field / "}".
// Writing never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "raw/document.hpp"
#include "tidy/document.hpp"
#include "tidy/duplicates.hpp"
#include "tidy/keys.hpp"
#include "tidy/options.hpp"
#include "tidy/render/value.hpp"

namespace tessel::tidy {

// What one tidy call writes from; built once by the driver.
struct TidyRenderInputs {
    const TidyDocument& document;
    const TidyOptions& options;
    const DuplicateOutcome& duplicates;  // removed entries are skipped, merged ones written in place
    const GeneratedKeyMap& keys;         // entry index -> key written instead of its own
};

// Working space of the entry writer, kept from entry to entry so that
// writing a field allocates nothing. It never affects what is written.
struct EntryWriteBuffers {
    std::vector<const TidyField*> fields;
    bool has_indent = false;  // indent and double_indent hold the options' indent
    std::string indent;
    std::string double_indent;
    RenderedValue value;
    std::string scratch;
};

// Carried from block to block; starts with every flag false.
struct BlockWriteState {
    std::string pending_whitespace;          // Whitespace blocks met since the last written block
    bool has_output = false;                 // a comment, preamble, string or entry was written
    bool after_comment = false;              // the last written block was a Comment or Raw block
    bool comment_ended_with_newline = false;  // that comment's source text ended with "\n"
    bool comment_was_plain = false;          // that comment did not start with "@" (after white space)
    bool drop_whitespace = false;            // a duplicate was just dropped: drop white space until the next block
    EntryWriteBuffers buffers;               // scratch space only
};

// Appends one block and updates state.
void render_tidy_block(std::string& output, const raw::RawBlock& block, const TidyRenderInputs& inputs,
                       BlockWriteState& state);

// Appends one entry, from its "@" through the line feed after its "}".
void render_tidy_entry(std::string& output, const TidyEntry& entry, const TidyOptions& options,
                       const GeneratedKeyMap& keys);
// Same, with working space that outlives the call (one per options record).
void render_tidy_entry(std::string& output, const TidyEntry& entry, const TidyOptions& options,
                       const GeneratedKeyMap& keys, EntryWriteBuffers& buffers);

// Appends one Comment or Raw block's text.
void render_tidy_comment(std::string& output, std::string_view text, bool blank_lines, bool tidy_comments,
                         BlockWriteState& state);

// Ends the output with a line feed, plus a blank line where blank_lines asks
// for one; nothing before the first block.
void write_block_separator(std::string& output, bool has_output, bool after_comment, bool blank_lines);

// The text between a field name and its value: " = " without align, else
// the name padded to align (at least one space) and "= ".
std::string field_assignment_text(std::uint64_t name_length, std::optional<std::uint64_t> align);

}  // namespace tessel::tidy
