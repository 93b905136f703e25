// Library and Entry.
//
// A Library holds a shared LoadedLibrary and two caches of Python objects of
// its own: the list of keys, and the dict from key to Entry behind get_many.
// An Entry holds a shared summary that no other object sees. Both classes
// are immutable and not bound to a thread.
//
// Loading and export release the interpreter lock around the core call.
// Every other member holds it, except while waiting: the loaded library's
// own caches are filled with the lock released, and a caller that finds
// another thread building one of this object's Python caches waits for it
// with the lock released, so no thread ever waits for another while
// holding the lock the other may need.
#include "bindings/library.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "bindings/classes.hpp"
#include "bindings/errors.hpp"
#include "library/load.hpp"
#include "library/query.hpp"
#include "platform/python/convert.hpp"
#include "platform/python/gil.hpp"
#include "platform/python/module.hpp"
#include "raw/quote.hpp"

namespace tessel::bindings {

using py::Ref;

namespace {

// --- once-only Python objects --------------------------------------------------------

// A Python object built once, with the interpreter lock held, by the first
// caller that needs it. Building may let other threads run (allocation can
// start the garbage collector), so a second caller can find the cell being
// filled; it waits with the lock released and then takes the same object.
// A build that fails leaves the cell empty for the next caller.
class OnceObject {
public:
    template <class Build>
    Ref get(Build&& build) {
        const unsigned long me = PyThread_get_thread_ident();
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (state_ == State::Filled) return value_;
                if (state_ == State::Empty) {
                    state_ = State::Filling;
                    filler_ = me;
                    break;
                }
                // Re-entered from code that the build itself ran: waiting
                // would wait for ourselves, so this caller gets its own copy.
                if (filler_ == me) return build();
            }
            py::without_gil([&] {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return state_ != State::Filling; });
            });
        }
        try {
            Ref built = build();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                value_ = built;
                state_ = State::Filled;
            }
            changed_.notify_all();
            return built;
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                state_ = State::Empty;
            }
            changed_.notify_all();
            throw;
        }
    }

private:
    enum class State { Empty, Filling, Filled };

    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Empty;
    unsigned long filler_ = 0;
    Ref value_;  // set once, with the lock held
};

// --- values and classes ---------------------------------------------------------------

using SharedSummary = std::shared_ptr<const library::EntrySummary>;

struct LibraryValue {
    library::SharedLoadedLibrary loaded;
    std::unique_ptr<OnceObject> keys_list_cache = std::make_unique<OnceObject>();   // list of str
    std::unique_ptr<OnceObject> entry_dict_cache = std::make_unique<OnceObject>();  // dict of str to Entry
};

using LibraryClass = py::PyClass<LibraryValue, library_cell>;
using EntryClass = py::PyClass<SharedSummary, entry_cell>;
using py::Param;
using py::ParamKind;

constexpr std::string_view keys_iterable_message = "keys must be an iterable of entry keys";
constexpr std::string_view fields_iterable_message = "fields must be an iterable of field names";

[[noreturn]] void raise_key_error(PyObject* key) {
    PyErr_SetObject(PyExc_KeyError, key);
    py::throw_error_already_set();
}

[[noreturn]] void raise_key_error(std::string_view key) { raise_key_error(py::make_text(key).get()); }

Ref make_optional_text(const std::optional<std::string>& text) {
    return text ? py::make_text(*text) : Ref::borrow(Py_None);
}

