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
    auto walked = visit_fields_content(content, keys, [&](std::size_t field, Content node) -> Read<Unit> {
        if (field == 0) {
            if (node.kind() != ContentKind::Text) return Err{rejected(node, "a string")};
            value = node.text();
        } else {
            if (node.kind() != ContentKind::Bool) return Err{rejected(node, "a boolean")};
            verbatim = node.boolean();
        }
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    if (!value) return Err{yaml::missing_field("value")};
    if (verbatim.value_or(false)) return single_chunk(*value, types::ChunkKind::Verbatim);
    return chunked_string_visit_str(*value);
}

// The alternative Full: {value, short}; other keys (verbatim too) skipped.
Read<types::FormatString> format_string_full_from_content(Content content) {
    static constexpr std::array<std::string_view, 2> keys = {"value", "short"};
    std::optional<types::ChunkedString> value;
    std::optional<types::ChunkedString> short_form;
    auto walked = visit_fields_content(content, keys, [&](std::size_t field, Content node) -> Read<Unit> {
        if (field == 1 && node.is_null()) return Unit{};
        auto read = chunked_string_from_content(node);
        if (!read) return Err{std::move(read.error())};
        (field == 0 ? value : short_form) = std::move(*read);
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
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
    return text_or_mapping_from_yaml<types::FormatString>(
        r, path, expecting,
        [&](const Event&) -> Read<types::FormatString> {
            auto buffered = r.buffer(path);
            if (!buffered) return Err{std::move(buffered.error())};
            return format_string_from_mapping(buffered->root());
        },
        format_string_visit_str);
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
