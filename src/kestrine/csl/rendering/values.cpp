// Values turned into text for the element renderer.
#include "kestrine/csl/rendering/values.hpp"

#include <optional>
#include <string>
#include <vector>

#include "kestrine/csl/locale.hpp"
#include "kestrine/csl/rendering/common.hpp"
#include "kestrine/csl/rendering/render.hpp"
#include "platform/numbers/numbers.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

namespace {

// Decides whether a text element may write under the current render scope. An open scope passes
// everything, and a macro always passes because its own children are filtered when they render.
// Terms and literal values never pass a restricted scope. Under OneVariable, a variable passes
// only if it has the same kind as the context's render-mode variable and either is a page variable
// or equals that variable. Under any other restricted scope, only locator and year-suffix pass.
bool target_passes_mode(const csl::TextSource& source, const RenderContext& context) {
    const RenderScope scope = render_scope(context);
    if (scope_is_open(scope)) return true;
    if (std::holds_alternative<csl::TextMacro>(source)) return true;
    const auto* variable = std::get_if<csl::TextVariable>(&source);
    if (!variable) return false;
    const csl::Variable v = variable->variable;
    if (scope == RenderScope::OneVariable) {
        const csl::Variable only = context.render_mode_variable;
        return v.kind == only.kind && (v.is_page() || v == only);
    }
    return v == csl::Variable::number(csl::NumberVariable::Locator) ||
           v == csl::Variable::standard(csl::StandardVariable::YearSuffix);
}

void write_decimal(RenderContext& context, std::int64_t n) { context_push_str(context, std::to_string(n)); }

// The first present of the record's three texts.
std::optional<std::string_view> first_text(const csl::LocaleTerm& record) {
    // Order of preference is single, then multiple, then the plain text.
    if (record.single) return *record.single;
    if (record.multiple) return *record.multiple;
    if (record.text) return *record.text;
    return std::nullopt;
}

// The long ordinal of n for a noun of that gender: of the records for n
// that fit the gender, the first of the noun's gender, else the first
// without gender-form.
std::optional<std::string_view> long_ordinal_text(std::int64_t n, const csl::OrdinalTerms& ordinals,
                                                  std::optional<csl::Gender> gender) {
    // The first record for n that fits the gender but has no gender-form. It is kept as the
    // fallback while the loop goes on looking for a gendered record.
    const csl::LocaleTerm* neuter = nullptr;
    for (const csl::LocaleTerm* record : ordinals.records()) {
        // Records whose term is not a long-ordinal term are skipped.
        const std::optional<unsigned> number = csl::long_ordinal_term_number(record->term);
        if (!number || !record->fits_gender(gender)) continue;
        // An unset match reads as the model reads it for ordinals: last
        // digit below 10, last two digits from 10 on.
        const csl::OrdinalMatch match =
            record->match.value_or(*number < 10 ? csl::OrdinalMatch::LastDigit : csl::OrdinalMatch::LastTwoDigits);
        bool matches = false;
        // From 1 to 10 only exact equality counts, whatever the match says. Above that,
        // LastTwoDigits compares n % 100: n = 112 matches a record for 12. A LastDigit record
        // never matches beyond 10, and a negative n matches nothing since n % 100 stays negative.
        if (n >= 1 && n <= 10) {
            matches = static_cast<std::int64_t>(*number) == n;
        } else if (match == csl::OrdinalMatch::WholeNumber) {
            matches = static_cast<std::int64_t>(*number) == n;
        } else if (match == csl::OrdinalMatch::LastTwoDigits) {
            matches = static_cast<std::int64_t>(*number) == n % 100;
        }
        if (!matches) continue;
        // A gendered record has already passed fits_gender, so it wins at once over any neuter
        // record found earlier.
        if (record->gender_form) return first_text(*record);
        if (!neuter) neuter = record;
    }
    if (neuter) return first_text(*neuter);
    return std::nullopt;
}

// Writes the decimal digits, then the locale's ordinal suffix for n and the gender if there is
// one. Without ordinal terms only the bare digits appear, e.g. "3".
void write_ordinal(std::int64_t n, const csl::OrdinalTerms* ordinals, std::optional<csl::Gender> gender,
                   RenderContext& context) {
    write_decimal(context, n);
    if (!ordinals) return;
    if (auto suffix = ordinals->ordinal_suffix(n, gender)) context_push_str(context, *suffix);
}

}  // namespace

