// Module initialisation: the entry point, the module definition and its one
// execution step, which adds every public name in the order of __all__.
#include <string>

#include "bindings/classes.hpp"
#include "bindings/errors.hpp"
#include "platform/python/convert.hpp"
#include "platform/python/module.hpp"
#include "tidy/options.hpp"

namespace tessel::bindings {
namespace {

// Builds the extension module by multi-phase initialisation. PyInit__tessel_core only hands over
// module_definition, and the import system later runs module_exec through the single Py_mod_exec
// slot. That step first refuses a second interpreter, then adds the version and build strings, the
// exception classes and each class's type object, with the tidy and BibTeX document names last.
// Build facts come from compile-time constants chosen by preprocessor checks, so they describe the
// compiler's target, not the machine that runs the code.
constexpr std::string_view package_version = "0.0.4-rc.5";
// Lower-case names of the operating-system family and processor
// architecture this module was compiled for.
#if defined(_WIN32)
constexpr std::string_view build_os = "windows";
#elif defined(__APPLE__)
constexpr std::string_view build_os = "macos";
#elif defined(__linux__)
constexpr std::string_view build_os = "linux";
#else
constexpr std::string_view build_os = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
constexpr std::string_view build_arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::string_view build_arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
constexpr std::string_view build_arch = "x86";
#else
constexpr std::string_view build_arch = "unknown";
#endif
constexpr std::string_view build_mode = "release";

// The package version in Python's form: every "-rc." becomes "rc".
std::string python_version_string() {
    std::string out;
    std::string_view rest = package_version;
    // Each pass copies the text before the next "-rc." marker, writes "rc" in its place and skips
    // the four marker characters. For "1.2-rc.3" the loop yields "1.2rc" and leaves "3" in rest,
    // and the final append gives "1.2rc3"; a version with no marker is copied unchanged.
    for (std::size_t at; (at = rest.find("-rc.")) != std::string_view::npos;) {
        out.append(rest.substr(0, at));
        out.append("rc");
        rest.remove_prefix(at + 4);
    }
    out.append(rest);
    return out;
}

void add_class(PyObject* module, py::TypeCell& cell) {
    // A null type means a Python error is already set, so it is rethrown as it stands. The
    // attribute is named by the cell's class_name, not by the dotted type name in the class
    // definition.
    PyTypeObject* type = py::type_object_or_error(cell);
    if (!type) py::throw_error_already_set();
    py::module_add_name(module, cell.class_name, py::Ref::borrow(reinterpret_cast<PyObject*>(type)));
}

void add_exception(PyObject* module, const char* name, ErrorClass which) {
    py::module_add_name(module, name, py::Ref::borrow(exception_type(which)));
}

void register_tidy(PyObject* module) {
    add_class(module, tidy_options_cell());
    add_class(module, tidy_warning_cell());
    add_class(module, tidy_result_cell());
    const auto& names = tidy::tidy_option_names;
    // The list is made at its final length and filled slot by slot; PyList_SetItem steals the
    // item's reference, which is why each new text is released into it.
    py::Ref list = py::check(PyList_New(static_cast<Py_ssize_t>(names.size())));
    for (std::size_t i = 0; i < names.size(); ++i)
        py::check_status(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), py::make_text(names[i]).release()));
    py::module_add_name(module, "_tidy_option_names", list);
    py::Ref module_name = py::check(PyModule_GetNameObject(module));
    // The function gets the module as its self and the module's name as its __module__. It is then
    // registered under its own __name__, so the method definition alone decides the public name.
    py::Ref function = py::check(PyCFunction_NewEx(tidy_bibtex_method(), module, module_name.get()));
    py::Ref name = py::check(PyObject_GetAttrString(function.get(), "__name__"));
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(name.get(), &size);
    if (!text) py::throw_error_already_set();
    py::module_add_name(module, std::string_view(text, static_cast<std::size_t>(size)), function);
}

void register_raw_classes(PyObject* module) {
    add_class(module, bib_document_cell());
    add_class(module, bib_entry_map_cell());
    add_class(module, bib_entry_cell());
    add_class(module, bib_field_map_cell());
    add_class(module, bib_field_cell());
}

// The classes are process-wide, so the module may live in one interpreter only.
void check_single_interpreter() {
    // Static, so it lasts for the whole process. -1 means no interpreter has run the exec step
    // yet, and the first one to do so becomes the owner; a repeated exec in that same interpreter
    // passes the check.
    static std::int64_t owner = -1;
    std::int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    // The ID call reports failure as -1 with a Python error set, which is passed on unchanged.
    if (current == -1) py::throw_error_already_set();
    if (owner == -1) owner = current;
    if (owner != current)
        py::raise(PyExc_ImportError, "_tessel_core cannot be loaded in more than one interpreter per process");
}

int module_exec(PyObject* module) {
    // The lambda's 0 is the success status that a Py_mod_exec function must return.
    return py::call_guard_status([&] {
        if (!PyModule_Check(module)) py::raise_not_instance(module, "module");
        check_single_interpreter();
        // __version__ and build_info use the same conversion, so a package version "1.2-rc.3"
        // appears as "1.2rc3" in both, and build_info reads "tessel-core 1.2rc3 (linux, x86_64)"
        // on such a build.
        py::module_add_name(module, "__version__", py::make_text(python_version_string()));
        py::module_add_name(module, "build_info",
                            py::make_text("tessel-core " + python_version_string() + " (" + std::string(build_os) +
                                          ", " + std::string(build_arch) + ")"));
        py::module_add_name(module, "build_mode", py::make_text(build_mode));
        add_exception(module, "TesselError", ErrorClass::TesselError);
        add_exception(module, "MissingReferenceError", ErrorClass::MissingReferenceError);
        add_exception(module, "TidyError", ErrorClass::TidyError);
        add_exception(module, "TidySyntaxError", ErrorClass::TidySyntaxError);
        // A braced list of pointers is a std::initializer_list, so the ten cells are added in the
        // order they are written.
        for (py::TypeCell* cell : {&library_cell(), &entry_cell(), &style_cell(), &locale_cell(), &cite_cell(),
                                   &citation_group_cell(), &citation_cell(), &document_cell(),
                                   &rendered_document_cell(), &rendered_cell()})
            add_class(module, *cell);
        register_tidy(module);
        register_raw_classes(module);
        return 0;
    });
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
    {0, nullptr},
};

// m_size 0 means the module has no per-module state. The method table is null because the one
// module function is added in register_tidy.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "_tessel_core",
    "",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace tessel::bindings

// PyModuleDef_Init only returns the definition; the import system creates the module object
// afterwards and then runs module_exec on it.
PyMODINIT_FUNC PyInit__tessel_core() { return PyModuleDef_Init(&tessel::bindings::module_definition); }
