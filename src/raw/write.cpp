/*
 * Turns a parsed document back into BibTeX text, walking its block records in order. Non-entry
 * blocks are copied from the document text and unedited entries from their own source. An entry
 * with an edited field goes to append_rebuilt_entry, which splices each replacement from
 * raw_value_text_for_write into the entry's source from left to right. The first failure ends the
 * write with a message and no text.
 */
#include "raw/write.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "raw/access.hpp"
#include "raw/quote.hpp"

namespace tessel::raw {
namespace {

bool is_bare_char(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
           c == '/' || c == ':' || c == '_';
}

// A double quote not made inert by a backslash (which is itself not escaped).
bool has_unescaped_quote(std::string_view value) noexcept {
    // A backslash makes the next byte inert. So a\"b gives false, but in a\\"b the second
    // backslash is used up by the first and the quote counts.
    bool escaped = false;
    for (char c : value) {
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            return true;
        }
    }
    return false;
}

std::string braced(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '{';
    out += value;
    out += '}';
    return out;
}

[[gnu::cold]] std::string invalid_span(std::string_view name) {
    return "invalid source span for BibTeX field " + std::string(name);
}

// Appends entry's source with every edited value replaced.
bool append_rebuilt_entry(std::string& out, const RawEntry& entry, std::string& error) {
    struct Edit {
        RawReplacement replacement;
        std::uint64_t field;
    };
    std::vector<Edit> edits;
    for (RawField field : entry.fields())
        if (field.edited()) edits.push_back(Edit{raw_value_text_for_write(field), field.index()});
    // Sorting by start lets the splice walk the source once. Edits with equal starts stay in field
    // order, and the later one then fails unless the earlier covers no bytes.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.replacement.range.start < b.replacement.range.start; });

    const std::string_view source = entry.source();
    const Span span = entry.span();
    std::string rebuilt;
    rebuilt.reserve(source.size());
    std::uint64_t cursor = span.start;
    for (const Edit& edit : edits) {
        const Span range = edit.replacement.range;
        // Example: with span [100, 200) and edits [110, 120) and [115, 130), the second edit
        // starts before cursor 120 and fails. Ranges outside the span or running backwards fail
        // too.
        if (range.start < cursor || range.start < span.start || range.end > span.end || range.end < range.start) {
            error = invalid_span(entry.field(edit.field).name());
            return false;
        }
        // Ranges are absolute, but source starts at span.start. With span.start and cursor both
        // 100 and range.start 110, this copies source bytes 0 to 9.
        rebuilt.append(source.substr(cursor - span.start, range.start - cursor));
        rebuilt += edit.replacement.text;
        cursor = range.end;
    }
    rebuilt.append(source.substr(cursor - span.start));
    // The entry is built apart from out, so a failed rebuild adds none of it.
    out += rebuilt;
    return true;
}

}  // namespace

bool is_bare_value(std::string_view value) noexcept {
    return std::all_of(value.begin(), value.end(), is_bare_char);
}

// An empty bare value becomes {} so the field keeps a value. A quoted value holding an unescaped
// quote is braced and replaces value_span rather than content_span.
RawReplacement raw_value_text_for_write(const RawField& field) {
    const std::string_view value = field.value();
    switch (field.value_kind()) {
        case RawValueKind::Bare:
            if (value.empty()) return {field.content_span(), "{}"};
            if (is_bare_value(value)) return {field.content_span(), std::string(value)};
            return {field.content_span(), braced(value)};
        case RawValueKind::Braced: return {field.content_span(), std::string(value)};
        case RawValueKind::Quoted:
            if (has_unescaped_quote(value)) return {field.value_span(), braced(value)};
            return {field.content_span(), std::string(value)};
        case RawValueKind::Concatenated: return {field.content_span(), braced(value)};
        case RawValueKind::NoAssignment: break;
    }
    return {field.content_span(), std::string()};
}

Result<std::string, std::string> write_raw_document(const RawDocument& document) {
    const auto& blocks = detail_access::blocks(document);
    const std::string_view text = document.text();
    // With no edit at all, every entry is copied without checking its fields.
    const bool any_edit = !detail_access::edits(document).empty();
    std::string out;
    out.reserve(blocks.empty() ? 0 : blocks.back().end);
    std::string error;
    for (const detail::BlockRecord& block : blocks) {
        if (block.kind != BlockKind::Entry) {
            out.append(text.substr(block.start, block.end - block.start));
            continue;
        }
        if (block.payload >= document.entry_count()) {
            // An Entry block's key is its entry's key, so without the entry
            // there is no key to show.
            std::string message = "missing BibTeX entry ";
            append_quote_debug(message, "");
            return Err{std::move(message)};
        }
        const RawEntry entry = document.entry(block.payload);
        bool edited = false;
        if (any_edit)
            for (RawField field : entry.fields()) edited = edited || field.edited();
        if (!edited) {
            out.append(entry.source());
        } else if (!append_rebuilt_entry(out, entry, error)) {
            return Err{std::move(error)};
        }
    }
    return out;
}

}  // namespace tessel::raw
