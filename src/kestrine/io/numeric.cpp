// Numbers, page ranges and durations. The two total fields are read
// straight from the events; the fields held as MaybeTyped buffer their value
// and keep its text when the typed reading fails.
#include <array>
#include <cstdint>
#include <limits>

#include "kestrine/io/read.hpp"

namespace tessel::io::detail {
namespace {

constexpr std::string_view expecting_numeric = "a numeric value with optional prefix and suffix";
constexpr std::string_view expecting_pages = "pages, page ranges, ampersands, and commas";
constexpr std::string_view expecting_duration_range = "a duration range as text or as a dictionary with \"start\" and \"end\"";
constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

types::Numeric single(std::int32_t n) {
    types::Numeric numeric;
    numeric.value = n;
    return numeric;
}

Read<types::Numeric> numeric_from_unsigned(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(i32_max)) return Err{yaml::custom_error("value too large")};
    return single(static_cast<std::int32_t>(value));
}

Read<types::Numeric> numeric_from_signed(std::int64_t value) {
    if (value < i32_min || value > i32_max) return Err{yaml::custom_error("value out of bounds")};
    return single(static_cast<std::int32_t>(value));
}

Read<types::Numeric> numeric_visit_str(std::string_view text) {
    auto numeric = types::parse_numeric(text);
    if (!numeric) return Err{yaml::custom_error(std::string(types::numeric_error_message(numeric.error())))};
    return std::move(*numeric);
}

Read<types::PageRanges> page_ranges_from_content(Content content) {
    if (content.kind() == ContentKind::Unsigned || content.kind() == ContentKind::Signed) {
        auto number = content.kind() == ContentKind::Unsigned ? numeric_from_unsigned(content.unsigned_value())
                                                              : numeric_from_signed(content.signed_value());
        if (!number) return Err{std::move(number.error())};
        types::PageRanges ranges;
        ranges.parts.push_back(types::PageRangesPart::single_page(std::move(*number)));
        return ranges;
    }
    if (content.kind() != ContentKind::Text) return Err{rejected(content, expecting_pages)};
    auto ranges = types::parse_page_ranges(content.text());
    if (!ranges) return Err{yaml::custom_error(std::string(ranges.error().message()))};
    return std::move(*ranges);
}

Read<types::DurationRange> duration_range_from_content(Content content) {
    if (content.kind() == ContentKind::Text) {
        auto range = types::parse_duration_range(content.text());
        if (!range) return Err{yaml::custom_error(std::string(range.error().message()))};
        return std::move(*range);
    }
    if (content.kind() != ContentKind::Mapping) return Err{rejected(content, expecting_duration_range)};
    static constexpr std::array<std::string_view, 2> keys = {"start", "end"};
    std::array<std::optional<types::Duration>, 2> ends;
    auto walked = visit_fields_content(content, keys, [&](std::size_t field, Content node) -> Read<Unit> {
        auto duration = duration_from_content(node);
        if (!duration) return Err{std::move(duration.error())};
        ends[field] = *duration;
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    if (!ends[0]) return Err{yaml::missing_field("start")};
    if (!ends[1]) return Err{yaml::missing_field("end")};
    return types::DurationRange{*ends[0], *ends[1]};
}

// The MaybeTyped rule: the typed form, else the text of a text node.
template <class T, class F>
Read<types::MaybeTyped<T>> maybe_typed(Content content, F&& typed) {
    auto value = typed(content);
    if (value) return types::MaybeTyped<T>{std::move(*value)};
    if (content.kind() == ContentKind::Text) return types::MaybeTyped<T>{std::string(content.text())};
    return Err{yaml::custom_error("data did not match any variant of untagged enum MaybeTyped")};
}

template <class T, class F>
Read<types::MaybeTyped<T>> maybe_typed_from_yaml(Reader& r, const Path& path, F&& typed) {
    auto buffered = r.buffer(path);
    if (!buffered) return Err{std::move(buffered.error())};
    return maybe_typed<T>(buffered->root(), typed);
}

}  // namespace

Read<types::Numeric> numeric_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<types::Numeric> {
        if (e.tag_kind == TagKind::Local) return Err{yaml::invalid_type(yaml::found_enum, expecting_numeric)};
        if (e.kind != EventKind::Scalar) return Err{rejected(r, e, expecting_numeric)};
        auto scalar = yaml::resolve_scalar(e);
        if (!scalar) return Err{std::move(scalar.error())};
        switch (scalar->kind) {
        case ScalarKind::Text: (void)r.next(); return numeric_visit_str(e.text());
        case ScalarKind::Unsigned: (void)r.next(); return numeric_from_unsigned(scalar->unsigned_value);
        case ScalarKind::Signed: (void)r.next(); return numeric_from_signed(scalar->signed_value);
        default: return Err{rejected(r, e, expecting_numeric)};
        }
    });
}

Read<types::Numeric> numeric_from_content(Content content) {
    switch (content.kind()) {
    case ContentKind::Unsigned: return numeric_from_unsigned(content.unsigned_value());
    case ContentKind::Signed: return numeric_from_signed(content.signed_value());
    case ContentKind::Text: return numeric_visit_str(content.text());
    default: return Err{rejected(content, expecting_numeric)};
    }
}

Read<types::Duration> duration_from_content(Content content) {
    // Only text that stands in the source as it is: a block scalar or an
    // escaped quoted one is no duration, whatever it reads as.
    if (content.kind() != ContentKind::Text || !content.is_source_unchanged())
        return Err{rejected(content, "a borrowed string")};
    auto duration = types::parse_duration_text(content.text());
    if (!duration) return Err{yaml::custom_error(std::string(duration.error().message()))};
    return *duration;
}

Read<types::MaybeTyped<types::Numeric>> maybe_typed_numeric_from_content(Content content) {
    return maybe_typed<types::Numeric>(content, numeric_from_content);
}
Read<types::MaybeTyped<types::PageRanges>> maybe_typed_page_ranges_from_content(Content content) {
    return maybe_typed<types::PageRanges>(content, page_ranges_from_content);
}
Read<types::MaybeTyped<types::DurationRange>> maybe_typed_duration_range_from_content(Content content) {
    return maybe_typed<types::DurationRange>(content, duration_range_from_content);
}
Read<types::MaybeTyped<types::Duration>> maybe_typed_duration_from_content(Content content) {
    return maybe_typed<types::Duration>(content, duration_from_content);
}

Read<types::MaybeTyped<types::Numeric>> maybe_typed_numeric_from_yaml(Reader& r, const Path& path) {
    return maybe_typed_from_yaml<types::Numeric>(r, path, numeric_from_content);
}
Read<types::MaybeTyped<types::PageRanges>> maybe_typed_page_ranges_from_yaml(Reader& r, const Path& path) {
    return maybe_typed_from_yaml<types::PageRanges>(r, path, page_ranges_from_content);
}
Read<types::MaybeTyped<types::DurationRange>> maybe_typed_duration_range_from_yaml(Reader& r, const Path& path) {
    return maybe_typed_from_yaml<types::DurationRange>(r, path, duration_range_from_content);
}
Read<types::MaybeTyped<types::Duration>> maybe_typed_duration_from_yaml(Reader& r, const Path& path) {
    return maybe_typed_from_yaml<types::Duration>(r, path, duration_from_content);
}

}  // namespace tessel::io::detail
