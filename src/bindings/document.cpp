// Style, Locale, Cite, CitationGroup, Citation and Document.
//
// A Style holds its id and a shared handle on a decoded style, which the style
// cache, other Style objects and documents may hold too; a Locale holds the
// code of a built-in locale. Both are immutable. Loading converts the
// argument, releases the interpreter lock for the core call (the style cache
// and the locale list have locks of their own), and raises on failure.
//
// Cite, CitationGroup and Citation hold plain copies of what they were given.
// A Document holds a locale code and handles on a loaded library and a style;
// its renderings copy the citations, render without the interpreter lock and
// hand back RenderedDocument and Rendered objects (rendered.hpp).
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "bindings/classes.hpp"
#include "bindings/errors.hpp"
#include "bindings/library.hpp"
#include "bindings/rendered.hpp"
#include "library/loaded.hpp"
#include "library/read.hpp"
#include "platform/base/file.hpp"
#include "platform/base/hash.hpp"
#include "platform/python/convert.hpp"
#include "platform/python/gil.hpp"
#include "platform/python/module.hpp"
#include "raw/quote.hpp"
#include "render/html.hpp"
#include "render/request.hpp"
#include "style/archive.hpp"
#include "style/cache.hpp"

namespace tessel::bindings {

namespace {

using py::Param;
using py::ParamKind;

// --- Style and Locale --------------------------------------------------------------------

struct StyleValue {
    // The name the style was loaded under: the bundled name for Style.load, the literal "xml" for
    // Style.from_xml, or the display form of the path for Style.from_path. Style.id and the repr
    // report it.
    std::string id;
    // A shared handle on the decoded style. document_new copies this handle under a shared claim,
    // and the title getter reads info.title.value through it on every call.
    style::SharedStyle style;
};

// Only the code is kept, and only after locale_load has found it among the bundled locales. A
// Document given a Locale copies this string, not the object.
struct LocaleValue {
    std::string code;
};

using StyleClass = py::PyClass<StyleValue, style_cell>;
using LocaleClass = py::PyClass<LocaleValue, locale_cell>;

// Maps each load failure kind to a Python exception. A poisoned lock becomes TesselError; the
// other three kinds become ValueError, and a dependent style gets a fixed message instead of
// error.message(). Each listed case ends by raising, so none falls through into the next.
[[noreturn]] void raise_style_error(const style::StyleLoadError& error) {
    switch (error.kind) {
        case style::StyleLoadErrorKind::LockPoisoned: raise_error(ErrorClass::TesselError, error.message());
        case style::StyleLoadErrorKind::DependentStyle:
            py::raise(PyExc_ValueError, "dependent CSL styles need explicit parent resolution");
        case style::StyleLoadErrorKind::InvalidXml:
        case style::StyleLoadErrorKind::UnknownBundledStyle: py::raise(PyExc_ValueError, error.message());
    }
    // Reached only when kind holds a value the switch does not list.
    throw InternalError("unknown style load error kind");
}

// Raises for a failed load; otherwise it wraps the id and the style handle in a new Style and
// returns a new reference. The loaders call it only after without_gil has returned, since raising
// and creating objects need the interpreter lock.
PyObject* make_style(std::string id, Result<style::SharedStyle, style::StyleLoadError> loaded) {
    if (!loaded) raise_style_error(loaded.error());
    return py::make_object<StyleClass>(StyleValue{std::move(id), std::move(*loaded)}).release();
}

// The style file's text, or why it cannot be had.
Result<std::string, std::string> read_style_text(const std::string& path) {
    // A missing file, a directory or an unreadable path all come back as an error value, never as
    // an exception, so the caller can run this without the lock.
    auto bytes = read_regular_file(path);
    // Each read failure kind becomes a message prefixed "failed to read style: ". The
    // out-of-memory case also names the size the read needed, e.g. "not enough memory for the 2048
    // bytes of a.csl".
    if (!bytes) {
        const ReadFileError& error = bytes.error();
        switch (error.kind) {
            case ReadFileErrorKind::System:
                return Err{"failed to read style: " + library::os_error_text(error.os_error)};
            case ReadFileErrorKind::NotRegularFile:
                return Err{"failed to read style: " + library::display_path(path) + " is not a regular file"};
            case ReadFileErrorKind::OutOfMemory:
                return Err{"failed to read style: not enough memory for the " + std::to_string(error.size) +
                           " bytes of " + library::display_path(path)};
        }
        // Reached only for a read error kind the switch does not list.
        throw InternalError("unknown file read error kind");
    }
    // The bytes are checked as UTF-8 before any parsing, so a file in another encoding fails here
    // with a plain message and never reaches the XML parser.
    if (!library::is_valid_utf8(*bytes))
        return Err{std::string("failed to read style: stream did not contain valid UTF-8")};
    return std::move(*bytes);
}

// Each static loader takes exactly one argument under these names. The signature names passed
// alongside them identify the method to match_arguments.
constexpr Param name_params[] = {{"name"}};
constexpr Param xml_params[] = {{"xml"}};
constexpr Param path_params[] = {{"path"}};
constexpr Param code_params[] = {{"code"}};
constexpr py::Signature style_load_signature{"Style.load", name_params};
constexpr py::Signature style_from_xml_signature{"Style.from_xml", xml_params};
constexpr py::Signature style_from_path_signature{"Style.from_path", path_params};
constexpr py::Signature locale_load_signature{"Locale.load", code_params};

// Converts the name while holding the lock, since to_text reads a Python object, then looks up the
// bundled style with the lock released. The name is moved into the Style only after the lookup,
// because the lambda borrows it by reference.
PyObject* style_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(style_load_signature, args, nargs, kwnames, slots);
        std::string name = py::to_text(slots[0], "name");
        auto loaded = py::without_gil([&] { return style::load_bundled_style(name); });
        return make_style(std::move(name), std::move(loaded));
    });
}

