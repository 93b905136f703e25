// Style, Locale, Cite, CitationGroup, Citation and Document.
//
// A Style holds its id and a shared handle on a decoded style, which the style
// cache, other Style objects and documents may hold too; a Locale holds the
// code of a built-in locale. Both are immutable. Loading converts the
// argument, releases the interpreter lock for the core call (the style cache
// and the locale list have locks of their own), and raises on failure.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <variant>

#include "bindings/errors.hpp"
#include "bindings/pending.hpp"
#include "library/read.hpp"
#include "platform/python/convert.hpp"
#include "platform/python/gil.hpp"
#include "platform/python/module.hpp"
#include "raw/quote.hpp"
#include "style/archive.hpp"
#include "style/cache.hpp"

namespace tessel::bindings {

namespace {

using py::Param;
using py::ParamKind;

// --- Style and Locale --------------------------------------------------------------------

struct StyleValue {
    std::string id;
    style::SharedStyle style;
};

struct LocaleValue {
    std::string code;
};

using StyleClass = py::PyClass<StyleValue, style_cell>;
using LocaleClass = py::PyClass<LocaleValue, locale_cell>;

[[noreturn]] void raise_style_error(const style::StyleLoadError& error) {
    switch (error.kind) {
        case style::StyleLoadErrorKind::LockPoisoned: raise_error(ErrorClass::TesselError, error.message());
        case style::StyleLoadErrorKind::DependentStyle:
            py::raise(PyExc_ValueError, "dependent CSL styles need explicit parent resolution");
        case style::StyleLoadErrorKind::InvalidXml:
        case style::StyleLoadErrorKind::UnknownBundledStyle: py::raise(PyExc_ValueError, error.message());
    }
    throw InternalError("unknown style load error kind");
}

PyObject* make_style(std::string id, Result<style::SharedStyle, style::StyleLoadError> loaded) {
    if (!loaded) raise_style_error(loaded.error());
    return py::make_object<StyleClass>(StyleValue{std::move(id), std::move(*loaded)}).release();
}

// The whole file, or the errno of the failure.
Result<std::string, int> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Err{errno};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err{errno};
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

constexpr Param name_params[] = {{"name"}};
constexpr Param xml_params[] = {{"xml"}};
constexpr Param path_params[] = {{"path"}};
constexpr Param code_params[] = {{"code"}};
constexpr py::Signature style_load_signature{"Style.load", name_params};
constexpr py::Signature style_from_xml_signature{"Style.from_xml", xml_params};
constexpr py::Signature style_from_path_signature{"Style.from_path", path_params};
constexpr py::Signature locale_load_signature{"Locale.load", code_params};

PyObject* style_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(style_load_signature, args, nargs, kwnames, slots);
        std::string name = py::to_text(slots[0], "name");
        auto loaded = py::without_gil([&] { return style::load_bundled_style(name); });
        return make_style(std::move(name), std::move(loaded));
    });
}

PyObject* style_from_xml(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(style_from_xml_signature, args, nargs, kwnames, slots);
        std::string xml = py::to_text(slots[0], "xml");
        auto loaded = py::without_gil([&] { return style::parse_style_xml(xml); });
        return make_style("xml", std::move(loaded));
    });
}

PyObject* style_from_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(style_from_path_signature, args, nargs, kwnames, slots);
        std::string path = py::to_path(slots[0], "path");
        using Outcome = std::variant<std::string, Result<style::SharedStyle, style::StyleLoadError>>;
        Outcome outcome = py::without_gil([&]() -> Outcome {
            auto bytes = read_file(path);
            if (!bytes) return "failed to read style: " + library::os_error_text(bytes.error());
            if (!library::is_valid_utf8(*bytes))
                return std::string("failed to read style: stream did not contain valid UTF-8");
            return style::parse_style_xml(*bytes);
        });
        if (auto* failure = std::get_if<std::string>(&outcome)) raise_error(ErrorClass::TesselError, *failure);
        return make_style(library::display_path(path), std::move(std::get<1>(outcome)));
    });
}

PyObject* style_id(py::Object<StyleClass>& self) { return py::make_text(self.value.id).release(); }
PyObject* style_title(py::Object<StyleClass>& self) {
    return py::make_text(self.value.style->info.title.value).release();
}
PyObject* style_repr(py::Object<StyleClass>& self) {
    return py::make_text("Style(id=" + raw::quote_debug(self.value.id) +
                         ", title=" + raw::quote_debug(self.value.style->info.title.value) + ")")
        .release();
}

