// Style, Locale, Cite, CitationGroup, Citation and Document.
#include "bindings/pending.hpp"

namespace tessel::bindings {

namespace {

using py::Param;
using py::ParamKind;

constexpr Param cite_params[] = {
    {"key"},
    {"locator", ParamKind::KeywordOnly, false},
    {"label", ParamKind::KeywordOnly, false},
};
constexpr py::Signature cite_signature{"Cite.__new__", cite_params};

constexpr Param citation_group_params[] = {{"items"}};
constexpr py::Signature citation_group_signature{"CitationGroup.__new__", citation_group_params};

constexpr Param citation_params[] = {{"id"}, {"citation"}};
constexpr py::Signature citation_signature{"Citation.__new__", citation_params};

constexpr Param document_params[] = {
    {"library"},
    {"style"},
    {"locale", ParamKind::KeywordOnly, false},
};
constexpr py::Signature document_signature{"Document.__new__", document_params};

py::ClassDef style_definition() { return {"tessel_core.Style", nullptr, {}}; }
py::ClassDef locale_definition() { return {"tessel_core.Locale", nullptr, {}}; }

py::ClassDef cite_definition() {
    return {"tessel_core.Cite", "Cite(key, *, locator=None, label=None)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&pending_new<cite_signature, 3>)}}};
}
py::ClassDef citation_group_definition() {
    return {"tessel_core.CitationGroup", "CitationGroup(items)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&pending_new<citation_group_signature, 1>)}}};
}
py::ClassDef citation_definition() {
    return {"tessel_core.Citation", "Citation(id, citation)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&pending_new<citation_signature, 2>)}}};
}
py::ClassDef document_definition() {
    return {"tessel_core.Document", "Document(library, style, *, locale=None)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&pending_new<document_signature, 3>)}}};
}

}  // namespace

py::TypeCell& style_cell() { return pending_cell<style_cell>("Style", &style_definition); }
py::TypeCell& locale_cell() { return pending_cell<locale_cell>("Locale", &locale_definition); }
py::TypeCell& cite_cell() { return pending_cell<cite_cell>("Cite", &cite_definition); }
py::TypeCell& citation_group_cell() {
    return pending_cell<citation_group_cell>("CitationGroup", &citation_group_definition);
}
py::TypeCell& citation_cell() { return pending_cell<citation_cell>("Citation", &citation_definition); }
py::TypeCell& document_cell() { return pending_cell<document_cell>("Document", &document_definition); }

}  // namespace tessel::bindings
