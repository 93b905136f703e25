// TidyOptions, TidyResult, TidyWarning and tidy_bibtex.
#include "bindings/pending.hpp"
#include "platform/python/convert.hpp"

namespace tessel::bindings {

namespace {

using py::Param;
using py::ParamKind;

constexpr const char* option_names[] = {
    "omit", "curly", "numeric", "months", "space", "tab", "align", "blank_lines", "sort",
    "duplicates", "merge", "strip_enclosing_braces", "drop_all_caps", "escape", "sort_fields",
    "strip_comments", "trailing_commas", "encode_urls", "tidy_comments", "remove_empty_fields",
    "remove_duplicate_fields", "generate_keys", "max_authors", "lowercase", "enclosing_braces",
    "remove_braces", "wrap",
};

constexpr Param tidy_bibtex_params[] = {
    {"source"},
    {"options", ParamKind::KeywordOnly, false},
};
constexpr py::Signature tidy_bibtex_signature{"tidy_bibtex", tidy_bibtex_params};

PyObject* tidy_bibtex(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&]() -> PyObject* {
        py::ArgSlots<2> slots;
        py::match_arguments(tidy_bibtex_signature, args, nargs, kwnames, slots);
        std::string source = py::to_text(slots[0], "source");
        if (slots[1] && slots[1] != Py_None) {
            PyTypeObject* options_type = py::type_object(tidy_options_cell());
            if (Py_TYPE(slots[1]) != options_type)
                py::with_note("options", [&] { py::raise_not_instance(slots[1], "TidyOptions"); });
        }
        not_built("tidy_bibtex");
    });
}

PyMethodDef tidy_bibtex_definition = {
    "tidy_bibtex",
    py::method_fn(&tidy_bibtex),
    METH_FASTCALL | METH_KEYWORDS,
    "tidy_bibtex(source, *, options=None)\n--\n\n",
};

PyObject* tidy_options_new(PyTypeObject*, PyObject*, PyObject*) noexcept {
    return py::call_guard([]() -> PyObject* { not_built("TidyOptions"); });
}

py::ClassDef tidy_options_definition() {
    return {"tessel_core.TidyOptions",
            "TidyOptions(*, omit=None, curly=False, numeric=False, months=False, space=2, tab=False, align=14, "
            "blank_lines=False, sort=None, duplicates=None, merge=None, strip_enclosing_braces=False, "
            "drop_all_caps=False, escape=True, sort_fields=None, strip_comments=False, trailing_commas=False, "
            "encode_urls=False, tidy_comments=True, remove_empty_fields=False, remove_duplicate_fields=True, "
            "generate_keys=None, max_authors=None, lowercase=True, enclosing_braces=None, remove_braces=None, "
            "wrap=None)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&tidy_options_new)}}};
}
py::ClassDef tidy_result_definition() { return {"tessel_core.TidyResult", nullptr, {}}; }
py::ClassDef tidy_warning_definition() { return {"tessel_core.TidyWarning", nullptr, {}}; }

}  // namespace

PyMethodDef* tidy_bibtex_method() { return &tidy_bibtex_definition; }

const char* const* tidy_option_names(std::size_t& count) {
    count = std::size(option_names);
    return option_names;
}

py::TypeCell& tidy_options_cell() {
    static py::TypeCell cell = py::make_cell<PendingClass<false>>("TidyOptions", &tidy_options_definition);
    return cell;
}
py::TypeCell& tidy_result_cell() {
    static py::TypeCell cell = py::make_cell<PendingClass<false>>("TidyResult", &tidy_result_definition);
    return cell;
}
py::TypeCell& tidy_warning_cell() {
    static py::TypeCell cell = py::make_cell<PendingClass<false>>("TidyWarning", &tidy_warning_definition);
    return cell;
}

}  // namespace tessel::bindings
