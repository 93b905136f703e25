// The module's four exception classes and raising them with a message.
#pragma once

#include <string_view>

#include "platform/python/error.hpp"

namespace tessel::bindings {

enum class ErrorClass { TesselError, MissingReferenceError, TidyError, TidySyntaxError };

// The class object (created once per process on first use), borrowed.
// A class the interpreter refuses to create is an internal error.
PyObject* exception_type(ErrorClass which);

// Raises `which` with `message` as its single argument.
[[noreturn]] void raise_error(ErrorClass which, std::string_view message);

}  // namespace tessel::bindings
