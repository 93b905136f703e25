// RenderedDocument and Rendered.
#include "bindings/pending.hpp"

namespace tessel::bindings {

namespace {
py::ClassDef rendered_document_definition() { return {"tessel_core.RenderedDocument", nullptr, {}}; }
py::ClassDef rendered_definition() { return {"tessel_core.Rendered", nullptr, {}}; }
}  // namespace

py::TypeCell& rendered_document_cell() {
    return pending_cell<rendered_document_cell>("RenderedDocument", &rendered_document_definition);
}
py::TypeCell& rendered_cell() { return pending_cell<rendered_cell>("Rendered", &rendered_definition); }

}  // namespace tessel::bindings
