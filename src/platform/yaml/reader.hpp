// Reader: a cursor over the events of a loaded Document.
//
// Value readers look at the next event (peek), take it (next), skip a whole
// value (skip) or follow an alias (follow_alias): the reader then continues at
// the anchored event and, once that value has been read, returns to the
// event after the alias on its own, so an alias reads exactly like the value
// it stands for.
//
// Two budgets bound the work on any input:
// - nesting: each sequence or mapping a reader enters (enter, buffer) takes
//   one level of max_depth (128); deeper input fails with "recursion limit
//   exceeded". The document itself ends at the first collection nested
//   deeper than that (Document::load), so only aliases, which replay a
//   value at another depth, can take a read deeper than the text nests;
// - repetition: following an alias replays the whole anchored value. The
//   events replayed in total may not exceed 100 times the events of the
//   document, else "repetition limit exceeded"; an alias is measured before
//   it replays anything, so the first one past the budget ends the read.
//   Counting replayed events rather than alias jumps keeps a small document
//   that aliases a large anchor many times from growing quadratically.
//
// A Reader is used by one thread; several readers may share a Document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/yaml/content.hpp"
#include "platform/yaml/document.hpp"
#include "platform/yaml/error.hpp"
#include "platform/yaml/scalar.hpp"

namespace tessel::yaml {

struct ReaderLimits {
    std::size_t max_depth = default_max_depth;  // nested sequences and mappings; deeper is "recursion limit exceeded"
    std::uint64_t replay_factor = 100;          // replayed events per event of the document; more is "repetition limit exceeded"
};

class Reader {
public:
    explicit Reader(const Document& document, ReaderLimits limits = {});

    const Document& document() const noexcept { return doc_; }

    // The next event without taking it. Past the last event: a Void event
    // when the document is complete, else the document's own error.
    [[nodiscard]] Result<const Event*, Error> peek() const {
        auto events = doc_.events();
        if (pos_ < events.size()) return &events[pos_];
        return past_end();
    }
    // Takes the next event (a Void event is not taken: it stays next).
    [[nodiscard]] Result<const Event*, Error> next() {
        auto events = doc_.events();
        if (pos_ >= events.size()) return past_end();
        const Event* event = &events[pos_++];
        if (!returns_.empty()) settle();
        return event;
    }
    // When the next event is an alias, moves to the anchored event; the
    // reader comes back after the alias when that value has been read.
    // Fails with "repetition limit exceeded" (no position) past the budget.
    [[nodiscard]] Result<Unit, Error> follow_alias();
    // follow_alias, then next.
    [[nodiscard]] Result<const Event*, Error> next_value();
    // Skips one whole value: a scalar or alias event, or a sequence or mapping
    // with everything in it. Follows no alias, checks nothing, never fails.
    void skip() noexcept;

    // One level of nesting, given back when the guard is destroyed.
    class DepthGuard {
    public:
        DepthGuard(DepthGuard&& other) noexcept : reader_(std::exchange(other.reader_, nullptr)) {}
        DepthGuard& operator=(DepthGuard&&) = delete;
        ~DepthGuard() {
            if (reader_ != nullptr) ++reader_->remaining_depth_;
        }

    private:
        friend class Reader;
        explicit DepthGuard(Reader* reader) noexcept : reader_(reader) {}
        Reader* reader_;
    };
    // Takes one level; with none left fails with "recursion limit exceeded"
    // at mark.
    [[nodiscard]] Result<DepthGuard, Error> enter(Mark mark);
    std::size_t remaining_depth() const noexcept { return remaining_depth_; }

    // The null rule of optional values: follows an alias; an untagged plain
    // scalar that is empty or a null word, a plain scalar tagged !!null whose
    // text is a null word, and the end of the input are null: the value is
    // taken and the answer is true. A plain !!null scalar with other text
    // fails with "invalid value: ..., expected null" (no position). Anything
    // else stays next and the answer is false.
    [[nodiscard]] Result<bool, Error> take_null();

    // Copies the next value, aliases replaced by copies of their anchored
    // values, into a buffer. Fails, positioned at the node concerned and under
    // its key path below path, on a local tag ("untagged and internally tagged
    // enums do not support enum input"), on an integer beyond 64 bits, on a
    // core-schema tag over text of another type, and on either budget.
    [[nodiscard]] Result<BufferedContent, Error> buffer(const Path& path);

private:
    void settle() noexcept;
    Result<const Event*, Error> past_end() const;

    struct Return {
        std::uint32_t resume;  // the event after the alias
        std::uint32_t end;     // past the anchored value
    };

    // An open collection while buffering.
    struct BufferFrame {
        Path path;  // of the collection
        std::uint32_t node = 0;
        std::uint32_t children = 0;
        bool mapping = false;
        bool key_is_scalar = false;  // the last key, for the path of its value
        std::string_view key;
    };

    const Document& doc_;
    std::uint32_t pos_ = 0;
    std::vector<Return> returns_;
    std::vector<BufferFrame> frames_;  // kept between buffer calls to save the allocation
    std::size_t remaining_depth_;
    std::uint64_t replayed_ = 0;
    std::uint64_t replay_limit_;
};

// What a scalar event resolves to by its tag and style: an untagged plain
// scalar by the core schema, an untagged quoted or block scalar as text, a
// scalar under !!null, !!bool, !!int or !!float as that type (text of another
// type fails with "invalid value: string \"...\", expected null", "a
// boolean", "an integer" or "a float"), any other tag as text.
[[nodiscard]] Result<Scalar, Error> resolve_scalar(const Event& event);

// What an event is, as messages name it: "enum" for a node with a local tag,
// "sequence", "map", the scalar's resolved value, "Option value" past the end.
std::string found_event(const Document& document, const Event& event);

}  // namespace tessel::yaml
