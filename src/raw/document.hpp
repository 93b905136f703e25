// Lossless BibTeX documents: the model that parse_bibtex_document builds.
//
// A RawDocument is one BibTeX text cut into top-level blocks that tile it
// byte for byte (white space, comments, @preamble, @string, entries, failed
// "@" blocks and other raw text). Regular entries are also kept as entries
// with their fields, found by key through an insertion-ordered index in which
// duplicates stay. Nothing is ever rejected: unreadable "@" text becomes a
// Failed block carrying its message, and parsing cannot fail.
//
// Ownership. The document owns one copy of the text it was parsed from and
// keeps every block, entry and field as compact records of byte offsets into
// that copy, so a parse costs little more memory than the text itself.
// RawEntry and RawField are cheap views (a document pointer and a position),
// valid while the document lives at the same address. The string_views they
// return point into the document's text, except the value of an edited field,
// which stays valid only until the next edit. RawBlock and RawValuePart are
// owned values. Copying a RawDocument copies everything; the copy shares
// nothing.
//
// Spans are half-open byte ranges [start, end) into the parsed text, always
// absolute. White space is the Unicode White_Space property; to trim is to
// drop it at both ends.
//
// Threads: no locks and no shared state; concurrent reads of one document
// are safe, an edit (set_raw_field_value, edit.hpp) needs exclusive access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/hash.hpp"

namespace tessel::raw {

// Half-open byte range [start, end) into the parsed text.
struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    std::uint64_t size() const noexcept { return end - start; }
    friend bool operator==(const Span&, const Span&) = default;
};

// The form of a field value, and the kind of one value part. Parts are only
// ever Bare, Braced or Quoted, except the single part of an edited field,
// which takes the field's own kind.
enum class RawValueKind : std::uint8_t {
    Bare = 0,          // a token such as 2020 or jan
    Braced = 1,        // {...}
    Concatenated = 2,  // two or more parts joined by "#"
    NoAssignment = 3,  // a field name without "=" and value
    Quoted = 4,        // "..."
};

// The seven kinds of top-level block, numbered as the Python layer shows them.
enum class BlockKind : std::uint8_t {
    Whitespace = 0,        // a maximal run of white space
    Comment = 1,           // a "%" line, an "@comment" line, or an @comment{...} entry
    Preamble = 2,          // an @preamble entry
    StringDefinition = 3,  // an @string entry
    Entry = 4,             // a regular entry
    Failed = 5,            // "@" text that is not readable as an entry, with a message
    Raw = 6,               // any other text
};

// One piece of a field value: the text as written between its delimiters
// (untrimmed), or the bare token.
struct RawValuePart {
    std::string text;
    RawValueKind kind = RawValueKind::Bare;

    friend bool operator==(const RawValuePart&, const RawValuePart&) = default;
};

// One top-level block, as an owned value. Which texts are set depends on the
// kind; the others are empty.
class RawBlock {
public:
    RawBlock() = default;

    BlockKind kind() const noexcept { return kind_; }
    Span span() const noexcept { return span_; }
    // The exact source text of span(): the block's `text`, or the `raw` text of
    // a Preamble or StringDefinition. Empty for Entry blocks, whose text is the
    // entry's source().
    std::string_view text() const noexcept { return std::string_view(data_).substr(0, text_size_); }
    // StringDefinition: the defined name, ASCII-lower-cased (empty when malformed).
    std::string_view name() const noexcept;
    // Preamble and StringDefinition: the value text (empty for a malformed definition).
    std::string_view value() const noexcept;
    // Failed: the message.
    std::string_view message() const noexcept;
    // Entry: the entry's key and its position in the document's entries.
    std::string_view key() const noexcept;
    std::uint64_t index() const noexcept { return index_; }

    friend bool operator==(const RawBlock&, const RawBlock&) = default;

private:
    friend class RawDocument;

