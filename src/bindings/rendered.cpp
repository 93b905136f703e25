// RenderedDocument and Rendered.
#include "bindings/pending.hpp"

namespace tessel::bindings {

namespace {
py::ClassDef rendered_document_definition() { return {"tessel_core.RenderedDocument", nullptr, {}}; }
py::ClassDef rendered_definition() { return {"tessel_core.Rendered", nullptr, {}}; }
}  // namespace

py::TypeCell& rendered_document_cell() {
    static py::TypeCell cell = py::make_cell<PendingClass<false>>("RenderedDocument", &rendered_document_definition);
    return cell;
}

py::TypeCell& rendered_cell() {
    static py::TypeCell cell = py::make_cell<PendingClass<false>>("Rendered", &rendered_definition);
    return cell;
}

}  // namespace tessel::bindings
