// Inheritance of formatting and name options, and the cs:names accessors.
#include "platform/csl/elements.hpp"

namespace tessel::csl {

namespace {

template <class T>
void inherit(std::optional<T>& field, const std::optional<T>& base) {
    if (!field) field = base;
}

}  // namespace

Formatting Formatting::over(const Formatting& base) const {
    Formatting merged = *this;
    inherit(merged.font_style, base.font_style);
    inherit(merged.font_variant, base.font_variant);
    inherit(merged.font_weight, base.font_weight);
    inherit(merged.text_decoration, base.text_decoration);
    inherit(merged.vertical_align, base.vertical_align);
    return merged;
}

namespace {

// Calls f(a's option, b's option) for every name option.
template <class A, class B, class F>
void each_name_option(A& a, B& b, F f) {
    f(a.and_, b.and_);
    f(a.delimiter, b.delimiter);
    f(a.delimiter_precedes_et_al, b.delimiter_precedes_et_al);
    f(a.delimiter_precedes_last, b.delimiter_precedes_last);
    f(a.et_al_min, b.et_al_min);
    f(a.et_al_use_first, b.et_al_use_first);
    f(a.et_al_subsequent_min, b.et_al_subsequent_min);
    f(a.et_al_subsequent_use_first, b.et_al_subsequent_use_first);
    f(a.et_al_use_last, b.et_al_use_last);
    f(a.form, b.form);
    f(a.initialize, b.initialize);
    f(a.initialize_with, b.initialize_with);
    f(a.name_as_sort_order, b.name_as_sort_order);
    f(a.sort_separator, b.sort_separator);
}

}  // namespace

NameOptions NameOptions::over(const NameOptions& base) const {
    NameOptions merged = *this;
    each_name_option(merged, base, [](auto& field, const auto& from) { inherit(field, from); });
    return merged;
}

bool NameOptions::leaves_unchanged(const NameOptions& base) const {
    bool unchanged = true;
    each_name_option(*this, base, [&](const auto& own, const auto& from) {
        if (own && own != from) unchanged = false;
    });
    return unchanged;
}

InheritableNameOptions InheritableNameOptions::over(const InheritableNameOptions& base) const {
    InheritableNameOptions merged{name.over(base.name), names_delimiter};
    inherit(merged.names_delimiter, base.names_delimiter);
    return merged;
}

const NamePart* Name::part(NamePartName which) const {
    for (const NamePart& p : parts)
        if (p.name == which) return &p;
    return nullptr;
}

namespace {

template <class T>
const T* first_child(const std::vector<NamesChild>& children) {
    for (const NamesChild& child : children)
        if (const T* found = std::get_if<T>(&child)) return found;
    return nullptr;
}

}  // namespace

const Name* Names::name() const { return first_child<Name>(children); }
const EtAl* Names::et_al() const { return first_child<EtAl>(children); }
const Label* Names::label() const { return first_child<Label>(children); }
const Substitute* Names::substitute() const { return first_child<Substitute>(children); }

bool Names::label_before_name() const {
    // Without a name child the names stand where it would, before the label.
    bool label_seen = false;
    for (const NamesChild& child : children) {
        if (std::holds_alternative<Name>(child)) return label_seen;
        if (std::holds_alternative<Label>(child)) label_seen = true;
    }
    return false;
}

InheritableNameOptions Names::inheritable_options() const {
    InheritableNameOptions options;
    if (const Name* n = name()) options.name = n->options;
    options.names_delimiter = delimiter;
    return options;
}

bool is_shorthand_names(const Names& inner) noexcept {
    return !inner.name() && !inner.et_al() && !inner.substitute();
}

Names merge_substitute_names(const Names& inner, const Names& outer) {
    if (!is_shorthand_names(inner)) return inner;
    Names merged;
    merged.variables = inner.variables;
    // Without a label of its own the inner element takes the outer one, in
    // its place before or after the names; it then names the inner roles.
    const bool own_label = inner.label() != nullptr;
    for (const NamesChild& child : outer.children)
        if (std::holds_alternative<Name>(child) || std::holds_alternative<EtAl>(child) ||
            (!own_label && std::holds_alternative<Label>(child)))
            merged.children.push_back(child);
    // The inner element's own label keeps its place after the names.
    for (const NamesChild& child : inner.children)
        if (std::holds_alternative<Label>(child)) merged.children.push_back(child);
    merged.delimiter = inner.delimiter ? inner.delimiter : outer.delimiter;
    merged.formatting = inner.formatting.over(outer.formatting);
    merged.affixes.prefix = inner.affixes.prefix ? inner.affixes.prefix : outer.affixes.prefix;
    merged.affixes.suffix = inner.affixes.suffix ? inner.affixes.suffix : outer.affixes.suffix;
    merged.display = inner.display ? inner.display : outer.display;
    return merged;
}

}  // namespace tessel::csl
