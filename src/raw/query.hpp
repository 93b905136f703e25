// The read side of a raw document: lookups by key and name, presence tests,
// the document's @string definitions, comments and preamble, and owned
// snapshots of entries, fields and blocks for the bindings.
//
// Every result is an owned value that stays valid whatever happens to the
// document afterwards. Positions that address nothing give an absent result,
// never an error; the only errors are the two ambiguity texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ordered_map.hpp"
#include "platform/base/result.hpp"
#include "raw/document.hpp"

namespace tessel::raw {

struct RawEntrySnapshot {
    std::string key;
    std::string kind;         // the entry type as written
    std::uint64_t index = 0;  // position in the document's entries
    Span span;

    friend bool operator==(const RawEntrySnapshot&, const RawEntrySnapshot&) = default;
};

struct RawFieldSnapshot {
    std::string name;         // as written
    std::string value;        // the current value (the edited one after an edit)
    std::uint64_t index = 0;  // position in the entry's fields
    Span span;                // the field's content span; edits never change it

    friend bool operator==(const RawFieldSnapshot&, const RawFieldSnapshot&) = default;
};

// One block's kind, span and the texts of its kind; the other texts are empty.
struct RawBlockSnapshot {
    BlockKind kind = BlockKind::Raw;
    Span span;
    std::string text;     // Comment, Failed, Raw
    std::string name;     // StringDefinition
    std::string value;    // Preamble, StringDefinition
    std::string message;  // Failed
    std::string key;      // Entry
    std::uint64_t index = 0;  // Entry

    friend bool operator==(const RawBlockSnapshot&, const RawBlockSnapshot&) = default;
};

// Lookup outcome: a position, nothing (not found), or the ambiguity text as
// the error when the key or name is carried more than once.
using RawLookup = Result<std::optional<std::uint64_t>, std::string>;

// The entry at entry_position; absent when there is none.
std::optional<RawEntrySnapshot> raw_entry_snapshot(const RawDocument& document, std::uint64_t entry_position);
// One field of one entry; absent when either position addresses nothing.
std::optional<RawFieldSnapshot> raw_field_snapshot(const RawDocument& document, std::uint64_t entry_position,
                                                   std::uint64_t field_position);
// Every entry, in source order.
std::vector<RawEntrySnapshot> raw_entry_snapshots(const RawDocument& document);
// Every field of one entry, in source order; absent when the entry does not exist.
std::optional<std::vector<RawFieldSnapshot>> raw_field_snapshots(const RawDocument& document,
                                                                  std::uint64_t entry_position);

// The entry carrying key (exact bytes); ambiguity text when several do.
[[nodiscard]] RawLookup raw_entry_index_by_key(const RawDocument& document, std::string_view key);
// The field named name (ASCII case ignored) in one entry; not found also when
// the entry does not exist; ambiguity text when several fields carry it.
[[nodiscard]] RawLookup raw_field_index_by_name(const RawDocument& document, std::uint64_t entry_position,
                                                std::string_view name);
// Whether the entry has at least one field named name (ASCII case ignored).
bool raw_entry_has_field(const RawDocument& document, std::uint64_t entry_position, std::string_view name);
// Every entry carrying key, in source order; empty when none.
std::vector<RawEntrySnapshot> raw_entries_get_all(const RawDocument& document, std::string_view key);
// Every field of one entry named name, in source order; absent when the entry does not exist.
std::optional<std::vector<RawFieldSnapshot>> raw_fields_get_all(const RawDocument& document,
                                                                 std::uint64_t entry_position, std::string_view name);

// The @string definitions by name in order of first definition; a later
// definition of a name replaces its value.
OrderedMap<std::string> raw_string_definitions(const RawDocument& document);
// The text of every Comment block, in block order.
std::vector<std::string> raw_comments(const RawDocument& document);
// The values of all Preamble blocks joined with " # "; empty without any.
std::string raw_preamble_text(const RawDocument& document);
// Every Failed block, in block order.
std::vector<RawBlockSnapshot> failed_block_snapshots(const RawDocument& document);
RawBlockSnapshot raw_block_snapshot(const RawBlock& block);
// A deep copy of the whole document, edits included; shares nothing.
RawDocument clone_raw_document(const RawDocument& document);

}  // namespace tessel::raw
