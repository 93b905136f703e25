#include "platform/python/args.hpp"

#include <string>
#include <vector>

#include "platform/python/error.hpp"

namespace tessel::py {
namespace {

std::string plural(Py_ssize_t n, const char* word) {
    std::string out = std::to_string(n) + " " + word;
    if (n != 1) out += "s";
    return out;
}

[[noreturn]] void type_error(const std::string& message) { raise(PyExc_TypeError, message); }

// Natural-language list of quoted names: 'a', 'a' and 'b', 'a', 'b', and 'c'.
std::string name_list(const std::vector<std::string_view>& names) {
    auto quoted = [](std::string_view n) { return "'" + std::string(n) + "'"; };
    if (names.size() == 1) return quoted(names[0]);
    if (names.size() == 2) return quoted(names[0]) + " and " + quoted(names[1]);
    std::string out;
    for (std::size_t i = 0; i + 2 < names.size(); ++i) out += quoted(names[i]) + ", ";
    out += quoted(names[names.size() - 2]) + ", and " + quoted(names.back());
    return out;
}

std::string utf8_of(PyObject* text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (!data) {
        PyErr_Clear();
        return "?";
    }
    return std::string(data, static_cast<std::size_t>(size));
}

struct Matcher {
    const Signature& sig;
    std::span<PyObject*> slots;

    std::size_t positional_count() const {
        std::size_t n = 0;
        for (const Param& p : sig.params)
            if (p.kind == ParamKind::PositionalOrKeyword) ++n;
        return n;
    }

    void keyword(PyObject* name, PyObject* value, Py_ssize_t nargs) {
        if (!PyUnicode_Check(name)) type_error(std::string(sig.qualname) + "() keywords must be strings");
        std::string key = utf8_of(name);
        for (std::size_t i = 0; i < sig.params.size(); ++i) {
            if (sig.params[i].name != key) continue;
            if (slots[i] || (sig.params[i].kind == ParamKind::PositionalOrKeyword &&
                             static_cast<Py_ssize_t>(i) < nargs))
                type_error(std::string(sig.qualname) + "() got multiple values for argument '" + key + "'");
            slots[i] = value;
            return;
        }
        type_error(std::string(sig.qualname) + "() got an unexpected keyword argument '" + key + "'");
    }

    // Checks that follow keyword matching, in the interpreter's order.
    void finish(Py_ssize_t nargs) {
        const auto positional = static_cast<Py_ssize_t>(positional_count());
        if (nargs > positional) {
            Py_ssize_t required = 0;
            for (const Param& p : sig.params)
                if (p.kind == ParamKind::PositionalOrKeyword && p.required) ++required;
            Py_ssize_t kwonly_given = 0;
            for (std::size_t i = 0; i < sig.params.size(); ++i)
                if (sig.params[i].kind == ParamKind::KeywordOnly && slots[i]) ++kwonly_given;
            std::string takes = required < positional
                                    ? "from " + std::to_string(required) + " to " + std::to_string(positional) +
                                          " positional arguments"
                                    : plural(positional, "positional argument");
            std::string given = std::to_string(nargs);
            if (kwonly_given) {
                given += std::string(" positional argument") + (nargs != 1 ? "s" : "") + " (and " +
                         plural(kwonly_given, "keyword-only argument") + ")";
            }
            type_error(std::string(sig.qualname) + "() takes " + takes + " but " + given + " " +
                       (nargs == 1 && !kwonly_given ? "was" : "were") + " given");
        }
        for (ParamKind kind : {ParamKind::PositionalOrKeyword, ParamKind::KeywordOnly}) {
            std::vector<std::string_view> missing;
            for (std::size_t i = 0; i < sig.params.size(); ++i)
                if (sig.params[i].kind == kind && sig.params[i].required && !slots[i])
                    missing.push_back(sig.params[i].name);
            if (missing.empty()) continue;
            type_error(std::string(sig.qualname) + "() missing " + std::to_string(missing.size()) + " required " +
                       (kind == ParamKind::KeywordOnly ? "keyword-only" : "positional") + " argument" +
                       (missing.size() == 1 ? "" : "s") + ": " + name_list(missing));
        }
    }

    void positional(PyObject* const* args, Py_ssize_t nargs) {
        const auto positional = static_cast<Py_ssize_t>(positional_count());
        for (Py_ssize_t i = 0; i < nargs && i < positional; ++i) slots[static_cast<std::size_t>(i)] = args[i];
    }
};

}  // namespace

void match_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     std::span<PyObject*> slots) {
    for (PyObject*& slot : slots) slot = nullptr;
    Matcher m{sig, slots};
    m.positional(args, nargs);
    if (kwnames) {
        Py_ssize_t count = PyTuple_Size(kwnames);
        for (Py_ssize_t i = 0; i < count; ++i) m.keyword(PyTuple_GetItem(kwnames, i), args[nargs + i], nargs);
    }
    m.finish(nargs);
}

void match_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, std::span<PyObject*> slots) {
    for (PyObject*& slot : slots) slot = nullptr;
    Matcher m{sig, slots};
    Py_ssize_t nargs = args ? PyTuple_Size(args) : 0;
    std::vector<PyObject*> items;
    for (Py_ssize_t i = 0; i < nargs; ++i) items.push_back(PyTuple_GetItem(args, i));
    m.positional(items.data(), nargs);
    if (kwargs) {
        PyObject *key = nullptr, *value = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value)) m.keyword(key, value, nargs);
    }
    m.finish(nargs);
}

}  // namespace tessel::py
