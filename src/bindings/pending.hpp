// Classes whose members arrive with later work: the type exists (so the
// module's names and __all__ are complete) but nothing claims to work.
#pragma once

#include "bindings/classes.hpp"

namespace tessel::bindings {

struct PendingValue {};

template <py::TypeCell& (*Cell)()>
using PendingClass = py::PyClass<PendingValue, Cell>;

// The type cell of a class whose members are not built yet.
template <py::TypeCell& (*Cell)()>
py::TypeCell& pending_cell(const char* class_name, py::ClassDef (*definition)()) {
    return py::static_cell<PendingClass<Cell>>(class_name, definition);
}

// tp_new of a class whose constructor is not built yet: matches the
// published signature first, so wrong calls still fail as they will later.
template <const py::Signature& Sig, std::size_t N>
PyObject* pending_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
    return py::call_guard([&]() -> PyObject* {
        py::ArgSlots<N> slots;
        py::match_arguments(Sig, args, kwargs, slots);
        not_built(Sig.qualname.data());
    });
}

}  // namespace tessel::bindings
