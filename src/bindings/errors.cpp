/*
 * Creates the module's exception classes on first use and keeps each in a table indexed by its
 * ErrorClass; building a class first builds its base, so TidySyntaxError derives from TidyError,
 * which, like MissingReferenceError, derives from TesselError.
 */
#include "bindings/errors.hpp"

namespace tessel::bindings {
namespace {

struct ExceptionCell {
    const char* qualified_name;
    PyObject* type = nullptr;
};

// Indexed by the enum's value, so the order here must follow ErrorClass's order.
ExceptionCell cells[] = {
    {"tessel_core.TesselError"},
    {"tessel_core.MissingReferenceError"},
    {"tessel_core.TidyError"},
    {"tessel_core.TidySyntaxError"},
};

}  // namespace

PyObject* exception_type(ErrorClass which) {
    ExceptionCell& cell = cells[static_cast<int>(which)];
    if (cell.type) return cell.type;
    PyObject* base = PyExc_Exception;
    switch (which) {
        case ErrorClass::TesselError: break;
        case ErrorClass::MissingReferenceError:
        case ErrorClass::TidyError: base = exception_type(ErrorClass::TesselError); break;
        case ErrorClass::TidySyntaxError: base = exception_type(ErrorClass::TidyError); break;
    }
    // Lives for the rest of the process, like the module's type objects.
    PyObject* type = PyErr_NewException(cell.qualified_name, base, nullptr);
    // A failed creation leaves the cell empty, so a later call tries again.
    if (!type) throw InternalError("Failed to initialize new exception type.");
    cell.type = type;
    return type;
}

void raise_error(ErrorClass which, std::string_view message) {
    py::raise(exception_type(which), message);
}

}  // namespace tessel::bindings