template <class Items, class Make>
Ref make_list(Items&& items, Make&& make) {
    Ref list = py::check(PyList_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    for (auto& item : items) py::check_status(PyList_SetItem(list.get(), i++, make(item).release()));
    return list;
}

// A new Entry with its own copy of the summary.
Ref make_entry(library::EntrySummary summary) {
    return py::make_object<EntryClass>(std::make_shared<const library::EntrySummary>(std::move(summary)));
}

Ref make_entry_list(const std::vector<library::EntrySummary>& summaries) {
    return make_list(summaries, [](const library::EntrySummary& summary) { return make_entry(summary); });
}

Ref make_library(library::SharedLoadedLibrary loaded) {
    return py::make_object<LibraryClass>(LibraryValue{std::move(loaded)});
}

// The loaded library's caches, filled with the interpreter lock released.
const library::EntryIndex& entry_index(const library::LoadedLibrary& loaded) {
    if (const library::EntryIndex* index = loaded.entry_index_if_filled()) return *index;
    return py::without_gil([&]() -> const library::EntryIndex& { return loaded.entry_index(); });
}

const std::vector<std::string>& key_list(const library::LoadedLibrary& loaded) {
    if (const std::vector<std::string>* keys = loaded.keys_if_filled()) return *keys;
    return py::without_gil([&]() -> const std::vector<std::string>& { return loaded.keys(); });
}

// --- loading ------------------------------------------------------------------------------

constexpr Param read_params[] = {{"path"}, {"recovery", ParamKind::KeywordOnly, false}};
constexpr Param parse_bibtex_params[] = {{"source"}, {"recovery", ParamKind::KeywordOnly, false}};
constexpr Param parse_yaml_params[] = {{"source"}};
constexpr py::Signature read_signature{"Library.read", read_params};
constexpr py::Signature parse_bibtex_signature{"Library.parse_bibtex", parse_bibtex_params};
constexpr py::Signature parse_yaml_signature{"Library.parse_yaml", parse_yaml_params};

// The strict flag of the recovery keyword: "error" (the default) or "report".
bool strict_argument(PyObject* recovery) {
    if (!recovery) return true;
    const std::string text = py::to_text(recovery, "recovery");
    if (text == "error") return true;
    if (text == "report") return false;
    py::raise(PyExc_ValueError, "recovery must be 'error' or 'report'");
}

PyObject* loaded_or_raise(Result<library::SharedLoadedLibrary, std::string> loaded) {
    if (!loaded) raise_error(ErrorClass::TesselError, loaded.error());
    return make_library(std::move(*loaded)).release();
}

PyObject* library_read(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<2> slots;
        py::match_arguments(read_signature, args, nargs, kwnames, slots);
        const std::string path = py::to_path(slots[0], "path");
        const bool strict = strict_argument(slots[1]);
        auto loaded = py::without_gil([&]() -> Result<library::SharedLoadedLibrary, std::string> {
            auto read = library::read_library(path, strict, true);
            if (!read) return Err{std::move(read.error())};
            return library::SharedLoadedLibrary(std::make_shared<const library::LoadedLibrary>(std::move(*read)));
        });
        return loaded_or_raise(std::move(loaded));
    });
}

PyObject* library_parse_bibtex(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<2> slots;
        py::match_arguments(parse_bibtex_signature, args, nargs, kwnames, slots);
        std::string source = py::to_text(slots[0], "source");
        const bool strict = strict_argument(slots[1]);
        auto loaded = py::without_gil(
            [&] { return library::parse_library_source_owned(std::move(source), "bibtex", strict, true); });
        return loaded_or_raise(std::move(loaded));
    });
}

PyObject* library_parse_yaml(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(parse_yaml_signature, args, nargs, kwnames, slots);
        const std::string source = py::to_text(slots[0], "source");
        auto loaded = py::without_gil([&] { return library::parse_library_source(source, "yaml", false, false); });
        return loaded_or_raise(std::move(loaded));
    });
}

// --- keys and entries ---------------------------------------------------------------------

void match_none(std::string_view qualname, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    py::ArgSlots<0> slots;
    py::match_arguments(py::Signature{qualname, {}}, args, nargs, kwnames, slots);
}

constexpr Param key_params[] = {{"key"}};
constexpr Param keys_params[] = {{"keys"}};
constexpr Param selector_params[] = {{"selector"}};
constexpr Param project_params[] = {{"fields", ParamKind::PositionalOrKeyword, false},
                                    {"keys", ParamKind::KeywordOnly, false}};
constexpr py::Signature get_signature{"Library.get", key_params};
constexpr py::Signature get_many_signature{"Library.get_many", keys_params};
constexpr py::Signature select_signature{"Library.select", selector_params};
constexpr py::Signature project_signature{"Library.project", project_params};

PyObject* library_diagnostics(py::Object<LibraryClass>& self) {
    const std::vector<std::string>& diagnostics = self.value.loaded->diagnostics();
    return make_list(diagnostics, [](const std::string& text) { return py::make_text(text); }).release();
}