// Yields nothing when the render scope filters the text out, the variable is absent, the macro
// cannot be found or the term is missing. The element checks therefore use this to predict that a
// text element writes nothing.
std::optional<TextTarget> resolve_text_target(const csl::Text& text, RenderContext& context,
                                              const ProgramNode* node) {
    // Each target is built in place: a target is large (a Numeric may sit
    // in it) and the element checks resolve one per text element.
    using Target = std::optional<TextTarget>;
    if (!target_passes_mode(text.source, context)) return std::nullopt;
    if (const auto* variable = std::get_if<csl::TextVariable>(&text.source)) {
        const csl::Variable v = variable->variable;
        if (auto standard = v.as_standard()) {
            TextValue value = resolve_standard_variable_checked(context, variable->form, *standard);
            if (!value) return std::nullopt;
            return Target(std::in_place, TextTarget::Standard{*standard, std::move(value)});
        }
        if (auto number = v.as_number()) {
            auto value = resolve_number_variable_checked(context, *number);
            if (!value) return std::nullopt;
            return Target(std::in_place, TextTarget::Number{*number, std::move(*value)});
        }
        if (v.is_page()) {
            auto value = resolve_page_variable_checked(context);
            if (!value) return std::nullopt;
            return Target(std::in_place, TextTarget::Page{*value});
        }
        // Variables that are not standard, number or page variables give no text target.
        return std::nullopt;
    }
    if (const auto* macro = std::get_if<csl::TextMacro>(&text.source)) {
        const csl::Macro* found = nullptr;
        // The macro's node is taken from the compiled program when the caller did not pass one. A
        // node with a negative macro index has no macro, and the element then gives no target.
        // Only without a program is the macro looked up by name.
        if (!node && context.program) node = context.program->node_of_value(&text);
        if (node) {
            if (node->macro >= 0) found = &context.style().macros[static_cast<std::size_t>(node->macro)];
        } else {
            found = context.style().macro(macro->name);
        }
        if (!found) return std::nullopt;
        return Target(std::in_place, found);
    }
    if (const auto* term = std::get_if<csl::TextTerm>(&text.source)) {
        auto found = lookup_locale_term(context, term->term, term->form, term->plural);
        if (!found) return std::nullopt;
        return Target(std::in_place, TextTarget::Term{*found});
    }
    // Every other source alternative has been handled above, so this is the literal value.
    return Target(std::in_place, TextTarget::Value{std::get<csl::TextValue>(text.source).value});
}

namespace {

bool is_ordinal_form(csl::NumberForm form) noexcept {
    return form == csl::NumberForm::Ordinal || form == csl::NumberForm::LongOrdinal;
}

}  // namespace

void write_number_form(std::int64_t n, csl::NumberForm form, const csl::OrdinalTerms* ordinals,
                       std::optional<csl::Gender> gender, RenderContext& context) {
    // Forms not listed here write nothing.
    switch (form) {
        case csl::NumberForm::Numeric:
            write_decimal(context, n);
            return;
        case csl::NumberForm::Roman:
            // Lower case ("i, ii, iii"); a style that wants capitals says so
            // with text-case.
            if (auto roman = numbers::format_roman(n, numbers::RomanCase::Lower)) {
                context_push_str(context, *roman);
            } else {
                write_decimal(context, n);
            }
            return;
        case csl::NumberForm::LongOrdinal:
            if (ordinals) {
                if (auto text = long_ordinal_text(n, *ordinals, gender)) {
                    context_push_str(context, *text);
                    return;
                }
            }
            // With no long-ordinal text for n, the long form falls back to the short ordinal,
            // digits plus suffix.
            write_ordinal(n, ordinals, gender, context);
            return;
        case csl::NumberForm::Ordinal:
            write_ordinal(n, ordinals, gender, context);
            return;
    }
}