    // All texts of the block back to back: text, then name or key, then value
    // or message. One string keeps a block small and mostly off the heap.
    std::string data_;
    std::uint32_t text_size_ = 0;
    std::uint32_t second_size_ = 0;
    std::uint64_t index_ = 0;
    Span span_;
    BlockKind kind_ = BlockKind::Raw;
};

class RawDocument;
class RawEntry;

// A view of one field of one entry.
class RawField {
public:
    RawField() = default;  // views nothing; assign before use

    // The name as written, trimmed; never empty.
    std::string_view name() const noexcept;
    // The value text: for Quoted and Braced values the text between the
    // delimiters, trimmed; for Bare the token; for Concatenated the whole
    // expression as written, trimmed; empty for NoAssignment. After an edit,
    // the new value exactly as set.
    std::string_view value() const noexcept;
    // The value's pieces in source order (owned copies).
    std::vector<RawValuePart> parts() const;
    std::size_t part_count() const noexcept;
    RawValuePart part(std::size_t i) const;  // i < part_count()
    // The value's inner extent: between the delimiters of a quoted or braced
    // value, the bare token, the whole "#" expression, or the empty span where
    // a value would stand. Edits never change it.
    Span content_span() const noexcept;
    // The whole value as written, delimiters included. Edits never change it.
    Span value_span() const noexcept;
    bool edited() const noexcept;
    RawValueKind value_kind() const noexcept;
    // Position in the entry's fields.
    std::uint64_t index() const noexcept { return position_; }

private:
    friend class RawEntry;
    friend struct detail_access;
    RawField(const RawDocument* document, std::uint32_t id, std::uint32_t position) noexcept
        : document_(document), id_(id), position_(position) {}

    const RawDocument* document_ = nullptr;
    std::uint32_t id_ = 0;        // in the document's field records
    std::uint32_t position_ = 0;  // in the entry
};

// One distinct name or key with the positions that carry it, ascending.
struct RawIndexGroup {
    std::string name;  // a field index: the ASCII-lower-cased name; the key index: the key
    std::vector<std::uint64_t> positions;

    friend bool operator==(const RawIndexGroup&, const RawIndexGroup&) = default;
};

// Random-access range of the views view_at(owner, 0..size()-1). The range
// holds its owner by value (a RawEntry) or by pointer (a RawDocument), so a
// range taken from a temporary RawEntry stays usable.
template <class Owner, class View>
class ViewRange {
public:
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = View;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = View;

        iterator() = default;
        iterator(Owner owner, std::size_t i) : owner_(owner), i_(i) {}
        View operator*() const { return view_at(owner_, i_); }
        View operator[](difference_type n) const { return view_at(owner_, i_ + n); }
        iterator& operator++() { ++i_; return *this; }
        iterator operator++(int) { iterator old = *this; ++i_; return old; }
        iterator& operator--() { --i_; return *this; }
        iterator operator--(int) { iterator old = *this; --i_; return old; }
        iterator& operator+=(difference_type n) { i_ += n; return *this; }
        iterator& operator-=(difference_type n) { i_ -= n; return *this; }
        friend iterator operator+(iterator it, difference_type n) { return it += n; }
        friend iterator operator+(difference_type n, iterator it) { return it += n; }
        friend iterator operator-(iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.i_ <=> b.i_; }

    private:
        Owner owner_{};
        std::size_t i_ = 0;
    };

    ViewRange(Owner owner, std::size_t size) : owner_(owner), size_(size) {}
    iterator begin() const { return iterator(owner_, 0); }
    iterator end() const { return iterator(owner_, size_); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    View operator[](std::size_t i) const { return view_at(owner_, i); }

private:
    Owner owner_;
    std::size_t size_;
};

// A view of one regular entry.
class RawEntry {
public:
    RawEntry() = default;  // views nothing; assign before use