PyObject* library_keys(py::Object<LibraryClass>& self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    match_none("Library.keys", args, nargs, kwnames);
    const library::LoadedLibrary& loaded = *self.value.loaded;
    Ref cached = self.value.keys_list_cache->get([&] {
        const std::vector<std::string>& keys = key_list(loaded);
        return make_list(keys, [](const std::string& key) { return py::make_text(key); });
    });
    // Callers may change what they get; the cache stays as built.
    return py::check(PyList_GetSlice(cached.get(), 0, PyList_Size(cached.get()))).release();
}

Ref entry_dict(LibraryValue& value) {
    return value.entry_dict_cache->get([&] {
        const library::EntryIndex& index = entry_index(*value.loaded);
        Ref dict = py::check(PyDict_New());
        for (const library::EntrySummary& summary : index.summaries)
            py::check_status(PyDict_SetItem(dict.get(), py::make_text(summary.key).get(), make_entry(summary).get()));
        return dict;
    });
}

PyObject* library_get_many(py::Object<LibraryClass>& self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
    py::ArgSlots<1> slots;
    py::match_arguments(get_many_signature, args, nargs, kwnames, slots);
    PyObject* keys = slots[0];
    if (PyUnicode_Check(keys)) py::raise(PyExc_TypeError, keys_iterable_message);
    Ref dict = entry_dict(self.value);
    Ref iterator = Ref::steal(PyObject_GetIter(keys));
    if (!iterator) {
        PyErr_Clear();
        py::raise(PyExc_TypeError, keys_iterable_message);
    }
    Ref list = py::check(PyList_New(0));
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        PyObject* entry = PyDict_GetItemWithError(dict.get(), item.get());  // borrowed
        if (!entry) {
            if (PyErr_Occurred()) py::throw_error_already_set();
            raise_key_error(py::check(PyObject_Str(item.get())).get());
        }
        py::check_status(PyList_Append(list.get(), entry));
    }
    if (PyErr_Occurred()) py::throw_error_already_set();
    return list.release();
}

PyObject* library_values(py::Object<LibraryClass>& self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
    match_none("Library.values", args, nargs, kwnames);
    return make_entry_list(entry_index(*self.value.loaded).summaries).release();
}

// A new Entry for the key, or null when the library lacks it.
Ref find_entry(const library::LoadedLibrary& loaded, const std::string& key) {
    entry_index(loaded);
    const library::EntrySummary* summary = library::library_find_entry(loaded, key);
    return summary ? make_entry(*summary) : Ref();
}

PyObject* library_get(py::Object<LibraryClass>& self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    py::ArgSlots<1> slots;
    py::match_arguments(get_signature, args, nargs, kwnames, slots);
    const std::string key = py::to_text(slots[0], "key");
    Ref entry = find_entry(*self.value.loaded, key);
    return entry ? entry.release() : Py_NewRef(Py_None);
}

PyObject* library_getitem(py::Object<LibraryClass>& self, PyObject* key) {
    const std::string text = py::to_text(key, "key");
    Ref entry = find_entry(*self.value.loaded, text);
    if (!entry) raise_key_error(text);
    return entry.release();
}

int library_contains(py::Object<LibraryClass>& self, PyObject* key) {
    const std::string text = py::to_text(key, "key");
    return self.value.loaded->library().contains(text) ? 1 : 0;
}

PyObject* library_is_empty(py::Object<LibraryClass>& self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
    match_none("Library.is_empty", args, nargs, kwnames);
    return PyBool_FromLong(self.value.loaded->library().empty());
}

Py_ssize_t library_len(py::Object<LibraryClass>& self) {
    return static_cast<Py_ssize_t>(self.value.loaded->library().size());
}

int library_bool(py::Object<LibraryClass>& self) { return self.value.loaded->library().empty() ? 0 : 1; }

PyObject* library_repr(py::Object<LibraryClass>& self) {
    return py::make_text("Library(" + std::to_string(self.value.loaded->library().size()) + " entries)").release();
}

PyObject* library_select(py::Object<LibraryClass>& self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
    py::ArgSlots<1> slots;
    py::match_arguments(select_signature, args, nargs, kwnames, slots);
    const std::string selector = py::to_text(slots[0], "selector");
    auto selected = library::select_entries(*self.value.loaded, selector);
    if (!selected) py::raise(PyExc_ValueError, selected.error());
    return make_entry_list(*selected).release();
}

