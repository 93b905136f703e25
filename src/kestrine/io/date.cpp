// Dates: an integer year, a date text, or a mapping of the date's parts.
//
// The mapping form takes month and day 0-based, as the model stores them.
// Values past December or the 31st would render as garbage and overflow
// sort keys, so they are refused like any other invalid value.
#include <array>
#include <cstdint>
#include <limits>

#include "kestrine/io/read.hpp"

namespace tessel::io::detail {
namespace {

constexpr std::string_view expecting = "a date in the format YYYY-MM-DD";
constexpr std::array<std::string_view, 5> date_keys = {"year", "month", "day", "approximate", "season"};
constexpr std::int64_t year_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t year_max = std::numeric_limits<std::int32_t>::max();

// The integer form: a year in the signed 32-bit range.
Read<types::Date> date_year_from_scalar(const Scalar& s, std::string_view text) {
    types::Date date;
    if (s.kind == ScalarKind::Unsigned) {
        if (s.unsigned_value > static_cast<std::uint64_t>(year_max)) return Err{yaml::custom_error("year out of bounds")};
        date.year = static_cast<std::int32_t>(s.unsigned_value);
    } else if (s.kind == ScalarKind::Signed) {
        if (s.signed_value < year_min || s.signed_value > year_max) return Err{yaml::custom_error("year out of bounds")};
        date.year = static_cast<std::int32_t>(s.signed_value);
    } else {
        return Err{yaml::invalid_type(yaml::found_scalar(s, text), expecting)};  // beyond 64 bits
    }
    return date;
}

Read<types::Date> date_visit_str(std::string_view text) {
    auto date = types::parse_date(text);
    if (!date) return Err{yaml::custom_error(date.error().message())};
    return std::move(*date);
}

// The parts of a date mapping, filled by either reader.
struct DateParts {
    std::optional<std::int32_t> year;
    std::optional<std::uint8_t> month, day, season;
    bool approximate = false;

    // Stores a checked 0..255 value of month, day or season.
    Read<Unit> set_small(std::size_t field, std::optional<std::uint8_t> value, std::string_view found) {
        if (value && field == 1 && *value > 11) return Err{yaml::invalid_value(found, "a month from 0 (January) to 11 (December)")};
        if (value && field == 2 && *value > 30) return Err{yaml::invalid_value(found, "a day from 0 (the first) to 30")};
        (field == 1 ? month : field == 2 ? day : season) = value;
        return Unit{};
    }

