// Serial numbers (a mapping of identifier names to texts or numbers, or one
// text or number alone, named "serial") and language identifiers.
#include <utility>

#include "kestrine/io/read.hpp"
#include "platform/numbers/numbers.hpp"

namespace tessel::io::detail {
namespace {

// The expectation text that every language-identifier rejection reports.
constexpr std::string_view expecting_language = "A valid Unicode Language Identifier";

// A text, an integer or a float node, as the text stored for it.
std::optional<std::string> string_or_number(Content content) {
    // A float is turned to text by the numbers library; integers use std::to_string, so 7 stores
    // as "7". Mappings, sequences, null and any other kind give no value.
    switch (content.kind()) {
    case ContentKind::Text: return std::string(content.text());
    case ContentKind::Signed: return std::to_string(content.signed_value());
    case ContentKind::Unsigned: return std::to_string(content.unsigned_value());
    case ContentKind::Float: return numbers::float_to_string(content.float_value());
    default: return std::nullopt;
    }
}

// A mapping reads only when every key is text and every value a text or number. One bad pair
// rejects the whole mapping; it never yields a partial serial.
std::optional<types::SerialNumber> serial_map_from_content(Content content) {
    if (content.kind() != ContentKind::Mapping) return std::nullopt;
    types::SerialNumber serial;
    for (auto [key, node] : content.pairs()) {
        if (key.kind() != ContentKind::Text) return std::nullopt;
        auto value = string_or_number(node);
        if (!value) return std::nullopt;
        serial.insert_or_assign(std::string(key.text()), std::move(*value));  // a repeated name keeps the last
    }
    return serial;
}

Read<types::LanguageId> language_visit_str(std::string_view text) {
    auto language = langid::parse_language_identifier(text);
    // The parser's own message becomes the custom error.
    if (!language) return Err{yaml::custom_error(std::string(language.error().message()))};
    return std::move(*language);
}

}  // namespace

// The node is buffered because two forms are tried against it. A buffering failure is passed on as
// it is.
Read<types::SerialNumber> serial_number_from_yaml(Reader& r, const Path& path) {
    auto buffered = r.buffer(path);
    if (!buffered) return Err{std::move(buffered.error())};
    return serial_number_from_content(buffered->root());
}

Read<types::SerialNumber> serial_number_from_content(Content content) {
    // The mapping form is tried first, then a single value. For example, the text "ISBN-1" becomes
    // {"serial": "ISBN-1"}. A sequence or null matches neither form and gets the untagged-enum
    // message.
    if (auto serial = serial_map_from_content(content)) return std::move(*serial);
    if (auto single = string_or_number(content)) return types::SerialNumber{{"serial", std::move(*single)}};
    return Err{yaml::custom_error("data did not match any variant of untagged enum Choice")};
}

Read<types::LanguageId> language_from_yaml(Reader& r, const Path& path) {
    return read_value(r, path, [&](const Event& e) -> Read<types::LanguageId> {
        // Sequences and mappings are rejected before any event is consumed. Every other event's
        // text is taken as the identifier.
        if (e.kind == EventKind::SequenceStart) return Err{yaml::invalid_type(yaml::found_sequence, expecting_language)};
        if (e.kind == EventKind::MappingStart) return Err{yaml::invalid_type(yaml::found_map, expecting_language)};
        (void)r.next();
        return language_visit_str(e.text());
    });
}

Read<types::LanguageId> language_from_content(Content content) {
    // Only text content is accepted; a numeric node is rejected here through rejected().
    if (content.kind() != ContentKind::Text) return Err{rejected(content, expecting_language)};
    return language_visit_str(content.text());
}

}  // namespace tessel::io::detail