// --- projection -------------------------------------------------------------------------

// The items of an iterable that is not a str, each checked by take() as
// it comes, so the first bad item ends the call.
template <class Take>
void for_each_item(PyObject* iterable, std::string_view not_iterable_message, Take&& take) {
    if (PyUnicode_Check(iterable)) py::raise(PyExc_TypeError, not_iterable_message);
    Ref iterator = Ref::steal(PyObject_GetIter(iterable));
    if (!iterator) {
        PyErr_Clear();
        py::raise(PyExc_TypeError, not_iterable_message);
    }
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) take(item.get());
    if (PyErr_Occurred()) py::throw_error_already_set();
}

PyObject* library_project(py::Object<LibraryClass>& self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
    py::ArgSlots<2> slots;
    py::match_arguments(project_signature, args, nargs, kwnames, slots);
    const library::LoadedLibrary& loaded = *self.value.loaded;

    std::vector<std::string> names;
    std::vector<library::ProjectionField> fields;
    auto add_field = [&](std::string name) {
        auto field = library::parse_projection_field(name);
        if (!field) py::raise(PyExc_ValueError, field.error());
        fields.push_back(*field);
        names.push_back(std::move(name));
    };
    if (!slots[0] || slots[0] == Py_None) {
        for (std::string_view name : {"key", "title", "doi", "volume"}) add_field(std::string(name));
    } else {
        for_each_item(slots[0], fields_iterable_message, [&](PyObject* item) { add_field(py::text_of(item)); });
    }

    std::optional<std::vector<std::string>> keys;
    if (slots[1] && slots[1] != Py_None) {
        keys.emplace();
        for_each_item(slots[1], keys_iterable_message, [&](PyObject* item) {
            std::string key = py::text_of(item);
            if (!loaded.library().contains(key)) raise_key_error(item);
            keys->push_back(std::move(key));
        });
    }

    // Fill the cache the projection reads before calling it with the lock held.
    const bool only_keys =
        std::all_of(fields.begin(), fields.end(), [](auto f) { return f == library::ProjectionField::Key; });
    if (!keys) only_keys ? (void)key_list(loaded) : (void)entry_index(loaded);
    auto rows = library::project_entries(loaded, fields, keys);
    if (!rows) raise_error(ErrorClass::TesselError, rows.error());

    std::vector<Ref> name_objects;
    name_objects.reserve(names.size());
    for (const std::string& name : names) name_objects.push_back(py::make_text(name));
    return make_list(*rows, [&](const library::ProjectedRow& row) {
               Ref dict = py::check(PyDict_New());
               for (std::size_t i = 0; i < row.size(); ++i)
                   py::check_status(
                       PyDict_SetItem(dict.get(), name_objects[i].get(), make_optional_text(row[i]).get()));
               return dict;
           })
        .release();
}

// --- export -----------------------------------------------------------------------------

Ref json_scalar_to_python(const json::Node& node) {
    switch (node.kind()) {
        case json::Node::Kind::Null: return Ref::borrow(Py_None);
        case json::Node::Kind::Bool: return py::check(PyBool_FromLong(node.as_bool() ? 1 : 0));
        case json::Node::Kind::Int: return py::check(PyLong_FromLongLong(node.as_int()));
        case json::Node::Kind::UInt: return py::check(PyLong_FromUnsignedLongLong(node.as_uint()));
        case json::Node::Kind::Double: return py::check(PyFloat_FromDouble(node.as_double()));
        case json::Node::Kind::String: return py::make_text(node.as_string());
        case json::Node::Kind::Array:
        case json::Node::Kind::Object: break;
    }
    throw InternalError("a JSON container where a scalar was expected");
}

