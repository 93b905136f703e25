// Values turned into text: the target of a cs:text, numbers in the CSL
// number forms, page ranges in the style's page-range format, label terms,
// the implicit year suffix, and a few small text conversions.
//
// Everything writes into the rendering context as a text sink
// (context_push_str), one piece at a time, so the context's text rules see
// the same pieces whichever element wrote them. Nothing fails: an absent
// value, a missing term or an unknown macro writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "kestrine/csl/context.hpp"
#include "kestrine/types/format_string.hpp"
#include "kestrine/types/numeric.hpp"
#include "platform/csl/elements.hpp"
#include "platform/csl/locale.hpp"

namespace tessel::engine {

// What a cs:text renders, once the render mode and the suppressed
// variables have had their say.
struct TextTarget {
    struct Standard {
        csl::StandardVariable variable;
        TextValue value;  // present
    };
    struct Number {
        csl::NumberVariable variable;
        NumberValue value;
    };
    struct Page {
        PageValue value;
    };
    struct Term {
        std::string_view text;  // into the style or a locale file
    };
    struct Value {
        std::string_view text;  // into the style
    };
    std::variant<Standard, Number, Page, const csl::Macro*, Term, Value> value;

    // From one alternative, so that an optional target is built in place
    // (std::in_place) by every compiler.
    template <class Alternative>
        requires(!std::is_same_v<std::remove_cvref_t<Alternative>, TextTarget>)
    explicit TextTarget(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}

    const Standard* standard() const noexcept { return std::get_if<Standard>(&value); }
    const csl::Macro* macro() const noexcept {
        const auto* found = std::get_if<const csl::Macro*>(&value);
        return found ? *found : nullptr;
    }
};

// The target of a cs:text, or none: the render mode filters first (one
// variable: that variable, or any page variable for the page kind, and
// macros; date only: the variables locator and year-suffix, and macros),
// then the variable is read through the checked resolvers (which record it
// while substitutes suppress), the macro found by name (by the text's node
// of the compiled style when given), the term looked up.
std::optional<TextTarget> resolve_text_target(const csl::Text& text, RenderContext& context,
                                              const ProgramNode* node = nullptr);

// A numeric without prefix and suffix: each number in the form, each
// followed by its delimiter's text (", ", " & ", "–").
void render_number_value(const types::Numeric& numeric, csl::NumberForm form, std::optional<csl::Gender> gender,
                         RenderContext& context);

// One number in a form. numeric: decimal; roman: upper-case numerals for 1
// to 3999, else decimal; long-ordinal: the locale's long-ordinal term for n
// (1 to 10 exactly; otherwise a whole-number term equal to n or a
// last-two-digits term equal to n mod 100), else the ordinal form; ordinal:
// decimal followed by the locale's ordinal suffix for n and the gender.
// ordinals may be null (no ordinal terms in the locale chain).
void write_number_form(std::int64_t n, csl::NumberForm form, const csl::OrdinalTerms* ordinals,
                       std::optional<csl::Gender> gender, RenderContext& context);

// A whole number value of a cs:text or cs:number: a text as it stands, a
// numeric with prefix or suffix as its display text, any other numeric (and
// the driver's unsigned numbers) in the form.
void render_number_variable_value(const NumberValue& value, csl::NumberForm form, std::optional<csl::Gender> gender,
                                  RenderContext& context);

// Page ranges: " & " and ", " between parts; a range joined by the
// page-range-delimiter term, else "–", its end reformatted only under the
// style's page-range-format; an escaped range as written, "327-30".
void render_page_ranges(const types::PageRanges& ranges, RenderContext& context);

// Writes a label's term under the label's formatting, affixes,
// strip-periods and text case; no term writes nothing at all.
void render_label_term(const csl::Label& label, RenderContext& context, std::optional<std::string_view> term);

// Writes year-suffix after a date unless the style's citation or
// bibliography layout renders it itself.
void render_implicit_year_suffix(RenderContext& context);

// Every "-" replaced by "–" (U+2013), except an escaped "\-", which is
// written "-".
std::string page_text_with_en_dashes(std::string_view text);

// "\-" written as "-": the escape only keeps a hyphen from reading as a
// range.
std::string without_hyphen_escapes(std::string_view text);

// One normal chunk holding the text.
types::ChunkedString chunked_string_from_string(std::string_view text);

// A text as it stands, a numeric's display text, an unsigned number in
// decimal.
std::string number_value_to_string(const NumberValue& value);

// The address of an identifier: the resolver's prefix followed by the
// identifier, with "#", "?", "%", "<", ">", '"', white space and controls
// percent-encoded so that the identifier stays one path.
std::string identifier_link_url(std::string_view prefix, std::string_view identifier);

}  // namespace tessel::engine
