// Record-level access to a RawDocument for the files of this folder (parser,
// queries, editing, writer). Not part of the public interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "raw/document.hpp"

namespace tessel::raw {

struct detail_access {
    template <class D> static auto& text(D& d) { return d.text_; }
    template <class D> static auto& blocks(D& d) { return d.blocks_; }
    template <class D> static auto& entries(D& d) { return d.entries_; }
    template <class D> static auto& fields(D& d) { return d.fields_; }
    template <class D> static auto& parts(D& d) { return d.parts_; }
    template <class D> static auto& strings(D& d) { return d.strings_; }
    template <class D> static auto& preambles(D& d) { return d.preambles_; }
    template <class D> static auto& messages(D& d) { return d.messages_; }
    template <class D> static auto& edits(D& d) { return d.edits_; }
    template <class D> static auto& key_table(D& d) { return d.key_table_; }
    template <class D> static auto& name_table(D& d) { return d.name_table_; }

    static const detail::FieldRecord& record(const RawField& f) { return f.document_->fields_[f.id_]; }
    static std::uint32_t id(const RawField& f) { return f.id_; }
    static const detail::EntryRecord& record(const RawEntry& e) { return e.document_->entries_[e.position_]; }
};

namespace detail {

// Entries with at most this many fields find names by a linear scan; larger
// ones go through the document's name table.
inline constexpr std::uint32_t linear_name_limit = 16;

// Key of the name table: the entry position, then the lower-cased name.
std::string name_table_key(std::uint32_t entry, std::string_view name);

// The first field of entry whose name equals name ignoring ASCII case, as a
// field record id, or no_position.
std::uint32_t find_name_group(const RawDocument& document, std::uint32_t entry, std::string_view name);

// The first entry whose key equals key, as an entry position, or no_position.
std::uint32_t find_key_group(const RawDocument& document, std::string_view key);

}  // namespace detail
}  // namespace tessel::raw
