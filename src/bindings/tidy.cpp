// TidyOptions, TidyResult, TidyWarning and tidy_bibtex.
#include "bindings/tidy.hpp"

#include <string>

#include "bindings/classes.hpp"
#include "bindings/errors.hpp"
#include "platform/python/convert.hpp"
#include "platform/python/gil.hpp"
#include "platform/python/module.hpp"
#include "raw/quote.hpp"
#include "tidy/driver.hpp"

namespace tessel::bindings {

using py::Ref;
using tidy::TidyOptions;

namespace {

using TidyOptionsClass = py::PyClass<TidyOptions, tidy_options_cell>;

struct WarningRecord {
    std::string code;
    std::string message;
    std::optional<std::string> rule;
};

struct TidyResultValue {
    std::string bibtex;
    std::vector<WarningRecord> warnings;
    std::uint64_t count = 0;
};

using TidyResultClass = py::PyClass<TidyResultValue, tidy_result_cell>;

using TidyWarningClass = py::PyClass<WarningRecord, tidy_warning_cell>;

// --- TidyOptions construction -------------------------------------------------

std::string quoted(std::string_view name) { return raw::quote_debug(name); }

[[noreturn]] void option_type_error(std::string_view keyword, std::string_view what) {
    py::raise(PyExc_TypeError, quoted(keyword) + " " + std::string(what));
}

bool to_flag(PyObject* value, std::string_view keyword) {
    std::optional<bool> flag = value == Py_None ? std::nullopt : py::as_bool(value);
    if (!flag) option_type_error(keyword, "must be a bool");
    return *flag;
}

std::uint64_t to_option_count(PyObject* value, std::string_view keyword) {
    // bool is an int subclass and would otherwise pass as 0 or 1.
    std::optional<std::uint64_t> count =
        PyBool_Check(value) || value == Py_None ? std::nullopt : py::as_count(value);
    if (!count) option_type_error(keyword, "must be an integer");
    return *count;
}

std::optional<std::uint64_t> to_switch_or_count(PyObject* value, std::string_view keyword,
                                                std::uint64_t switch_value) {
    if (value == Py_None) return std::nullopt;
    if (std::optional<bool> flag = py::as_bool(value))
        return *flag ? std::optional<std::uint64_t>(switch_value) : std::nullopt;
    return to_option_count(value, keyword);
}

std::vector<std::string> to_name_list(PyObject* value, std::string_view keyword) {
    if (value == Py_None) return {};
    return py::to_text_list(value, quoted(keyword) + " must be an iterable of strings");
}

template <std::size_t N>
std::optional<std::vector<std::string>> to_switch_or_names(PyObject* value, std::string_view keyword,
                                                            const std::array<std::string_view, N>& switch_list) {
    if (value == Py_None) return std::nullopt;
    if (std::optional<bool> flag = py::as_bool(value)) {
        if (!*flag) return std::nullopt;
        return std::vector<std::string>(switch_list.begin(), switch_list.end());
    }
    return to_name_list(value, keyword);
}

TidyOptions build_options(PyObject* kwargs) {
    TidyOptions options;
    if (!kwargs || PyDict_Size(kwargs) == 0) return options;

    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
        std::string name = py::text_of(key);
        bool known = false;
        for (std::string_view option : tidy::tidy_option_names) known = known || option == name;
        if (!known) py::raise(PyExc_ValueError, "unknown tidy option " + quoted(name));
    }

    auto given = [&](const char* keyword) { return PyDict_GetItemString(kwargs, keyword); };
    static constexpr std::array<std::string_view, 1> title_list = {"title"};

