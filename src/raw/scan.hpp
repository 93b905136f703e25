// The delimiter machinery under the block scanner: how far an "@" block
// reaches, where a "%" comment ends, and where a braced or quoted value
// closes. Internal to this folder.
//
// Every answer is a pure function of the text and a position, but a naive
// walk can cost the rest of the text for every "@" line (an unclosed entry is
// only known to be unclosed at the end of the text), and "%" comments inside
// entries ask for the extents of the entries that follow them on their line.
// The Scanner keeps both linear and free of recursion:
//
// - Brace and parenthesis groups are matched with explicit stacks; a group
//   that turned out long (or never closed) is remembered, sparsely, so a later
//   walk jumps over it instead of scanning it again.
// - The top level of an entry and the inside of a quote are walks over a few
//   stop characters; two walks of the same kind that reach the same stop have
//   the same future, so long walks leave checkpoints that later walks end on.
// - Searches for the next character of a set remember long answers as
//   intervals, so repeated searches from nearby positions cost O(log n).
// - The ends of "%" comments depend on entries further right on their line,
//   whose extents depend on comments further right still. All such entries are
//   settled once, right to left, before the scan starts; no lookup ever needs
//   an answer that is not already known.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/base/hash.hpp"

namespace tessel::raw::scan {

inline constexpr std::uint64_t npos = ~std::uint64_t{0};

inline constexpr std::string_view opener_missing = "entry opener is missing";
inline constexpr std::string_view ended_before_closing = "entry ended before closing delimiter";

// Where an "@" block ends, or where the scanner resumes after it failed.
struct Extent {
    std::uint64_t end = 0;        // success: just after the closing delimiter; failure: the error offset
    std::uint64_t opener = npos;  // the opening "{" or "(" (success only)
    std::string_view message;     // empty on success
    bool ok() const noexcept { return message.empty(); }
};

// A map from text positions to positions, with a bit per position in front
// of it so that the common miss costs one load.
class PositionMemo {
public:
    explicit PositionMemo(std::uint64_t text_size) : text_size_(text_size), seed_(next_hash_seed()) {}

    bool maybe(std::uint64_t pos) const noexcept {
        return !bits_.empty() && ((bits_[pos >> 6] >> (pos & 63)) & 1) != 0;
    }
    // The value under (pos, kind), or null.
    const std::uint64_t* find(std::uint64_t pos, unsigned kind) const noexcept {
        return maybe(pos) ? find_set(pos, kind) : nullptr;
    }
    void insert(std::uint64_t pos, unsigned kind, std::uint64_t value);

private:
    const std::uint64_t* find_set(std::uint64_t pos, unsigned kind) const noexcept;
    struct Slot {
        std::uint64_t key = 0;  // (pos << 5 | kind) + 1; 0 marks an empty slot
        std::uint64_t value = 0;
    };
    std::size_t slot_of(std::uint64_t key) const noexcept;
    void grow();

    std::uint64_t text_size_;
    std::vector<std::uint64_t> bits_;
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    HashSeed seed_;
};

// Answers "first position at or after from where a search hits", remembering
// long answers as intervals [from, answer] that later searches land in.
class SearchMemo {
public:
    // scan(from, limit) returns the first hit in [from, limit), or limit.
    template <class Scan>
    std::uint64_t find(std::uint64_t from, std::uint64_t text_size, Scan&& scan);

private:
    template <class Scan>
    std::uint64_t find_uncached(std::uint64_t from, std::uint64_t text_size, Scan& scan);

    std::map<std::uint64_t, std::uint64_t> known_;  // interval start -> answer (text size: no hit)
    // The last search, which the next one usually continues.
    std::uint64_t last_from_ = 1;
    std::uint64_t last_answer_ = 0;
};

class Scanner {
public:
    explicit Scanner(std::string_view text);

    std::string_view text() const noexcept { return text_; }

    // find_entry_extent: at is the offset of an "@".
    Extent find_entry_extent(std::uint64_t at);
    // find_percent_comment_end: at is the offset of a "%".
    std::uint64_t percent_comment_end(std::uint64_t at);
    bool is_entry_start(std::uint64_t at);
    bool is_comment_command_line(std::uint64_t at) const;

