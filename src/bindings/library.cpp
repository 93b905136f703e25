// Library and Entry.
#include "bindings/pending.hpp"

namespace tessel::bindings {

namespace {
py::ClassDef library_definition() { return {"tessel_core.Library", nullptr, {}}; }
py::ClassDef entry_definition() { return {"tessel_core.Entry", nullptr, {}}; }
}  // namespace

py::TypeCell& library_cell() { return pending_cell<library_cell>("Library", &library_definition); }
py::TypeCell& entry_cell() { return pending_cell<entry_cell>("Entry", &entry_definition); }

}  // namespace tessel::bindings
