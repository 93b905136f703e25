// Formattable strings: a text parsed for braces, or a mapping tried first
// as a value with a short form and then as a value with a verbatim flag.
#include <array>

#include "kestrine/io/read.hpp"

namespace tessel::io::detail {
namespace {

constexpr std::string_view expecting = "a formattable string or a dictionary with an optional short version";

Read<types::ChunkedString> chunked_string_visit_str(std::string_view text) {
    auto parsed = types::parse_chunked_string(text);
    if (!parsed) return Err{yaml::custom_error(parsed.error().message())};
    return std::move(*parsed);
}

Read<types::FormatString> format_string_visit_str(std::string_view text) {
    auto parsed = chunked_string_visit_str(text);
    if (!parsed) return Err{std::move(parsed.error())};
    return types::FormatString{std::move(*parsed), std::nullopt};
}

// A chunked-string value: a text, or {value, verbatim}.
Read<types::ChunkedString> chunked_string_from_content(Content content) {
    if (content.kind() == ContentKind::Text) return chunked_string_visit_str(content.text());
    if (content.kind() != ContentKind::Mapping) return Err{rejected(content, "a formattable string")};
    static constexpr std::array<std::string_view, 2> keys = {"value", "verbatim"};
    std::optional<std::string_view> value;
    std::optional<bool> verbatim;
    for (auto [key, node] : content.pairs()) {
        auto field = content_field_index(key, keys);
        if (!field) return Err{std::move(field.error())};
        if (*field == 0) {
            if (value) return Err{yaml::duplicate_field("value")};
            if (node.kind() != ContentKind::Text) return Err{rejected(node, "a string")};
            value = node.text();
        } else if (*field == 1) {
            if (verbatim) return Err{yaml::duplicate_field("verbatim")};
            if (node.kind() != ContentKind::Bool) return Err{rejected(node, "a boolean")};
            verbatim = node.boolean();
        }
    }
    if (!value) return Err{yaml::missing_field("value")};
    if (verbatim.value_or(false)) return single_chunk(*value, types::ChunkKind::Verbatim);
    return chunked_string_visit_str(*value);
}

// The alternative Full: {value, short}; other keys (verbatim too) skipped.
Read<types::FormatString> format_string_full_from_content(Content content) {
    static constexpr std::array<std::string_view, 2> keys = {"value", "short"};
    std::optional<types::ChunkedString> value;
    std::optional<types::ChunkedString> short_form;
    bool short_given = false;
    for (auto [key, node] : content.pairs()) {
        auto field = content_field_index(key, keys);
        if (!field) return Err{std::move(field.error())};
        if (*field == 0) {
            if (value) return Err{yaml::duplicate_field("value")};
            auto read = chunked_string_from_content(node);
            if (!read) return Err{std::move(read.error())};
            value = std::move(*read);
        } else if (*field == 1) {
            if (short_given) return Err{yaml::duplicate_field("short")};
            short_given = true;
            if (node.is_null()) continue;
            auto read = chunked_string_from_content(node);
            if (!read) return Err{std::move(read.error())};
            short_form = std::move(*read);
        }
    }
    if (!value) return Err{yaml::missing_field("value")};
    return types::FormatString{std::move(*value), std::move(short_form)};
}

// The untagged alternatives of a mapping; their own errors are dropped.
Read<types::FormatString> format_string_from_mapping(Content mapping) {
    if (auto full = format_string_full_from_content(mapping)) return full;
    if (auto chunked = chunked_string_from_content(mapping)) return types::FormatString{std::move(*chunked), std::nullopt};
    return Err{yaml::custom_error("data did not match any variant of untagged enum Inner")};
}

}  // namespace

Read<types::FormatString> format_string_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<types::FormatString> {
        if (e.tag_kind == TagKind::Local) return Err{yaml::invalid_type(yaml::found_enum, expecting)};
        if (e.kind == EventKind::MappingStart) {
            auto buffered = r.buffer(path);
            if (!buffered) return Err{std::move(buffered.error())};
            return format_string_from_mapping(buffered->root());
        }
        if (e.kind != EventKind::Scalar) return Err{rejected(r, e, expecting)};
        auto scalar = yaml::resolve_scalar(e);
        if (!scalar) return Err{std::move(scalar.error())};
        if (scalar->kind != ScalarKind::Text) return Err{rejected(r, e, expecting)};
        (void)r.next();
        return format_string_visit_str(e.text());
    });
}

Read<std::optional<types::FormatString>> optional_format_string_from_yaml(Reader& r, const Path& path) {
    auto null = r.take_null();
    if (!null) return Err{std::move(null.error())};
    if (*null) return std::optional<types::FormatString>{};
    auto read = format_string_from_yaml(r, path);
    if (!read) return Err{std::move(read.error())};
    return std::optional<types::FormatString>{std::move(*read)};
}

Read<types::FormatString> format_string_from_content(Content content) {
    if (content.kind() == ContentKind::Text) return format_string_visit_str(content.text());
    if (content.kind() == ContentKind::Mapping) return format_string_from_mapping(content);
    return Err{rejected(content, expecting)};
}

Read<types::Publisher> publisher_visit_str(std::string_view text) {
    auto name = format_string_visit_str(text);
    if (!name) return Err{std::move(name.error())};
    return types::Publisher{std::move(*name), std::nullopt};
}

}  // namespace tessel::io::detail
