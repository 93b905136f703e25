#include "raw/query.hpp"

#include "platform/base/ascii.hpp"
#include "raw/access.hpp"
#include "raw/quote.hpp"

namespace tessel::raw {
namespace {

using detail::no_position;

RawEntrySnapshot entry_snapshot(const RawEntry& entry) {
    return RawEntrySnapshot{std::string(entry.key()), std::string(entry.kind()), entry.index(), entry.span()};
}

RawFieldSnapshot field_snapshot(const RawField& field) {
    return RawFieldSnapshot{std::string(field.name()), std::string(field.value()), field.index(), field.content_span()};
}

bool has_entry(const RawDocument& document, std::uint64_t position) { return position < document.entry_count(); }

}  // namespace

std::optional<RawEntrySnapshot> raw_entry_snapshot(const RawDocument& document, std::uint64_t entry_position) {
    if (!has_entry(document, entry_position)) return std::nullopt;
    return entry_snapshot(document.entry(entry_position));
}

std::optional<RawFieldSnapshot> raw_field_snapshot(const RawDocument& document, std::uint64_t entry_position,
                                                   std::uint64_t field_position) {
    if (!has_entry(document, entry_position)) return std::nullopt;
    const RawEntry entry = document.entry(entry_position);
    if (field_position >= entry.field_count()) return std::nullopt;
    return field_snapshot(entry.field(field_position));
}

std::vector<RawEntrySnapshot> raw_entry_snapshots(const RawDocument& document) {
    std::vector<RawEntrySnapshot> out;
    out.reserve(document.entry_count());
    for (RawEntry entry : document.entries()) out.push_back(entry_snapshot(entry));
    return out;
}

std::optional<std::vector<RawFieldSnapshot>> raw_field_snapshots(const RawDocument& document,
                                                                  std::uint64_t entry_position) {
    if (!has_entry(document, entry_position)) return std::nullopt;
    const RawEntry entry = document.entry(entry_position);
    std::vector<RawFieldSnapshot> out;
    out.reserve(entry.field_count());
    for (RawField field : entry.fields()) out.push_back(field_snapshot(field));
    return out;
}

RawLookup raw_entry_index_by_key(const RawDocument& document, std::string_view key) {
    const std::uint32_t head = detail::find_key_group(document, key);
    if (head == no_position) return std::optional<std::uint64_t>();
    const std::uint32_t count = detail_access::entries(document)[head].key_group;
    if (count == 1) return std::optional<std::uint64_t>(head);
    std::string message = "BibTeX entry key ";
    append_quote_debug(message, key);
    message += " is ambiguous across " + std::to_string(count) +
               " occurrences; use entries.get_all(key) or entries.occurrences()";
    return Err{std::move(message)};
}

RawLookup raw_field_index_by_name(const RawDocument& document, std::uint64_t entry_position, std::string_view name) {
    if (!has_entry(document, entry_position)) return std::optional<std::uint64_t>();
    const auto position = static_cast<std::uint32_t>(entry_position);
    const std::uint32_t head = detail::find_name_group(document, position, name);
    if (head == no_position) return std::optional<std::uint64_t>();
    const detail::EntryRecord& entry = detail_access::entries(document)[position];
    const std::uint32_t count = detail_access::fields(document)[head].name_group;
    if (count == 1) return std::optional<std::uint64_t>(head - entry.first_field);
    std::string message = "BibTeX field ";
    append_quote_debug(message, tessel::ascii_lower(name));
    message += " in entry ";
    append_quote_debug(message, document.entry(position).key());
    message += " is ambiguous across " + std::to_string(count) +
               " occurrences; use fields.get_all(key) or fields.occurrences()";
    return Err{std::move(message)};
}

bool raw_entry_has_field(const RawDocument& document, std::uint64_t entry_position, std::string_view name) {
    if (!has_entry(document, entry_position)) return false;
    return detail::find_name_group(document, static_cast<std::uint32_t>(entry_position), name) != no_position;
}

std::vector<RawEntrySnapshot> raw_entries_get_all(const RawDocument& document, std::string_view key) {
    std::vector<RawEntrySnapshot> out;
    for (std::uint64_t position : document.entry_positions(key)) out.push_back(entry_snapshot(document.entry(position)));
    return out;
}

std::optional<std::vector<RawFieldSnapshot>> raw_fields_get_all(const RawDocument& document,
                                                                 std::uint64_t entry_position, std::string_view name) {
    if (!has_entry(document, entry_position)) return std::nullopt;
    const RawEntry entry = document.entry(entry_position);
    std::vector<RawFieldSnapshot> out;
    for (std::uint64_t position : entry.field_positions(name)) out.push_back(field_snapshot(entry.field(position)));
    return out;
}

OrderedMap<std::string> raw_string_definitions(const RawDocument& document) {
    OrderedMap<std::string> out;
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        if (document.block_kind(i) != BlockKind::StringDefinition) continue;
        const RawBlock block = document.block(i);
        out[block.name()] = std::string(block.value());
    }
    return out;
}

std::vector<std::string> raw_comments(const RawDocument& document) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        if (document.block_kind(i) != BlockKind::Comment) continue;
        const Span span = document.block_span(i);
        out.emplace_back(document.text().substr(span.start, span.size()));
    }
    return out;
}

std::string raw_preamble_text(const RawDocument& document) {
    std::string out;
    bool first = true;
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        if (document.block_kind(i) != BlockKind::Preamble) continue;
        if (!first) out += " # ";
        first = false;
        out += document.block(i).value();
    }
    return out;
}

std::vector<RawBlockSnapshot> failed_block_snapshots(const RawDocument& document) {
    std::vector<RawBlockSnapshot> out;
    for (std::size_t i = 0; i < document.block_count(); ++i)
        if (document.block_kind(i) == BlockKind::Failed) out.push_back(raw_block_snapshot(document.block(i)));
    return out;
}

RawBlockSnapshot raw_block_snapshot(const RawBlock& block) {
    RawBlockSnapshot out;
    out.kind = block.kind();
    out.span = block.span();
    switch (block.kind()) {
        case BlockKind::Whitespace: break;
        case BlockKind::Comment:
        case BlockKind::Raw: out.text = block.text(); break;
        case BlockKind::Preamble: out.value = block.value(); break;
        case BlockKind::StringDefinition:
            out.name = block.name();
            out.value = block.value();
            break;
        case BlockKind::Entry:
            out.key = block.key();
            out.index = block.index();
            break;
        case BlockKind::Failed:
            out.text = block.text();
            out.message = block.message();
            break;
    }
    return out;
}

RawDocument clone_raw_document(const RawDocument& document) { return document; }

}  // namespace tessel::raw