PyObject* locale_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(locale_load_signature, args, nargs, kwnames, slots);
        std::string code = py::to_text(slots[0], "code");
        bool found = py::without_gil([&] {
            for (const csl::Locale& locale : style::bundled_locales())
                if (locale.lang == code) return true;
            return false;
        });
        if (!found) py::raise(PyExc_ValueError, "unknown bundled locale " + raw::quote_debug(code));
        return py::make_object<LocaleClass>(LocaleValue{std::move(code)}).release();
    });
}

PyObject* locale_code(py::Object<LocaleClass>& self) { return py::make_text(self.value.code).release(); }
PyObject* locale_repr(py::Object<LocaleClass>& self) {
    return py::make_text("Locale(code=" + raw::quote_debug(self.value.code) + ")").release();
}

PyMethodDef style_methods[] = {
    {"load", py::method_fn(&style_load), METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "load(name)\n--\n\n"},
    {"from_xml", py::method_fn(&style_from_xml), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "from_xml(xml)\n--\n\n"},
    {"from_path", py::method_fn(&style_from_path), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "from_path(path)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef style_getset[] = {
    {"id", py::getter<StyleClass, style_id>, nullptr, nullptr, nullptr},
    {"title", py::getter<StyleClass, style_title>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef locale_methods[] = {
    {"load", py::method_fn(&locale_load), METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "load(code)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef locale_getset[] = {
    {"code", py::getter<LocaleClass, locale_code>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

py::ClassDef style_definition() {
    return {"tessel_core.Style", nullptr,
            {{Py_tp_methods, style_methods},
             {Py_tp_getset, style_getset},
             {Py_tp_repr, py::slot_fn(&py::unary<StyleClass, style_repr>)}}};
}

py::ClassDef locale_definition() {
    return {"tessel_core.Locale", nullptr,
            {{Py_tp_methods, locale_methods},
             {Py_tp_getset, locale_getset},
             {Py_tp_repr, py::slot_fn(&py::unary<LocaleClass, locale_repr>)}}};
}

// --- classes still to come ------------------------------------------------------------------

constexpr Param cite_params[] = {
    {"key"},
    {"locator", ParamKind::KeywordOnly, false},
    {"label", ParamKind::KeywordOnly, false},
};
constexpr py::Signature cite_signature{"Cite.__new__", cite_params};

constexpr Param citation_group_params[] = {{"items"}};
constexpr py::Signature citation_group_signature{"CitationGroup.__new__", citation_group_params};

constexpr Param citation_params[] = {{"id"}, {"citation"}};
constexpr py::Signature citation_signature{"Citation.__new__", citation_params};

constexpr Param document_params[] = {
    {"library"},
    {"style"},
    {"locale", ParamKind::KeywordOnly, false},
};
constexpr py::Signature document_signature{"Document.__new__", document_params};

py::ClassDef cite_definition() {
    return {"tessel_core.Cite", "Cite(key, *, locator=None, label=None)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&pending_new<cite_signature, 3>)}}};
}
py::ClassDef citation_group_definition() {
    return {"tessel_core.CitationGroup", "CitationGroup(items)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&pending_new<citation_group_signature, 1>)}}};
}
py::ClassDef citation_definition() {
    return {"tessel_core.Citation", "Citation(id, citation)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&pending_new<citation_signature, 2>)}}};
}
py::ClassDef document_definition() {
    return {"tessel_core.Document", "Document(library, style, *, locale=None)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&pending_new<document_signature, 3>)}}};
}

}  // namespace

py::TypeCell& style_cell() { return py::static_cell<StyleClass>("Style", &style_definition); }
py::TypeCell& locale_cell() { return py::static_cell<LocaleClass>("Locale", &locale_definition); }
py::TypeCell& cite_cell() { return pending_cell<cite_cell>("Cite", &cite_definition); }
py::TypeCell& citation_group_cell() {
    return pending_cell<citation_group_cell>("CitationGroup", &citation_group_definition);
}
py::TypeCell& citation_cell() { return pending_cell<citation_cell>("Citation", &citation_definition); }
py::TypeCell& document_cell() { return pending_cell<document_cell>("Document", &document_definition); }

}  // namespace tessel::bindings