// Parses the given XML text with the lock released. Every Style made this way gets the id "xml",
// so styles from different XML texts share one id.
PyObject* style_from_xml(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(style_from_xml_signature, args, nargs, kwnames, slots);
        std::string xml = py::to_text(slots[0], "xml");
        auto loaded = py::without_gil([&] { return style::parse_style_xml(xml); });
        return make_style("xml", std::move(loaded));
    });
}

// The file read and the parse both run in one lock-free section. The variant keeps the two failure
// routes apart: a string means the file could not be read and becomes TesselError, while a load
// result, failed or not, goes through make_style and so raises the style errors' own exceptions.
PyObject* style_from_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(style_from_path_signature, args, nargs, kwnames, slots);
        std::string path = py::to_path(slots[0], "path");
        using Outcome = std::variant<std::string, Result<style::SharedStyle, style::StyleLoadError>>;
        Outcome outcome = py::without_gil([&]() -> Outcome {
            auto text = read_style_text(path);
            if (!text) return std::move(text.error());
            return style::parse_style_xml(*text);
        });
        // Raised only after without_gil has returned, because raising needs the interpreter lock.
        if (auto* failure = std::get_if<std::string>(&outcome)) raise_error(ErrorClass::TesselError, *failure);
        // The id is the display form of the path, not the raw argument, so the repr and id show
        // what display_path makes of it.
        return make_style(library::display_path(path), std::move(std::get<1>(outcome)));
    });
}

PyObject* style_id(py::Object<StyleClass>& self) { return py::make_text(self.value.id).release(); }
PyObject* style_title(py::Object<StyleClass>& self) {
    // The title is read from the decoded style each time; a Style keeps no copy of its own.
    return py::make_text(self.value.style->info.title.value).release();
}
PyObject* style_repr(py::Object<StyleClass>& self) {
    return py::make_text("Style(id=" + raw::quote_debug(self.value.id) +
                         ", title=" + raw::quote_debug(self.value.style->info.title.value) + ")")
        .release();
}

