// The first document of a YAML text as a flat list of libyaml events.
//
// Loading runs libyaml's event parser over the whole first document and
// records every node event (scalars, aliases, starts and ends of sequences
// and mappings) with its start position. Aliases are resolved while loading:
// each holds the index of the event its anchor marks, so a reader replays the
// anchored value from there. Each collection start holds the index past its
// end, so a whole value can be skipped in one step.
//
// Loading never fails: a syntax error, an alias of an unknown anchor or a
// collection nested deeper than max_depth ends the list of events and is
// kept as the document's error, which a reader meets when it runs past the
// last event. Stopping at the first collection too deep keeps libyaml from
// scanning further: its scanner does work per open flow level on every
// token, so deep nesting would otherwise cost time quadratic in the text.
// A text without any document reads as one empty document (no events). A second document is not loaded; the
// document only records that one begins.
//
// Scalar texts point into the source text when they are the source text
// unchanged, and into storage owned by the document otherwise: the source
// text must outlive the document. A loaded document is immutable and may be
// read from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/yaml/error.hpp"

namespace tessel::yaml {

// Nested sequences and mappings allowed in a document and in any read of it.
inline constexpr std::size_t default_max_depth = 128;

enum class EventKind : std::uint8_t {
    Void,  // past the end of an empty document
    Alias,
    Scalar,
    SequenceStart,
    SequenceEnd,
    MappingStart,
    MappingEnd,
};

enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// What a node's tag means to the readers.
enum class TagKind : std::uint8_t {
    None,
    Local,  // written with a single "!": !Book, !translator, the bare !
    Null,   // the core-schema tags !!null, !!bool, !!int, !!float
    Bool,
    Int,
    Float,
    Other,  // any other tag, !!str among them
};

struct Event {
    const char* data = nullptr;  // scalar: the value after quoting and escapes
    std::uint32_t size = 0;
    std::uint32_t tag = 0;   // index into the document's tags; 0 when untagged
    std::uint32_t link = 0;  // collection start: index past its end event; alias: the anchored event
    Mark mark;               // where the event starts
    EventKind kind = EventKind::Void;
    ScalarStyle style = ScalarStyle::Plain;
    TagKind tag_kind = TagKind::None;
    // The scalar's source characters (without a closing quote) end with its
    // value: a one-line plain scalar, or a one-line quoted one without
    // escapes or doubled quotes. Never true for block scalars.
    bool source_unchanged = false;

    std::string_view text() const noexcept { return {data, size}; }
    bool is_plain_untagged() const noexcept { return style == ScalarStyle::Plain && tag_kind == TagKind::None; }
};

class Document {
public:
    // Loads the events up to the first collection nested deeper than
    // max_depth, which ends the document with "recursion limit exceeded" at
    // that collection. Throws std::bad_alloc when memory runs out, or for a
    // text of 4 GiB or more (positions are held in 32 bits).
    static Document load(std::string_view text, std::size_t max_depth = default_max_depth);

    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    std::span<const Event> events() const noexcept { return events_; }
    // The syntax error or unknown anchor that ended the first document early.
    const std::optional<Error>& error() const noexcept { return error_; }
    // Whether a second document begins after the first.
    bool has_more_documents() const noexcept { return more_documents_; }
    // The tag as libyaml resolved it ("!Book", "tag:yaml.org,2002:int"), or "".
    std::string_view tag(const Event& event) const noexcept { return event.tag == 0 ? std::string_view{} : tags_[event.tag]; }

private:
    friend class Loader;
    Document() = default;

    std::vector<Event> events_;
    std::vector<std::string_view> tags_;
    std::vector<std::unique_ptr<char[]>> blocks_;  // storage of copied texts
    char* cursor_ = nullptr;                       // free space of the current block
    std::size_t free_ = 0;
    std::optional<Error> error_;
    bool more_documents_ = false;
};

// Runs libyaml's event parser over the whole text and discards the events:
// the floor under any read, for benchmarks. Returns the number of events, or
// the events before a syntax error.
std::size_t count_events(std::string_view text);

}  // namespace tessel::yaml
