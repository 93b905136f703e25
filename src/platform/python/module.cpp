/*
 * Publishes a value on a module: module_add_name appends the name to the module's __all__ list,
 * creating the list when the attribute is missing, and then sets the attribute itself.
 */
#include "platform/python/module.hpp"

#include <string>

#include "platform/python/error.hpp"

namespace tessel::py {

Ref make_text(std::string_view text) {
    return check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

void module_add_name(PyObject* module, std::string_view name, Ref value) {
    Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        // Only a missing attribute is recovered from; any other lookup error propagates as
        // ErrorAlreadySet.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_error_already_set();
        PyErr_Clear();
        all = check(PyList_New(0));
        check_status(PyObject_SetAttrString(module, "__all__", all.get()));
    }
    if (!PyList_Check(all.get())) raise(PyExc_TypeError, "__all__ must be a list");
    Ref text = make_text(name);
    if (PyList_Append(all.get(), text.get()) == -1) {
        PyErr_Clear();
        throw InternalError("could not append __name__ to __all__");
    }
    check_status(PyObject_SetAttr(module, text.get(), value.get()));
}

}  // namespace tessel::py
