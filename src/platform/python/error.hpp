// Errors at the Python boundary.
//
// Inside a binding call, a Python exception that is already set travels to
// the call guard as the C++ exception ErrorAlreadySet; the guard returns the
// interpreter's error value. Every other C++ exception is turned into a
// Python one there: std::bad_alloc into MemoryError, anything else (a broken
// invariant, tessel::InternalError) into the private BaseException subclass
// "tessel_core.InternalError", with a report on standard error. Nothing
// escapes into the interpreter.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "platform/base/internal_error.hpp"
#include "platform/python/ref.hpp"

namespace tessel::py {

// A Python exception is set; unwind to the call guard.
struct ErrorAlreadySet {};

[[noreturn]] void throw_error_already_set();
// Throws ErrorAlreadySet when p is null, else returns it as a Ref.
Ref check(PyObject* p);
// Throws ErrorAlreadySet when status is -1.
void check_status(int status);

// Sets the exception of class type with message text, then throws.
[[noreturn]] void raise(PyObject* type, std::string_view message);

// Sets an exception of type `type` called with `message` as its only argument.
void set_error(PyObject* type, std::string_view message);

// Attaches a note ("while processing 'name'") to the exception that is set.
void add_note_to_current(std::string_view note);
inline std::string processing_note(std::string_view name) {
    return "while processing '" + std::string(name) + "'";
}

// The private exception class for broken invariants (not in the module).
PyObject* internal_error_type();
// Reports message on standard error and sets the internal-error exception.
void set_internal_error(std::string_view message);

// Sets the Python exception for the C++ exception being handled.
void translate_current_exception() noexcept;

// Reports `message` as a RuntimeError through the unraisable-error hook,
// keeping any exception that was already set.
void report_unraisable(std::string_view message, PyObject* context) noexcept;

template <class F>
PyObject* call_guard(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        translate_current_exception();
        return nullptr;
    }
}

template <class F>
int call_guard_status(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        translate_current_exception();
        return -1;
    }
}

}  // namespace tessel::py
