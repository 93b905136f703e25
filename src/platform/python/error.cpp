/*
 * Converts between the interpreter's error indicator and C++ exceptions: check and check_status
 * turn a null result or a -1 status into ErrorAlreadySet, and raise and set_error set a Python
 * exception from text. translate_current_exception maps a caught C++ exception back onto the
 * indicator for the call guards. add_note_to_current and report_unraisable fetch the pending
 * error, work on it, and restore it, so the caller's error survives.
 */
#include "platform/python/error.hpp"

#include <cstdio>

namespace tessel::py {

void throw_error_already_set() { throw ErrorAlreadySet{}; }

// p must be a new reference, because the Ref takes it over and releases it on destruction.
Ref check(PyObject* p) {
    if (!p) throw ErrorAlreadySet{};
    return Ref::steal(p);
}

void check_status(int status) {
    if (status == -1) throw ErrorAlreadySet{};
}

void set_error(PyObject* type, std::string_view message) {
    Ref text = Ref::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    // If the text cannot be made, the error from the failed conversion stays set instead of type.
    if (!text) return;
    PyErr_SetObject(type, text.get());
}

void raise(PyObject* type, std::string_view message) {
    set_error(type, message);
    throw ErrorAlreadySet{};
}

void add_note_to_current(std::string_view note) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type) return;
    // Normalising makes value an exception instance, so add_note can be called on it.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value) {
        Ref text = Ref::steal(PyUnicode_FromStringAndSize(note.data(), static_cast<Py_ssize_t>(note.size())));
        Ref name = Ref::steal(PyUnicode_FromString("add_note"));
        if (text && name) {
            Ref result = Ref::steal(PyObject_CallMethodObjArgs(value, name.get(), text.get(), nullptr));
            if (!result) PyErr_Clear();  // keep the original error rather than the note's
        } else {
            PyErr_Clear();
        }
        if (traceback) PyException_SetTraceback(value, traceback);
    }
    PyErr_Restore(type, value, traceback);
}

PyObject* internal_error_type() {
    // Created once per process, with the lock held; never released.
    static PyObject* type = PyErr_NewException("tessel_core.InternalError", PyExc_BaseException, nullptr);
    return type;
}

void set_internal_error(std::string_view message) {
    std::fprintf(stderr, "tessel_core: internal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    PyObject* type = internal_error_type();
    if (!type) {
        // Could not even make the class: the interpreter's error stays set.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "tessel_core internal error");
        return;
    }
    set_error(type, message);
}

void translate_current_exception() noexcept {
    try {
        // Rethrows the exception being handled, so this must run inside a catch block.
        // std::bad_alloc is caught ahead of std::exception because it derives from it; caught
        // later, it would become an internal error.
        throw;
    } catch (const ErrorAlreadySet&) {
        if (!PyErr_Occurred()) set_internal_error("an error was signalled but none was set");
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const InternalError& e) {
        set_internal_error(e.what());
    } catch (const std::exception& e) {
        set_internal_error(e.what());
    } catch (...) {
        set_internal_error("unknown C++ exception");
    }
}

void report_unraisable(std::string_view message, PyObject* context) noexcept {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    set_error(PyExc_RuntimeError, message);
    PyErr_WriteUnraisable(context);
    PyErr_Restore(type, value, traceback);
}

}  // namespace tessel::py
