// The block scanner and the entry and field parser.
//
// The scanner walks the text once, cutting it into blocks: runs of white
// space, "%" comments, "@" blocks and other text. For an "@" it asks the
// Scanner (scan.hpp) for the block's extent, then reads that extent here: the
// entry type decides between @string, @comment, @preamble and a regular entry,
// whose key and fields are read into compact records of the document. Every
// problem inside an extent makes the whole extent one Failed block with its
// message; nothing is ever raised.
//
// Texts are never copied during the parse: the document holds one copy of the
// source and every record points into it. Only messages, lower-cased @string
// names and edited values are stored apart.
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/base/ascii.hpp"
#include "platform/base/result.hpp"
#include "platform/unicode/utf8.hpp"
#include "raw/access.hpp"
#include "raw/quote.hpp"
#include "raw/scan.hpp"

namespace tessel::raw {
namespace {

using detail::no_position;
using scan::npos;
using ByteSet = std::array<bool, 256>;

constexpr ByteSet byte_set(std::string_view chars) {
    ByteSet set{};
    for (char c : chars) set[static_cast<unsigned char>(c)] = true;
    return set;
}

constexpr ByteSet bare_value_chars = [] {
    ByteSet set = byte_set("-./:_");
    for (char c = '0'; c <= '9'; ++c) set[static_cast<unsigned char>(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c) set[static_cast<unsigned char>(c)] = set[static_cast<unsigned char>(c - 32)] = true;
    return set;
}();

constexpr ByteSet ends_bare_value = byte_set("#%,\t\n\v\f\r ");
constexpr ByteSet ends_key = byte_set("=,})");
constexpr ByteSet ends_field_name = byte_set("),=}");
constexpr ByteSet bad_field_name = byte_set("([]{");

constexpr ByteSet bad_key_ascii = [] {
    ByteSet set = byte_set("#$%,{}~");
    for (unsigned c = 0; c <= 0x20; ++c) set[c] = true;
    set[0x7F] = true;
    return set;
}();

std::uint32_t checked_u32(std::size_t n) {
    // Record positions are 32-bit; a text with more than four billion
    // blocks, entries or fields cannot be held.
    if (n >= no_position) throw std::bad_alloc();
    return static_cast<std::uint32_t>(n);
}

bool is_c1_control(std::string_view text, std::uint64_t pos) { return unicode::control_at(text, pos) == 2; }

// A value read by value_part or field_value; positions are absolute.
struct Value {
    RawValueKind kind = RawValueKind::Bare;
    std::uint64_t start = 0;  // the value span
    std::uint64_t end = 0;
    std::uint32_t first_part = 0;  // Concatenated: in the document's part records
    std::uint32_t part_count = 0;
};

class Builder {
public:
    // An outline keeps the blocks and the entries' keys and spans, with the
    // same failures, but records no field and indexes no key or name.
    Builder(RawDocument& document, scan::Scanner& scanner, bool outline = false)
        : outline_(outline),
          text_(detail_access::text(document)),
          size_(text_.size()),
          scanner_(scanner),
          blocks_(detail_access::blocks(document)),
          entries_(detail_access::entries(document)),
          fields_(detail_access::fields(document)),
          parts_(detail_access::parts(document)),
          strings_(detail_access::strings(document)),
          preambles_(detail_access::preambles(document)),
          messages_(detail_access::messages(document)),
          key_table_(detail_access::key_table(document)),
          name_table_(detail_access::name_table(document)) {}

    void run();

private:
    // ---- helpers over the text
    std::uint64_t skip_space(std::uint64_t pos, std::uint64_t limit) const {
        return unicode::skip_white_space(text_.substr(0, limit), pos);
    }
    // Past the "%" comment at pos: through its line feed, or to limit.
    std::uint64_t skip_comment(std::uint64_t pos, std::uint64_t limit) const {
        const void* feed = std::memchr(text_.data() + pos, '\n', limit - pos);
        return feed ? static_cast<std::uint64_t>(static_cast<const char*>(feed) - text_.data()) + 1 : limit;
    }
    std::uint64_t skip_space_and_comments(std::uint64_t pos, std::uint64_t limit) const {
        while (pos < limit) {
            if (const std::size_t n = unicode::white_space_at(text_, pos)) {
                pos += n;
            } else if (text_[pos] == '%') {
                pos = skip_comment(pos, limit);
            } else {
                break;
            }
        }
        return pos;
    }
    Span trimmed(std::uint64_t start, std::uint64_t end) const {
        const std::uint64_t a = skip_space(start, end);
        if (a == end) return {a, a};
        // text_[a] is not white space, so the walk back stops after it.
        return {a, std::max<std::uint64_t>(a, unicode::skip_white_space_back(text_, end))};
    }
    std::string_view slice(std::uint64_t start, std::uint64_t end) const {
        return text_.substr(start, end - start);
    }
    // The value text of a value: inside the delimiters trimmed, the token, or
    // the whole expression trimmed.
    Span value_text(const Value& v) const {
        switch (v.kind) {
            case RawValueKind::Quoted:
            case RawValueKind::Braced: return trimmed(v.start + 1, v.end - 1);
            case RawValueKind::Bare: return {v.start, v.end};
            default: return trimmed(v.start, v.end);
        }
    }

    // ---- blocks
    void add_block(BlockKind kind, std::uint64_t start, std::uint64_t end, std::uint32_t payload = 0) {
        checked_u32(blocks_.size());
        blocks_.push_back(detail::BlockRecord{start, end, payload, kind});
    }
    [[gnu::cold]] void add_failed(std::uint64_t start, std::uint64_t end, std::string message) {
        const std::uint32_t id = checked_u32(messages_.size());
        messages_.push_back(std::move(message));
        add_block(BlockKind::Failed, start, end, id);
    }
    void add_raw_text(std::uint64_t pos);

    // ---- "@" blocks
    std::uint64_t entry_block(std::uint64_t start, std::uint64_t end, std::uint64_t opener);
    void string_definition(std::uint64_t start, std::uint64_t end, std::uint64_t body, std::uint64_t body_end);
    void preamble(std::uint64_t start, std::uint64_t end, std::uint64_t body, std::uint64_t body_end);
    void regular_entry(std::uint64_t start, std::uint64_t end, Span type, std::uint64_t body, std::uint64_t body_end);
    Result<Value, std::string> field_value(std::uint64_t pos, std::uint64_t limit, bool keep_parts);
    Result<Value, std::string> value_part(std::uint64_t pos, std::uint64_t limit);
    void add_field_to_index(std::uint32_t first_field, std::uint32_t id);
    void add_entry_to_index(std::uint32_t position);

    bool outline_;
    std::string_view text_;
    std::uint64_t size_;
    scan::Scanner& scanner_;
    std::vector<detail::BlockRecord>& blocks_;
    std::vector<detail::EntryRecord>& entries_;
    std::vector<detail::FieldRecord>& fields_;
    std::vector<detail::PartRecord>& parts_;
    std::vector<detail::StringRecord>& strings_;
    std::vector<Span>& preambles_;
    std::vector<std::string>& messages_;
    detail::IdTable& key_table_;
    detail::IdTable& name_table_;

    // Per-entry scratch: the last field of each name group (by position in
    // the entry), and for large entries the groups by lower-cased name.
    std::vector<std::uint32_t> name_tails_;
    std::unordered_map<std::string, std::uint32_t, SeededHash, std::equal_to<>> large_names_;
    std::string lowered_;
    // The last entry of each key group, by the group's first entry.
    std::vector<std::uint32_t> key_tails_;
};

// ---------------------------------------------------------------- top level

void Builder::run() {
    std::uint64_t pos = 0;
    while (pos < size_) {
        if (const std::size_t n = unicode::white_space_at(text_, pos)) {
            const std::uint64_t end = skip_space(pos + n, size_);
            add_block(BlockKind::Whitespace, pos, end);
            pos = end;
            continue;
        }
        const char c = text_[pos];
        if (c == '@') {
            const scan::Extent extent = scanner_.find_entry_extent(pos);
            if (extent.ok()) {
                pos = entry_block(pos, extent.end, extent.opener);
                continue;
            }
            if (extent.message == scan::opener_missing && scanner_.is_comment_command_line(pos)) {
                add_block(BlockKind::Comment, pos, extent.end);
            } else if (extent.message == scan::opener_missing && extent.end < size_ &&
                       scanner_.is_entry_start(extent.end)) {
                add_block(BlockKind::Raw, pos, extent.end);
            } else {
                add_failed(pos, extent.end, std::string(extent.message));
            }
            pos = extent.end;
        } else if (c == '%') {
            const std::uint64_t end = scanner_.percent_comment_end(pos);
            add_block(BlockKind::Comment, pos, end);
            pos = end;
        } else {
            add_raw_text(pos);
            pos = blocks_.back().end;
        }
    }
}

void Builder::add_raw_text(std::uint64_t pos) {
    // Runs over at least one character, up to a "%", an "@" that starts an
    // entry, or the end; white space inside does not end it.
    static constexpr ByteSet stops = byte_set("%@");
    std::uint64_t end = pos + 1;
    while (true) {
        while (end < size_ && !stops[static_cast<unsigned char>(text_[end])]) ++end;
        if (end >= size_ || text_[end] == '%' || scanner_.is_entry_start(end)) break;
        ++end;
    }
    add_block(BlockKind::Raw, pos, end);
}

// ---------------------------------------------------------------- "@" blocks

std::uint64_t Builder::entry_block(std::uint64_t start, std::uint64_t end, std::uint64_t opener) {
    const Span type = trimmed(start + 1, opener);
    const std::string_view type_text = slice(type.start, type.end);
    if (!is_bibtex_identifier(type_text)) {
        const void* second = std::memchr(text_.data() + start + 1, '@', opener - start - 1);
        if (second) {
            const auto at = static_cast<std::uint64_t>(static_cast<const char*>(second) - text_.data());
            add_block(BlockKind::Raw, start, at);
            return at;
        }
        add_failed(start, end, "entry type " + quote_debug(type_text) + " is invalid");
        return end;
    }
    const std::uint64_t body = opener + 1;
    const std::uint64_t body_end = end - 1;
    if (tessel::ascii_iequals(type_text, "string")) {
        string_definition(start, end, body, body_end);
    } else if (tessel::ascii_iequals(type_text, "comment")) {
        add_block(BlockKind::Comment, start, end);
    } else if (tessel::ascii_iequals(type_text, "preamble")) {
        preamble(start, end, body, body_end);
    } else {
        regular_entry(start, end, type, body, body_end);
    }
    return end;
}

void Builder::string_definition(std::uint64_t start, std::uint64_t end, std::uint64_t body,
                                std::uint64_t body_end) {
    detail::StringRecord record{{}, body, body};  // empty name and value unless all goes well
    const void* equals = std::memchr(text_.data() + body, '=', body_end - body);
    if (equals) {
        const auto eq = static_cast<std::uint64_t>(static_cast<const char*>(equals) - text_.data());
        const Span name = trimmed(body, eq);
        const std::string_view name_text = slice(name.start, name.end);
        if (is_bibtex_identifier(name_text)) {
            auto value = field_value(skip_space(eq + 1, body_end), body_end, false);
            if (value.ok() && skip_space_and_comments(value->end, body_end) >= body_end) {
                const Span v = value_text(*value);
                record = detail::StringRecord{tessel::ascii_lower(name_text), v.start, v.end};
            }
        }
    }
    const std::uint32_t id = checked_u32(strings_.size());
    strings_.push_back(std::move(record));
    add_block(BlockKind::StringDefinition, start, end, id);
}

void Builder::preamble(std::uint64_t start, std::uint64_t end, std::uint64_t body, std::uint64_t body_end) {
    Span value = trimmed(body, body_end);
    auto read = field_value(skip_space_and_comments(body, body_end), body_end, false);
    if (read.ok() && (read->kind == RawValueKind::Quoted || read->kind == RawValueKind::Braced) &&
        skip_space_and_comments(read->end, body_end) >= body_end)
        value = value_text(*read);
    const std::uint32_t id = checked_u32(preambles_.size());
    preambles_.push_back(value);
    add_block(BlockKind::Preamble, start, end, id);
}

void Builder::regular_entry(std::uint64_t start, std::uint64_t end, Span type, std::uint64_t body,
                            std::uint64_t body_end) {
    const std::size_t fields_before = fields_.size();
    const std::size_t parts_before = parts_.size();
    const std::uint32_t first_field = checked_u32(fields_before);
    auto fail = [&](std::string message) {
        fields_.resize(fields_before);
        parts_.resize(parts_before);
        add_failed(start, end, std::move(message));
    };

    // Key: up to the first "=", ",", "}" or ")".
    Span key{body_end, body_end};
    std::uint64_t pos = skip_space(body, body_end);
    std::uint64_t fields_start = body_end;
    if (pos < body_end) {
        std::uint64_t stop = pos;
        while (stop < body_end && !ends_key[static_cast<unsigned char>(text_[stop])]) ++stop;
        if (stop < body_end && text_[stop] == '=') {
            key = {pos, pos};
            fields_start = pos;
        } else {
            key = trimmed(body, stop);
            fields_start = stop < body_end && text_[stop] == ',' ? stop + 1 : stop;
        }
        for (std::uint64_t k = key.start; k < key.end; ++k) {
            const auto c = static_cast<unsigned char>(text_[k]);
            if ((c < 0x80 && bad_key_ascii[c]) || (c >= 0x80 && (is_c1_control(text_, k) || unicode::white_space_at(text_, k))))
                return fail("entry key " + quote_debug(slice(key.start, key.end)) + " is invalid");
        }
    }

    // Fields.
    name_tails_.clear();
    large_names_.clear();
    pos = fields_start;
    while (true) {
        while (pos < body_end) {
            if (const std::size_t n = unicode::white_space_at(text_, pos)) {
                pos += n;
            } else if (text_[pos] == ',') {
                ++pos;
            } else if (text_[pos] == '%') {
                pos = skip_comment(pos, body_end);
            } else {
                break;
            }
        }
        if (pos >= body_end) break;

        std::uint64_t name_end = pos;
        while (name_end < body_end) {
            const auto c = static_cast<unsigned char>(text_[name_end]);
            if (ends_field_name[c]) break;
            if (bad_field_name[c] || (c < 0x20 && c != '\t') || c == 0x7F)
                return fail("field name contains invalid character " + quote_debug(slice(name_end, name_end + 1)));
            if (is_c1_control(text_, name_end))
                return fail("field name contains invalid character " + quote_debug(slice(name_end, name_end + 2)));
            ++name_end;
        }
        const Span name = trimmed(pos, name_end);
        if (name.start == name.end) return fail("field name is empty");

        detail::FieldRecord field{};
        field.name_start = name.start;
        field.name_size = checked_u32(name.end - name.start);
        field.next_same_name = no_position;
        std::uint64_t after = name_end;
        if (name_end >= body_end || text_[name_end] != '=') {
            field.kind = RawValueKind::NoAssignment;
            field.value_start = field.value_end = name_end;
        } else {
            auto value = field_value(skip_space(name_end + 1, body_end), body_end, !outline_);
            if (!value.ok()) return fail(std::move(value).error());
            field.kind = value->kind;
            field.value_start = value->start;
            field.value_end = value->end;
            field.extra = value->first_part;
            field.part_count = value->part_count;
            after = value->end;
        }
        if (!outline_) {
            const std::uint32_t id = checked_u32(fields_.size());
            fields_.push_back(field);
            add_field_to_index(first_field, id);
        }

        // Separator: "," goes on, the end of the body ends, "%" comments are skipped.
        pos = after;
        while (true) {
            pos = skip_space(pos, body_end);
            if (pos >= body_end || text_[pos] != '%') break;
            pos = skip_comment(pos, body_end);
        }
        if (pos >= body_end) break;
        if (text_[pos] != ',')
            return fail("field " + std::string(slice(name.start, name.end)) + " is missing a separator");
        ++pos;
    }

    const std::uint32_t position = checked_u32(entries_.size());
    detail::EntryRecord entry{};
    entry.start = start;
    entry.end = end;
    entry.key_start = key.start;
    entry.key_size = checked_u32(key.end - key.start);
    entry.kind_start = type.start;
    entry.kind_size = checked_u32(type.end - type.start);
    entry.first_field = first_field;
    entry.field_count = checked_u32(fields_.size() - fields_before);
    entry.next_same_key = no_position;
    entries_.push_back(entry);
    if (outline_) {
        add_block(BlockKind::Entry, start, end, position);
        return;
    }
    add_entry_to_index(position);
    if (entry.field_count > detail::linear_name_limit) {
        for (std::uint32_t id = first_field; id < first_field + entry.field_count; ++id) {
            const detail::FieldRecord& f = fields_[id];
            if (f.name_group == 0) continue;
            name_table_.insert(name_table_.hash(detail::name_table_key(position, slice(f.name_start, f.name_start + f.name_size))), id);
        }
    }
    add_block(BlockKind::Entry, start, end, position);
}

void Builder::add_field_to_index(std::uint32_t first_field, std::uint32_t id) {
    detail::FieldRecord& field = fields_[id];
    const std::string_view name = text_.substr(field.name_start, field.name_size);
    const std::uint32_t count = id - first_field;  // fields before this one
    std::uint32_t head = no_position;
    if (count <= detail::linear_name_limit) {
        for (std::uint32_t at = first_field; at < id; ++at) {
            const detail::FieldRecord& other = fields_[at];
            if (other.name_group != 0 && tessel::ascii_iequals(text_.substr(other.name_start, other.name_size), name)) {
                head = at;
                break;
            }
        }
        if (count == detail::linear_name_limit) {
            // From here on the entry is too large for scans: index its names.
            for (std::uint32_t at = first_field; at < id; ++at)
                if (fields_[at].name_group != 0)
                    large_names_.emplace(tessel::ascii_lower(text_.substr(fields_[at].name_start, fields_[at].name_size)), at);
        }
    } else {
        lowered_.assign(name);
        for (char& c : lowered_) c = tessel::ascii_lower(c);
        auto found = large_names_.find(lowered_);
        if (found != large_names_.end()) head = found->second;
    }
    name_tails_.push_back(id);
    if (head == no_position) {
        field.name_group = 1;
        if (count >= detail::linear_name_limit) large_names_.emplace(tessel::ascii_lower(name), id);
        return;
    }
    ++fields_[head].name_group;
    std::uint32_t& tail = name_tails_[head - first_field];
    fields_[tail].next_same_name = id;
    tail = id;
}

void Builder::add_entry_to_index(std::uint32_t position) {
    const detail::EntryRecord& entry = entries_[position];
    const std::string_view key = text_.substr(entry.key_start, entry.key_size);
    const std::uint64_t h = key_table_.hash(key);
    const std::uint32_t head = key_table_.find(h, [&](std::uint32_t id) {
        return text_.substr(entries_[id].key_start, entries_[id].key_size) == key;
    });
    key_tails_.push_back(position);
    if (head == no_position) {
        entries_[position].key_group = 1;
        key_table_.insert(h, position);
        return;
    }
    ++entries_[head].key_group;
    std::uint32_t& tail = key_tails_[head];
    entries_[tail].next_same_key = position;
    tail = position;
}

// ---------------------------------------------------------------- values

Result<Value, std::string> Builder::field_value(std::uint64_t pos, std::uint64_t limit, bool keep_parts) {
    auto first = value_part(pos, limit);
    if (!first.ok()) return first;
    std::uint64_t after = skip_space(first->end, limit);
    if (after >= limit || text_[after] != '#') return first;

    Value result;
    result.kind = RawValueKind::Concatenated;
    result.start = pos;
    result.first_part = checked_u32(parts_.size());
    auto keep = [&](const Value& part) {
        ++result.part_count;
        if (!keep_parts) return;
        checked_u32(parts_.size());
        if (part.kind == RawValueKind::Bare)
            parts_.push_back(detail::PartRecord{part.start, checked_u32(part.end - part.start), part.kind});
        else
            parts_.push_back(detail::PartRecord{part.start + 1, checked_u32(part.end - part.start - 2), part.kind});
    };
    keep(*first);
    std::uint64_t last_end = first->end;
    while (after < limit && text_[after] == '#') {
        auto next = value_part(skip_space(after + 1, limit), limit);
        if (!next.ok()) return next;
        keep(*next);
        last_end = next->end;
        after = skip_space(last_end, limit);
    }
    result.end = last_end;
    return result;
}

Result<Value, std::string> Builder::value_part(std::uint64_t pos, std::uint64_t limit) {
    if (pos >= limit) return Err{std::string("field value is missing")};
    const char c = text_[pos];
    if (c == '"') {
        const std::uint64_t close = scanner_.quote_end(pos);
        if (close == npos || close >= limit) return Err{std::string("field value ended before closing quote")};
        return Value{RawValueKind::Quoted, pos, close + 1};
    }
    if (c == '{') {
        const scan::Scanner::Match match = scanner_.brace_match_info(pos, true);
        std::uint64_t honoured = match.close;
        // Unless a backslash escaped a brace, both searches end in one place.
        std::uint64_t plain = match.escapes_matter || honoured == npos ? scanner_.brace_match(pos, false) : honoured;
        if (honoured >= limit) honoured = npos;
        if (plain >= limit) plain = npos;
        if (honoured == npos && plain == npos) return Err{std::string("field value ended before closing brace")};
        std::uint64_t close = honoured;
        if (honoured == npos) {
            close = plain;
        } else if (plain != npos && plain < honoured) {
            // "{C:\}," reads up to its brace when a separator follows it.
            const std::uint64_t after = skip_space(plain + 1, limit);
            if (after < limit && (text_[after] == '#' || text_[after] == ',')) close = plain;
        }
        return Value{RawValueKind::Braced, pos, close + 1};
    }
    std::uint64_t end = pos;
    while (end < limit && !ends_bare_value[static_cast<unsigned char>(text_[end])] && !unicode::white_space_at(text_, end)) ++end;
    if (end == pos) return Err{std::string("field value is missing")};
    for (std::uint64_t i = pos; i < end; ++i)
        if (!bare_value_chars[static_cast<unsigned char>(text_[i])])
            return Err{"bare field value " + quote_debug(slice(pos, end)) + " is invalid"};
    return Value{RawValueKind::Bare, pos, end};
}

}  // namespace

// ---------------------------------------------------------------- public

RawDocument parse_bibtex_document(std::string_view source) { return parse_owned_bibtex_document(std::string(source)); }

namespace {

RawDocument parse_owned(std::string source, bool outline) {
    RawDocument document;
    detail_access::text(document) = std::move(source);
    if (detail_access::text(document).empty()) return document;
    scan::Scanner scanner(detail_access::text(document));
    Builder(document, scanner, outline).run();
    return document;
}

}  // namespace

RawDocument parse_owned_bibtex_document(std::string source) { return parse_owned(std::move(source), false); }

RawDocument parse_bibtex_outline(std::string source) { return parse_owned(std::move(source), true); }

bool is_bibtex_identifier_char(char32_t c) noexcept {
    switch (c) {
        case '"': case '#': case '%': case '\'': case '(': case ')': case ',':
        case '=': case '@': case '\\': case '{': case '}': case '~':
            return false;
        default: break;
    }
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    return !(c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
             c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000);
}

bool is_bibtex_identifier(std::string_view t) noexcept {
    if (t.empty()) return false;
    if (t[0] == '-' || t[0] == ':' || t[0] == '<' || t[0] == '>') return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) {
            if (!is_bibtex_identifier_char(c)) return false;
        } else if (unicode::white_space_at(t, i) != 0 || is_c1_control(t, i)) {
            return false;
        }
    }
    return true;
}

std::string normalize_entry_header(std::string_view t) {
    if (t.empty() || t[0] != '@') return std::string(t);
    std::size_t word_end = 1;
    while (word_end < t.size() && t[word_end] != '(' && t[word_end] != '{' && unicode::white_space_at(t, word_end) == 0)
        ++word_end;
    std::string out = "@";
    out += tessel::ascii_lower(t.substr(1, word_end - 1));
    std::string_view rest = t.substr(word_end);
    const std::size_t skipped = unicode::skip_white_space(rest, 0);
    if (skipped < rest.size() && (rest[skipped] == '{' || rest[skipped] == '(')) rest.remove_prefix(skipped);
    out += rest;
    return out;
}

}  // namespace tessel::raw