    Read<types::Date> finish() const {
        if (!year) return Err{yaml::missing_field("year")};
        types::Date date;
        date.year = *year;
        date.month = month;
        date.day = day;
        date.approximate = approximate;
        // Seasons are written 1 to 4; anything else means none.
        if (season && *season >= 1 && *season <= 4) date.season = static_cast<types::Season>(*season - 1);
        return date;
    }
};

// "year" from a resolved scalar or a buffered integer.
Read<std::int32_t> year_value(bool is_integer, bool negative, std::uint64_t magnitude_or_value, std::int64_t signed_value,
                              std::string_view found) {
    if (!is_integer) return Err{yaml::invalid_type(found, "i32")};
    if (negative ? signed_value < year_min : magnitude_or_value > static_cast<std::uint64_t>(year_max))
        return Err{yaml::invalid_value(found, "i32")};
    return negative ? static_cast<std::int32_t>(signed_value) : static_cast<std::int32_t>(magnitude_or_value);
}

Read<types::Date> date_visit_map_yaml(Reader& r, const Path& path, Mark start) {
    DateParts parts;
    auto walked = visit_fields_yaml(r, path, start, date_keys, [&](std::size_t field, const Path& value) -> Read<Unit> {
        if (field == 1 || field == 2 || field == 4) {
            // month, day and season may be null.
            auto null = r.take_null();
            if (!null) return Err{std::move(null.error())};
            if (*null) return Unit{};
        }
        return read_value(r, value, [&](const Event& e) -> Read<Unit> {
            if (e.kind != EventKind::Scalar || e.tag_kind == TagKind::Local) {
                std::string_view expected = field == 0 ? "i32" : field == 3 ? "a boolean" : "u8";
                return Err{rejected(r, e, expected)};
            }
            auto scalar = yaml::resolve_scalar(e);
            if (!scalar) return Err{std::move(scalar.error())};
            const Scalar& s = *scalar;
            std::string found = yaml::found_scalar(s, e.text());
            if (field == 0) {
                bool integer = s.is_integer();
                bool negative = s.kind == ScalarKind::Signed || s.kind == ScalarKind::BigSigned;
                std::uint64_t big = s.kind == ScalarKind::BigUnsigned ? std::numeric_limits<std::uint64_t>::max() : s.unsigned_value;
                std::int64_t small = s.kind == ScalarKind::BigSigned ? std::numeric_limits<std::int64_t>::min() : s.signed_value;
                auto year = year_value(integer, negative, big, small, found);
                if (!year) return Err{std::move(year.error())};
                parts.year = *year;
            } else if (field == 3) {
                if (s.kind != ScalarKind::Bool) return Err{yaml::invalid_type(found, "a boolean")};
                parts.approximate = s.boolean;
            } else {
                if (!s.is_integer()) return Err{yaml::invalid_type(found, "u8")};
                if (s.kind != ScalarKind::Unsigned || s.unsigned_value > 255) return Err{yaml::invalid_value(found, "u8")};
                auto stored = parts.set_small(field, static_cast<std::uint8_t>(s.unsigned_value), found);
                if (!stored) return Err{std::move(stored.error())};
            }
            (void)r.next();
            return Unit{};
        });
    });
    if (!walked) return Err{std::move(walked.error())};
    auto date = parts.finish();
    if (date) (void)r.next();  // the mapping's end
    return date;
}

Read<types::Date> date_visit_map_content(Content mapping) {
    DateParts parts;
    auto walked = visit_fields_content(mapping, date_keys, [&](std::size_t field, Content node) -> Read<Unit> {
        std::string found = yaml::found_content(node);
        bool integer = node.kind() == ContentKind::Unsigned || node.kind() == ContentKind::Signed;
        if (field == 0) {
            bool negative = node.kind() == ContentKind::Signed;
            auto year = year_value(integer, negative, node.unsigned_value(), node.signed_value(), found);
            if (!year) return Err{std::move(year.error())};
            parts.year = *year;
        } else if (field == 3) {
            if (node.kind() != ContentKind::Bool) return Err{yaml::invalid_type(found, "a boolean")};
            parts.approximate = node.boolean();
        } else if (!node.is_null()) {
            if (!integer) return Err{yaml::invalid_type(found, "u8")};
            if (node.kind() != ContentKind::Unsigned || node.unsigned_value() > 255) return Err{yaml::invalid_value(found, "u8")};
            auto stored = parts.set_small(field, static_cast<std::uint8_t>(node.unsigned_value()), found);
            if (!stored) return Err{std::move(stored.error())};
        }
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    return parts.finish();
}

}  // namespace

Read<types::Date> date_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<types::Date> {
        if (e.tag_kind == TagKind::Local) return Err{yaml::invalid_type(yaml::found_enum, expecting)};
        if (e.kind == EventKind::MappingStart) return date_visit_map_yaml(r, path, e.mark);
        if (e.kind != EventKind::Scalar) return Err{rejected(r, e, expecting)};
        auto scalar = yaml::resolve_scalar(e);
        if (!scalar) return Err{std::move(scalar.error())};
        if (scalar->kind == ScalarKind::Text) {
            (void)r.next();
            return date_visit_str(e.text());
        }
        if (!scalar->is_integer()) return Err{rejected(r, e, expecting)};
        (void)r.next();
        return date_year_from_scalar(*scalar, e.text());
    });
}

Read<std::optional<types::Date>> optional_date_from_yaml(Reader& r, const Path& path) {
    auto null = r.take_null();
    if (!null) return Err{std::move(null.error())};
    if (*null) return std::optional<types::Date>{};
    auto date = date_from_yaml(r, path);
    if (!date) return Err{std::move(date.error())};
    return std::optional<types::Date>{std::move(*date)};
}

Read<types::Date> date_from_content(Content content) {
    switch (content.kind()) {
    case ContentKind::Unsigned:
        if (content.unsigned_value() > static_cast<std::uint64_t>(year_max)) return Err{yaml::custom_error("year out of bounds")};
        return types::Date{static_cast<std::int32_t>(content.unsigned_value()), {}, {}, false, {}};
    case ContentKind::Signed:
        if (content.signed_value() < year_min || content.signed_value() > year_max)
            return Err{yaml::custom_error("year out of bounds")};
        return types::Date{static_cast<std::int32_t>(content.signed_value()), {}, {}, false, {}};
    case ContentKind::Text: return date_visit_str(content.text());
    case ContentKind::Mapping: return date_visit_map_content(content);
    default: return Err{rejected(content, expecting)};
    }
}

}  // namespace tessel::io::detail