// Only checks that the code names a bundled locale; the lookup result is dropped and only the code
// is stored. Unlike the style loaders, this lookup runs with the interpreter lock held.
PyObject* locale_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(locale_load_signature, args, nargs, kwnames, slots);
        std::string code = py::to_text(slots[0], "code");
        const bool found = style::bundled_locale_by_code(code).has_value();
        if (!found) py::raise(PyExc_ValueError, "unknown bundled locale " + raw::quote_debug(code));
        return py::make_object<LocaleClass>(LocaleValue{std::move(code)}).release();
    });
}

PyObject* locale_code(py::Object<LocaleClass>& self) { return py::make_text(self.value.code).release(); }
PyObject* locale_repr(py::Object<LocaleClass>& self) {
    return py::make_text("Locale(code=" + raw::quote_debug(self.value.code) + ")").release();
}

// All three loaders are static methods called on the class, e.g. Style.load(name). The all-null
// entry ends the table, as CPython requires of method tables.
PyMethodDef style_methods[] = {
    {"load", py::method_fn(&style_load), METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "load(name)\n--\n\n"},
    {"from_xml", py::method_fn(&style_from_xml), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "from_xml(xml)\n--\n\n"},
    {"from_path", py::method_fn(&style_from_path), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "from_path(path)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Both getters have a null setter, so id and title are read-only attributes.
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

// Style and Locale pass no class docstring in the second field, unlike Cite, CitationGroup,
// Citation and Document, which also give a Py_tp_new slot.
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

// --- Cite, CitationGroup and Citation ---------------------------------------------------------
//
// These hold plain copies only, never a Python reference, so they are
// immutable and may be read from any thread; keys, locators and labels are
// checked when a Document renders them.

using render::CiteInput;

// One Citation's plain content: an id, which must be unique within one render call, and the cites
// it groups, in the order given.
struct CitationInput {
    std::string id;
    std::vector<CiteInput> items;  // at least one
};

using CiteClass = py::PyClass<CiteInput, cite_cell>;
using CitationGroupClass = py::PyClass<std::vector<CiteInput>, citation_group_cell>;
using CitationClass = py::PyClass<CitationInput, citation_cell>;

constexpr std::string_view group_items_message =
    "CitationGroup items must be an iterable of key strings or Cite objects";

// PyObject_TypeCheck accepts subclasses as well. The type comes from the cell, so the cell must
// already be filled when this runs.
bool is_instance(PyObject* obj, py::TypeCell& cell) {
    return PyObject_TypeCheck(obj, py::type_object(cell)) != 0;
}

// A copy of an object's value, read under a shared claim.
template <class C>
typename C::Value value_copy(PyObject* obj) {
    py::Object<C>& object = py::enter<C>(obj);
    // The shared claim is held while the value is copied and released on return, after the
    // returned copy has been built.
    py::SharedClaim claim(object.claims);
    return object.value;
}

std::optional<std::string> optional_text(PyObject* obj, std::string_view name) {
    // A null slot, meaning the keyword was left out, and an explicit None are treated alike as
    // absent.
    if (!obj || obj == Py_None) return std::nullopt;
    return py::to_text(obj, name);
}

// A key string or a Cite as one cite; nullopt, with no error set, for any
// other object. A str that cannot be encoded raises its own error.
std::optional<CiteInput> cite_input_from(PyObject* item) {
    // A bare key string becomes a cite with neither locator nor label.
    if (PyUnicode_Check(item)) return CiteInput{py::text_of(item), std::nullopt, std::nullopt};
    // A Cite, including a subclass instance, is copied under a shared claim, so the result keeps
    // no reference to the object.
    if (is_instance(item, cite_cell())) return value_copy<CiteClass>(item);
    return std::nullopt;
}

// An absent value prints as the bare word None with no quotes, e.g. "locator=None", while a
// present one is passed through quote_debug.
std::string optional_repr(const std::optional<std::string>& text) {
    return text ? raw::quote_debug(*text) : std::string("None");
}

// key may be passed by position or by name. locator and label are keyword-only and may be left out
// (the false); their slots then stay null, which optional_text reads as absent.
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

// Checks only that each argument is text. Keys, locators and labels are stored exactly as given,
// e.g. Cite("k", label="page") keeps both strings unchanged.
PyObject* cite_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<3> slots;
        py::match_arguments(cite_signature, args, kwargs, slots);
        CiteInput cite;
        cite.key = py::to_text(slots[0], "key");
        cite.locator = optional_text(slots[1], "locator");
        cite.label = optional_text(slots[2], "label");
        return py::make_object<CiteClass>(std::move(cite)).release();
    });
}

