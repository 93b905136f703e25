// Library and Entry.
#include "bindings/pending.hpp"

namespace tessel::bindings {

namespace {
py::ClassDef library_definition() { return {"tessel_core.Library", nullptr, {}}; }
py::ClassDef entry_definition() { return {"tessel_core.Entry", nullptr, {}}; }
}  // namespace

py::TypeCell& library_cell() {
    static py::TypeCell cell = py::make_cell<PendingClass<false>>("Library", &library_definition);
    return cell;
}

py::TypeCell& entry_cell() {
    static py::TypeCell cell = py::make_cell<PendingClass<false>>("Entry", &entry_definition);
    return cell;
}

}  // namespace tessel::bindings