    // The "}" that closes the "{" at open (a backslash escapes the next
    // character when honour_backslash is set), or npos when none does.
    std::uint64_t brace_match(std::uint64_t open, bool honour_backslash) {
        return brace_match_info(open, honour_backslash).close;
    }
    struct Match {
        std::uint64_t close = npos;
        bool escapes_matter = true;  // a backslash escaped a brace: the plain match may differ
    };
    Match brace_match_info(std::uint64_t open, bool honour_backslash);
    // The double quote that closes the quote opened at open (backslashes
    // escape; a double quote inside braces does not close), or npos.
    std::uint64_t quote_end(std::uint64_t open);
    // First "{" or "(" at or after pos, or npos.
    std::uint64_t next_opener(std::uint64_t pos);

private:
    enum Kind : unsigned {
        // Top-level walks of an entry: closing ")" (bit 0), comment entry (bit 1),
        // backslashes honoured (bit 2).
        walk_kinds = 8,
        quote_walk = 8,
        brace_plain = 9,
        brace_honour = 10,
        paren_plain = 11,
        paren_honour = 12,
    };

    struct WalkResult {
        bool ok = false;
        std::uint64_t end = 0;  // just after the closing delimiter
    };

    std::uint64_t line_end(std::uint64_t pos);        // the line feed at or after pos, or the text size
    std::uint64_t next_line_at_sign(std::uint64_t pos);  // next_line_start_at_sign, or npos
    std::uint64_t key_stop(std::uint64_t pos, char closer);
    std::uint64_t next_backslash(std::uint64_t pos);
    bool is_identifier_between(std::uint64_t begin, std::uint64_t end) const;

    WalkResult match_walk(std::uint64_t opener, char closer, bool comment, bool key_mode, bool honour);
    WalkResult level_walk(std::uint64_t pos, char closer, bool comment, bool honour);
    std::uint64_t paren_match(std::uint64_t open, bool honour);
    void remember_group(std::uint64_t open, unsigned kind, std::uint64_t match, bool escapes_matter);
    void settle_commented_entries();

    std::string_view text_;
    std::uint64_t size_;
    PositionMemo memo_;
    std::vector<std::uint64_t> group_buckets_[4];  // one bit per bucket of group starts, per group kind
    SearchMemo line_ends_, openers_, key_stops_brace_, key_stops_paren_, backslashes_, at_lines_;
    struct WalkCache {
        std::uint64_t opener = npos;
        bool comment = false;
        bool key_mode = false;
        WalkResult honoured, plain;
    };
    WalkCache last_walks_;
    std::vector<std::uint64_t> qualifying_;  // "@"s that end a "%" comment, descending
    std::vector<std::uint64_t> brace_stack_, paren_stack_;
    // Recent top-level brace matches: a value's group is matched by the
    // entry's walk and again by the value parser.
    struct CachedMatch {
        std::uint64_t open = npos;
        Match match;
    };
    static constexpr std::size_t match_cache_size = 1024;
    std::vector<CachedMatch> match_cache_[2];
    // Set by the scans of an honouring walk when a backslash escaped a
    // character that counts there, so that a plain walk could end elsewhere.
    bool escapes_matter_ = false;
};

}  // namespace tessel::raw::scan

namespace tessel::raw::scan {

template <class Scan>
std::uint64_t SearchMemo::find(std::uint64_t from, std::uint64_t text_size, Scan&& scan) {
    // Searches shorter than worth_remembering are cheaper to repeat than to
    // remember; the last one is always kept.
    if (from >= text_size) return text_size;
    if (from >= last_from_ && from <= last_answer_) return last_answer_;
    last_from_ = from;
    last_answer_ = find_uncached(from, text_size, scan);
    return last_answer_;
}

template <class Scan>
std::uint64_t SearchMemo::find_uncached(std::uint64_t from, std::uint64_t text_size, Scan& scan) {
    constexpr std::uint64_t worth_remembering = 256;
    auto next = known_.upper_bound(from);
    if (next != known_.begin()) {
        auto prev = std::prev(next);
        if (from <= prev->second) return prev->second;
    }
    const std::uint64_t limit = next == known_.end() ? text_size : next->first;
    std::uint64_t answer = scan(from, limit);
    if (answer >= limit && limit < text_size) {
        // The search ran into a remembered interval: same answer, one interval.
        answer = next->second;
        if (answer - from >= worth_remembering) {
            known_.erase(next);
            known_.emplace(from, answer);
        }
        return answer;
    }
    if (answer - from >= worth_remembering) known_.emplace(from, answer);
    return answer;
}

}  // namespace tessel::raw::scan