PyObject* make_optional_text(const std::optional<std::string>& text) {
    // None gets a new reference, so the getter returns an owned object in both cases.
    if (!text) return Py_NewRef(Py_None);
    return py::make_text(*text).release();
}

PyObject* cite_key(py::Object<CiteClass>& self) { return py::make_text(self.value.key).release(); }
PyObject* cite_locator(py::Object<CiteClass>& self) { return make_optional_text(self.value.locator); }
PyObject* cite_label(py::Object<CiteClass>& self) { return make_optional_text(self.value.label); }
PyObject* cite_repr(py::Object<CiteClass>& self) {
    const CiteInput& cite = self.value;
    return py::make_text("Cite(key=" + raw::quote_debug(cite.key) + ", locator=" + optional_repr(cite.locator) +
                         ", label=" + optional_repr(cite.label) + ")")
        .release();
}

// Every item of the iterable, each a key string or a Cite; the iterator's own
// errors pass through unchanged.
std::vector<CiteInput> collect_group_items(PyObject* items) {
    // A str is itself iterable, one character at a time, so it is refused up front. Otherwise
    // CitationGroup("abc") would become three one-letter keys.
    if (PyUnicode_Check(items)) py::raise(PyExc_TypeError, group_items_message);
    py::Ref iterator = py::Ref::steal(PyObject_GetIter(items));
    // A non-iterable's own TypeError is cleared and replaced with a message that says what items
    // must be.
    if (!iterator) {
        PyErr_Clear();
        py::raise(PyExc_TypeError, group_items_message);
    }
    std::vector<CiteInput> cites;
    // PyIter_Next returns null both when the iterator is exhausted and when it fails. The loop
    // stops either way, and the PyErr_Occurred check below tells the two apart.
    while (py::Ref item = py::Ref::steal(PyIter_Next(iterator.get()))) {
        std::optional<CiteInput> cite = cite_input_from(item.get());
        // One item that is neither a str nor a Cite stops the whole collection; nothing collected
        // so far is kept.
        if (!cite) py::raise(PyExc_TypeError, "citation items must be strings or Cite objects");
        cites.push_back(std::move(*cite));
    }
    if (PyErr_Occurred()) py::throw_error_already_set();
    return cites;
}

// Emptiness is checked only after iteration, so CitationGroup([]) raises ValueError while
// CitationGroup(5) raises TypeError.
PyObject* citation_group_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(citation_group_signature, args, kwargs, slots);
        std::vector<CiteInput> cites = collect_group_items(slots[0]);
        if (cites.empty()) py::raise(PyExc_ValueError, "CitationGroup requires at least one citation");
        return py::make_object<CitationGroupClass>(std::move(cites)).release();
    });
}

// Makes fresh Cite objects from copies on every call, so group.items is a new list each time and
// never holds the Cite objects first passed in. PyList_SetItem steals the reference released into
// it.
py::Ref make_cite_list(const std::vector<CiteInput>& cites) {
    py::Ref list = py::check(PyList_New(static_cast<Py_ssize_t>(cites.size())));
    for (std::size_t i = 0; i < cites.size(); ++i)
        py::check_status(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i),
                                        py::make_object<CiteClass>(cites[i]).release()));
    return list;
}