void render_number_value(const types::Numeric& numeric, csl::NumberForm form, std::optional<csl::Gender> gender,
                         RenderContext& context) {
    // Only the ordinal forms read the locale's ordinal terms.
    const csl::OrdinalTerms* terms = is_ordinal_form(form) ? context.locale_table().ordinal_terms() : nullptr;
    if (numeric.is_single()) {
        write_number_form(numeric.single(), form, terms, gender, context);
        return;
    }
    // Each item is followed by its own delimiter, if it has one. For example, items 2 and 5 with a
    // delimiter after 2 write "2", that delimiter's text, then "5", each number in the requested
    // form.
    for (const types::NumericSetItem& item : numeric.set()) {
        write_number_form(item.number, form, terms, gender, context);
        if (item.delimiter) context_push_str(context, types::numeric_delimiter_text(*item.delimiter));
    }
}

void render_number_variable_value(const NumberValue& value, csl::NumberForm form, std::optional<csl::Gender> gender,
                                  RenderContext& context) {
    if (const std::string* text = value.text()) {
        // A textual value is written as data with its hyphen escapes removed, and the form is
        // ignored.
        context_push_data_str(context, without_hyphen_escapes(*text));
    } else if (const std::uint64_t* n = value.unsigned_number()) {
        // The driver's numbers fit 32 bits; anything larger stays decimal.
        if (*n <= 0x7FFFFFFFu) {
            const csl::OrdinalTerms* ordinals =
                is_ordinal_form(form) ? context.locale_table().ordinal_terms() : nullptr;
            write_number_form(static_cast<std::int64_t>(*n), form, ordinals, gender, context);
        } else {
            // Such large values are written as plain digits even when a roman or ordinal form is
            // asked for.
            context_push_str(context, std::to_string(*n));
        }
    } else if (const types::Numeric* numeric = value.numeric()) {
        // A numeric with a prefix or suffix is written whole as its string, and the form is
        // ignored.
        if (numeric->prefix || numeric->suffix) {
            context_push_str(context, types::numeric_to_string(*numeric));
        } else {
            render_number_value(*numeric, form, gender, context);
        }
    }
}

void render_page_ranges(const types::PageRanges& ranges, RenderContext& context) {
    // Without a page-range-format the numbers stay as written; only the
    // range mark changes.
    const std::optional<csl::PageRangeFormat> format = context.style().page_range_format;
    const std::string_view delimiter =
        lookup_locale_term(context, csl::Term::PageRangeDelimiter, csl::TermForm::Long, false).value_or("\u2013");
    // These buffers are reused for each part and cleared before use.
    std::string start;
    std::string end;
    for (const types::PageRangesPart& part : ranges.parts) {
        switch (part.kind) {
            case types::PageRangesPartKind::Ampersand:
                context_push_str(context, " & ");
                break;
            case types::PageRangesPartKind::Comma:
                context_push_str(context, ", ");
                break;
            case types::PageRangesPartKind::SinglePage:
                context_push_str(context, types::numeric_to_string(part.start));
                break;
            case types::PageRangesPartKind::EscapedRange:
                // The escape only kept the hyphen from reading as a range.
                start.clear();
                types::page_range_part_write_display(part, start);
                context_push_str(context, start);
                break;
            case types::PageRangesPartKind::Range:
                start.clear();
                end.clear();
                types::numeric_write_display(part.start, start);
                types::numeric_write_display(part.end, end);
                context_push_str(context, start);
                context_push_str(context, delimiter);
                // With a page-range-format the end is shortened against the start by that format;
                // otherwise it is written as stored.
                context_push_str(context, format ? csl::format_page_range_end(start, end, *format) : end);
                break;
        }
    }
}