// Arena values to lists, dicts and scalars, walked with a stack of open
// containers so that nesting never reaches the C stack. Texts are read from
// the arena as they are. Member names repeat across entries and mostly are
// the same static texts: a name is looked up by where its text lies, then
// by its bytes, and each distinct name becomes one str object per call.
class JsonToPython {
public:
    Ref convert(const json::Node& root) {
        if (!root.is_array() && !root.is_object()) return json_scalar_to_python(root);
        Ref result = open(root);
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            if (frame.index == frame.size) {
                stack_.pop_back();
                continue;
            }
            const std::size_t at = frame.index++;
            PyObject* target = frame.target;
            if (frame.members == nullptr) {
                const json::Node& child = frame.items[at];
                Ref item = child.is_array() || child.is_object() ? open(child) : json_scalar_to_python(child);
                py::check_status(PyList_SetItem(target, static_cast<Py_ssize_t>(at), item.release()));
            } else {
                const json::Member& member = frame.members[at];
                PyObject* key = name_object(member.key);
                const json::Node& child = member.value;
                Ref item = child.is_array() || child.is_object() ? open(child) : json_scalar_to_python(child);
                py::check_status(PyDict_SetItem(target, key, item.get()));
            }
        }
        return result;
    }

private:
    struct Frame {
        const json::Node* items = nullptr;
        const json::Member* members = nullptr;  // set for an object
        std::size_t size = 0;
        std::size_t index = 0;
        PyObject* target = nullptr;  // borrowed: owned by its parent or the result
    };

    // A new container for node; its frame is pushed. The frame's target
    // stays alive through the reference the parent (or the caller) takes
    // right after.
    Ref open(const json::Node& node) {
        Frame frame;
        Ref container;
        if (node.is_array()) {
            const auto items = node.as_array();
            frame.items = items.data();
            frame.size = items.size();
            // Made at its final length; every slot is set before anyone sees it.
            container = py::check(PyList_New(static_cast<Py_ssize_t>(items.size())));
        } else {
            const auto members = node.as_object();
            frame.members = members.empty() ? &no_member_ : members.data();
            frame.size = members.size();
            container = py::check(PyDict_New());
        }
        frame.target = container.get();
        stack_.push_back(frame);
        return container;
    }

    PyObject* name_object(std::string_view name) {
        const std::size_t pick = (reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % recent_.size();
        Recent& slot = recent_[pick];
        if (slot.data == name.data() && slot.size == name.size() && slot.object != nullptr) return slot.object;
        auto found = names_.find(name);
        if (found == names_.end()) found = names_.emplace(std::string(name), py::make_text(name)).first;
        slot = {name.data(), name.size(), found->second.get()};
        return slot.object;
    }

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };

    // A name seen at this address: static names keep theirs for the whole
    // conversion, and arena texts do while the values live.
    struct Recent {
        const char* data = nullptr;
        std::size_t size = 0;
        PyObject* object = nullptr;  // borrowed from names_
    };

    json::Member no_member_{};
    std::vector<Frame> stack_;
    std::unordered_map<std::string, Ref, NameHash, std::equal_to<>> names_;
    std::array<Recent, 64> recent_{};
};

PyObject* library_to_dicts(py::Object<LibraryClass>& self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
    match_none("Library.to_dicts", args, nargs, kwnames);
    const library::LoadedLibrary& loaded = *self.value.loaded;
    auto values = py::without_gil([&] { return library::export_dicts(loaded); });
    if (!values) raise_error(ErrorClass::TesselError, values.error());
    // Every container made here would count towards the cyclic collector's
    // next pass, which would walk the growing result again and again; none of
    // it can be part of a cycle yet. The collector is on again (if it was)
    // before the result is handed out.
    struct CollectorPause {
        int was_enabled = PyGC_Disable();
        ~CollectorPause() {
            if (was_enabled) PyGC_Enable();
        }
    } pause;
    // The values and their arena go at once when the conversion is done.
    JsonToPython converter;
    return make_list(*values, [&](const json::Node& value) { return converter.convert(value); }).release();
}

// --- Entry ------------------------------------------------------------------------------

PyObject* entry_key(py::Object<EntryClass>& self) { return py::make_text(self.value->key).release(); }
PyObject* entry_entry_type(py::Object<EntryClass>& self) { return py::make_text(self.value->entry_type).release(); }
PyObject* entry_title(py::Object<EntryClass>& self) { return make_optional_text(self.value->title).release(); }
PyObject* entry_volume(py::Object<EntryClass>& self) { return make_optional_text(self.value->volume).release(); }
PyObject* entry_doi(py::Object<EntryClass>& self) { return make_optional_text(self.value->doi).release(); }
PyObject* entry_parents(py::Object<EntryClass>& self) { return make_entry_list(self.value->parents).release(); }