PyObject* group_items(py::Object<CitationGroupClass>& self) { return make_cite_list(self.value).release(); }
// Backs len(group) through the Py_sq_length slot registered in citation_group_definition.
Py_ssize_t group_len(py::Object<CitationGroupClass>& self) { return static_cast<Py_ssize_t>(self.value.size()); }
PyObject* group_repr(py::Object<CitationGroupClass>& self) {
    return py::make_text("CitationGroup(" + std::to_string(self.value.size()) + " citations)").release();
}

// The second argument may be a CitationGroup, whose cites are copied whole, or a single key string
// or Cite, which becomes a one-item list. So Citation("c1", "k") and Citation("c1",
// CitationGroup(["k"])) hold the same items.
PyObject* citation_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<2> slots;
        py::match_arguments(citation_signature, args, kwargs, slots);
        CitationInput citation;
        citation.id = py::to_text(slots[0], "id");
        if (is_instance(slots[1], citation_group_cell())) {
            citation.items = value_copy<CitationGroupClass>(slots[1]);
        } else {
            std::optional<CiteInput> cite;
            try {
                cite = cite_input_from(slots[1]);
            } catch (const py::ErrorAlreadySet&) {
                PyErr_Clear();  // replaced by the message below, as for any other object
            }
            // Reached both for a wrong type and for a str that could not be encoded, so every
            // unusable second argument gives this same TypeError.
            if (!cite) py::raise(PyExc_TypeError, "citation must be a key string, Cite, or CitationGroup");
            citation.items.push_back(std::move(*cite));
        }
        return py::make_object<CitationClass>(std::move(citation)).release();
    });
}

PyObject* citation_id(py::Object<CitationClass>& self) { return py::make_text(self.value.id).release(); }
// Builds a new CitationGroup from a copy of the items each time it is read, so the result is never
// the group object passed to the constructor.
PyObject* citation_group(py::Object<CitationClass>& self) {
    return py::make_object<CitationGroupClass>(self.value.items).release();
}
PyObject* citation_repr(py::Object<CitationClass>& self) {
    return py::make_text("Citation(id=" + raw::quote_debug(self.value.id) + ", " +
                         std::to_string(self.value.items.size()) + " items)")
        .release();
}

