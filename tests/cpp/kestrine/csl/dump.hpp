// Compact text dumps of output trees, so a test row shows the whole shape:
//   "AB"            a text in the default formatting
//   "x"/i           italic (i), small caps (c), bold (b), light (l),
//                   underline (u), baseline/sup/sub (B/^/_)
//   elem(meta,display)[...]   an element and its children
//   math(x)  link("t"->url)  ph(3)
#pragma once

#include <string>

#include "kestrine/csl/tree.hpp"

namespace tessel::engine::testing {

inline std::string dump_formatting(const Formatting& f) {
    std::string out;
    if (f.font_style == FontStyle::Italic) out += 'i';
    if (f.font_variant == FontVariant::SmallCaps) out += 'c';
    if (f.font_weight == FontWeight::Bold) out += 'b';
    if (f.font_weight == FontWeight::Light) out += 'l';
    if (f.text_decoration == TextDecoration::Underline) out += 'u';
    if (f.vertical_align == VerticalAlign::Baseline) out += 'B';
    if (f.vertical_align == VerticalAlign::Sup) out += '^';
    if (f.vertical_align == VerticalAlign::Sub) out += '_';
    return out.empty() ? out : "/" + out;
}

inline const char* meta_name(ElemMetaKind kind) {
    switch (kind) {
        case ElemMetaKind::Names: return "names";
        case ElemMetaKind::Date: return "date";
        case ElemMetaKind::Text: return "text";
        case ElemMetaKind::Number: return "number";
        case ElemMetaKind::Label: return "label";
        case ElemMetaKind::CitationNumber: return "citation-number";
        case ElemMetaKind::Name: return "name";
        case ElemMetaKind::Entry: return "entry";
        case ElemMetaKind::CitationLabel: return "citation-label";
        case ElemMetaKind::NameList: return "name-list";
    }
    return "?";
}

inline const char* display_name(ElemDisplay display) {
    switch (display) {
        case ElemDisplay::Block: return "block";
        case ElemDisplay::LeftMargin: return "left-margin";
        case ElemDisplay::RightInline: return "right-inline";
        case ElemDisplay::Indent: return "indent";
    }
    return "?";
}

std::string dump(const ElemChildren& children);

inline std::string dump(const ElemChild& child) {
    if (const Formatted* t = child.text()) return "\"" + t->text + "\"" + dump_formatting(t->formatting);
    if (const Markup* m = child.markup()) return "math(" + m->text + ")";
    if (const Link* l = child.link()) return "link(\"" + l->text.text + "\"->" + l->url + ")" + dump_formatting(l->text.formatting);
    if (const Transparent* p = child.transparent()) return "ph(" + std::to_string(p->cite_idx) + ")";
    const Elem& e = *child.elem();
    std::string out = "elem(";
    if (e.meta) out += meta_name(e.meta->kind);
    if (e.display) {
        out += ',';
        out += display_name(*e.display);
    }
    return out + ")[" + dump(e.children) + "]";
}

inline std::string dump(const ElemChildren& children) {
    std::string out;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i) out += ' ';
        out += dump(children[i]);
    }
    return out;
}

}  // namespace tessel::engine::testing
