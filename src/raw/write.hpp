// The BibTeX writer: a raw document back to text.
//
// Every block is written as it was parsed, so an unedited document comes out
// byte for byte equal to its source. An entry with edited fields is rebuilt
// from its own source text: only the text of each edited value is replaced,
// by a text chosen from the field's kind and new value.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "raw/document.hpp"

namespace tessel::raw {

// The text that replaces an edited field's value and the span of the parsed
// text it replaces.
struct RawReplacement {
    Span range;
    std::string text;

    friend bool operator==(const RawReplacement&, const RawReplacement&) = default;
};

// Whether value is made only of ASCII letters, digits and - . / : _
// (the empty value included).
bool is_bare_value(std::string_view value) noexcept;

// The replacement for one edited field, by its kind and current value.
RawReplacement raw_value_text_for_write(const RawField& field);

// The document as BibTeX text. Errors: "missing BibTeX entry {key}" for an
// Entry block without its entry, "invalid source span for BibTeX field {name}"
// for replacements that overlap or leave their entry. A parsed document,
// changed only by set_raw_field_value, never gives either.
[[nodiscard]] Result<std::string, std::string> write_raw_document(const RawDocument& document);

}  // namespace tessel::raw