    if (PyObject* v = given("omit")) options.omit = to_name_list(v, "omit");
    if (PyObject* v = given("curly")) options.curly = to_flag(v, "curly");
    if (PyObject* v = given("numeric")) options.numeric = to_flag(v, "numeric");
    if (PyObject* v = given("months")) options.months = to_flag(v, "months");
    if (PyObject* v = given("space")) options.space = to_option_count(v, "space");
    if (PyObject* v = given("tab")) options.tab = to_flag(v, "tab");
    if (PyObject* v = given("align")) options.align = to_switch_or_count(v, "align", 14);
    if (PyObject* v = given("blank_lines")) options.blank_lines = to_flag(v, "blank_lines");
    if (PyObject* v = given("sort")) options.sort = to_switch_or_names(v, "sort", tidy::default_sort_key_names);
    if (PyObject* v = given("duplicates"); v && v != Py_None) {
        std::vector<tidy::DuplicateRule> rules;
        for (const std::string& text : to_name_list(v, "duplicates")) {
            std::optional<tidy::DuplicateRule> rule = tidy::duplicate_rule_from_name(text);
            if (!rule) py::raise(PyExc_ValueError, "unknown duplicate rule " + quoted(text));
            rules.push_back(*rule);
        }
        options.duplicates = std::move(rules);
    }
    if (PyObject* v = given("merge"); v && v != Py_None) {
        if (!PyUnicode_Check(v)) option_type_error("merge", "must be a string");
        std::string text = py::text_of(v);
        std::optional<tidy::MergeStrategy> strategy = tidy::merge_strategy_from_name(text);
        if (!strategy) py::raise(PyExc_ValueError, "unknown merge strategy " + quoted(text));
        options.merge = *strategy;
    }
    if (PyObject* v = given("strip_enclosing_braces"))
        options.strip_enclosing_braces = to_flag(v, "strip_enclosing_braces");
    if (PyObject* v = given("drop_all_caps")) options.drop_all_caps = to_flag(v, "drop_all_caps");
    if (PyObject* v = given("escape")) options.escape = to_flag(v, "escape");
    if (PyObject* v = given("sort_fields"))
        options.sort_fields = to_switch_or_names(v, "sort_fields", tidy::default_sort_field_names);
    if (PyObject* v = given("strip_comments")) options.strip_comments = to_flag(v, "strip_comments");
    if (PyObject* v = given("trailing_commas")) options.trailing_commas = to_flag(v, "trailing_commas");
    if (PyObject* v = given("encode_urls")) options.encode_urls = to_flag(v, "encode_urls");
    if (PyObject* v = given("tidy_comments")) options.tidy_comments = to_flag(v, "tidy_comments");
    if (PyObject* v = given("remove_empty_fields")) options.remove_empty_fields = to_flag(v, "remove_empty_fields");
    if (PyObject* v = given("remove_duplicate_fields"))
        options.remove_duplicate_fields = to_flag(v, "remove_duplicate_fields");
    if (PyObject* v = given("generate_keys"); v && v != Py_None) {
        if (std::optional<bool> flag = py::as_bool(v)) {
            if (*flag) options.generate_keys = std::string(tidy::default_key_template);
            else options.generate_keys.reset();
        } else if (PyUnicode_Check(v)) {
            options.generate_keys = py::text_of(v);
        } else {
            option_type_error("generate_keys", "must be a bool or string");
        }
    }
    if (PyObject* v = given("max_authors"); v && v != Py_None) options.max_authors = to_option_count(v, "max_authors");
    if (PyObject* v = given("lowercase")) options.lowercase = to_flag(v, "lowercase");
    if (PyObject* v = given("enclosing_braces"))
        options.enclosing_braces = to_switch_or_names(v, "enclosing_braces", title_list);
    if (PyObject* v = given("remove_braces")) options.remove_braces = to_switch_or_names(v, "remove_braces", title_list);
    if (PyObject* v = given("wrap")) options.wrap = to_switch_or_count(v, "wrap", 80);
    return options;
}

PyObject* tidy_options_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
    return py::call_guard([&] {
        Py_ssize_t nargs = args ? PyTuple_Size(args) : 0;
        if (nargs > 0)
            py::raise(PyExc_TypeError, "TidyOptions.__new__() takes 0 positional arguments but " +
                                           std::to_string(nargs) + (nargs == 1 ? " was" : " were") + " given");
        return py::make_object<TidyOptionsClass>(build_options(kwargs)).release();
    });
}

