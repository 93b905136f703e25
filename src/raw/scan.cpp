// Delimiter matching for the block scanner (see scan.hpp for the plan).
//
// An "@" block's extent is found by a walk from its opening delimiter with a
// stack of expected closers. Only the bottom of that stack is special (there
// quotes and "%" comments count); above it the walk is plain group matching.
// So the walk here moves along the bottom level only and hands every nested
// "{" or "(" to brace_match or paren_match, which return the closing position
// and remember long groups. Inside a quote the same split holds: braces nest
// and are matched as groups, and only the quote level looks for the closing
// double quote.
#include "raw/scan.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/ascii.hpp"
#include "platform/unicode/utf8.hpp"
#include "raw/document.hpp"

namespace tessel::raw::scan {
namespace {

// Groups at least this long are remembered (one per bucket of this many
// start positions, so nested groups cost little memory).
constexpr std::uint64_t long_group = 256;
// A long walk leaves a checkpoint every this many stops, and at every
// multiple of virtual_stop in the text, so that walks that reach the same
// long stretch of plain text merge at its first aligned position.
constexpr unsigned checkpoint_every = 32;
constexpr std::uint64_t virtual_stop = 4096;

const char* find_byte(std::string_view text, std::uint64_t from, std::uint64_t to, char c) {
    if (from >= to) return nullptr;
    return static_cast<const char*>(std::memchr(text.data() + from, c, to - from));
}

const char* find_byte_back(std::string_view text, std::uint64_t from, std::uint64_t to, char c) {
    if (from >= to) return nullptr;
    return static_cast<const char*>(memrchr(text.data() + from, c, to - from));
}

// A small set of stop bytes: a table for single bytes and the list for the
// vector loop.
struct StopSet {
    std::array<bool, 256> table{};
    std::array<char, 8> chars{};
    unsigned count = 0;

    constexpr bool operator[](unsigned char c) const { return table[c]; }
    constexpr void add(char c) {
        if (table[static_cast<unsigned char>(c)]) return;
        table[static_cast<unsigned char>(c)] = true;
        chars[count++] = c;
    }
};

constexpr StopSet stop_set(std::string_view chars) {
    StopSet set;
    for (char c : chars) set.add(c);
    return set;
}

// Stop characters of a bottom-level walk, by walk kind (see Scanner::Kind).
constexpr std::array<StopSet, 8> walk_stops = [] {
    std::array<StopSet, 8> sets{};
    for (unsigned kind = 0; kind < 8; ++kind) {
        const bool paren = kind & 1, comment = kind & 2, honour = kind & 4;
        StopSet& set = sets[kind];
        set.add('{');
        set.add(paren ? ')' : '}');
        if (paren) set.add('(');
        if (!comment) {
            set.add('%');
            set.add('"');
        }
        if (honour) set.add('\\');
    }
    return sets;
}();

constexpr StopSet quote_stops = stop_set("\"\\{");
constexpr StopSet brace_stops_plain = stop_set("{}");
constexpr StopSet brace_stops_honour = stop_set("{}\\");
constexpr StopSet paren_stops_plain = stop_set("(){");
constexpr StopSet paren_stops_honour = stop_set("(){\\");
constexpr StopSet openers = stop_set("{(");
constexpr StopSet key_stops_brace = stop_set(",=}");
constexpr StopSet key_stops_paren = stop_set(",=)");

// First position in [pos, end) whose byte is in stops, or end. Sixteen bytes
// at a time: plain text between delimiters is most of a bibliography.
std::uint64_t skip_to(std::string_view text, std::uint64_t pos, std::uint64_t end, const StopSet& stops) {
#if defined(__SSE2__)
    __m128i wanted[8];
    for (unsigned i = 0; i < stops.count; ++i) wanted[i] = _mm_set1_epi8(stops.chars[i]);
    while (pos + 16 <= end) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        __m128i hit = _mm_cmpeq_epi8(chunk, wanted[0]);
        for (unsigned i = 1; i < stops.count; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, wanted[i]));
        if (const int mask = _mm_movemask_epi8(hit)) return pos + static_cast<unsigned>(__builtin_ctz(mask));
        pos += 16;
    }
#endif
    while (pos < end && !stops[static_cast<unsigned char>(text[pos])]) ++pos;
    return pos;
}

}  // namespace