// Every getter table gives null setters, so the attributes of Cite, CitationGroup and Citation are
// all read-only.
PyGetSetDef cite_getset[] = {
    {"key", py::getter<CiteClass, cite_key>, nullptr, nullptr, nullptr},
    {"locator", py::getter<CiteClass, cite_locator>, nullptr, nullptr, nullptr},
    {"label", py::getter<CiteClass, cite_label>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef group_getset[] = {
    {"items", py::getter<CitationGroupClass, group_items>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef citation_getset[] = {
    {"id", py::getter<CitationClass, citation_id>, nullptr, nullptr, nullptr},
    {"group", py::getter<CitationClass, citation_group>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// These three classes register Py_tp_new with a signature docstring, so Python code builds them by
// calling the class, e.g. Cite("k", locator="12").
py::ClassDef cite_definition() {
    return {"tessel_core.Cite", "Cite(key, *, locator=None, label=None)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&cite_new)},
             {Py_tp_getset, cite_getset},
             {Py_tp_repr, py::slot_fn(&py::unary<CiteClass, cite_repr>)}}};
}

py::ClassDef citation_group_definition() {
    return {"tessel_core.CitationGroup", "CitationGroup(items)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&citation_group_new)},
             {Py_tp_getset, group_getset},
             {Py_sq_length, py::slot_fn(&py::length<CitationGroupClass, group_len>)},
             {Py_tp_repr, py::slot_fn(&py::unary<CitationGroupClass, group_repr>)}}};
}

py::ClassDef citation_definition() {
    return {"tessel_core.Citation", "Citation(id, citation)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&citation_new)},
             {Py_tp_getset, citation_getset},
             {Py_tp_repr, py::slot_fn(&py::unary<CitationClass, citation_repr>)}}};
}

// --- Document --------------------------------------------------------------------------------
//
// A Document shares the loaded library and the decoded style by handle, so
// the Library and Style objects may go away while it lives. Each rendering
// copies the citations out of their Python objects first and renders with
// the interpreter lock released; nothing is kept between calls, so several
// threads may render with one Document at once.

struct DocumentValue {
    // Empty when no locale was given. A code that came from a Locale has passed the bundled
    // lookup; a code given as a plain str has not been checked against anything.
    std::optional<std::string> locale;
    // A shared handle taken from the Library object, so the Document does not hold the Library
    // itself.
    library::SharedLoadedLibrary library;
    style::SharedStyle style;

    // Built afresh for each rendering. It carries a pointer to the library that the shared handle
    // owns, so it is only usable while this DocumentValue lives.
    render::DocumentData data() const { return render::DocumentData{&library->library(), style, locale}; }
};

using DocumentClass = py::PyClass<DocumentValue, document_cell>;

// library and style are required; locale is keyword-only and may be left out, which leaves its
// slot null and means no locale.
constexpr Param document_params[] = {
    {"library"},
    {"style"},
    {"locale", ParamKind::KeywordOnly, false},
};
constexpr py::Signature document_signature{"Document.__new__", document_params};

constexpr Param citations_params[] = {{"citations"}};
constexpr py::Signature render_signature{"Document.render", citations_params};
constexpr py::Signature cited_bibliography_signature{"Document.cited_bibliography", citations_params};
// full_bibliography takes no arguments, so an empty parameter list is given and any argument
// passed is refused by match_arguments.
constexpr py::Signature full_bibliography_signature{"Document.full_bibliography", {}};

constexpr std::string_view citations_message = "citations must be an iterable of Citation objects";

// Accepts a missing slot or None (no locale), a str taken as it is, or a Locale whose code is
// copied under a shared claim; anything else raises TypeError. A str is not checked against the
// bundled locales, so locale="xx" is accepted here.
std::optional<std::string> locale_argument(PyObject* locale) {
    if (!locale || locale == Py_None) return std::nullopt;
    if (PyUnicode_Check(locale)) return py::to_text(locale, "locale");
    if (is_instance(locale, locale_cell())) return value_copy<LocaleClass>(locale).code;
    py::raise(PyExc_TypeError, "locale must be a string, Locale, or None");
}

// Both type checks run before any value is read, and each failure gets a note naming the argument.
// The locale is converted first, then the library handle is taken, then the style handle is copied
// under a shared claim; the Document keeps no reference to either Python object.
PyObject* document_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<3> slots;
        py::match_arguments(document_signature, args, kwargs, slots);
        if (!is_instance(slots[0], library_cell()))
            py::with_note("library", [&] { py::raise_not_instance(slots[0], "Library"); });
        if (!is_instance(slots[1], style_cell()))
            py::with_note("style", [&] { py::raise_not_instance(slots[1], "Style"); });
        DocumentValue value;
        value.locale = locale_argument(slots[2]);
        value.library = loaded_library_of(slots[0]);
        py::Object<StyleClass>& style = py::enter<StyleClass>(slots[1]);
        py::SharedClaim claim(style.claims);
        value.style = style.value.style;
        return py::make_object<DocumentClass>(std::move(value)).release();
    });
}

