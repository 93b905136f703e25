// The views and owned values of the document model, read from its records.
#include "raw/document.hpp"

#include <cstring>

#include "platform/base/ascii.hpp"
#include "platform/unicode/utf8.hpp"
#include "raw/access.hpp"

namespace tessel::raw {
namespace {

using detail::FieldRecord;
using detail::no_position;

std::string_view slice(const std::string& text, std::uint64_t start, std::uint64_t end) noexcept {
    return std::string_view(text).substr(start, end - start);
}

bool has_delimiters(RawValueKind kind) noexcept {
    return kind == RawValueKind::Quoted || kind == RawValueKind::Braced;
}

}  // namespace

// ---------------------------------------------------------------- RawBlock

std::string_view RawBlock::name() const noexcept {
    if (kind_ != BlockKind::StringDefinition) return {};
    return std::string_view(data_).substr(text_size_, second_size_);
}

std::string_view RawBlock::key() const noexcept {
    if (kind_ != BlockKind::Entry) return {};
    return std::string_view(data_).substr(text_size_, second_size_);
}

std::string_view RawBlock::value() const noexcept {
    if (kind_ != BlockKind::StringDefinition && kind_ != BlockKind::Preamble) return {};
    return std::string_view(data_).substr(text_size_ + second_size_);
}

std::string_view RawBlock::message() const noexcept {
    if (kind_ != BlockKind::Failed) return {};
    return std::string_view(data_).substr(text_size_ + second_size_);
}

// ---------------------------------------------------------------- RawField

std::string_view RawField::name() const noexcept {
    const FieldRecord& f = document_->fields_[id_];
    return std::string_view(document_->text_).substr(f.name_start, f.name_size);
}

std::string_view RawField::value() const noexcept {
    const FieldRecord& f = document_->fields_[id_];
    if (f.edited) return document_->edits_[f.extra];
    switch (f.kind) {
        case RawValueKind::Quoted:
        case RawValueKind::Braced:
            return unicode::trim(slice(document_->text_, f.value_start + 1, f.value_end - 1));
        case RawValueKind::Bare: return slice(document_->text_, f.value_start, f.value_end);
        case RawValueKind::Concatenated: return unicode::trim(slice(document_->text_, f.value_start, f.value_end));
        case RawValueKind::NoAssignment: break;
    }
    return {};
}

std::size_t RawField::part_count() const noexcept {
    const FieldRecord& f = document_->fields_[id_];
    if (f.kind == RawValueKind::NoAssignment) return 0;
    if (f.kind == RawValueKind::Concatenated && !f.edited) return f.part_count;
    return 1;
}

RawValuePart RawField::part(std::size_t i) const {
    const FieldRecord& f = document_->fields_[id_];
    if (f.edited) return RawValuePart{document_->edits_[f.extra], f.kind};
    if (f.kind == RawValueKind::Concatenated) {
        const detail::PartRecord& p = document_->parts_[f.extra + i];
        return RawValuePart{std::string(std::string_view(document_->text_).substr(p.start, p.size)), p.kind};
    }
    const Span content = content_span();
    return RawValuePart{std::string(slice(document_->text_, content.start, content.end)), f.kind};
}

std::vector<RawValuePart> RawField::parts() const {
    std::vector<RawValuePart> out;
    const std::size_t n = part_count();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(part(i));
    return out;
}

Span RawField::content_span() const noexcept {
    const FieldRecord& f = document_->fields_[id_];
    if (has_delimiters(f.kind)) return {f.value_start + 1, f.value_end - 1};
    return {f.value_start, f.value_end};
}

Span RawField::value_span() const noexcept {
    const FieldRecord& f = document_->fields_[id_];
    return {f.value_start, f.value_end};
}

bool RawField::edited() const noexcept { return document_->fields_[id_].edited; }

RawValueKind RawField::value_kind() const noexcept { return document_->fields_[id_].kind; }

// ---------------------------------------------------------------- RawEntry

std::string_view RawEntry::key() const noexcept {
    const detail::EntryRecord& e = document_->entries_[position_];
    return std::string_view(document_->text_).substr(e.key_start, e.key_size);
}

std::string_view RawEntry::kind() const noexcept {
    const detail::EntryRecord& e = document_->entries_[position_];
    return std::string_view(document_->text_).substr(e.kind_start, e.kind_size);
}

std::string_view RawEntry::source() const noexcept {
    const detail::EntryRecord& e = document_->entries_[position_];
    return slice(document_->text_, e.start, e.end);
}

Span RawEntry::span() const noexcept {
    const detail::EntryRecord& e = document_->entries_[position_];
    return {e.start, e.end};
}

std::size_t RawEntry::field_count() const noexcept { return document_->entries_[position_].field_count; }

RawField RawEntry::field(std::size_t i) const noexcept {
    const detail::EntryRecord& e = document_->entries_[position_];
    return RawField(document_, e.first_field + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i));
}

std::size_t RawEntry::distinct_name_count() const noexcept {
    const detail::EntryRecord& e = document_->entries_[position_];
    std::size_t count = 0;
    for (std::uint32_t id = e.first_field; id < e.first_field + e.field_count; ++id)
        count += document_->fields_[id].name_group != 0 ? 1 : 0;
    return count;
}

std::vector<std::uint64_t> RawEntry::field_positions(std::string_view name) const {
    std::vector<std::uint64_t> out;
    const std::uint32_t first = document_->entries_[position_].first_field;
    for (std::uint32_t id = detail::find_name_group(*document_, position_, name); id != no_position;
         id = document_->fields_[id].next_same_name)
        out.push_back(id - first);
    return out;
}

