#include "platform/python/convert.hpp"

#include <cstring>

namespace tessel::py {

std::string type_name(PyObject* obj) {
    Ref name = Ref::steal(PyType_GetName(Py_TYPE(obj)));
    if (!name) {
        PyErr_Clear();
        return "?";
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(name.get(), &size);
    if (!data) {
        PyErr_Clear();
        return "?";
    }
    return std::string(data, static_cast<std::size_t>(size));
}

void raise_not_instance(PyObject* obj, std::string_view expected) {
    if (obj == Py_None) raise(PyExc_TypeError, "'None' is not an instance of '" + std::string(expected) + "'");
    raise(PyExc_TypeError, "'" + type_name(obj) + "' object is not an instance of '" + std::string(expected) + "'");
}

std::string text_of(PyObject* obj, bool reject_nul) {
    if (!PyUnicode_Check(obj)) raise_not_instance(obj, "str");
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (!data) throw_error_already_set();
    if (reject_nul && std::memchr(data, '\0', static_cast<std::size_t>(size)))
        raise(PyExc_ValueError, "embedded null byte");
    return std::string(data, static_cast<std::size_t>(size));
}

std::string to_text(PyObject* obj, std::string_view name, bool reject_nul) {
    return with_note(name, [&] { return text_of(obj, reject_nul); });
}

std::string to_path(PyObject* obj, std::string_view name) {
    return with_note(name, [&] {
        Ref path = check(PyOS_FSPath(obj));
        // Paths are text here: a bytes path is refused like any non-str.
        if (!PyUnicode_Check(path.get())) raise_not_instance(path.get(), "str");
        Ref bytes = check(PyUnicode_EncodeFSDefault(path.get()));
        char* data = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) == -1) throw_error_already_set();
        if (std::memchr(data, '\0', static_cast<std::size_t>(size))) raise(PyExc_ValueError, "embedded null byte");
        return std::string(data, static_cast<std::size_t>(size));
    });
}

std::optional<bool> as_bool(PyObject* obj) {
    if (obj == Py_True) return true;
    if (obj == Py_False) return false;
    // NumPy's bool scalars, recognised by their type without importing NumPy.
    Ref module = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__module__"));
    if (!module) {
        PyErr_Clear();
        return std::nullopt;
    }
    if (!PyUnicode_Check(module.get()) || PyUnicode_CompareWithASCIIString(module.get(), "numpy") != 0)
        return std::nullopt;
    std::string name = type_name(obj);
    if (name != "bool_" && name != "bool") return std::nullopt;
    int truth = PyObject_IsTrue(obj);
    if (truth < 0) {
        PyErr_Clear();
        return std::nullopt;
    }
    return truth != 0;
}

std::optional<std::uint64_t> as_count(PyObject* obj) {
    Ref index = Ref::steal(PyNumber_Index(obj));
    if (!index) {
        PyErr_Clear();
        return std::nullopt;
    }
    unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

std::vector<std::string> to_text_list(PyObject* obj, std::string_view not_iterable_message) {
    if (PyUnicode_Check(obj)) raise(PyExc_TypeError, not_iterable_message);
    Ref iterator = Ref::steal(PyObject_GetIter(obj));
    if (!iterator) {
        PyErr_Clear();
        raise(PyExc_TypeError, not_iterable_message);
    }
    std::vector<std::string> texts;
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) texts.push_back(text_of(item.get()));
    if (PyErr_Occurred()) throw_error_already_set();
    return texts;
}

}  // namespace tessel::py
