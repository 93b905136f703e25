// URLs: a URL text, or a mapping of the URL ("value") and the date it was
// visited ("date").
#include <array>

#include "kestrine/io/read.hpp"
#include "platform/unicode/quote.hpp"

namespace tessel::io::detail {
namespace {

constexpr std::string_view expecting = "a URL string or a dictionary with \"value\" and an optional \"date\"";
constexpr std::string_view expecting_value = "a string representing an URL";
// The visitors receive a field index in this order: 0 is "value" and 1 is "date".
constexpr std::array<std::string_view, 2> url_keys = {"value", "date"};

// A bare URL text carries no date.
Read<types::QualifiedUrl> qualified_url_visit_str(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed) return Err{yaml::custom_error(std::string(parsed.error().message()))};
    return types::QualifiedUrl{std::move(*parsed), std::nullopt};
}

// The URL under "value": the parser's failure names the text.
Read<url::Url> url_from_text(std::string_view text) {
    auto parsed = url::parse(text);
    if (parsed) return std::move(*parsed);
    // The error reads as the parser's message, then ": ", then the offending text in debug quotes,
    // so the bad URL shows in the message.
    std::string message(parsed.error().message());
    message += ": ";
    unicode::append_quote_debug(message, text);
    return Err{yaml::custom_error(std::move(message))};
}

Read<types::QualifiedUrl> qualified_url_visit_map_yaml(Reader& r, const Path& path, Mark start) {
    std::optional<url::Url> value;
    std::optional<types::Date> date;
    auto walked = visit_fields_yaml(r, path, start, url_keys, [&](std::size_t field, const Path& item) -> Read<Unit> {
        // url_keys has two names, so any index other than 0 is "date".
        if (field == 0) {
            auto parsed = read_value(r, item, [&](const Event& e) -> Read<url::Url> {
                // Anything but a scalar is rejected. A SequenceStart is reported as a sequence,
                // and every other non-scalar kind as a map.
                if (e.kind != EventKind::Scalar) return Err{yaml::invalid_type(
                    e.kind == EventKind::SequenceStart ? yaml::found_sequence : yaml::found_map, expecting_value)};
                (void)r.next();
                return url_from_text(e.text());
            });
            if (!parsed) return Err{std::move(parsed.error())};
            value = std::move(*parsed);
        } else {
            // The optional-date reader decides what the "date" field may hold. An error from it
            // ends the whole walk.
            auto visited = optional_date_from_yaml(r, item);
            if (!visited) return Err{std::move(visited.error())};
            date = std::move(*visited);
        }
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    // "value" is checked only after the walk, so keys may come in any order. "date" may be absent.
    if (!value) return Err{yaml::missing_field("value")};
    (void)r.next();  // the mapping's end
    return types::QualifiedUrl{std::move(*value), std::move(date)};
}

}  // namespace

Read<types::QualifiedUrl> qualified_url_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<types::QualifiedUrl> {
        // A local tag is rejected before the event kind is looked at, whatever form follows it.
        if (e.tag_kind == TagKind::Local) return Err{yaml::invalid_type(yaml::found_enum, expecting)};
        if (e.kind == EventKind::MappingStart) return qualified_url_visit_map_yaml(r, path, e.mark);
        if (e.kind == EventKind::SequenceStart) {
            // The sequence is entered before the type error is returned. A nesting-depth failure
            // from r.enter therefore takes precedence.
            auto depth = r.enter(e.mark);
            if (!depth) return Err{std::move(depth.error())};
            return Err{yaml::invalid_type(yaml::found_sequence, expecting)};
        }
        if (e.kind != EventKind::Scalar) return Err{rejected(r, e, expecting)};
        // The scalar is resolved so that only text reads as a URL. A scalar resolving to a number
        // or boolean, such as 42 or true, is rejected.
        auto scalar = yaml::resolve_scalar(e);
        if (!scalar) return Err{std::move(scalar.error())};
        if (scalar->kind != ScalarKind::Text) return Err{rejected(r, e, expecting)};
        (void)r.next();
        return qualified_url_visit_str(e.text());
    });
}

Read<types::QualifiedUrl> qualified_url_from_content(Content content) {
    // Text is parsed directly. Its failure carries only the parser's message, without the quoted
    // text that url_from_text adds.
    if (content.kind() == ContentKind::Text) return qualified_url_visit_str(content.text());
    if (content.kind() != ContentKind::Mapping) return Err{rejected(content, expecting)};
    std::optional<url::Url> value;
    std::optional<types::Date> date;
    auto walked = visit_fields_content(content, url_keys, [&](std::size_t field, Content node) -> Read<Unit> {
        if (field == 0) {
            // Unlike the YAML path, "value" is checked by content kind, and non-text content is
            // rejected with the URL expectation.
            if (node.kind() != ContentKind::Text) return Err{rejected(node, expecting_value)};
            auto parsed = url_from_text(node.text());
            if (!parsed) return Err{std::move(parsed.error())};
            value = std::move(*parsed);
        } else if (!node.is_null()) {
            auto visited = date_from_content(node);
            if (!visited) return Err{std::move(visited.error())};
            date = std::move(*visited);
        }
        return Unit{};
    });
    if (!walked) return Err{std::move(walked.error())};
    if (!value) return Err{yaml::missing_field("value")};
    return types::QualifiedUrl{std::move(*value), std::move(date)};
}

}  // namespace tessel::io::detail