    // The citation key as written, trimmed; empty when the entry has none.
    std::string_view key() const noexcept;
    // The entry type as written between "@" and the opening delimiter, trimmed.
    std::string_view kind() const noexcept;
    // The exact source text of span(): "@", type, delimiters and body.
    std::string_view source() const noexcept;
    Span span() const noexcept;
    // Position in the document's entries.
    std::uint64_t index() const noexcept { return position_; }

    std::size_t field_count() const noexcept;
    RawField field(std::size_t i) const noexcept;  // i < field_count()
    ViewRange<RawEntry, RawField> fields() const noexcept { return {*this, field_count()}; }

    // How many distinct ASCII-lower-cased names the field index holds.
    std::size_t distinct_name_count() const noexcept;
    // Positions of the fields whose ASCII-lower-cased name equals name
    // ASCII-lower-cased, ascending; empty when there is none.
    std::vector<std::uint64_t> field_positions(std::string_view name) const;
    // The field index: every distinct ASCII-lower-cased name in order of first
    // occurrence, with the positions of its fields.
    std::vector<RawIndexGroup> field_index() const;

private:
    friend class RawDocument;
    friend struct detail_access;
    RawEntry(const RawDocument* document, std::uint32_t position) noexcept
        : document_(document), position_(position) {}

    const RawDocument* document_ = nullptr;
    std::uint32_t position_ = 0;
};

namespace detail {

// Compact records behind the views; byte offsets are absolute.
struct BlockRecord {
    std::uint64_t start;
    std::uint64_t end;
    std::uint32_t payload;  // Entry: entry position; Failed: message; Preamble, StringDefinition: value record
    BlockKind kind;
};

struct EntryRecord {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t key_start;
    std::uint64_t kind_start;
    std::uint32_t key_size;
    std::uint32_t kind_size;
    std::uint32_t first_field;
    std::uint32_t field_count;
    std::uint32_t next_same_key;  // next entry with this key, or no_position
    std::uint32_t key_group;      // first entry of a key: how many carry it; 0 for later ones
};

struct FieldRecord {
    std::uint64_t name_start;
    std::uint64_t value_start;     // the value span
    std::uint64_t value_end;
    std::uint32_t name_size;
    std::uint32_t next_same_name;  // next field of this entry with this name, or no_position
    std::uint32_t name_group;      // first field of a name: how many carry it; 0 for later ones
    std::uint32_t extra;           // edited: the edit's slot; Concatenated: first part record
    std::uint32_t part_count;      // Concatenated only
    RawValueKind kind;
    bool edited;
};

struct PartRecord {
    std::uint64_t start;
    std::uint32_t size;
    RawValueKind kind;
};

struct StringRecord {
    std::string name;  // ASCII-lower-cased, or empty when malformed
    std::uint64_t value_start;
    std::uint64_t value_end;
};

inline constexpr std::uint32_t no_position = 0xffffffffu;

// Open-addressing table of record ids (the first record of each distinct
// key), keyed by text through a per-table SipHash key.
class IdTable {
public:
    IdTable() : seed_(next_hash_seed()) {}

    HashSeed seed() const noexcept { return seed_; }
    std::uint64_t hash(std::string_view text) const noexcept {
        return siphash13(seed_, text.data(), text.size());
    }
    // The id under hash for which same(id) holds, or no_position.
    template <class Same>
    std::uint32_t find(std::uint64_t h, Same&& same) const {
        if (slots_.empty()) return no_position;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.id == no_position) return no_position;
            if (slot.hash == static_cast<std::uint32_t>(h) && same(slot.id)) return slot.id;
        }
    }
    // Adds id under h; the caller made sure no equal key is present.
    void insert(std::uint64_t h, std::uint32_t id) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(static_cast<std::uint32_t>(h), id);
        ++count_;
    }
    void reserve(std::size_t n) {
        while (n * 2 > slots_.size()) grow();
    }
    std::size_t size() const noexcept { return count_; }

