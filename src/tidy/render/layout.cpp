// Entry layout and block output.
//
// The writer appends to one output text and never looks back at it except
// for its last one or two bytes (separators). Field lines are built in
// place: indent, name, assignment padding and the value are appended in
// turn, and only the value's rendering uses scratch text.
#include "tidy/render/layout.hpp"

#include <unordered_set>
#include <vector>

#include "platform/base/hash.hpp"
#include "platform/unicode/unicode.hpp"
#include "tidy/render/fields.hpp"
#include "tidy/render/text.hpp"
#include "tidy/render/value.hpp"
#include "tidy/render/wrap.hpp"

namespace tessel::tidy {

namespace {

using raw::RawValueKind;

bool ends_with_line_feed(const std::string& text) noexcept { return !text.empty() && text.back() == '\n'; }

void append_normalized_header(std::string& out, std::string_view text) {
    // Only text starting with "@" goes through the header normalizer; anything else is copied as
    // is.
    if (text.empty() || text[0] != '@') out += text;
    else out += raw::normalize_entry_header(text);
}

void append_ascii_lower(std::string& out, std::string_view text) {
    // Adding 32 maps 'A'..'Z' to 'a'..'z'; every other byte, UTF-8 bytes included, is kept.
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

void append_indent(std::string& out, const TidyOptions& options) {
    // tab wins over space; with tab off, options.space spaces are written.
    if (options.tab) out += '\t';
    else append_repeated(out, ' ', options.space);
}

// Must equal the bytes append_assignment writes. Without align it is 3, for " = ". With align 8
// and name "title" (5), 3 spaces plus "= " make 5. A 10-byte name gets the single minimum space,
// so 3.
std::uint64_t assignment_length(std::uint64_t name_length, std::optional<std::uint64_t> align) noexcept {
    if (!align) return 3;
    return saturating_add(*align > name_length ? *align - name_length : 1, 2);
}

void append_assignment(std::string& out, std::uint64_t name_length, std::optional<std::uint64_t> align) {
    if (!align) {
        out += " = ";
        return;
    }
    append_repeated(out, ' ', *align > name_length ? *align - name_length : 1);
    out += "= ";
}

// Names already written in one entry, ASCII case ignored. Most entries have
// a handful of fields, so a linear scan serves until the list grows.
class SeenNames {
public:
    // Once the set exists it holds every name, lower-cased, and the list is no longer read.
    bool contains(std::string_view name) const {
        if (!set_.empty()) return set_.contains(unicode::ascii_lower(name));
        for (std::string_view seen : list_)
            if (unicode::ascii_iequals(seen, name)) return true;
        return false;
    }
    void add(std::string_view name) {
        // The first 16 names are kept as views into the entry's field names, which outlive this
        // local object. The 17th moves all of them, lower-cased, into the hashed set.
        if (set_.empty() && list_.size() < 16) {
            list_.push_back(name);
            return;
        }
        if (set_.empty())
            for (std::string_view seen : list_) set_.insert(unicode::ascii_lower(seen));
        set_.insert(unicode::ascii_lower(name));
    }

private:
    std::vector<std::string_view> list_;
    std::unordered_set<std::string, SeededHash, std::equal_to<>> set_;
};

bool is_omitted(std::string_view name, const std::vector<std::string>& omit) noexcept {
    for (const std::string& o : omit)
        if (unicode::ascii_iequals(name, o)) return true;
    return false;
}

void choose_fields_to_write(std::vector<const TidyField*>& chosen, const TidyEntry& entry,
                            const TidyOptions& options) {
    chosen.clear();
    SeenNames seen;
    for (const TidyField& field : entry.fields) {
        // Omission is checked first, then duplicates, then emptiness. The chosen pointers point
        // into entry.fields, so the entry must outlive their use.
        if (is_omitted(field.name, options.omit)) continue;
        if (options.remove_duplicate_fields && seen.contains(field.name)) continue;
        if (options.remove_empty_fields && unicode::trim(field.value).empty()) continue;
        // Only a kept field claims its name: "title = {}" dropped as empty
        // must not hide a later "title = {X}".
        if (options.remove_duplicate_fields) seen.add(field.name);
        chosen.push_back(&field);
    }
}

}  // namespace

std::string field_assignment_text(std::uint64_t name_length, std::optional<std::uint64_t> align) {
    std::string text;
    // The same text append_assignment puts into a field line, so callers measure exactly what is
    // written.
    append_assignment(text, name_length, align);
    return text;
}

void write_block_separator(std::string& output, bool has_output, bool after_comment, bool blank_lines) {
    if (!has_output) return;
    // The output is first made to end with a line feed. After a comment nothing more is added, so
    // the next block sits right under it. Otherwise a blank line is added unless the output
    // already ends with "\n\n": "}\n" becomes "}\n\n".
    if (!ends_with_line_feed(output)) output += '\n';
    if (after_comment || !blank_lines) return;
    if (output.size() >= 2 && output[output.size() - 2] == '\n') return;
    output += '\n';
}

void render_tidy_entry(std::string& output, const TidyEntry& entry, const TidyOptions& options,
                       const GeneratedKeyMap& keys) {
    // Fresh buffers on each call, so every entry allocates its own working space.
    EntryWriteBuffers buffers;
    render_tidy_entry(output, entry, options, keys, buffers);
}

void render_tidy_entry(std::string& output, const TidyEntry& entry, const TidyOptions& options,
                       const GeneratedKeyMap& keys, EntryWriteBuffers& buffers) {
    output += '@';
    if (options.lowercase) append_ascii_lower(output, entry.kind);
    else output += entry.kind;
    output += '{';
    auto generated = keys.find(entry.index);
    // A generated key, looked up by the entry's index, replaces the entry's own key.
    const std::string& key = generated != keys.end() ? generated->second : entry.key;
    output += key;

    std::vector<const TidyField*>& fields = buffers.fields;
    choose_fields_to_write(fields, entry, options);
    order_fields(fields, options);
    // Without a key, a bare name first in line would read back as the key
    // ("@misc{\n  note,"), so the comma stays in that case too.
    if (fields.empty() || !key.empty() || fields.front()->value_kind == RawValueKind::NoAssignment)
        output += ',';
    output += '\n';

    // Built only when a field needs them: an indent may be too large to build.
    if (!fields.empty() && !buffers.has_indent) {
        // The indent is cached in buffers on first use and never rebuilt, so buffers reused under
        // other options would keep the first options' indent.
        buffers.indent.clear();
        append_indent(buffers.indent, options);
        buffers.double_indent.clear();
        buffers.double_indent.reserve(buffers.indent.size() * 2);
        buffers.double_indent += buffers.indent;
        buffers.double_indent += buffers.indent;
        buffers.has_indent = true;
    }
    const std::string& indent = buffers.indent;
    const WrapLayout wrap_layout{buffers.indent, buffers.double_indent, options.wrap};
    RenderedValue& value = buffers.value;
    std::string& scratch = buffers.scratch;

    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TidyField& field = *fields[i];
        // Each line is the indent and the name, then one of three forms by value kind:
        // concatenated parts as they are, the bare name, or a rendered value in its chosen
        // delimiter.
        output += indent;
        if (options.lowercase) append_ascii_lower(output, field.name);
        else output += field.name;
        if (field.value_kind == RawValueKind::Concatenated) {
            append_assignment(output, field.name.size(), options.align);
            append_concatenated_value(output, field.parts);
        } else if (field.value_kind != RawValueKind::NoAssignment) {
            append_assignment(output, field.name.size(), options.align);
            // value and scratch are reused from field to field; choose_value_delimiter then looks
            // at the rendered value.
            render_tidy_value_into(value, scratch, field.name, field.value, field.value_kind, options);
            switch (choose_value_delimiter(field.name, value, field.value_kind, options)) {
                case ValueDelimiter::Bare:
                    output += value.text;
                    break;
                case ValueDelimiter::Quoted:
                    output += '"';
                    output += value.text;
                    output += '"';
                    break;
                case ValueDelimiter::Braced: {
                    // The column where the value starts: indent, name and assignment text. A
                    // two-space indent, "title" and no align give 2 + 5 + 3 = 10. Saturating adds
                    // keep a huge align from wrapping around.
                    const std::uint64_t line_length = saturating_add(
                        saturating_add(indent.size(), field.name.size()),
                        assignment_length(field.name.size(), options.align));
                    append_braced_value(output, value.text, line_length, wrap_layout);
                    break;
                }
            }
        }
        // A name alone before the line feed would not read back ("note\n}"
        // is a name holding a line feed), so it always takes its comma.
        if (i + 1 < fields.size() || options.trailing_commas ||
            field.value_kind == RawValueKind::NoAssignment)
            output += ',';
        output += '\n';
    }
    // Every entry ends with "}\n", so the next separator only has to add the blank line.
    output += "}\n";
}

void render_tidy_comment(std::string& output, std::string_view text, bool blank_lines, bool tidy_comments,
                         BlockWriteState& state) {
    if (tidy_comments) {
        std::string_view separator;
        std::string held;  // the pending white space outlives the reset below
        // Source spacing matters only between two plain comments. Pending white space holding a
        // line feed becomes one "\n", and since the separator only ends the line after a comment,
        // that gives exactly one blank line. Spaces or tabs alone, after a comment that ended its
        // line, are kept as the new comment's leading indent.
        if (state.after_comment && state.comment_was_plain) {
            const std::string& pending = state.pending_whitespace;
            if (pending.find('\n') != std::string::npos) {
                separator = "\n";
            } else if (state.comment_ended_with_newline &&
                       pending.find_first_not_of(" \t") == std::string::npos) {
                held = pending;
                separator = held;
            }
        }
        state.pending_whitespace.clear();
        write_block_separator(output, state.has_output, state.after_comment, blank_lines);
        output += separator;
        // Tidied comments are trimmed at both ends and always end with one line feed.
        append_normalized_header(output, unicode::trim(text));
        output += '\n';
    } else {
        if (!state.pending_whitespace.empty()) {
            std::string_view pending = state.pending_whitespace;
            // White space is copied as found, minus a leading line feed the output already ends
            // with. So "}\n" followed by "\n\n" leaves one blank line, not two.
            if (pending[0] == '\n' && ends_with_line_feed(output)) pending.remove_prefix(1);
            output += pending;
            state.pending_whitespace.clear();
        } else {
            write_block_separator(output, state.has_output, state.after_comment, blank_lines);
        }
        append_normalized_header(output, text);
        if (!ends_with_line_feed(output)) output += '\n';
    }
    state.has_output = true;
    state.after_comment = true;
    // Taken from the source text, not from what was written; the next comment uses it to choose
    // its separator.
    state.comment_ended_with_newline = !text.empty() && text.back() == '\n';
    std::string_view start_trimmed = unicode::trim_start(text);
    // A comment whose first non-blank character is "@" is not plain; an empty or blank one is.
    state.comment_was_plain = start_trimmed.empty() || start_trimmed[0] != '@';
}

void render_tidy_block(std::string& output, const raw::RawBlock& block, const TidyRenderInputs& inputs,
                       BlockWriteState& state) {
    const TidyOptions& options = inputs.options;
    // Marks a non-comment block as written and clears every comment flag, so the next separator
    // may add a blank line.
    auto written_block = [&] {
        state.has_output = true;
        state.after_comment = false;
        state.comment_ended_with_newline = false;
        state.comment_was_plain = false;
    };
    switch (block.kind()) {
        case raw::BlockKind::Whitespace:
            // Held until the next written block decides how to use it; after a removed duplicate
            // it is dropped instead.
            if (!state.drop_whitespace) state.pending_whitespace += block.text();
            return;
        case raw::BlockKind::Comment:
        case raw::BlockKind::Raw:
            // Stripped comments leave the state as it was, so the white space around them keeps
            // building up for the next block.
            if (options.strip_comments) return;
            state.drop_whitespace = false;
            render_tidy_comment(output, block.text(), options.blank_lines, options.tidy_comments, state);
            return;
        case raw::BlockKind::Preamble:
        case raw::BlockKind::StringDefinition:
            state.drop_whitespace = false;
            // Preambles and string definitions discard the white space before them and rely on the
            // separator alone.
            state.pending_whitespace.clear();
            write_block_separator(output, state.has_output, state.after_comment, options.blank_lines);
            append_normalized_header(output, unicode::trim(block.text()));
            output += '\n';
            written_block();
            return;
        case raw::BlockKind::Entry: {
            const std::uint64_t index = block.index();
            // A removed duplicate writes nothing and drops the white space on both sides of it, up
            // to the next written block, so no extra blank line is left where it stood.
            if (inputs.duplicates.is_removed(index)) {
                state.pending_whitespace.clear();
                state.drop_whitespace = true;
                return;
            }
            // A merged replacement is written in place of the document's own entry. An index found
            // in neither is skipped with the state untouched.
            const TidyEntry* entry = inputs.duplicates.merged_entry(index);
            if (!entry) entry = find_tidy_entry(inputs.document, index);
            if (!entry) return;
            state.drop_whitespace = false;
            state.pending_whitespace.clear();
            write_block_separator(output, state.has_output, state.after_comment, options.blank_lines);
            render_tidy_entry(output, *entry, options, inputs.keys, state.buffers);
            written_block();
            return;
        }
        case raw::BlockKind::Failed:
            // Failed blocks write nothing and leave the state unchanged.
            return;
    }
}

}  // namespace tessel::tidy