PyObject* entry_repr(py::Object<EntryClass>& self) {
    return py::make_text("Entry(key=" + raw::quote_debug(self.value->key) +
                         ", type=" + raw::quote_debug(self.value->entry_type) + ")")
        .release();
}

// --- class tables ---------------------------------------------------------------------

PyMethodDef library_methods[] = {
    {"read", py::method_fn(&library_read), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "read(path, *, recovery=\"error\")\n--\n\n"},
    {"parse_bibtex", py::method_fn(&library_parse_bibtex), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "parse_bibtex(source, *, recovery=\"error\")\n--\n\n"},
    {"parse_yaml", py::method_fn(&library_parse_yaml), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "parse_yaml(source)\n--\n\n"},
    {"keys", py::method_fn(&py::method<LibraryClass, library_keys>), METH_FASTCALL | METH_KEYWORDS,
     "keys($self)\n--\n\n"},
    {"get_many", py::method_fn(&py::method<LibraryClass, library_get_many>), METH_FASTCALL | METH_KEYWORDS,
     "get_many($self, keys)\n--\n\n"},
    {"values", py::method_fn(&py::method<LibraryClass, library_values>), METH_FASTCALL | METH_KEYWORDS,
     "values($self)\n--\n\n"},
    {"get", py::method_fn(&py::method<LibraryClass, library_get>), METH_FASTCALL | METH_KEYWORDS,
     "get($self, key)\n--\n\n"},
    {"is_empty", py::method_fn(&py::method<LibraryClass, library_is_empty>), METH_FASTCALL | METH_KEYWORDS,
     "is_empty($self)\n--\n\n"},
    {"select", py::method_fn(&py::method<LibraryClass, library_select>), METH_FASTCALL | METH_KEYWORDS,
     "select($self, selector)\n--\n\n"},
    {"to_dicts", py::method_fn(&py::method<LibraryClass, library_to_dicts>), METH_FASTCALL | METH_KEYWORDS,
     "to_dicts($self)\n--\n\n"},
    {"project", py::method_fn(&py::method<LibraryClass, library_project>), METH_FASTCALL | METH_KEYWORDS,
     "project($self, fields=None, *, keys=None)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef library_getset[] = {
    {"diagnostics", py::getter<LibraryClass, library_diagnostics>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef entry_getset[] = {
    {"key", py::getter<EntryClass, entry_key>, nullptr, nullptr, nullptr},
    {"entry_type", py::getter<EntryClass, entry_entry_type>, nullptr, nullptr, nullptr},
    {"title", py::getter<EntryClass, entry_title>, nullptr, nullptr, nullptr},
    {"parents", py::getter<EntryClass, entry_parents>, nullptr, nullptr, nullptr},
    {"volume", py::getter<EntryClass, entry_volume>, nullptr, nullptr, nullptr},
    {"doi", py::getter<EntryClass, entry_doi>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

py::ClassDef library_definition() {
    return {"tessel_core.Library", nullptr,
            {{Py_tp_methods, library_methods},
             {Py_tp_getset, library_getset},
             {Py_mp_length, py::slot_fn(&py::length<LibraryClass, library_len>)},
             {Py_nb_bool, py::slot_fn(&py::predicate<LibraryClass, library_bool>)},
             {Py_sq_contains, py::slot_fn(&py::contains<LibraryClass, library_contains>)},
             {Py_mp_subscript, py::slot_fn(&py::binary<LibraryClass, library_getitem>)},
             {Py_tp_repr, py::slot_fn(&py::unary<LibraryClass, library_repr>)}}};
}

py::ClassDef entry_definition() {
    return {"tessel_core.Entry", nullptr,
            {{Py_tp_getset, entry_getset}, {Py_tp_repr, py::slot_fn(&py::unary<EntryClass, entry_repr>)}}};
}

}  // namespace

library::SharedLoadedLibrary loaded_library_of(PyObject* obj) {
    PyTypeObject* type = py::type_object(library_cell());
    if (!PyObject_TypeCheck(obj, type)) py::raise_not_instance(obj, "Library");
    return py::object_of<LibraryClass>(obj).value.loaded;
}

py::TypeCell& library_cell() { return py::static_cell<LibraryClass>("Library", &library_definition); }
py::TypeCell& entry_cell() { return py::static_cell<EntryClass>("Entry", &entry_definition); }

}  // namespace tessel::bindings