private:
    struct Slot {
        std::uint32_t id = no_position;
        std::uint32_t hash = 0;  // low bits of the full hash
    };

    void place(std::uint32_t h, std::uint32_t id) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = h & mask;
        while (slots_[i].id != no_position) i = (i + 1) & mask;
        slots_[i] = Slot{id, h};
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (const Slot& slot : old)
            if (slot.id != no_position) place(slot.hash, slot.id);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    HashSeed seed_;
};

}  // namespace detail

// A parsed BibTeX text.
class RawDocument {
public:
    // An empty document: no blocks, no entries, an empty key index.
    RawDocument() = default;

    std::size_t block_count() const noexcept { return blocks_.size(); }
    // The block at position i (< block_count()), as an owned value.
    RawBlock block(std::size_t i) const;
    BlockKind block_kind(std::size_t i) const noexcept { return blocks_[i].kind; }
    Span block_span(std::size_t i) const noexcept { return {blocks_[i].start, blocks_[i].end}; }
    // Every block in source order, as owned values.
    std::vector<RawBlock> blocks() const;

    std::size_t entry_count() const noexcept { return entries_.size(); }
    RawEntry entry(std::size_t i) const noexcept {  // i < entry_count()
        return RawEntry(this, static_cast<std::uint32_t>(i));
    }
    ViewRange<const RawDocument*, RawEntry> entries() const noexcept { return {this, entries_.size()}; }

    // How many distinct keys the key index holds.
    std::size_t distinct_key_count() const noexcept { return key_table_.size(); }
    // Positions of the entries whose key equals key byte for byte, ascending.
    std::vector<std::uint64_t> entry_positions(std::string_view key) const;
    // The key index: every distinct key in order of first occurrence, with the
    // positions of its entries.
    std::vector<RawIndexGroup> key_index() const;

    // The text the document was parsed from (its own copy).
    std::string_view text() const noexcept { return text_; }

private:
    friend class RawEntry;
    friend class RawField;
    friend struct detail_access;

    std::string text_;
    std::vector<detail::BlockRecord> blocks_;
    std::vector<detail::EntryRecord> entries_;
    std::vector<detail::FieldRecord> fields_;
    std::vector<detail::PartRecord> parts_;
    std::vector<detail::StringRecord> strings_;
    std::vector<Span> preambles_;
    std::vector<std::string> messages_;
    std::vector<std::string> edits_;
    detail::IdTable key_table_;
    // Field names of entries too large for a linear scan, keyed by entry
    // position and lower-cased name.
    detail::IdTable name_table_;
};

inline RawEntry view_at(const RawDocument* document, std::size_t i) noexcept { return document->entry(i); }
inline RawField view_at(const RawEntry& entry, std::size_t i) noexcept { return entry.field(i); }

// Parses a whole BibTeX text (any UTF-8, the empty text included) into a
// document. Never fails: unreadable "@" text becomes Failed blocks.
RawDocument parse_bibtex_document(std::string_view source);
// The same, keeping source itself as the document's copy of the text.
RawDocument parse_owned_bibtex_document(std::string source);
// The blocks of the same parse, with the same failed blocks and messages, and
// entries that carry their key, type and span but no fields; the key index is
// empty. For a reader that only walks the blocks.
RawDocument parse_bibtex_outline(std::string source);

// The identifier rules of entry types and @string names: an identifier
// character is anything but the double quote, # % ' ( ) , = @ \ { } ~,
// U+0000..U+0020, U+007F..U+009F and white space; an identifier is a non-empty
// run of them that does not start with "-", ":", "<" or ">".
bool is_bibtex_identifier_char(char32_t c) noexcept;
bool is_bibtex_identifier(std::string_view text) noexcept;

// Lower-cases the "@" word of a block header and drops the white space after
// it when "{" or "(" follows ("@String {x = y}" gives "@string{x = y}"); a text
// that does not start with "@" comes back unchanged.
std::string normalize_entry_header(std::string_view text);

}  // namespace tessel::raw