PyObject* tidy_options_repr(py::Object<TidyOptionsClass>& self) {
    const TidyOptions& o = self.value;
    std::string text = "TidyOptions(space=" + std::to_string(o.space) +
                       ", align=" + (o.align ? std::to_string(*o.align) : std::string("None")) +
                       ", lowercase=" + (o.lowercase ? "true" : "false") +
                       ", escape=" + (o.escape ? "true" : "false") + ")";
    return py::make_text(text).release();
}

// --- TidyResult and TidyWarning -------------------------------------------------

PyObject* result_bibtex(py::Object<TidyResultClass>& self) { return py::make_text(self.value.bibtex).release(); }

PyObject* result_warnings(py::Object<TidyResultClass>& self) {
    const auto& records = self.value.warnings;
    Ref list = py::check(PyList_New(static_cast<Py_ssize_t>(records.size())));
    for (std::size_t i = 0; i < records.size(); ++i)
        py::check_status(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i),
                                        py::make_object<TidyWarningClass>(records[i]).release()));
    return list.release();
}

PyObject* result_count(py::Object<TidyResultClass>& self) {
    return py::check(PyLong_FromUnsignedLongLong(self.value.count)).release();
}

PyObject* result_repr(py::Object<TidyResultClass>& self) {
    return py::make_text("TidyResult(" + std::to_string(self.value.count) + " entries, " +
                         std::to_string(self.value.warnings.size()) + " warnings)")
        .release();
}

PyObject* warning_code(py::Object<TidyWarningClass>& self) { return py::make_text(self.value.code).release(); }
PyObject* warning_message(py::Object<TidyWarningClass>& self) { return py::make_text(self.value.message).release(); }
PyObject* warning_rule(py::Object<TidyWarningClass>& self) {
    if (!self.value.rule) return Py_NewRef(Py_None);
    return py::make_text(*self.value.rule).release();
}

PyObject* warning_repr(py::Object<TidyWarningClass>& self) {
    const WarningRecord& w = self.value;
    return py::make_text("TidyWarning(code=" + quoted(w.code) + ", rule=" + (w.rule ? quoted(*w.rule) : "None") +
                         ", message=" + quoted(w.message) + ")")
        .release();
}

PyGetSetDef result_getset[] = {
    {"bibtex", py::getter<TidyResultClass, result_bibtex>, nullptr, nullptr, nullptr},
    {"warnings", py::getter<TidyResultClass, result_warnings>, nullptr, nullptr, nullptr},
    {"count", py::getter<TidyResultClass, result_count>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef warning_getset[] = {
    {"code", py::getter<TidyWarningClass, warning_code>, nullptr, nullptr, nullptr},
    {"rule", py::getter<TidyWarningClass, warning_rule>, nullptr, nullptr, nullptr},
    {"message", py::getter<TidyWarningClass, warning_message>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- tidy_bibtex ----------------------------------------------------------------

constexpr py::Param tidy_bibtex_params[] = {
    {"source"},
    {"options", py::ParamKind::KeywordOnly, false},
};
constexpr py::Signature tidy_bibtex_signature{"tidy_bibtex", tidy_bibtex_params};

PyObject* tidy_bibtex(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<2> slots;
        py::match_arguments(tidy_bibtex_signature, args, nargs, kwnames, slots);
        std::string source = py::to_text(slots[0], "source");
        TidyOptions options = options_argument(slots[1]);
        auto outcome = py::without_gil([&] {
            auto result = tidy::run_tidy(source, options);
            std::string().swap(source);
            return result;
        });
        return tidy_outcome_to_python(std::move(outcome)).release();
    });
}

PyMethodDef tidy_bibtex_definition = {
    "tidy_bibtex",
    py::method_fn(&tidy_bibtex),
    METH_FASTCALL | METH_KEYWORDS,
    "tidy_bibtex(source, *, options=None)\n--\n\n",
};

py::ClassDef tidy_options_definition() {
    return {"tessel_core.TidyOptions",
            "TidyOptions(*, omit=None, curly=False, numeric=False, months=False, space=2, tab=False, align=14, "
            "blank_lines=False, sort=None, duplicates=None, merge=None, strip_enclosing_braces=False, "
            "drop_all_caps=False, escape=True, sort_fields=None, strip_comments=False, trailing_commas=False, "
            "encode_urls=False, tidy_comments=True, remove_empty_fields=False, remove_duplicate_fields=True, "
            "generate_keys=None, max_authors=None, lowercase=True, enclosing_braces=None, remove_braces=None, "
            "wrap=None)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&tidy_options_new)},
             {Py_tp_repr, py::slot_fn(&py::unary<TidyOptionsClass, tidy_options_repr>)}}};
}

py::ClassDef tidy_result_definition() {
    return {"tessel_core.TidyResult", nullptr,
            {{Py_tp_getset, result_getset}, {Py_tp_repr, py::slot_fn(&py::unary<TidyResultClass, result_repr>)}}};
}

py::ClassDef tidy_warning_definition() {
    return {"tessel_core.TidyWarning", nullptr,
            {{Py_tp_getset, warning_getset}, {Py_tp_repr, py::slot_fn(&py::unary<TidyWarningClass, warning_repr>)}}};
}

WarningRecord warning_record(tidy::TidyWarning warning) {
    WarningRecord record;
    if (warning.kind.code == tidy::TidyWarningCode::MissingKey) {
        record.code = "missing_key";
    } else {
        record.code = "duplicate_entry";
        record.rule = std::string(tidy::duplicate_rule_name(warning.kind.rule));
    }
    record.message = std::move(warning.message);
    return record;
}

}  // namespace

