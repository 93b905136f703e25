// A compact text dump of CSL rendering elements, so that a test row shows
// its input and the whole shape the reader made of it. The dump recurses:
// test inputs are shallow, and the reader bounds nesting anyway.
#pragma once

#include <string>
#include <variant>

#include "platform/csl/elements.hpp"

namespace tessel::csl::testing {

inline std::string quoted(const std::string& text) { return "\"" + text + "\""; }

inline void dump_formatting(std::string& out, const Formatting& f) {
    static const char* styles[] = {"normal", "italic", "oblique"};
    static const char* variants[] = {"normal", "small-caps"};
    static const char* weights[] = {"normal", "bold", "light"};
    static const char* decorations[] = {"none", "underline"};
    static const char* aligns[] = {"baseline", "sup", "sub"};
    if (f.font_style) out += std::string(" fs=") + styles[int(*f.font_style)];
    if (f.font_variant) out += std::string(" fv=") + variants[int(*f.font_variant)];
    if (f.font_weight) out += std::string(" fw=") + weights[int(*f.font_weight)];
    if (f.text_decoration) out += std::string(" td=") + decorations[int(*f.text_decoration)];
    if (f.vertical_align) out += std::string(" va=") + aligns[int(*f.vertical_align)];
}

inline void dump_affixes(std::string& out, const Affixes& a) {
    if (a.prefix) out += " pre=" + quoted(*a.prefix);
    if (a.suffix) out += " suf=" + quoted(*a.suffix);
}

inline void dump_display(std::string& out, const std::optional<Display>& d) {
    static const char* names[] = {"block", "left-margin", "right-inline", "indent"};
    if (d) out += std::string(" display=") + names[int(*d)];
}

inline void dump_case(std::string& out, const std::optional<TextCase>& c) {
    static const char* names[] = {"lowercase", "uppercase", "capitalize-first", "capitalize-all", "sentence", "title"};
    if (c) out += std::string(" case=") + names[int(*c)];
}

inline void dump_name_options(std::string& out, const NameOptions& o) {
    static const char* behaviors[] = {"contextual", "after-inverted-name", "always", "never"};
    static const char* forms[] = {"long", "short", "count"};
    if (o.and_) out += *o.and_ == NameAnd::Text ? " and=text" : " and=symbol";
    if (o.delimiter) out += " delim=" + quoted(*o.delimiter);
    if (o.delimiter_precedes_et_al) out += std::string(" dpea=") + behaviors[int(*o.delimiter_precedes_et_al)];
    if (o.delimiter_precedes_last) out += std::string(" dpl=") + behaviors[int(*o.delimiter_precedes_last)];
    if (o.et_al_min) out += " min=" + std::to_string(*o.et_al_min);
    if (o.et_al_use_first) out += " first=" + std::to_string(*o.et_al_use_first);
    if (o.et_al_subsequent_min) out += " smin=" + std::to_string(*o.et_al_subsequent_min);
    if (o.et_al_subsequent_use_first) out += " sfirst=" + std::to_string(*o.et_al_subsequent_use_first);
    if (o.et_al_use_last) out += *o.et_al_use_last ? " last" : " no-last";
    if (o.form) out += std::string(" form=") + forms[int(*o.form)];
    if (o.initialize) out += *o.initialize ? " init" : " no-init";
    if (o.initialize_with) out += " iw=" + quoted(*o.initialize_with);
    if (o.name_as_sort_order) out += *o.name_as_sort_order == NameAsSortOrder::First ? " nso=first" : " nso=all";
    if (o.sort_separator) out += " sep=" + quoted(*o.sort_separator);
}

inline void dump_elements(std::string& out, const Elements& elements);

inline void dump_label(std::string& out, const Label& label) {
    static const char* plurals[] = {"contextual", "always", "never"};
    out += "label(";
    if (label.variable) out += std::string(name_of(*label.variable)) + " ";
    out += std::string(name_of(label.form)) + " " + plurals[int(label.plural)];
    dump_formatting(out, label.formatting);
    dump_affixes(out, label.affixes);
    if (label.strip_periods) out += " strip";
    dump_case(out, label.text_case);
    out += ")";
}

inline void dump_conditions(std::string& out, const Conditions& c) {
    static const char* matches[] = {"all", "any", "none"};
    static const char* positions[] = {"first", "subsequent", "ibid-with-locator", "ibid", "near-note"};
    out += std::string("match=") + matches[int(c.match)];
    if (c.disambiguate) out += *c.disambiguate ? " disambiguate" : " no-disambiguate";
    auto list = [&](const char* name, const auto& items, auto&& text) {
        if (items.empty()) return;
        out += std::string(" ") + name + "=";
        for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + std::string(text(items[i]));
    };
    list("numeric", c.is_numeric, [](Variable v) { return name_of(v); });
    list("uncertain", c.is_uncertain_date, [](DateVariable v) { return name_of(v); });
    list("locator", c.locator, [](Locator l) { return name_of(l); });
    list("position", c.position, [](Position p) { return std::string_view(positions[int(p)]); });
    list("type", c.type, [](ItemType t) { return name_of(t); });
    list("variable", c.variable, [](Variable v) { return name_of(v); });
}

inline void dump_element(std::string& out, const Element& element) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Text>) {
                out += "text(";
                std::visit(
                    [&](const auto& s) {
                        using S = std::decay_t<decltype(s)>;
                        if constexpr (std::is_same_v<S, TextVariable>)
                            out += "var:" + std::string(name_of(s.variable)) + " " + std::string(name_of(s.form));
                        else if constexpr (std::is_same_v<S, TextMacro>)
                            out += "macro:" + s.name;
                        else if constexpr (std::is_same_v<S, TextTerm>)
                            out += "term:" + std::string(name_of(s.term)) + " " + std::string(name_of(s.form)) +
                                   (s.plural ? " plural" : "");
                        else
                            out += "value:" + quoted(s.value);
                    },
                    e.source);
                dump_formatting(out, e.formatting);
                dump_affixes(out, e.affixes);
                dump_display(out, e.display);
                if (e.quotes) out += " quotes";
                if (e.strip_periods) out += " strip";
                dump_case(out, e.text_case);
                out += ")";
            } else if constexpr (std::is_same_v<T, Number>) {
                static const char* forms[] = {"numeric", "ordinal", "long-ordinal", "roman"};
                out += "number(" + std::string(name_of(e.variable)) + " " + forms[int(e.form)];
                dump_formatting(out, e.formatting);
                dump_affixes(out, e.affixes);
                dump_display(out, e.display);
                dump_case(out, e.text_case);
                out += ")";
            } else if constexpr (std::is_same_v<T, Label>) {
                dump_label(out, e);
            } else if constexpr (std::is_same_v<T, Date>) {
                static const char* part_names[] = {"day", "month", "year"};
                static const char* part_forms[] = {"numeric", "numeric-leading-zeros", "ordinal", "long", "short"};
                static const char* date_parts[] = {"year", "year-month", "year-month-day"};
                out += "date(";
                out += e.variable ? std::string(name_of(*e.variable)) : std::string("-");
                if (e.form) out += *e.form == DateForm::Text ? " text" : " numeric";
                if (e.date_parts) out += std::string(" parts=") + date_parts[int(*e.date_parts)];
                if (e.delimiter) out += " delim=" + quoted(*e.delimiter);
                dump_formatting(out, e.formatting);
                dump_affixes(out, e.affixes);
                dump_display(out, e.display);
                dump_case(out, e.text_case);
                out += ")";
                if (!e.parts.empty()) {
                    out += "[";
                    for (std::size_t i = 0; i < e.parts.size(); ++i) {
                        const DatePart& p = e.parts[i];
                        out += std::string(i ? ", " : "") + part_names[int(p.name)];
                        if (p.form) out += std::string(" ") + part_forms[int(*p.form)];
                        dump_formatting(out, p.formatting);
                        dump_affixes(out, p.affixes);
                        if (p.strip_periods) out += " strip";
                        dump_case(out, p.text_case);
                        if (p.range_delimiter) out += " range=" + quoted(*p.range_delimiter);
                    }
                    out += "]";
                }
            } else if constexpr (std::is_same_v<T, Names>) {
                out += "names(";
                for (std::size_t i = 0; i < e.variables.size(); ++i)
                    out += (i ? " " : "") + std::string(name_of(e.variables[i]));
                if (e.delimiter) out += " delim=" + quoted(*e.delimiter);
                dump_formatting(out, e.formatting);
                dump_affixes(out, e.affixes);
                dump_display(out, e.display);
                out += ")[";
                for (std::size_t i = 0; i < e.children.size(); ++i) {
                    if (i) out += ", ";
                    const NamesChild& child = e.children[i];
                    if (const Name* n = std::get_if<Name>(&child)) {
                        out += "name(";
                        std::string inner;
                        dump_name_options(inner, n->options);
                        dump_formatting(inner, n->formatting);
                        dump_affixes(inner, n->affixes);
                        for (const NamePart& part : n->parts) {
                            inner += part.name == NamePartName::Given ? " given{" : " family{";
                            std::string p;
                            dump_formatting(p, part.formatting);
                            dump_case(p, part.text_case);
                            dump_affixes(p, part.affixes);
                            inner += (p.empty() ? p : p.substr(1)) + "}";
                        }
                        out += (inner.empty() ? inner : inner.substr(1)) + ")";
                    } else if (const EtAl* et_al = std::get_if<EtAl>(&child)) {
                        out += "et-al(" + std::string(name_of(et_al->csl_term()));
                        dump_formatting(out, et_al->formatting);
                        out += ")";
                    } else if (const Label* label = std::get_if<Label>(&child)) {
                        dump_label(out, *label);
                    } else {
                        out += "substitute";
                        dump_elements(out, std::get<Substitute>(child).children);
                    }
                }
                out += "]";
            } else if constexpr (std::is_same_v<T, Group>) {
                out += "group(";
                std::string inner;
                if (e.delimiter) inner += " delim=" + quoted(*e.delimiter);
                dump_formatting(inner, e.formatting);
                dump_affixes(inner, e.affixes);
                dump_display(inner, e.display);
                out += (inner.empty() ? inner : inner.substr(1)) + ")";
                dump_elements(out, e.children);
            } else {
                out += "choose[if(";
                dump_conditions(out, e.if_branch.conditions);
                out += ")";
                dump_elements(out, e.if_branch.children);
                for (const Branch& branch : e.else_if) {
                    out += ", else-if(";
                    dump_conditions(out, branch.conditions);
                    out += ")";
                    dump_elements(out, branch.children);
                }
                if (e.else_children) {
                    out += ", else";
                    dump_elements(out, *e.else_children);
                }
                out += "]";
            }
        },
        element.value);
}

inline void dump_elements(std::string& out, const Elements& elements) {
    out += "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i) out += ", ";
        dump_element(out, elements[i]);
    }
    out += "]";
}

inline std::string dump(const Elements& elements) {
    std::string out;
    dump_elements(out, elements);
    return out;
}

}  // namespace tessel::csl::testing