// Every item of the iterable as a plain copy, in order; a repeated id is
// refused before anything is rendered. The iterator's own errors pass
// through unchanged.
std::vector<CitationInput> citations_from_py(PyObject* citations) {
    // A str is refused for the same reason as in collect_group_items: it would iterate one
    // character at a time.
    if (PyUnicode_Check(citations)) py::raise(PyExc_TypeError, citations_message);
    py::Ref iterator = py::Ref::steal(PyObject_GetIter(citations));
    if (!iterator) {
        PyErr_Clear();
        py::raise(PyExc_TypeError, citations_message);
    }
    std::vector<CitationInput> inputs;
    // Ids already taken in this call. A second Citation with the id "c1" raises ValueError even if
    // its items differ, and nothing is rendered.
    std::unordered_set<std::string, SeededHash, std::equal_to<>> seen;
    while (py::Ref item = py::Ref::steal(PyIter_Next(iterator.get()))) {
        // Any non-Citation item raises a TypeError naming the expected class, and the items copied
        // so far are dropped.
        if (!is_instance(item.get(), citation_cell())) py::raise_not_instance(item.get(), "Citation");
        CitationInput input = value_copy<CitationClass>(item.get());
        if (!seen.insert(input.id).second)
            py::raise(PyExc_ValueError, "duplicate citation id " + raw::quote_debug(input.id));
        inputs.push_back(std::move(input));
    }
    // Separates normal exhaustion from a failure of the iterator, whose error passes through
    // unchanged.
    if (PyErr_Occurred()) py::throw_error_already_set();
    return inputs;
}

// Moves each citation's items out and keeps the input order, so the n-th cites list belongs to the
// n-th citation. The items in inputs must not be read afterwards; the ids are untouched, which is
// why document_render takes the ids first.
std::vector<render::CitationCites> citation_inputs_to_core(std::vector<CitationInput>& inputs) {
    std::vector<render::CitationCites> cites;
    cites.reserve(inputs.size());
    for (CitationInput& input : inputs) cites.push_back(std::move(input.items));
    return cites;
}

// A missing reference becomes MissingReferenceError with the text appended unquoted; an unknown
// locator label becomes ValueError with the label quoted; any other message becomes TesselError.
// The throw after the switch is reached only for an unlisted kind.
[[noreturn]] void raise_render_error(const render::RenderError& error) {
    switch (error.kind) {
        case render::RenderErrorKind::MissingReference:
            raise_error(ErrorClass::MissingReferenceError, "missing reference " + error.text);
        case render::RenderErrorKind::UnknownLocatorLabel:
            py::raise(PyExc_ValueError, "unknown locator label " + raw::quote_debug(error.text));
        case render::RenderErrorKind::Message: raise_error(ErrorClass::TesselError, error.text);
    }
    throw InternalError("unknown render error kind");
}

// Wraps one output in a shared const handle, so RenderedDocument and Rendered objects can hold it
// without copying it.
SharedOutput share(render::RenderedOutput output) {
    return std::make_shared<const render::RenderedOutput>(std::move(output));
}

// All Python work happens first, under the lock: matching arguments, copying the citations and
// splitting out their ids in input order. The core call and the wrapping of each output then run
// without the lock, touching only those copies and the document's shared handles. Errors are
// raised only after the lock is back.
PyObject* document_render(py::Object<DocumentClass>& self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
    py::ArgSlots<1> slots;
    py::match_arguments(render_signature, args, nargs, kwnames, slots);
    std::vector<CitationInput> inputs = citations_from_py(slots[0]);
    std::vector<std::string> order;
    order.reserve(inputs.size());
    // The ids are moved out before the items, so order[i] is the id of the citation whose cites
    // are cites[i].
    for (CitationInput& input : inputs) order.push_back(std::move(input.id));
    std::vector<render::CitationCites> cites = citation_inputs_to_core(inputs);

    // The lambda reads self.value by reference without the lock; no code here changes a
    // DocumentValue after document_new has built it.
    const DocumentValue& document = self.value;
    auto outcome = py::without_gil([&]() -> Result<RenderedDocumentValue, render::RenderError> {
        auto rendered = render::render_document(document.data(), std::move(cites));
        if (!rendered) return Err{std::move(rendered.error())};
        std::vector<SharedOutput> outputs;
        outputs.reserve(rendered->citations.size());
        for (render::RenderedOutput& output : rendered->citations) outputs.push_back(share(std::move(output)));
        // Pairs the ids, in input order, with the per-citation outputs, and adds the bibliography
        // as one more shared output.
        return RenderedDocumentValue(std::move(order), std::move(outputs), share(std::move(rendered->bibliography)));
    });
    if (!outcome) raise_render_error(outcome.error());
    return make_rendered_document(std::move(*outcome)).release();
}

