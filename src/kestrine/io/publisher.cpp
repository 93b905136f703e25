// Publishers (a name text, or a mapping of name and location) and entry
// types (a name, a local tag naming the type, or in buffered parents a
// mapping with the name as its single key).
#include <array>

#include "kestrine/io/read.hpp"

namespace tessel::io::detail {
namespace {

constexpr std::string_view expecting_publisher = "FormatString string or dictionary with \"name\" and \"location\"";
constexpr std::array<std::string_view, 2> publisher_keys = {"name", "location"};

Read<types::EntryType> entry_type_from_name(std::string_view text) {
    auto type = types::entry_type_from_name(text);
    if (!type) return Err{yaml::custom_error(std::move(type.error()))};
    return *type;
}

Read<types::Publisher> publisher_visit_map_yaml(Reader& r, const Path& path, Mark start) {
    types::Publisher publisher;
    auto walked = visit_fields_yaml(r, path, start, publisher_keys, [&](std::size_t field, const Path& value) -> Read<Unit> {
        auto text = optional_format_string_from_yaml(r, value);
        if (!text) return Err{std::move(text.error())};
        (field == 0 ? publisher.name : publisher.location) = std::move(*text);
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    (void)r.next();  // the mapping's end
    return publisher;
}

}  // namespace

Read<types::Publisher> publisher_from_yaml(Reader& r, const Path& path) {
    return text_or_mapping_from_yaml<types::Publisher>(
        r, path, expecting_publisher, [&](const Event& e) { return publisher_visit_map_yaml(r, path, e.mark); },
        publisher_visit_str);
}

Read<types::Publisher> publisher_from_content(Content content) {
    if (content.kind() == ContentKind::Text) return publisher_visit_str(content.text());
    if (content.kind() != ContentKind::Mapping) return Err{rejected(content, expecting_publisher)};
    types::Publisher publisher;
    auto walked = visit_fields_content(content, publisher_keys, [&](std::size_t field, Content node) -> Read<Unit> {
        if (node.is_null()) return Unit{};
        auto text = format_string_from_content(node);
        if (!text) return Err{std::move(text.error())};
        (field == 0 ? publisher.name : publisher.location) = std::move(*text);
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    return publisher;
}

Read<types::EntryType> entry_type_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<types::EntryType> {
        if (e.tag_kind == TagKind::Local) {
            // !Book names the type; the bare "!" names the type "!".
            std::string_view tag = r.document().tag(e);
            auto type = entry_type_from_name(tag.size() > 1 ? tag.substr(1) : tag);
            if (!type) return Err{std::move(type.error())};
            if (e.kind != EventKind::Scalar)
                return Err{yaml::invalid_type(e.kind == EventKind::SequenceStart ? yaml::found_sequence : yaml::found_map, "unit")};
            bool empty = e.style == yaml::ScalarStyle::Plain && (e.text().empty() || yaml::is_null_word(e.text()));
            if (!empty) return Err{yaml::invalid_value(yaml::found_string(e.text()), "null")};
            (void)r.next();
            return type;
        }
        if (e.kind == EventKind::SequenceStart) return Err{yaml::invalid_type(yaml::found_sequence, "a YAML tag starting with '!'")};
        if (e.kind == EventKind::MappingStart) return Err{yaml::invalid_type(yaml::found_map, "a YAML tag starting with '!'")};
        (void)r.next();
        return entry_type_from_name(e.text());
    });
}

Read<types::EntryType> entry_type_from_content(Content content) {
    if (content.kind() == ContentKind::Text) return entry_type_from_name(content.text());
    if (content.kind() != ContentKind::Mapping) return Err{rejected(content, "string or map")};
    if (content.size() != 1) return Err{yaml::invalid_value(yaml::found_map, "map with a single key")};
    auto [key, value] = *content.pairs().begin();
    Read<types::EntryType> type = Err{rejected(key, "variant identifier")};
    if (key.kind() == ContentKind::Text) {
        type = entry_type_from_name(key.text());
    } else if (key.kind() == ContentKind::Unsigned) {
        if (key.unsigned_value() >= types::entry_type_count)
            return Err{yaml::invalid_value(yaml::found_content(key), "variant index 0 <= i < 30")};
        type = static_cast<types::EntryType>(key.unsigned_value());
    }
    if (!type) return type;
    if (!value.is_null()) return Err{rejected(value, "unit")};
    return type;
}

}  // namespace tessel::io::detail
