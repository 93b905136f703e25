// Classes whose members arrive with later work: the type exists (so the
// module's names and __all__ are complete) but nothing claims to work.
#pragma once

#include "bindings/classes.hpp"

namespace tessel::bindings {

struct PendingValue {};

template <bool Bound>
struct PendingClass {
    using Value = PendingValue;
    static constexpr bool thread_bound = Bound;
    static constexpr const char* internal_name = "";
};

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
