// Reading CSL styles and locales from XML text.
//
// The text is parsed with pugixml and walked with an explicit stack into the
// model of style.hpp and locale.hpp; nothing is kept of the XML afterwards.
// The reader is meant for untrusted text: it refuses a document type
// declaration (so no entity is ever declared or expanded), refuses elements
// nested deeper than max_nesting (also counted through macro calls), and
// refuses a macro that calls itself directly or through other macros, so
// that every walk over a style it returns ends. It is thread-safe and keeps
// no state between calls.
//
// Unknown attributes are skipped, and so are unknown child elements of the
// records (style, info, citation, bibliography, locale, terms, sort, name).
// Faults are: an unknown element where rendering elements stand or among the
// children of cs:choose, cs:names and cs:date; an unknown value of an
// attribute with a closed set of values (variables, terms, types, forms ...);
// a missing required attribute or element; a repeated single element.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/csl/locale.hpp"
#include "platform/csl/style.hpp"

namespace tessel::csl {

enum class ReadErrorKind : std::uint8_t {
    Syntax,      // not well-formed XML, or not the expected root element
    Field,       // an element or attribute the model cannot take
    DocType,     // a document type declaration
    TooDeep,     // elements nested deeper than max_nesting
    MacroCycle,  // a macro that calls itself
};

struct ReadError {
    ReadErrorKind kind = ReadErrorKind::Syntax;
    // Syntax and Field: where reading stopped, as model field names from the
    // root: "citation.layout.$value[2].text.@variable" ("." for the root).
    // MacroCycle: the names of the macros of the cycle, first the one called
    // again, each in backquotes, joined by " -> ".
    std::string path;
    // The reader's own account of the fault, for diagnostics; not part of
    // message().
    std::string reason;

    // Syntax and Field: "Deserialization error occured at `{path}`";
    // DocType: "document type declarations are not accepted";
    // TooDeep: "elements are nested deeper than 256 levels";
    // MacroCycle: "macro calls itself: {path}".
    std::string message() const;
};

// A cs:style document; independent or dependent.
[[nodiscard]] Result<Style, ReadError> read_style_xml(std::string_view xml);

// A cs:locale document (a locale file).
[[nodiscard]] Result<Locale, ReadError> read_locale_xml(std::string_view xml);

}  // namespace tessel::csl
