// Builders for the renderer's tests: elements, entries, persons and an
// English locale made in a line each, a fixture that renders a list of
// elements as a citation layout, and compact dumps of the trees it gives:
//   "AB"            a text in the default formatting
//   "x"/i           italic (i), small caps (c), bold (b), light (l),
//                   underline (u), baseline/sup/sub (B/^/_)
//   elem(meta,display)[...]   an element and its children
//   math(x)  link("t"->url)  ph(3)
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../csl/dump.hpp"
#include "../types/builders.hpp"
#include "kestrine/csl/context.hpp"
#include "kestrine/csl/rendering/render.hpp"
#include "kestrine/types/entry.hpp"
#include "platform/csl/style.hpp"

namespace tessel::engine::testing {

using types::Entry;
using types::EntryType;

// Tree dumps come from the engine tests' dump.hpp.

// ---------------------------------------------------------------------------
// Entries

inline types::FormatString fs(std::string_view text) { return types::format_string_from_normal(text); }

using types::builders::person;

inline std::vector<types::Person> families(std::initializer_list<std::string_view> names) {
    std::vector<types::Person> out;
    for (std::string_view name : names) out.push_back(person(std::string(name)));
    return out;
}

using types::builders::date;

inline Entry book(std::string key = "k") { return Entry(std::move(key), EntryType::Book); }

inline void add_translators(Entry& e, std::vector<types::Person> persons) {
    if (!e.mutable_affiliated()) e.mutable_affiliated().emplace();
    e.mutable_affiliated()->push_back(
        types::PersonsWithRoles{std::move(persons), types::PersonRole::named(types::PersonRoleKind::Translator)});
}

// ---------------------------------------------------------------------------
// Elements

inline csl::Element el(csl::ElementValue value) { return csl::Element{std::move(value)}; }

inline csl::Text text_value(std::string value) {
    csl::Text t;
    t.source = csl::TextValue{std::move(value)};
    return t;
}
inline csl::Text text_var(csl::Variable variable, csl::TermForm form = csl::TermForm::Long) {
    csl::Text t;
    t.source = csl::TextVariable{variable, form};
    return t;
}
inline csl::Text text_var(csl::StandardVariable variable) { return text_var(csl::Variable::standard(variable)); }
inline csl::Text text_term(csl::Term term, csl::TermForm form = csl::TermForm::Long, bool plural = false) {
    csl::Text t;
    t.source = csl::TextTerm{term, form, plural};
    return t;
}
inline csl::Text text_macro(std::string name) {
    csl::Text t;
    t.source = csl::TextMacro{std::move(name)};
    return t;
}
inline csl::Text with_affixes(csl::Text t, std::optional<std::string> prefix, std::optional<std::string> suffix) {
    t.affixes.prefix = std::move(prefix);
    t.affixes.suffix = std::move(suffix);
    return t;
}
inline csl::Number number(csl::Variable variable, csl::NumberForm form = csl::NumberForm::Numeric) {
    csl::Number n;
    n.variable = variable;
    n.form = form;
    return n;
}
inline csl::Label label(csl::Variable variable, csl::TermForm form = csl::TermForm::Long) {
    csl::Label l;
    l.variable = variable;
    l.form = form;
    return l;
}
inline csl::Group group(csl::Elements children, std::optional<std::string> delimiter = std::nullopt) {
    csl::Group g;
    g.children = std::move(children);
    g.delimiter = std::move(delimiter);
    return g;
}
inline csl::DatePart date_part(csl::DatePartName name, std::optional<csl::DatePartForm> form = std::nullopt) {
    csl::DatePart p;
    p.name = name;
    p.form = form;
    return p;
}
inline csl::Date date_element(std::vector<csl::DatePart> parts, csl::DateVariable variable = csl::DateVariable::Issued) {
    csl::Date d;
    d.variable = variable;
    d.parts = std::move(parts);
    return d;
}
inline csl::Names names(std::vector<csl::NameVariable> variables, csl::NameOptions options = {}) {
    csl::Names n;
    n.variables = std::move(variables);
    csl::Name name;
    name.options = std::move(options);
    n.children.push_back(std::move(name));
    return n;
}

// ---------------------------------------------------------------------------
// Locales

inline csl::LocaleTerm term(csl::Term t, std::string single, csl::TermForm form = csl::TermForm::Long) {
    csl::LocaleTerm out;
    out.term = t;
    out.form = form;
    out.single = std::move(single);
    return out;
}
inline csl::LocaleTerm term2(csl::Term t, std::string single, std::string multiple,
                             csl::TermForm form = csl::TermForm::Long) {
    csl::LocaleTerm out = term(t, std::move(single), form);
    out.multiple = std::move(multiple);
    return out;
}

// An English locale file with the terms the tests use.
inline csl::Locale english(std::string code = "en-US") {
    csl::Locale l;
    l.lang = std::move(code);
    auto& t = l.terms;
    t.push_back(term(csl::Term::And, "and"));
    t.push_back(term(csl::Term::EtAl, "et al."));
    t.push_back(term(csl::Term::AndOthers, "and others"));
    t.push_back(term(csl::Term::OpenQuote, "\u201C"));
    t.push_back(term(csl::Term::CloseQuote, "\u201D"));
    t.push_back(term(csl::Term::OpenInnerQuote, "\u2018"));
    t.push_back(term(csl::Term::CloseInnerQuote, "\u2019"));
    t.push_back(term(csl::Term::Ad, "AD"));
    t.push_back(term(csl::Term::Bc, "BC"));
    t.push_back(term2(csl::Term::Page, "page", "pages"));
    t.push_back(term2(csl::Term::Page, "p.", "pp.", csl::TermForm::Short));
    t.push_back(term2(csl::Term::Editor, "editor", "editors"));
    t.push_back(term2(csl::Term::Translator, "translator", "translators"));
    t.push_back(term2(csl::Term::Editortranslator, "editor and translator", "editors and translators"));
    t.push_back(term2(csl::Term::Volume, "volume", "volumes"));
    t.push_back(term2(csl::Term::NumberOfPages, "page", "pages"));
    t.push_back(term(csl::Term::Ordinal, "th"));
    t.push_back(term(csl::ordinal_term(1), "st"));
    t.push_back(term(csl::ordinal_term(2), "nd"));
    t.push_back(term(csl::ordinal_term(3), "rd"));
    t.push_back(term(csl::ordinal_term(11), "th"));
    t.push_back(term(csl::ordinal_term(12), "th"));
    t.push_back(term(csl::ordinal_term(13), "th"));
    const char* long_ordinals[] = {"first", "second", "third", "fourth", "fifth",
                                   "sixth", "seventh", "eighth", "ninth", "tenth"};
    for (unsigned i = 1; i <= 10; ++i) t.push_back(term(csl::long_ordinal_term(i), long_ordinals[i - 1]));
    const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    for (unsigned i = 1; i <= 12; ++i) {
        t.push_back(term(csl::month_term(i), months[i - 1]));
        t.push_back(term(csl::month_term(i), std::string(months[i - 1]).substr(0, 3), csl::TermForm::Short));
    }
    const char* seasons[] = {"Spring", "Summer", "Autumn", "Winter"};
    for (unsigned i = 1; i <= 4; ++i) t.push_back(term(csl::season_term(i), seasons[i - 1]));

    // "May 7, 2024" and "5/7/2024".
    csl::Date text;
    text.form = csl::DateForm::Text;
    csl::DatePart month = date_part(csl::DatePartName::Month);
    month.affixes.suffix = " ";
    csl::DatePart day = date_part(csl::DatePartName::Day);
    day.affixes.suffix = ", ";
    text.parts = {month, day, date_part(csl::DatePartName::Year)};
    csl::Date numeric;
    numeric.form = csl::DateForm::Numeric;
    numeric.delimiter = "/";
    numeric.parts = {date_part(csl::DatePartName::Month, csl::DatePartForm::Numeric),
                     date_part(csl::DatePartName::Day), date_part(csl::DatePartName::Year)};
    l.dates = {text, numeric};
    return l;
}

// ---------------------------------------------------------------------------
// Rendering

// An entry rendered with a style whose citation layout is the elements
// given, through the real renderer.
struct RenderFixture {
    csl::IndependentStyle style;
    std::vector<csl::Locale> files{english()};
    Entry item = book();
    CiteInfo cite;
    std::optional<std::string> request_locale;
    RenderMode mode = RenderMode::Unrestricted;
    csl::Variable mode_variable{};
    RenderPurpose purpose = RenderPurpose::Display;

    LocaleData data() const {
        LocaleData d;
        d.locale = request_locale;
        d.style = &style;
        d.locale_files = files;
        return d;
    }
    RenderContext context() const {
        RenderContext ctx(data(), item, cite, std::nullopt, request_locale);
        ctx.render_mode = mode;
        ctx.render_mode_variable = mode_variable;
        ctx.purpose = purpose;
        return ctx;
    }
    // The tree of the layout children.
    ElemChildren tree(csl::Elements layout) {
        style.citation.layout.children = std::move(layout);
        style.compiled = csl::CompiledSlot{};  // the style changed: its compiled form goes
        RenderContext ctx = context();
        render_layout_children(style.citation.layout, ctx);
        return writing_finish(std::move(ctx.writing));
    }
    ElemChildren tree(csl::ElementValue element) { return tree(csl::Elements{el(std::move(element))}); }
    std::string text(csl::Elements layout) { return elem_children_to_plain_text(tree(std::move(layout))); }
    std::string text(csl::ElementValue element) { return text(csl::Elements{el(std::move(element))}); }
};

}  // namespace tessel::engine::testing