std::vector<RawIndexGroup> RawEntry::field_index() const {
    std::vector<RawIndexGroup> out;
    const detail::EntryRecord& e = document_->entries_[position_];
    for (std::uint32_t id = e.first_field; id < e.first_field + e.field_count; ++id) {
        const FieldRecord& f = document_->fields_[id];
        if (f.name_group == 0) continue;
        RawIndexGroup group;
        group.name = tessel::ascii_lower(std::string_view(document_->text_).substr(f.name_start, f.name_size));
        group.positions.reserve(f.name_group);
        for (std::uint32_t at = id; at != no_position; at = document_->fields_[at].next_same_name)
            group.positions.push_back(at - e.first_field);
        out.push_back(std::move(group));
    }
    return out;
}

// ---------------------------------------------------------------- RawDocument

RawBlock RawDocument::block(std::size_t i) const {
    const detail::BlockRecord& r = blocks_[i];
    RawBlock b;
    b.kind_ = r.kind;
    b.span_ = {r.start, r.end};
    const std::string_view source = slice(text_, r.start, r.end);
    switch (r.kind) {
        case BlockKind::Whitespace:
        case BlockKind::Comment:
        case BlockKind::Raw:
            b.data_.assign(source);
            b.text_size_ = static_cast<std::uint32_t>(source.size());
            break;
        case BlockKind::Failed: {
            const std::string& message = messages_[r.payload];
            b.data_.reserve(source.size() + message.size());
            b.data_.append(source).append(message);
            b.text_size_ = static_cast<std::uint32_t>(source.size());
            break;
        }
        case BlockKind::Preamble: {
            const Span& v = preambles_[r.payload];
            const std::string_view value = slice(text_, v.start, v.end);
            b.data_.reserve(source.size() + value.size());
            b.data_.append(source).append(value);
            b.text_size_ = static_cast<std::uint32_t>(source.size());
            break;
        }
        case BlockKind::StringDefinition: {
            const detail::StringRecord& s = strings_[r.payload];
            const std::string_view value = slice(text_, s.value_start, s.value_end);
            b.data_.reserve(source.size() + s.name.size() + value.size());
            b.data_.append(source).append(s.name).append(value);
            b.text_size_ = static_cast<std::uint32_t>(source.size());
            b.second_size_ = static_cast<std::uint32_t>(s.name.size());
            break;
        }
        case BlockKind::Entry: {
            const std::string_view key = entry(r.payload).key();
            b.data_.assign(key);
            b.second_size_ = static_cast<std::uint32_t>(key.size());
            b.index_ = r.payload;
            break;
        }
    }
    return b;
}

std::vector<RawBlock> RawDocument::blocks() const {
    std::vector<RawBlock> out;
    out.reserve(blocks_.size());
    for (std::size_t i = 0; i < blocks_.size(); ++i) out.push_back(block(i));
    return out;
}

std::vector<std::uint64_t> RawDocument::entry_positions(std::string_view key) const {
    std::vector<std::uint64_t> out;
    for (std::uint32_t at = detail::find_key_group(*this, key); at != no_position; at = entries_[at].next_same_key)
        out.push_back(at);
    return out;
}

std::vector<RawIndexGroup> RawDocument::key_index() const {
    std::vector<RawIndexGroup> out;
    out.reserve(key_table_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key_group == 0) continue;
        RawIndexGroup group;
        group.name = std::string(entry(i).key());
        group.positions.reserve(entries_[i].key_group);
        for (std::uint32_t at = i; at != no_position; at = entries_[at].next_same_key) group.positions.push_back(at);
        out.push_back(std::move(group));
    }
    return out;
}

// ---------------------------------------------------------------- lookups

namespace detail {

std::string name_table_key(std::uint32_t entry, std::string_view name) {
    std::string key(sizeof entry + name.size(), '\0');
    std::memcpy(key.data(), &entry, sizeof entry);
    for (std::size_t i = 0; i < name.size(); ++i) key[sizeof entry + i] = tessel::ascii_lower(name[i]);
    return key;
}

std::uint32_t find_name_group(const RawDocument& document, std::uint32_t entry, std::string_view name) {
    const auto& entries = detail_access::entries(document);
    if (entry >= entries.size()) return no_position;
    const EntryRecord& e = entries[entry];
    const auto& fields = detail_access::fields(document);
    const std::string_view text = detail_access::text(document);
    auto same = [&](std::uint32_t id) {
        const FieldRecord& f = fields[id];
        return f.name_group != 0 && tessel::ascii_iequals(text.substr(f.name_start, f.name_size), name);
    };
    if (e.field_count <= linear_name_limit) {
        for (std::uint32_t id = e.first_field; id < e.first_field + e.field_count; ++id)
            if (same(id)) return id;
        return no_position;
    }
    const IdTable& table = detail_access::name_table(document);
    const std::string key = name_table_key(entry, name);
    return table.find(table.hash(key), [&](std::uint32_t id) {
        return id >= e.first_field && id < e.first_field + e.field_count && same(id);
    });
}

std::uint32_t find_key_group(const RawDocument& document, std::string_view key) {
    const IdTable& table = detail_access::key_table(document);
    const auto& entries = detail_access::entries(document);
    const std::string_view text = detail_access::text(document);
    return table.find(table.hash(key), [&](std::uint32_t id) {
        const EntryRecord& e = entries[id];
        return text.substr(e.key_start, e.key_size) == key;
    });
}

}  // namespace detail
}  // namespace tessel::raw