// Writes nothing when the term is absent. The label's formatting, affixes, strip-periods setting
// and text case are applied in that order and undone in reverse, so each pop matches the push it
// follows.
void render_label_term(const csl::Label& label, RenderContext& context, std::optional<std::string_view> term) {
    if (!term) return;
    WritingState& ws = context.writing;
    const std::size_t format = writing_push_format(ws, label.formatting);
    const ElemLocation affixes = open_affixes(context, label.affixes);
    const bool outer_strip_periods = ws.strip_periods;
    // An enclosing strip-periods stays on; the label can only add its own. The outer value is
    // restored afterwards, so the setting covers this term only.
    ws.strip_periods = outer_strip_periods || label.strip_periods;
    const std::size_t text_case = push_item_case(context, label.text_case);
    context_push_str(context, *term);
    writing_pop_case(ws, text_case);
    ws.strip_periods = outer_strip_periods;
    close_affixes(context, label.affixes, affixes);
    writing_pop_format(ws, format);
}

// Writes the year-suffix itself only when neither the citation layout nor the bibliography layout
// (if there is one) renders it. Without this check a style that places year-suffix explicitly
// would get it twice.
void render_implicit_year_suffix(RenderContext& context) {
    const csl::Variable year_suffix = csl::Variable::standard(csl::StandardVariable::YearSuffix);
    const csl::IndependentStyle& style = context.style();
    for (const csl::Element& element : style.citation.layout.children)
        if (elem_will_render_variable(element, context, year_suffix)) return;
    if (style.bibliography)
        for (const csl::Element& element : style.bibliography->layout.children)
            if (elem_will_render_variable(element, context, year_suffix)) return;
    const TextValue value =
        resolve_standard_variable_checked(context, csl::TermForm::Long, csl::StandardVariable::YearSuffix);
    // Nothing is written when the entry has no year-suffix.
    if (value) context_push_chunked(context, *value);
}

// An escaped "\-" becomes a plain hyphen and every other hyphen becomes an en dash, so "12-15\-a"
// gives "12–15-a". A trailing backslash is kept as is. The reserve allows for the two extra bytes
// each en dash takes in UTF-8.
std::string page_text_with_en_dashes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
            out += '-';
            ++i;
        } else if (text[i] == '-') {
            out += "\u2013";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Drops only a backslash that stands before a hyphen, so "12\-15" gives "12-15". Other backslashes
// stay.
std::string without_hyphen_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
        out += text[i];
    }
    return out;
}

types::ChunkedString chunked_string_from_string(std::string_view text) {
    types::ChunkedString out;
    // The whole text becomes one Normal chunk.
    out.chunks.push_back(types::StringChunk{std::string(text), types::ChunkKind::Normal});
    return out;
}

// Takes the text form first, then the unsigned number, then the numeric.
std::string number_value_to_string(const NumberValue& value) {
    if (const std::string* text = value.text()) return *text;
    if (const std::uint64_t* n = value.unsigned_number()) return std::to_string(*n);
    return types::numeric_to_string(*value.numeric());
}

// The prefix is copied unchanged. In the identifier, bytes up to and including space, DEL, and # ?
// % < > " are percent-encoded with upper-case hex; all other bytes, including UTF-8 bytes of
// non-ASCII characters, are copied as they are. For example, "a b" gives "a%20b" and "x#1" gives
// "x%231".
std::string identifier_link_url(std::string_view prefix, std::string_view identifier) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url(prefix);
    url.reserve(prefix.size() + identifier.size() + 8);
    for (char c : identifier) {
        const auto byte = static_cast<unsigned char>(c);
        const bool encode = byte <= 0x20 || byte == 0x7F || c == '#' || c == '?' || c == '%' || c == '<' ||
                            c == '>' || c == '"';
        if (encode) {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0xF];
        } else {
            url += c;
        }
    }
    return url;
}

}  // namespace tessel::engine