// ---------------------------------------------------------------- PositionMemo

std::size_t PositionMemo::slot_of(std::uint64_t key) const noexcept {
    return static_cast<std::size_t>(siphash13(seed_, &key, sizeof key)) & (slots_.size() - 1);
}

const std::uint64_t* PositionMemo::find_set(std::uint64_t pos, unsigned kind) const noexcept {
    const std::uint64_t key = (pos << 5 | kind) + 1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask) {
        if (slots_[i].key == key) return &slots_[i].value;
        if (slots_[i].key == 0) return nullptr;
    }
}

void PositionMemo::insert(std::uint64_t pos, unsigned kind, std::uint64_t value) {
    if (bits_.empty()) bits_.assign(text_size_ / 64 + 1, 0);
    bits_[pos >> 6] |= std::uint64_t{1} << (pos & 63);
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::uint64_t key = (pos << 5 | kind) + 1;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot_of(key);
    while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & mask;
    if (slots_[i].key == 0) ++count_;
    slots_[i] = Slot{key, value};
}

void PositionMemo::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.key == 0) continue;
        std::size_t i = slot_of(slot.key);
        while (slots_[i].key != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

// ---------------------------------------------------------------- Scanner: searches

Scanner::Scanner(std::string_view text) : text_(text), size_(text.size()), memo_(text.size()) {
    settle_commented_entries();
}

std::uint64_t Scanner::line_end(std::uint64_t pos) {
    return line_ends_.find(pos, size_, [&](std::uint64_t from, std::uint64_t limit) -> std::uint64_t {
        const char* hit = find_byte(text_, from, limit, '\n');
        return hit ? static_cast<std::uint64_t>(hit - text_.data()) : limit;
    });
}

std::uint64_t Scanner::next_opener(std::uint64_t pos) {
    const std::uint64_t hit = openers_.find(pos, size_, [&](std::uint64_t from, std::uint64_t limit) {
        return skip_to(text_, from, limit, openers);
    });
    return hit >= size_ ? npos : hit;
}

std::uint64_t Scanner::key_stop(std::uint64_t pos, char closer) {
    SearchMemo& memo = closer == '}' ? key_stops_brace_ : key_stops_paren_;
    const StopSet& stops = closer == '}' ? key_stops_brace : key_stops_paren;
    const std::uint64_t hit = memo.find(pos, size_, [&](std::uint64_t from, std::uint64_t limit) {
        return skip_to(text_, from, limit, stops);
    });
    return hit >= size_ ? npos : hit;
}

std::uint64_t Scanner::next_backslash(std::uint64_t pos) {
    const std::uint64_t hit = backslashes_.find(pos, size_, [&](std::uint64_t from, std::uint64_t limit) -> std::uint64_t {
        const char* found = find_byte(text_, from, limit, '\\');
        return found ? static_cast<std::uint64_t>(found - text_.data()) : limit;
    });
    return hit >= size_ ? npos : hit;
}

std::uint64_t Scanner::next_line_at_sign(std::uint64_t pos) {
    const std::uint64_t end = line_end(pos);
    if (end + 1 >= size_) return npos;
    // Walks line starts; every remembered interval starts at a line start too.
    const std::uint64_t hit = at_lines_.find(end + 1, size_, [&](std::uint64_t from, std::uint64_t limit) {
        std::uint64_t line = from;
        while (line < limit) {
            std::uint64_t p = line;
            while (p < size_ && text_[p] != '\n') {
                const std::size_t n = unicode::white_space_at(text_, p);
                if (n == 0) break;
                p += n;
            }
            if (p < size_ && text_[p] == '@') return p;
            const char* feed = find_byte(text_, p, size_, '\n');
            if (!feed) return limit;
            line = static_cast<std::uint64_t>(feed - text_.data()) + 1;
        }
        return limit;
    });
    return hit >= size_ ? npos : hit;
}

// ---------------------------------------------------------------- Scanner: line tests

bool Scanner::is_identifier_between(std::uint64_t begin, std::uint64_t end) const {
    std::uint64_t p = begin;
    while (p < end) {
        const std::size_t n = unicode::white_space_at(text_, p);
        if (n == 0) break;
        p += n;
    }
    if (p >= end) return false;
    const char first = text_[p];
    if (first == '-' || first == ':' || first == '<' || first == '>') return false;
    // Stops at the first character that is not part of an identifier, so that
    // many "@"s before one opener cost no more than the text between them.
    while (p < end) {
        const auto c = static_cast<unsigned char>(text_[p]);
        if (unicode::white_space_at(text_, p) != 0) break;
        if (c < 0x80) {
            if (!is_bibtex_identifier_char(c)) return false;
        } else if (unicode::control_at(text_.substr(0, end), p) != 0) {
            return false;
        }
        ++p;
    }
    while (p < end) {
        const std::size_t n = unicode::white_space_at(text_, p);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

bool Scanner::is_comment_command_line(std::uint64_t at) const {
    std::uint64_t p = at;
    while (p > 0 && text_[p - 1] != '\n') {
        const std::size_t n = unicode::white_space_before(text_, p);
        if (n == 0) return false;
        p -= n;
    }
    constexpr std::string_view word = "@comment";
    if (size_ - at < word.size() || !tessel::ascii_iequals(text_.substr(at, word.size()), word)) return false;
    std::uint64_t rest = at + word.size();
    if (rest < size_ && unicode::white_space_at(text_, rest) == 0 && text_[rest] != '(' && text_[rest] != '{') return false;
    while (rest < size_ && text_[rest] != '\n') {
        const std::size_t n = unicode::white_space_at(text_, rest);
        if (n == 0) return text_[rest] != '(' && text_[rest] != '{';
        rest += n;
    }
    return true;
}

bool Scanner::is_entry_start(std::uint64_t at) {
    const std::uint64_t opener = next_opener(at + 1);
    if (opener != npos && opener < line_end(at)) return is_identifier_between(at + 1, opener);
    return is_comment_command_line(at);
}

// ---------------------------------------------------------------- Scanner: groups

// A remembered brace group keeps, in its top bit, whether a backslash
// escaped a brace inside it (its plain match may then differ).
constexpr std::uint64_t escaped_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t unmatched = ~escaped_bit;

std::uint64_t encode_group(std::uint64_t close, bool escapes_matter) {
    return (close == npos ? unmatched : close) | (escapes_matter ? escaped_bit : 0);
}

Scanner::Match decode_group(std::uint64_t value) {
    const std::uint64_t close = value & ~escaped_bit;
    return Scanner::Match{close == unmatched ? npos : close, (value & escaped_bit) != 0};
}

void Scanner::remember_group(std::uint64_t open, unsigned kind, std::uint64_t match, bool escapes_matter) {
    const std::uint64_t length = (match == npos ? size_ : match) - open;
    if (length < long_group) return;
    std::vector<std::uint64_t>& buckets = group_buckets_[kind - brace_plain];
    if (buckets.empty()) buckets.assign(size_ / long_group / 64 + 1, 0);
    const std::uint64_t bucket = open / long_group;
    std::uint64_t& word = buckets[bucket >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (bucket & 63);
    if (word & bit) return;
    word |= bit;
    memo_.insert(open, kind, encode_group(match, escapes_matter));
}

Scanner::Match Scanner::brace_match_info(std::uint64_t open, bool honour) {
    std::vector<CachedMatch>& cache = match_cache_[honour ? 1 : 0];
    if (cache.empty()) cache.resize(match_cache_size);
    CachedMatch& cached = cache[open % match_cache_size];
    if (cached.open == open) return cached.match;

    const unsigned kind = honour ? brace_honour : brace_plain;
    if (const std::uint64_t* known = memo_.find(open, kind)) {
        cached = CachedMatch{open, decode_group(*known)};
        return cached.match;
    }
    const StopSet& stops = honour ? brace_stops_honour : brace_stops_plain;
    std::vector<std::uint64_t>& stack = brace_stack_;
    stack.clear();
    stack.push_back(open);
    // One past the last backslash that escaped a brace (0: none yet); a group
    // opened before it has one inside.
    std::uint64_t last_escape = 0;
    Match result;
    std::uint64_t pos = open + 1;
    while (true) {
        pos = skip_to(text_, pos, size_, stops);
        if (pos >= size_) break;
        const char c = text_[pos];
        if (c == '\\') {
            if (pos + 1 < size_ && (text_[pos + 1] == '{' || text_[pos + 1] == '}')) last_escape = pos + 1;
            pos += 2;
        } else if (c == '{') {
            if (const std::uint64_t* known = memo_.find(pos, kind)) {
                const Match inner = decode_group(*known);
                if (inner.escapes_matter) last_escape = pos + 1;
                if (inner.close == npos) break;
                pos = inner.close + 1;
                continue;
            }
            stack.push_back(pos++);
        } else {
            const std::uint64_t inner = stack.back();
            stack.pop_back();
            remember_group(inner, kind, pos, last_escape > inner);
            if (stack.empty()) {
                result.close = pos;
                break;
            }
            ++pos;
        }
    }
    if (result.close == npos)
        for (std::uint64_t unclosed : stack) remember_group(unclosed, kind, npos, last_escape > unclosed);
    result.escapes_matter = last_escape > open;
    cached = CachedMatch{open, result};
    return result;
}

std::uint64_t Scanner::paren_match(std::uint64_t open, bool honour) {
    const unsigned kind = honour ? paren_honour : paren_plain;
    if (const std::uint64_t* known = memo_.find(open, kind)) {
        escapes_matter_ = true;
        return decode_group(*known).close;
    }
    const StopSet& stops = honour ? paren_stops_honour : paren_stops_plain;
    std::vector<std::uint64_t>& stack = paren_stack_;
    stack.clear();
    stack.push_back(open);
    std::uint64_t pos = open + 1;
    while (true) {
        pos = skip_to(text_, pos, size_, stops);
        if (pos >= size_) break;
        const char c = text_[pos];
        if (c == '\\') {
            if (pos + 1 < size_ && paren_stops_plain[static_cast<unsigned char>(text_[pos + 1])]) escapes_matter_ = true;
            pos += 2;
        } else if (c == '{') {
            // brace_match keeps its own stack; ours stays as it is.
            const Match inner = brace_match_info(pos, honour);
            escapes_matter_ = escapes_matter_ || inner.escapes_matter;
            if (inner.close == npos) break;
            pos = inner.close + 1;
        } else if (c == '(') {
            if (const std::uint64_t* known = memo_.find(pos, kind)) {
                escapes_matter_ = true;
                const std::uint64_t close = decode_group(*known).close;
                if (close == npos) break;
                pos = close + 1;
                continue;
            }
            stack.push_back(pos++);
        } else {
            const std::uint64_t inner = stack.back();
            stack.pop_back();
            remember_group(inner, kind, pos, true);
            if (stack.empty()) return pos;
            ++pos;
        }
    }
    // paren_stack_ may have been reused by nothing else: brace_match never
    // calls back here.
    for (std::uint64_t unclosed : stack) remember_group(unclosed, kind, npos, true);
    return npos;
}

// ---------------------------------------------------------------- Scanner: walks

std::uint64_t Scanner::quote_end(std::uint64_t open) {
    std::vector<std::uint64_t> checkpoints;
    unsigned stops = 0;
    std::uint64_t result = npos;
    std::uint64_t pos = open + 1;
    while (true) {
        pos = skip_to(text_, pos, std::min(size_, (pos | (virtual_stop - 1)) + 1), quote_stops);
        if (pos >= size_) break;
        if (const std::uint64_t* known = memo_.find(pos, quote_walk)) {
            result = *known;
            break;
        }
        const char c = text_[pos];
        if (!quote_stops[static_cast<unsigned char>(c)]) {
            checkpoints.push_back(pos++);
            continue;
        }
        if (++stops % checkpoint_every == 0) checkpoints.push_back(pos);
        if (c == '"') {
            result = pos;
            break;
        }
        if (c == '\\') {
            pos += 2;
            continue;
        }
        const std::uint64_t close = brace_match(pos, true);
        if (close == npos) break;
        pos = close + 1;
    }
    for (std::uint64_t at : checkpoints) memo_.insert(at, quote_walk, result);
    return result;
}

Scanner::WalkResult Scanner::level_walk(std::uint64_t pos, char closer, bool comment, bool honour) {
    const unsigned kind = (closer == ')' ? 1u : 0u) | (comment ? 2u : 0u) | (honour ? 4u : 0u);
    const StopSet& stops = walk_stops[kind];
    std::vector<std::uint64_t> checkpoints;
    unsigned stop_count = 0;
    WalkResult result;
    while (true) {
        pos = skip_to(text_, pos, std::min(size_, (pos | (virtual_stop - 1)) + 1), stops);
        if (pos >= size_) break;
        if (const std::uint64_t* known = memo_.find(pos, kind)) {
            if (*known != npos) result = WalkResult{true, *known};
            escapes_matter_ = true;
            break;
        }
        const char c = text_[pos];
        if (!stops[static_cast<unsigned char>(c)]) {
            checkpoints.push_back(pos++);
            continue;
        }
        if (++stop_count % checkpoint_every == 0) checkpoints.push_back(pos);
        if (c == closer) {
            result = WalkResult{true, pos + 1};
            break;
        }
        std::uint64_t close = 0;
        switch (c) {
            case '\\':
                if (pos + 1 < size_ && text_[pos + 1] != '\\' && stops[static_cast<unsigned char>(text_[pos + 1])])
                    escapes_matter_ = true;
                pos += 2;
                continue;
            case '%': pos = percent_comment_end(pos); continue;
            case '"': close = quote_end(pos); break;
            case '(': close = paren_match(pos, honour); break;
            default: {
                const Match inner = brace_match_info(pos, honour);
                escapes_matter_ = escapes_matter_ || inner.escapes_matter;
                close = inner.close;
                break;
            }
        }
        if (close == npos) break;
        pos = close + 1;
    }
    for (std::uint64_t at : checkpoints) memo_.insert(at, kind, result.ok ? result.end : npos);
    return result;
}

Scanner::WalkResult Scanner::match_walk(std::uint64_t opener, char closer, bool comment, bool key_mode,
                                        bool honour) {
    std::uint64_t pos = opener + 1;
    if (key_mode) {
        // The key ends at the first "," (or "=" starts a field); only the
        // closing delimiter ends the entry before that. Nothing else counts.
        const std::uint64_t stop = key_stop(pos, closer);
        if (stop == npos) return {};
        if (text_[stop] == closer) return WalkResult{true, stop + 1};
        pos = stop + 1;
    }
    return level_walk(pos, closer, comment, honour);
}

// ---------------------------------------------------------------- Scanner: extents and comments

Extent Scanner::find_entry_extent(std::uint64_t at) {
    auto end_of_line = [&](std::uint64_t pos) {
        const std::uint64_t feed = line_end(pos);
        return feed < size_ ? feed + 1 : size_;
    };
    // The next "@" line matters only for failures and for openers on a later
    // line, so most entries never look for it.
    std::uint64_t next_line = npos;
    bool next_line_known = false;
    auto next_at_line = [&] {
        if (!next_line_known) next_line = next_line_at_sign(at);
        next_line_known = true;
        return next_line;
    };
    if (is_comment_command_line(at)) return Extent{end_of_line(at), npos, opener_missing};
    const std::uint64_t opener = next_opener(at + 1);
    if (opener == npos) return Extent{next_at_line() != npos ? next_line : end_of_line(at), npos, opener_missing};
    if (line_end(at) < opener && next_at_line() != npos && next_line < opener)
        return Extent{next_line, npos, opener_missing};

    const char closer = text_[opener] == '{' ? '}' : ')';
    bool comment = false, key_mode = false;
    if (is_identifier_between(at + 1, opener)) {
        const std::string_view type = unicode::trim(text_.substr(at + 1, opener - at - 1));
        comment = tessel::ascii_iequals(type, "comment");
        key_mode = !comment && !tessel::ascii_iequals(type, "string") && !tessel::ascii_iequals(type, "preamble");
    }

    // Several "@"s can share one opener ("@@misc{...}" is read again from its
    // second "@"); their walks are the same.
    if (last_walks_.opener != opener || last_walks_.comment != comment || last_walks_.key_mode != key_mode) {
        escapes_matter_ = false;
        last_walks_.honoured = match_walk(opener, closer, comment, key_mode, true);
        // Unless a backslash escaped something that counts, a plain walk
        // sees the same text.
        last_walks_.plain =
            escapes_matter_ ? match_walk(opener, closer, comment, key_mode, false) : last_walks_.honoured;
        last_walks_.opener = opener;
        last_walks_.comment = comment;
        last_walks_.key_mode = key_mode;
    }
    const WalkResult honoured = last_walks_.honoured;
    const WalkResult plain = last_walks_.plain;

    if (!honoured.ok) {
        if (plain.ok) return Extent{plain.end, opener, {}};
        return Extent{next_at_line() != npos ? next_line : size_, npos, ended_before_closing};
    }
    if (!plain.ok || plain.end >= honoured.end) return Extent{honoured.end, opener, {}};
    const std::uint64_t after = unicode::skip_white_space(text_, plain.end);
    if (after >= size_ || text_[after] == '%' || (text_[after] == '@' && is_entry_start(after)))
        return Extent{plain.end, opener, {}};
    return Extent{honoured.end, opener, {}};
}

std::uint64_t Scanner::percent_comment_end(std::uint64_t at) {
    const std::uint64_t feed = line_end(at);
    // qualifying_ is descending: the "@"s after at come first.
    auto first_not_after = std::partition_point(qualifying_.begin(), qualifying_.end(),
                                                [&](std::uint64_t q) { return q > at; });
    if (first_not_after != qualifying_.begin()) {
        const std::uint64_t nearest = *std::prev(first_not_after);
        if (nearest < feed) return nearest;
    }
    return feed < size_ ? feed + 1 : size_;
}

void Scanner::settle_commented_entries() {
    // Right to left over the lines that hold a "%", and right to left over the
    // "@"s after a line's first "%": every extent computed here only meets
    // comments whose qualifying "@"s are already settled.
    std::uint64_t before = size_;
    while (const char* percent = find_byte_back(text_, 0, before, '%')) {
        const auto pos = static_cast<std::uint64_t>(percent - text_.data());
        const char* feed_before = find_byte_back(text_, 0, pos, '\n');
        const std::uint64_t line_start = feed_before ? static_cast<std::uint64_t>(feed_before - text_.data()) + 1 : 0;
        const auto first_percent = static_cast<std::uint64_t>(find_byte(text_, line_start, pos + 1, '%') - text_.data());
        const std::uint64_t feed = line_end(pos);
        std::uint64_t right = feed;
        while (const char* sign = find_byte_back(text_, first_percent + 1, right, '@')) {
            const auto at = static_cast<std::uint64_t>(sign - text_.data());
            if (is_entry_start(at)) {
                const Extent extent = find_entry_extent(at);
                if (extent.ok()) {
                    const std::uint64_t next_line = next_line_at_sign(at);
                    if (next_line == npos || next_line >= extent.end) qualifying_.push_back(at);
                }
            }
            right = at;
        }
        if (line_start == 0) break;
        before = line_start;
    }
}

}  // namespace tessel::raw::scan