// Runs the same citation checks as render, duplicate ids included, but the ids are then dropped
// and only the bibliography comes back, as one Rendered.
PyObject* document_cited_bibliography(py::Object<DocumentClass>& self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
    py::ArgSlots<1> slots;
    py::match_arguments(cited_bibliography_signature, args, nargs, kwnames, slots);
    std::vector<CitationInput> inputs = citations_from_py(slots[0]);
    std::vector<render::CitationCites> cites = citation_inputs_to_core(inputs);

    const DocumentValue& document = self.value;
    auto outcome = py::without_gil([&]() -> Result<SharedOutput, render::RenderError> {
        auto rendered = render::render_cited_bibliography(document.data(), std::move(cites));
        if (!rendered) return Err{std::move(rendered.error())};
        return share(std::move(*rendered));
    });
    if (!outcome) raise_render_error(outcome.error());
    return make_rendered(std::move(*outcome)).release();
}

PyObject* document_full_bibliography(py::Object<DocumentClass>& self, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
    py::ArgSlots<0> slots;
    py::match_arguments(full_bibliography_signature, args, nargs, kwnames, slots);

    const DocumentValue& document = self.value;
    auto outcome = py::without_gil([&]() -> Result<SharedOutput, render::RenderError> {
        // Uses only the document's own data; no citations are passed to the core call.
        auto rendered = render::render_full_bibliography(document.data());
        if (!rendered) return Err{std::move(rendered.error())};
        return share(std::move(*rendered));
    });
    if (!outcome) raise_render_error(outcome.error());
    return make_rendered(std::move(*outcome)).release();
}

// Reports the loaded library's entry count, e.g. "Document(12 entries)".
PyObject* document_repr(py::Object<DocumentClass>& self) {
    return py::make_text("Document(" + std::to_string(self.value.library->library().size()) + " entries)").release();
}

// Every rendering method goes through py::method with the fast-call convention, so arguments
// arrive as a vector plus keyword names for match_arguments.
PyMethodDef document_methods[] = {
    {"render", py::method_fn(&py::method<DocumentClass, document_render>), METH_FASTCALL | METH_KEYWORDS,
     "render($self, citations)\n--\n\n"},
    {"cited_bibliography", py::method_fn(&py::method<DocumentClass, document_cited_bibliography>),
     METH_FASTCALL | METH_KEYWORDS, "cited_bibliography($self, citations)\n--\n\n"},
    {"full_bibliography", py::method_fn(&py::method<DocumentClass, document_full_bibliography>),
     METH_FASTCALL | METH_KEYWORDS, "full_bibliography($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

py::ClassDef document_definition() {
    return {"tessel_core.Document", "Document(library, style, *, locale=None)\n--\n\n",
            {{Py_tp_new, py::slot_fn(&document_new)},
             {Py_tp_methods, document_methods},
             {Py_tp_repr, py::slot_fn(&py::unary<DocumentClass, document_repr>)}}};
}

}  // namespace

// Each accessor hands static_cell a class name and the function that builds its definition.
// classes.hpp declares these accessors for the rest of the bindings.
py::TypeCell& style_cell() { return py::static_cell<StyleClass>("Style", &style_definition); }
py::TypeCell& locale_cell() { return py::static_cell<LocaleClass>("Locale", &locale_definition); }
py::TypeCell& cite_cell() { return py::static_cell<CiteClass>("Cite", &cite_definition); }
py::TypeCell& citation_group_cell() {
    return py::static_cell<CitationGroupClass>("CitationGroup", &citation_group_definition);
}
py::TypeCell& citation_cell() { return py::static_cell<CitationClass>("Citation", &citation_definition); }
py::TypeCell& document_cell() { return py::static_cell<DocumentClass>("Document", &document_definition); }

}  // namespace tessel::bindings