TidyOptions options_argument(PyObject* value) {
    if (!value || value == Py_None) return TidyOptions{};
    PyTypeObject* type = py::type_object(tidy_options_cell());
    if (Py_TYPE(value) != type) py::with_note("options", [&] { py::raise_not_instance(value, "TidyOptions"); });
    auto& object = py::object_of<TidyOptionsClass>(value);
    py::SharedClaim claim(object.claims);
    return object.value;  // a deep copy: the tidier works on its own record
}

Ref tidy_outcome_to_python(Result<tidy::TidyReport, tidy::TidyFailure> outcome) {
    if (outcome) {
        tidy::TidyReport& report = *outcome;
        TidyResultValue value;
        value.bibtex = std::move(report.bibtex);
        value.count = report.count;
        value.warnings.reserve(report.warnings.size());
        for (tidy::TidyWarning& warning : report.warnings) value.warnings.push_back(warning_record(std::move(warning)));
        return py::make_object<TidyResultClass>(std::move(value));
    }
    tidy::TidyFailure& failure = outcome.error();
    if (failure.kind == tidy::TidyFailure::Kind::Message) raise_error(ErrorClass::TidyError, failure.message);

    PyObject* type = exception_type(ErrorClass::TidySyntaxError);
    Ref message = py::make_text(failure.message);
    Ref error = py::check(PyObject_CallFunctionObjArgs(type, message.get(), nullptr));
    auto set = [&](const char* name, PyObject* value) {
        // A failed attribute is dropped; the exception is raised all the same.
        Ref owned = Ref::steal(value);
        if (!owned || PyObject_SetAttrString(error.get(), name, owned.get()) == -1) PyErr_Clear();
    };
    set("line", PyLong_FromUnsignedLongLong(failure.line));
    set("column", PyLong_FromUnsignedLongLong(failure.column));
    set("byte", PyLong_FromUnsignedLongLong(failure.byte));
    set("character", failure.character ? PyUnicode_FromOrdinal(static_cast<int>(*failure.character))
                                       : Py_NewRef(Py_None));
    set("message", PyUnicode_FromStringAndSize(failure.message.data(),
                                               static_cast<Py_ssize_t>(failure.message.size())));
    PyErr_SetObject(type, error.get());
    py::throw_error_already_set();
}

PyMethodDef* tidy_bibtex_method() { return &tidy_bibtex_definition; }

py::TypeCell& tidy_options_cell() {
    return py::static_cell<TidyOptionsClass>("TidyOptions", &tidy_options_definition);
}
py::TypeCell& tidy_result_cell() { return py::static_cell<TidyResultClass>("TidyResult", &tidy_result_definition); }
py::TypeCell& tidy_warning_cell() {
    return py::static_cell<TidyWarningClass>("TidyWarning", &tidy_warning_definition);
}

}  // namespace tessel::bindings
