// Converting arguments into owned C++ values.
//
// Every converter that fails leaves its Python exception set, with its class
// and message as made, and attaches the note "while processing '<name>'";
// then it throws ErrorAlreadySet to the call guard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/python/error.hpp"

namespace tessel::py {

// Runs convert(); on failure adds the argument's note and rethrows.
template <class F>
decltype(auto) with_note(std::string_view name, F&& convert) {
    try {
        return convert();
    } catch (const ErrorAlreadySet&) {
        add_note_to_current(processing_note(name));
        throw;
    }
}

// The __name__ of obj's type.
std::string type_name(PyObject* obj);

// TypeError "'{}' object is not an instance of '{}'", or
// "'None' is not an instance of '{}'" for None; then throws.
[[noreturn]] void raise_not_instance(PyObject* obj, std::string_view expected);

// A str (or subclass) as UTF-8, without note. With reject_nul, a NUL
// character raises ValueError "embedded null byte".
std::string text_of(PyObject* obj, bool reject_nul = false);

// The conversions of named arguments (failures carry the note).
std::string to_text(PyObject* obj, std::string_view name, bool reject_nul = false);
// A str or an os.PathLike giving a str, as the file-system path bytes.
std::string to_path(PyObject* obj, std::string_view name);

// Exactly True or False (NumPy's bool scalars too); nullopt otherwise,
// with no exception set.
std::optional<bool> as_bool(PyObject* obj);
// An int or __index__ object from 0 to 2**64-1; nullopt otherwise, with no
// exception set.
std::optional<std::uint64_t> as_count(PyObject* obj);

// Any iterable of str except a str itself. A str or a non-iterable raises
// TypeError `not_iterable_message`; an item that is not a str raises the
// instance TypeError; an iterator's own error passes through.
std::vector<std::string> to_text_list(PyObject* obj, std::string_view not_iterable_message);

}  // namespace tessel::py
