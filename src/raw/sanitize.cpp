// A block is commented-out text when the nearest earlier block that is either
// a "%" comment or holds a line feed is a "%" comment without one: the scanner
// ended that comment early, at an "@" that starts an entry, and the rest of
// the line is what the comment was meant to hide. The filter carries that
// nearest block along instead of walking back for every block.
#include "raw/sanitize.hpp"

#include <cstring>
#include <deque>
#include <optional>
#include <unordered_set>

#include "platform/base/ascii.hpp"
#include "platform/base/hash.hpp"
#include "platform/unicode/utf8.hpp"
#include "raw/access.hpp"
#include "raw/quote.hpp"

namespace tessel::raw {
namespace {

bool has_line_feed(std::string_view text, Span span) {
    return std::memchr(text.data() + span.start, '\n', span.size()) != nullptr;
}

bool is_percent_comment(const RawDocument& document, std::size_t i) {
    if (document.block_kind(i) != BlockKind::Comment) return false;
    const Span span = document.block_span(i);
    const std::string_view comment = document.text().substr(span.start, span.size());
    const std::size_t start = unicode::skip_white_space(comment, 0);
    return start < comment.size() && comment[start] == '%';
}

// The nearest earlier block that decides whether later blocks are skipped.
struct Decider {
    bool found = false;
    bool skips = false;  // a "%" comment without a line feed
};

Decider decider_of(const RawDocument& document, std::size_t i) {
    const Span span = document.block_span(i);
    const bool feed = has_line_feed(document.text(), span);
    if (is_percent_comment(document, i)) return {true, !feed};
    if (feed) return {true, false};
    return {};
}

bool skips(const RawDocument& document, std::size_t i, const Decider& nearest) {
    if (i == 0) return false;
    if (document.block_kind(i) == BlockKind::Whitespace && has_line_feed(document.text(), document.block_span(i)))
        return false;
    return nearest.found && nearest.skips;
}

// The month names BibTeX predefines.
constexpr std::string_view month_abbreviations[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// The key of a failed block that validator reads alone as exactly one entry
// whose abbreviations are all defined. The lossless parser refuses some text
// that a BibLaTeX parser reads (a line break between a field's name and its
// "="); such an entry is kept, not lost. A bare word that nothing defines
// (year = 2020a+) stays what the lossless parser says it is: malformed.
template <class Defined>
std::optional<std::string> readable_failed_entry_key(std::string_view block_source, const EntryValidator& validator,
                                                     const Defined& defined) {
    auto read = validator(block_source);
    if (!read.ok() || read->keys.size() != 1) return std::nullopt;
    for (const std::string& name : read->abbreviations)
        if (!defined.contains(ascii_lower(name))) return std::nullopt;
    return std::move(read->keys.front());
}

std::string span_text(Span span) { return std::to_string(span.start) + ".." + std::to_string(span.end); }

}  // namespace

bool prefilter_skip_block(const RawDocument& document, std::size_t i) {
    Decider nearest;
    for (std::size_t j = i; j-- > 0;) {
        nearest = decider_of(document, j);
        if (nearest.found) break;
    }
    return skips(document, i, nearest);
}

PrefilterResult prefilter_bibtex_for_recovery(std::string_view text, bool validate, bool collect_notes,
                                              const EntryValidator& validator) {
    return prefilter_bibtex_for_recovery(std::string(text), validate, collect_notes, validator);
}

PrefilterResult prefilter_bibtex_for_recovery(std::string&& owned, bool validate, bool collect_notes,
                                              const EntryValidator& validator, bool defer_text) {
    RawDocument document = parse_bibtex_outline(std::move(owned));
    const std::string_view text = document.text();
    PrefilterResult result;
    // The kept text as pieces of the input, neighbours merged: most texts
    // lose no block and stay one piece, and nothing is copied for them.
    std::vector<Span> kept;
    bool whole = true;
    auto keep = [&](Span span) {
        if (!kept.empty() && kept.back().end == span.start) {
            kept.back().end = span.end;
        } else if (span.size() > 0) {
            kept.push_back(span);
        }
    };
    std::unordered_set<std::string_view, SeededHash, std::equal_to<>> seen_keys;
    std::deque<std::string> failed_block_keys;  // owns the keys of failed blocks that are kept
    std::unordered_set<std::string, SeededHash, std::equal_to<>> defined;
    for (std::string_view month : month_abbreviations) defined.emplace(month);
    // Notes are made only for the block at hand, whose span this is.
    Span block_span;
    auto leave_out = [&] {
        whole = false;
        result.left_out.push_back(block_span);
    };
    auto note = [&](std::string message) {
        if (!collect_notes) return;
        result.notes.push_back(std::move(message));
        result.note_spans.push_back(block_span);
    };
    auto note_duplicate = [&](std::string_view key, Span span) {
        std::string message = "ignored duplicate BibTeX entry key ";
        append_quote_debug(message, key);
        note(message + " at " + span_text(span));
    };

    Decider nearest;
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        const Span span = document.block_span(i);
        block_span = span;
        const std::string_view source = text.substr(span.start, span.size());
        const bool skipped = skips(document, i, nearest);
        if (const Decider here = decider_of(document, i); here.found) nearest = here;
        if (skipped) {
            leave_out();
            // The block's line feed, unless the kept text ends in one.
            const void* feed = std::memchr(text.data() + span.start, '\n', span.size());
            if (feed && (kept.empty() || text[kept.back().end - 1] != '\n')) {
                const auto at = static_cast<std::uint64_t>(static_cast<const char*>(feed) - text.data());
                keep(Span{at, at + 1});
            }
            continue;
        }
        switch (document.block_kind(i)) {
            case BlockKind::Whitespace:
            case BlockKind::Comment:
            case BlockKind::Preamble: keep(span); break;
            case BlockKind::StringDefinition: {
                const RawBlock block = document.block(i);
                if (!block.name().empty()) defined.emplace(block.name());
                keep(span);
                break;
            }
            case BlockKind::Entry: {
                const RawBlock block = document.block(i);
                const RawEntry entry = document.entry(block.index());
                if (seen_keys.contains(entry.key())) {
                    leave_out();
                    note_duplicate(entry.key(), span);
                    break;
                }
                if (validate) {
                    auto checked = validator(entry.source());
                    if (!checked.ok()) {
                        leave_out();
                        // The key stays free: a later valid entry with it is kept.
                        std::string message = "ignored BibTeX entry ";
                        append_quote_debug(message, entry.key());
                        note(message + " at " + span_text(span) + " because syntax validation failed: " +
                             checked.error());
                        break;
                    }
                }
                seen_keys.insert(entry.key());
                keep(span);
                break;
            }
            case BlockKind::Failed:
                if (auto key = readable_failed_entry_key(source, validator, defined)) {
                    if (seen_keys.contains(*key)) {
                        leave_out();
                        note_duplicate(*key, span);
                        break;
                    }
                    seen_keys.insert(failed_block_keys.emplace_back(std::move(*key)));
                    keep(span);
                    break;
                }
                leave_out();
                note("ignored malformed BibTeX block at " + span_text(span) + ": " +
                     std::string(document.block(i).message()));
                break;
            case BlockKind::Raw:
                leave_out();
                if (!unicode::trim(source).empty()) note("ignored raw BibTeX text at " + span_text(span));
                break;
        }
    }
    std::string& input = detail_access::text(document);
    if (whole) {
        result.text = std::move(input);
    } else if (defer_text) {
        result.source = std::move(input);
        result.kept = std::move(kept);
    } else {
        result.text = write_kept(input, kept);
    }
    return result;
}

std::string write_kept(std::string_view source, const std::vector<Span>& kept) {
    std::size_t size = 0;
    for (const Span& piece : kept) size += piece.size();
    std::string text;
    text.reserve(size);
    for (const Span& piece : kept) text.append(source.data() + piece.start, piece.size());
    return text;
}

}  // namespace tessel::raw
