// The BibTeX document classes: BibDocument, BibEntryMap, BibEntry,
// BibFieldMap and BibField.
//
// All five share one SharedDocument and are bound to the thread that made
// them. Members read the document under a shared claim, copy what they need
// into owned snapshots, drop the claim, and only then build Python objects.
// Long work (parse, read, write, to_bibtex, tidy) runs on owned copies with
// the interpreter lock released.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <variant>

#include "bindings/classes.hpp"
#include "bindings/errors.hpp"
#include "bindings/shared_document.hpp"
#include "bindings/tidy.hpp"
#include "library/read.hpp"
#include "platform/base/ascii.hpp"
#include "platform/python/convert.hpp"
#include "platform/python/gil.hpp"
#include "platform/python/module.hpp"
#include "raw/edit.hpp"
#include "raw/query.hpp"
#include "raw/quote.hpp"
#include "raw/write.hpp"
#include "tidy/driver.hpp"

namespace tessel::bindings {

using py::Ref;

namespace {

// Exposes a parsed BibTeX document to Python as five classes that all hold copies of one
// SharedDocument handle. BibDocument and BibEntryMap hold the handle alone, BibEntry and
// BibFieldMap add an entry position, and BibField adds a field position as well. Below the
// document, objects keep positions rather than data: each getter re-resolves its position through
// a raw snapshot call and raises KeyError once that position no longer exists. An edit made
// through one BibField is therefore seen by every object on the same document. Saving to disk goes
// through write_file_atomically, which replaces the target by rename.
struct EntryView {
    std::string key;
    SharedDocument document;
    std::uint64_t entry;
};

// name is kept for KeyError messages; entry and field are the positions that field_snapshot and
// set_raw_field_value resolve on each access.
struct FieldView {
    std::string name;
    SharedDocument document;
    std::uint64_t entry;
    std::uint64_t field;
};

// Constant character arrays at namespace scope, so their addresses can be passed to PyClass as
// template arguments.
constexpr char bib_document_name[] = "_tessel_core::raw::BibDocument";
constexpr char bib_entry_map_name[] = "_tessel_core::raw::BibEntryMap";
constexpr char bib_entry_name[] = "_tessel_core::raw::BibEntry";
constexpr char bib_field_map_name[] = "_tessel_core::raw::BibFieldMap";
constexpr char bib_field_name[] = "_tessel_core::raw::BibField";

using BibDocumentClass = py::PyClass<SharedDocument, bib_document_cell, true, bib_document_name>;
using BibEntryMapClass = py::PyClass<SharedDocument, bib_entry_map_cell, true, bib_entry_map_name>;
using BibEntryClass = py::PyClass<EntryView, bib_entry_cell, true, bib_entry_name>;
using BibFieldMapClass = py::PyClass<EntryView, bib_field_map_cell, true, bib_field_map_name>;
using BibFieldClass = py::PyClass<FieldView, bib_field_cell, true, bib_field_name>;

// --- small helpers --------------------------------------------------------------

[[noreturn]] void raise_key_error(std::string_view key) {
    // The key is passed as a str object, not formatted into a message, so KeyError.args[0] is
    // exactly the key; the call below never returns.
    Ref text = py::make_text(key);
    PyErr_SetObject(PyExc_KeyError, text.get());
    py::throw_error_already_set();
}

Ref make_int(std::uint64_t value) { return py::check(PyLong_FromUnsignedLongLong(value)); }

// Entry and field spans become a (start, end) tuple; PyTuple_SetItem steals each int's reference,
// hence release(). Block dicts build their spans as two-item lists instead.
Ref span_tuple(raw::Span span) {
    Ref tuple = py::check(PyTuple_New(2));
    py::check_status(PyTuple_SetItem(tuple.get(), 0, make_int(span.start).release()));
    py::check_status(PyTuple_SetItem(tuple.get(), 1, make_int(span.end).release()));
    return tuple;
}

template <class Items, class Make>
Ref make_list(Items&& items, Make&& make) {
    // The list is created at items.size() and every slot is filled in iteration order, so the
    // container's size must match what it yields. Each made object's reference is stolen by
    // PyList_SetItem.
    Ref list = py::check(PyList_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    for (auto& item : items) py::check_status(PyList_SetItem(list.get(), i++, make(item).release()));
    return list;
}

Ref make_text_list(const std::vector<std::string>& texts) {
    return make_list(texts, [](const std::string& text) { return py::make_text(text); });
}

// Every key or name argument goes through this one conversion, so a non-text key fails the same
// way in [], in, get_all and get_unique.
std::string key_argument(PyObject* value) { return py::to_text(value, "key"); }

// Entry and field positions are small; the lock is never released while
// the views are read, so copies of the handle are all that is needed.
Ref make_entry(const SharedDocument& document, std::string key, std::uint64_t position) {
    return py::make_object<BibEntryClass>(EntryView{std::move(key), document, position});
}

Ref make_field(const SharedDocument& document, std::string name, std::uint64_t entry, std::uint64_t field) {
    return py::make_object<BibFieldClass>(FieldView{std::move(name), document, entry, field});
}

// --- atomic file writes ------------------------------------------------------------

std::string write_failure(int error) { return "failed to write BibTeX: " + library::os_error_text(error); }

// Loops until all bytes are written, because write may accept only part of them: a 10000-byte text
// with a first write of 4096 leaves 5904 bytes for the next pass. EINTR retries; any other error
// returns false with errno left for the caller.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes text to path without ever leaving a half-written target: the text
// goes to a new file beside it, is flushed, and replaces the target by rename.
// Targets that are not regular files (devices, pipes) are written in place.
std::optional<std::string> write_file_atomically(const std::string& requested, std::string_view text) {
    std::string path = requested;
    struct stat info{};
    // lstat does not follow links, so only a symbolic link at the path itself is resolved. If
    // realpath fails, path stays the link, and the rename below then replaces the link itself.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // Replace the file the link points to, not the link.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    // stat follows links. When the target does not exist, the text still goes through a temporary
    // file and rename, and the new file gets the 0666 mode as filtered by the umask.
    bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // Devices and pipes are opened without O_CREAT and truncated in place. errno is saved
        // before close, so a close error cannot overwrite the write error that is reported.
        int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return write_failure(errno);
        bool ok = write_all(fd, text);
        int error = errno;
        ::close(fd);
        return ok ? std::nullopt : std::optional<std::string>(write_failure(error));
    }

    // The path is split at its last slash: "refs/a.bib" gives folder "refs/" and base "a.bib", so
    // the temporary file is named like "refs/.a.bib.tmp12345". With no slash the folder is empty,
    // so the temporary file is also made relative to the current directory.
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device random;
    std::string temp;
    int fd = -1;
    // O_EXCL makes each attempt claim a name that did not exist, and only EEXIST leads to another
    // random name. Any other open error ends the write at once, and after 100 clashes EEXIST is
    // reported.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "." + base + ".tmp" + std::to_string(random());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return write_failure(errno);
    }
    if (fd < 0) return write_failure(EEXIST);
    // The replacement takes the existing target's permission bits, including the setuid, setgid
    // and sticky bits kept by the 07777 mask. The result of fchmod is not checked.
    if (exists) (void)::fchmod(fd, info.st_mode & 07777);
    // fsync runs only after a full write, and it completes before the rename, so the new name
    // never points at data that has not been flushed. errno is captured at once for the message.
    bool ok = write_all(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    // A close error counts only when every earlier step succeeded, so the first failure is the one
    // that is reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // The temporary file sits in the target's own folder, so the rename stays within one
    // filesystem and replaces the target in one step.
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    // On any failure the temporary file is removed and the target is left as it was before the
    // call.
    if (!ok) {
        ::unlink(temp.c_str());
        return write_failure(error);
    }
    return std::nullopt;
}

// --- block lists ---------------------------------------------------------------------

// Dict keys, made once per process.
struct BlockKeys {
    // Each key is created once with PyUnicode_InternFromString, which gives null on failure;
    // complete() checks every member for that. The references are never released, so the keys last
    // for the whole process.
    PyObject* error = PyUnicode_InternFromString("error");
    PyObject* id = PyUnicode_InternFromString("id");
    PyObject* key = PyUnicode_InternFromString("key");
    PyObject* kind = PyUnicode_InternFromString("kind");
    PyObject* raw = PyUnicode_InternFromString("raw");
    PyObject* span = PyUnicode_InternFromString("span");
    PyObject* value = PyUnicode_InternFromString("value");
    // Indexed by the integer value of raw::BlockKind in block_dict, so the order of these names
    // must follow the order of that enum.
    PyObject* kinds[7] = {
        PyUnicode_InternFromString("whitespace"), PyUnicode_InternFromString("comment"),
        PyUnicode_InternFromString("preamble"),   PyUnicode_InternFromString("string"),
        PyUnicode_InternFromString("entry"),      PyUnicode_InternFromString("failed"),
        PyUnicode_InternFromString("other"),
    };

    bool complete() const {
        for (PyObject* k : {error, id, key, kind, raw, span, value})
            if (!k) return false;
        for (PyObject* k : kinds)
            if (!k) return false;
        return true;
    }
};

const BlockKeys& block_keys() {
    // Function-local statics are initialised once, and that first initialisation is thread-safe.
    // Because complete is also computed once, a failed key creation makes every later call raise
    // InternalError.
    static const BlockKeys keys;
    static const bool complete = keys.complete();
    if (!complete) throw InternalError("could not create the block dictionary keys");
    return keys;
}

// One dict per block with its keys in byte order, as the JSON hand-over of
// block lists shows them.
Ref block_dict(const raw::RawBlockSnapshot& block) {
    const BlockKeys& keys = block_keys();
    Ref dict = py::check(PyDict_New());
    // PyDict_SetItem does not steal its value, so the Ref passed into set gives up its own
    // reference when the lambda returns.
    auto set = [&](PyObject* key, Ref value) { py::check_status(PyDict_SetItem(dict.get(), key, value.get())); };
    auto span = [&] {
        Ref list = py::check(PyList_New(2));
        py::check_status(PyList_SetItem(list.get(), 0, make_int(block.span.start).release()));
        py::check_status(PyList_SetItem(list.get(), 1, make_int(block.span.end).release()));
        return list;
    };
    // The kind string is borrowed from the interned table, not created anew for each block.
    Ref kind = Ref::borrow(keys.kinds[static_cast<int>(block.kind)]);
    // Each case inserts its keys in byte order. An Entry block with index 3, key "smith" and span
    // 10 to 42 gives id 3, key "smith", its kind string and span [10, 42], in that order. Comment
    // and Raw blocks share one layout: kind, raw text and span.
    switch (block.kind) {
        case raw::BlockKind::Whitespace:
            set(keys.kind, kind);
            set(keys.span, span());
            break;
        case raw::BlockKind::Comment:
        case raw::BlockKind::Raw:
            set(keys.kind, kind);
            set(keys.raw, py::make_text(block.text));
            set(keys.span, span());
            break;
        case raw::BlockKind::Preamble:
            set(keys.kind, kind);
            set(keys.span, span());
            set(keys.value, py::make_text(block.value));
            break;
        case raw::BlockKind::StringDefinition:
            set(keys.key, py::make_text(block.name));
            set(keys.kind, kind);
            set(keys.span, span());
            set(keys.value, py::make_text(block.value));
            break;
        case raw::BlockKind::Entry:
            set(keys.id, make_int(block.index));
            set(keys.key, py::make_text(block.key));
            set(keys.kind, kind);
            set(keys.span, span());
            break;
        case raw::BlockKind::Failed:
            set(keys.error, py::make_text(block.message));
            set(keys.kind, kind);
            set(keys.raw, py::make_text(block.text));
            set(keys.span, span());
            break;
    }
    return dict;
}

// --- BibDocument -----------------------------------------------------------------------

constexpr py::Param path_params[] = {{"path"}};
constexpr py::Param source_params[] = {{"source"}};
constexpr py::Param tidy_params[] = {{"options", py::ParamKind::KeywordOnly, false}};
constexpr py::Signature read_signature{"BibDocument.read", path_params};
constexpr py::Signature parse_signature{"BibDocument.parse", source_params};
constexpr py::Signature write_signature{"BibDocument.write", path_params};
constexpr py::Signature to_bibtex_signature{"BibDocument.to_bibtex", {}};
constexpr py::Signature tidy_signature{"BibDocument.tidy", tidy_params};

// A static method, so the first argument is unused. The file is read lossily and parsed with the
// interpreter lock released; a read failure's text becomes a TesselError.
PyObject* document_read(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(read_signature, args, nargs, kwnames, slots);
        std::string path = py::to_path(slots[0], "path");
        auto parsed = py::without_gil([&]() -> Result<raw::RawDocument, std::string> {
            auto text = library::read_text_lossy(path);
            if (!text) return Err(std::move(text.error()));
            return raw::parse_owned_bibtex_document(std::move(text->text));
        });
        if (!parsed) raise_error(ErrorClass::TesselError, parsed.error());
        return py::make_object<BibDocumentClass>(SharedDocument(std::move(*parsed))).release();
    });
}

// The source text is converted while the lock is held and then moved into the parser, so the
// Python object is not touched once the lock is released. This path has no error branch, because
// the parse returns a document directly.
PyObject* document_parse(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return py::call_guard([&] {
        py::ArgSlots<1> slots;
        py::match_arguments(parse_signature, args, nargs, kwnames, slots);
        std::string source = py::to_text(slots[0], "source");
        raw::RawDocument document = py::without_gil([&] { return raw::parse_owned_bibtex_document(std::move(source)); });
        return py::make_object<BibDocumentClass>(SharedDocument(std::move(document))).release();
    });
}

// The reader keeps the shared claim only while the clone is made and releases it on return, so the
// slow work that follows runs with no claim held.
raw::RawDocument clone_document(const SharedDocument& document) {
    auto reader = document.read();
    return raw::clone_raw_document(*reader);
}

// The document is cloned under a short claim, then written out and saved with the lock released. A
// failure to serialise and a failure to save are both raised as TesselError; success returns None.
PyObject* document_write(py::Object<BibDocumentClass>& self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
    py::ArgSlots<1> slots;
    py::match_arguments(write_signature, args, nargs, kwnames, slots);
    std::string path = py::to_path(slots[0], "path");
    raw::RawDocument copy = clone_document(self.value);
    std::optional<std::string> failure = py::without_gil([&]() -> std::optional<std::string> {
        auto text = raw::write_raw_document(copy);
        // The lambda captures copy by reference, so resetting it here frees the cloned document's
        // memory before the file is written.
        copy = raw::RawDocument();  // free the copy before the file write
        if (!text) return std::move(text.error());
        return write_file_atomically(path, *text);
    });
    if (failure) raise_error(ErrorClass::TesselError, *failure);
    return Py_NewRef(Py_None);
}

PyObject* document_to_bibtex(py::Object<BibDocumentClass>& self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    py::ArgSlots<0> slots;
    py::match_arguments(to_bibtex_signature, args, nargs, kwnames, slots);
    // Same clone-then-serialise path as write, but the text is returned as str and no file is
    // written.
    raw::RawDocument copy = clone_document(self.value);
    auto text = py::without_gil([&] { return raw::write_raw_document(copy); });
    if (!text) raise_error(ErrorClass::TesselError, text.error());
    return py::make_text(*text).release();
}

PyObject* document_tidy(py::Object<BibDocumentClass>& self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
    py::ArgSlots<1> slots;
    py::match_arguments(tidy_signature, args, nargs, kwnames, slots);
    // Options are converted before the clone, so bad options are rejected without copying the
    // document.
    tidy::TidyOptions options = options_argument(slots[0]);
    raw::RawDocument copy = clone_document(self.value);
    using Outcome = std::variant<std::string, Result<tidy::TidyReport, tidy::TidyFailure>>;
    Outcome outcome = py::without_gil([&]() -> Outcome {
        auto text = raw::write_raw_document(copy);
        if (!text) return std::move(text.error());
        return tidy::run_tidy(*text, options);
    });
    if (auto* failure = std::get_if<std::string>(&outcome)) raise_error(ErrorClass::TesselError, *failure);
    return tidy_outcome_to_python(std::move(std::get<1>(outcome))).release();
}

// The map gets a copy of the same handle, so it sees later edits to the document; each access to
// entries makes a new map object.
PyObject* document_entries(py::Object<BibDocumentClass>& self) {
    return py::make_object<BibEntryMapClass>(self.value).release();
}

PyObject* document_comments(py::Object<BibDocumentClass>& self) {
    // The reader is a temporary, so its claim ends at the end of this statement, before the Python
    // list is built.
    std::vector<std::string> comments = raw::raw_comments(*self.value.read());
    return make_text_list(comments).release();
}

PyObject* document_preamble(py::Object<BibDocumentClass>& self) {
    std::string preamble = raw::raw_preamble_text(*self.value.read());
    return py::make_text(preamble).release();
}

PyObject* document_strings(py::Object<BibDocumentClass>& self) {
    std::vector<std::pair<std::string, std::string>> pairs;
    {
        // The definitions are moved out inside this scope, so the claim is dropped before sorting
        // and building Python objects.
        OrderedMap<std::string> definitions = raw::raw_string_definitions(*self.value.read());
        pairs.reserve(definitions.size());
        for (auto& [name, value] : definitions) pairs.emplace_back(std::move(name), std::move(value));
    }
    // Sorting by name sets the dict's insertion order: definitions "jan" and "abbr" come out as
    // {"abbr": ..., "jan": ...}.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Ref dict = py::check(PyDict_New());
    for (const auto& [name, value] : pairs)
        py::check_status(PyDict_SetItem(dict.get(), py::make_text(name).get(), py::make_text(value).get()));
    return dict.release();
}

PyObject* document_failed_blocks(py::Object<BibDocumentClass>& self) {
    std::vector<raw::RawBlockSnapshot> blocks = raw::failed_block_snapshots(*self.value.read());
    return make_list(blocks, block_dict).release();
}

// One snapshot is taken per block, in document order, all under one claim; block_dict runs only
// after the claim ends.
PyObject* document_blocks(py::Object<BibDocumentClass>& self) {
    std::vector<raw::RawBlockSnapshot> blocks;
    {
        auto reader = self.value.read();
        blocks.reserve(reader->block_count());
        for (std::size_t i = 0; i < reader->block_count(); ++i)
            blocks.push_back(raw::raw_block_snapshot(reader->block(i)));
    }
    return make_list(blocks, block_dict).release();
}

// keys counts distinct keys, so a document with two entries keyed "a", one keyed "b" and seven
// blocks shows "BibDocument(2 entries, 7 blocks)".
PyObject* document_repr(py::Object<BibDocumentClass>& self) {
    std::size_t keys, blocks;
    {
        auto reader = self.value.read();
        keys = reader->distinct_key_count();
        blocks = reader->block_count();
    }
    return py::make_text("BibDocument(" + std::to_string(keys) + " entries, " + std::to_string(blocks) + " blocks)")
        .release();
}

// Docstrings in the "name(signature)\n--\n\n" form give CPython the text signature that inspect
// shows. read and parse are static, so they are called on the class.
PyMethodDef document_methods[] = {
    {"read", py::method_fn(&document_read), METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "read(path)\n--\n\n"},
    {"parse", py::method_fn(&document_parse), METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "parse(source)\n--\n\n"},
    {"write", py::method_fn(&py::method<BibDocumentClass, document_write>), METH_FASTCALL | METH_KEYWORDS,
     "write($self, path)\n--\n\n"},
    {"to_bibtex", py::method_fn(&py::method<BibDocumentClass, document_to_bibtex>), METH_FASTCALL | METH_KEYWORDS,
     "to_bibtex($self)\n--\n\n"},
    {"tidy", py::method_fn(&py::method<BibDocumentClass, document_tidy>), METH_FASTCALL | METH_KEYWORDS,
     "tidy($self, *, options=None)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Every property is read-only. entries returns a new map object on each access, and the others
// build new Python values from fresh snapshots.
PyGetSetDef document_getset[] = {
    {"entries", py::getter<BibDocumentClass, document_entries>, nullptr, nullptr, nullptr},
    {"comments", py::getter<BibDocumentClass, document_comments>, nullptr, nullptr, nullptr},
    {"preamble", py::getter<BibDocumentClass, document_preamble>, nullptr, nullptr, nullptr},
    {"strings", py::getter<BibDocumentClass, document_strings>, nullptr, nullptr, nullptr},
    {"failed_blocks", py::getter<BibDocumentClass, document_failed_blocks>, nullptr, nullptr, nullptr},
    {"blocks", py::getter<BibDocumentClass, document_blocks>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- BibEntryMap -------------------------------------------------------------------------

constexpr py::Param key_params[] = {{"key"}};
constexpr py::Signature entries_get_all_signature{"BibEntryMap.get_all", key_params};
constexpr py::Signature entries_get_unique_signature{"BibEntryMap.get_unique", key_params};
constexpr py::Signature fields_get_all_signature{"BibFieldMap.get_all", key_params};
constexpr py::Signature fields_get_unique_signature{"BibFieldMap.get_unique", key_params};
// Used by methods that take no arguments; a call with any positional or keyword argument is
// rejected during matching.
void match_none(std::string_view qualname, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    py::ArgSlots<0> slots;
    py::match_arguments(py::Signature{qualname, {}}, args, nargs, kwnames, slots);
}

std::string key_of(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    py::ArgSlots<1> slots;
    py::match_arguments(sig, args, nargs, kwnames, slots);
    return key_argument(slots[0]);
}

// Each snapshot's key is moved into its entry view, so the snapshots are left with empty keys
// after the call; this is why the parameter is not const.
Ref entries_from_snapshots(const SharedDocument& document, std::vector<raw::RawEntrySnapshot>& snapshots) {
    return make_list(snapshots, [&](raw::RawEntrySnapshot& s) { return make_entry(document, std::move(s.key), s.index); });
}

PyObject* entries_unique_keys(py::Object<BibEntryMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
    match_none("BibEntryMap.unique_keys", args, nargs, kwnames);
    std::vector<std::string> keys;
    {
        // One name per group of the key index, so a key held by several entries appears once.
        std::vector<raw::RawIndexGroup> index = self.value.read()->key_index();
        keys.reserve(index.size());
        for (auto& group : index) keys.push_back(std::move(group.name));
    }
    return make_text_list(keys).release();
}

PyObject* entries_occurrence_keys(py::Object<BibEntryMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
    match_none("BibEntryMap.occurrence_keys", args, nargs, kwnames);
    std::vector<std::string> keys;
    {
        auto reader = self.value.read();
        keys.reserve(reader->entry_count());
        // One key per entry, in document order: entries keyed a, b, a give ["a", "b", "a"] here,
        // while unique_keys gives each name once.
        for (std::size_t i = 0; i < reader->entry_count(); ++i) keys.emplace_back(reader->entry(i).key());
    }
    return make_text_list(keys).release();
}

PyObject* entries_occurrences(py::Object<BibEntryMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
    match_none("BibEntryMap.occurrences", args, nargs, kwnames);
    std::vector<raw::RawEntrySnapshot> snapshots = raw::raw_entry_snapshots(*self.value.read());
    return entries_from_snapshots(self.value, snapshots).release();
}

PyObject* entries_get_all(py::Object<BibEntryMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
    std::string key = key_of(entries_get_all_signature, args, nargs, kwnames);
    std::vector<raw::RawEntrySnapshot> snapshots = raw::raw_entries_get_all(*self.value.read(), key);
    return entries_from_snapshots(self.value, snapshots).release();
}

// A unique entry by key: None when absent (or KeyError when asked), the
// ambiguity text as TesselError when several carry it.
Ref entry_lookup(const SharedDocument& document, std::string key, bool key_error) {
    // The lookup's error case is the ambiguity text when several entries share the key. An empty
    // result means no entry has it, which gives None or KeyError depending on key_error.
    raw::RawLookup found = raw::raw_entry_index_by_key(*document.read(), key);
    if (!found) raise_error(ErrorClass::TesselError, found.error());
    if (!*found) {
        if (key_error) raise_key_error(key);
        return Ref::borrow(Py_None);
    }
    return make_entry(document, std::move(key), **found);
}

PyObject* entries_get_unique(py::Object<BibEntryMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    std::string key = key_of(entries_get_unique_signature, args, nargs, kwnames);
    return entry_lookup(self.value, std::move(key), false).release();
}

PyObject* entries_is_empty(py::Object<BibEntryMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
    match_none("BibEntryMap.is_empty", args, nargs, kwnames);
    // is_empty and bool count entries, while len counts distinct keys: two entries keyed "a" give
    // len 1 and bool True.
    return PyBool_FromLong(self.value.read()->entry_count() == 0);
}

Py_ssize_t entries_len(py::Object<BibEntryMapClass>& self) {
    return static_cast<Py_ssize_t>(self.value.read()->distinct_key_count());
}

int entries_bool(py::Object<BibEntryMapClass>& self) { return self.value.read()->entry_count() > 0; }

int entries_contains(py::Object<BibEntryMapClass>& self, PyObject* key) {
    std::string text = key_argument(key);
    // True when the key has at least one entry position, including when several entries share it,
    // the case where get_unique raises TesselError.
    return !self.value.read()->entry_positions(text).empty();
}

PyObject* entries_getitem(py::Object<BibEntryMapClass>& self, PyObject* key) {
    // Unlike get_unique, a missing key raises KeyError; an ambiguous key still raises TesselError.
    return entry_lookup(self.value, key_argument(key), true).release();
}

PyMethodDef entries_methods[] = {
    {"unique_keys", py::method_fn(&py::method<BibEntryMapClass, entries_unique_keys>), METH_FASTCALL | METH_KEYWORDS,
     "unique_keys($self)\n--\n\n"},
    {"occurrence_keys", py::method_fn(&py::method<BibEntryMapClass, entries_occurrence_keys>),
     METH_FASTCALL | METH_KEYWORDS, "occurrence_keys($self)\n--\n\n"},
    {"occurrences", py::method_fn(&py::method<BibEntryMapClass, entries_occurrences>), METH_FASTCALL | METH_KEYWORDS,
     "occurrences($self)\n--\n\n"},
    {"get_all", py::method_fn(&py::method<BibEntryMapClass, entries_get_all>), METH_FASTCALL | METH_KEYWORDS,
     "get_all($self, key)\n--\n\n"},
    {"is_empty", py::method_fn(&py::method<BibEntryMapClass, entries_is_empty>), METH_FASTCALL | METH_KEYWORDS,
     "is_empty($self)\n--\n\n"},
    {"get_unique", py::method_fn(&py::method<BibEntryMapClass, entries_get_unique>), METH_FASTCALL | METH_KEYWORDS,
     "get_unique($self, key)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// --- BibFieldMap ------------------------------------------------------------------------

// KeyError with the map's entry key unless the entry exists.
void require_entry(const EntryView& view, const raw::RawDocument& document) {
    // Stored positions can outlive the document's entries, so every field-map read checks the
    // position first. The KeyError names the entry key, not the field.
    if (view.entry >= document.entry_count()) raise_key_error(view.key);
}

Ref fields_from_snapshots(const EntryView& view, std::vector<raw::RawFieldSnapshot>& snapshots) {
    return make_list(snapshots, [&](raw::RawFieldSnapshot& s) {
        // Each field view inherits the map's entry position, adds its own field index and takes
        // the snapshot's name by move.
        return make_field(view.document, std::move(s.name), view.entry, s.index);
    });
}

std::vector<raw::RawIndexGroup> field_groups(const EntryView& view) {
    auto reader = view.document.read();
    // The check and the read happen under the same claim, so the entry cannot vanish between them.
    require_entry(view, *reader);
    return reader->entry(view.entry).field_index();
}

PyObject* fields_unique_keys(py::Object<BibFieldMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    match_none("BibFieldMap.unique_keys", args, nargs, kwnames);
    std::vector<std::string> names;
    for (auto& group : field_groups(self.value)) names.push_back(std::move(group.name));
    return make_text_list(names).release();
}

std::vector<raw::RawFieldSnapshot> all_field_snapshots(const EntryView& view) {
    auto snapshots = raw::raw_field_snapshots(*view.document.read(), view.entry);
    // An empty result means the entry position no longer exists; it is reported as KeyError with
    // the entry key.
    if (!snapshots) raise_key_error(view.key);
    return std::move(*snapshots);
}

PyObject* fields_occurrence_keys(py::Object<BibFieldMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
    match_none("BibFieldMap.occurrence_keys", args, nargs, kwnames);
    std::vector<raw::RawFieldSnapshot> snapshots = all_field_snapshots(self.value);
    return make_list(snapshots, [](const raw::RawFieldSnapshot& s) { return py::make_text(s.name); }).release();
}

PyObject* fields_occurrences(py::Object<BibFieldMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    match_none("BibFieldMap.occurrences", args, nargs, kwnames);
    std::vector<raw::RawFieldSnapshot> snapshots = all_field_snapshots(self.value);
    return fields_from_snapshots(self.value, snapshots).release();
}

PyObject* fields_get_all(py::Object<BibFieldMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
    // The lookup itself ignores ASCII case.
    std::string name = key_of(fields_get_all_signature, args, nargs, kwnames);
    auto snapshots = raw::raw_fields_get_all(*self.value.document.read(), self.value.entry, name);
    // KeyError is raised only when the entry itself is missing, not when no field matches the
    // name.
    if (!snapshots) raise_key_error(self.value.key);
    return fields_from_snapshots(self.value, *snapshots).release();
}

Ref field_lookup(const EntryView& view, std::string name, bool key_error) {
    // The name is lowercased first, so "Title" looks up "title", and the returned field view and
    // any KeyError both carry "title".
    name = ascii_lower(name);
    // The lambda keeps the claim only for the check and the lookup; it ends before the error paths
    // and before the field object is made.
    raw::RawLookup found = [&] {
        auto reader = view.document.read();
        require_entry(view, *reader);
        return raw::raw_field_index_by_name(*reader, view.entry, name);
    }();
    if (!found) raise_error(ErrorClass::TesselError, found.error());
    if (!*found) {
        if (key_error) raise_key_error(name);
        return Ref::borrow(Py_None);
    }
    return make_field(view.document, std::move(name), view.entry, **found);
}

PyObject* fields_get_unique(py::Object<BibFieldMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    std::string name = key_of(fields_get_unique_signature, args, nargs, kwnames);
    return field_lookup(self.value, std::move(name), false).release();
}

std::size_t distinct_field_names(const EntryView& view) {
    auto reader = view.document.read();
    require_entry(view, *reader);
    // Counts distinct names, so an entry with author twice and title once has len 2; len, bool and
    // is_empty all use this count.
    return reader->entry(view.entry).distinct_name_count();
}

PyObject* fields_is_empty(py::Object<BibFieldMapClass>& self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
    match_none("BibFieldMap.is_empty", args, nargs, kwnames);
    return PyBool_FromLong(distinct_field_names(self.value) == 0);
}

Py_ssize_t fields_len(py::Object<BibFieldMapClass>& self) {
    return static_cast<Py_ssize_t>(distinct_field_names(self.value));
}

int fields_bool(py::Object<BibFieldMapClass>& self) { return distinct_field_names(self.value) > 0; }

int fields_contains(py::Object<BibFieldMapClass>& self, PyObject* key) {
    std::string name = key_argument(key);
    // The name is passed as given, so case handling is left to raw_entry_has_field, unlike
    // field_lookup, which lowercases first.
    return raw::raw_entry_has_field(*self.value.document.read(), self.value.entry, name);
}

PyObject* fields_getitem(py::Object<BibFieldMapClass>& self, PyObject* key) {
    return field_lookup(self.value, key_argument(key), true).release();
}

PyMethodDef fields_methods[] = {
    {"unique_keys", py::method_fn(&py::method<BibFieldMapClass, fields_unique_keys>), METH_FASTCALL | METH_KEYWORDS,
     "unique_keys($self)\n--\n\n"},
    {"occurrence_keys", py::method_fn(&py::method<BibFieldMapClass, fields_occurrence_keys>),
     METH_FASTCALL | METH_KEYWORDS, "occurrence_keys($self)\n--\n\n"},
    {"occurrences", py::method_fn(&py::method<BibFieldMapClass, fields_occurrences>), METH_FASTCALL | METH_KEYWORDS,
     "occurrences($self)\n--\n\n"},
    {"get_all", py::method_fn(&py::method<BibFieldMapClass, fields_get_all>), METH_FASTCALL | METH_KEYWORDS,
     "get_all($self, key)\n--\n\n"},
    {"is_empty", py::method_fn(&py::method<BibFieldMapClass, fields_is_empty>), METH_FASTCALL | METH_KEYWORDS,
     "is_empty($self)\n--\n\n"},
    {"get_unique", py::method_fn(&py::method<BibFieldMapClass, fields_get_unique>), METH_FASTCALL | METH_KEYWORDS,
     "get_unique($self, key)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// --- BibEntry ------------------------------------------------------------------------

raw::RawEntrySnapshot entry_snapshot(const EntryView& view) {
    // Each getter reads afresh, so kind and span follow edits made elsewhere, and a position that
    // has gone raises KeyError with the stored key.
    auto snapshot = raw::raw_entry_snapshot(*view.document.read(), view.entry);
    if (!snapshot) raise_key_error(view.key);
    return std::move(*snapshot);
}

// The key comes from the view, not the document, so this getter still answers after the entry's
// position has gone.
PyObject* entry_key(py::Object<BibEntryClass>& self) { return py::make_text(self.value.key).release(); }
PyObject* entry_kind(py::Object<BibEntryClass>& self) { return py::make_text(entry_snapshot(self.value).kind).release(); }
PyObject* entry_fields(py::Object<BibEntryClass>& self) {
    // The field map copies the entry's key, handle and position, so it refers to the same entry in
    // the same document.
    return py::make_object<BibFieldMapClass>(EntryView{self.value.key, self.value.document, self.value.entry})
        .release();
}
PyObject* entry_span(py::Object<BibEntryClass>& self) { return span_tuple(entry_snapshot(self.value).span).release(); }
PyObject* entry_repr(py::Object<BibEntryClass>& self) {
    raw::RawEntrySnapshot s = entry_snapshot(self.value);
    return py::make_text("BibEntry(key=" + raw::quote_debug(s.key) + ", kind=" + raw::quote_debug(s.kind) + ")")
        .release();
}

PyGetSetDef entry_getset[] = {
    {"key", py::getter<BibEntryClass, entry_key>, nullptr, nullptr, nullptr},
    {"kind", py::getter<BibEntryClass, entry_kind>, nullptr, nullptr, nullptr},
    {"fields", py::getter<BibEntryClass, entry_fields>, nullptr, nullptr, nullptr},
    {"span", py::getter<BibEntryClass, entry_span>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- BibField ------------------------------------------------------------------------

raw::RawFieldSnapshot field_snapshot(const FieldView& view) {
    auto snapshot = raw::raw_field_snapshot(*view.document.read(), view.entry, view.field);
    if (!snapshot) raise_key_error(view.name);
    return std::move(*snapshot);
}

// Unlike BibEntry.key, the name is read from the document each time.
PyObject* field_name(py::Object<BibFieldClass>& self) { return py::make_text(field_snapshot(self.value).name).release(); }
PyObject* field_value(py::Object<BibFieldClass>& self) {
    return py::make_text(field_snapshot(self.value).value).release();
}
PyObject* field_span(py::Object<BibFieldClass>& self) { return span_tuple(field_snapshot(self.value).span).release(); }
PyObject* field_repr(py::Object<BibFieldClass>& self) {
    raw::RawFieldSnapshot s = field_snapshot(self.value);
    return py::make_text("BibField(name=" + raw::quote_debug(s.name) + ", value=" + raw::quote_debug(s.value) + ")")
        .release();
}

// The value is converted before the thread check, so a wrong type is
// reported even from the wrong thread.
int field_set_value(PyObject* self, PyObject* value, void*) noexcept {
    return py::call_guard_status([&] {
        // A null value means del, which this property does not allow.
        if (!value) py::raise(PyExc_AttributeError, "property has no deleter");
        std::string text = py::to_text(value, "value");
        py::Object<BibFieldClass>& object = py::enter<BibFieldClass>(self);
        py::SharedClaim claim(object.claims);
        const FieldView& view = object.value;
        // The write claim lasts only for the edit. A NotFound error becomes KeyError with the
        // field's name; any other edit error becomes ValueError with its message.
        auto edited = [&] {
            auto writer = view.document.write();
            return raw::set_raw_field_value(*writer, view.entry, view.field, std::move(text));
        }();
        if (!edited) {
            if (edited.error().kind == raw::RawEditError::Kind::NotFound) raise_key_error(view.name);
            py::raise(PyExc_ValueError, edited.error().message);
        }
        return 0;
    });
}

// value is the only property with a setter; name and span are read-only.
PyGetSetDef field_getset[] = {
    {"name", py::getter<BibFieldClass, field_name>, nullptr, nullptr, nullptr},
    {"value", py::getter<BibFieldClass, field_value>, field_set_value, nullptr, nullptr},
    {"span", py::getter<BibFieldClass, field_span>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- class tables ---------------------------------------------------------------------

py::ClassDef bib_document_definition() {
    return {"tessel_core.BibDocument", nullptr,
            {{Py_tp_methods, document_methods},
             {Py_tp_getset, document_getset},
             {Py_tp_repr, py::slot_fn(&py::unary<BibDocumentClass, document_repr>)}}};
}

py::ClassDef bib_entry_map_definition() {
    // mp_length backs len(), nb_bool backs truth tests, sq_contains backs "in" and mp_subscript
    // backs [], so both maps behave like read-only mappings keyed by text.
    return {"tessel_core.BibEntryMap", nullptr,
            {{Py_tp_methods, entries_methods},
             {Py_mp_length, py::slot_fn(&py::length<BibEntryMapClass, entries_len>)},
             {Py_nb_bool, py::slot_fn(&py::predicate<BibEntryMapClass, entries_bool>)},
             {Py_sq_contains, py::slot_fn(&py::contains<BibEntryMapClass, entries_contains>)},
             {Py_mp_subscript, py::slot_fn(&py::binary<BibEntryMapClass, entries_getitem>)}}};
}

py::ClassDef bib_entry_definition() {
    return {"tessel_core.BibEntry", nullptr,
            {{Py_tp_getset, entry_getset}, {Py_tp_repr, py::slot_fn(&py::unary<BibEntryClass, entry_repr>)}}};
}

py::ClassDef bib_field_map_definition() {
    return {"tessel_core.BibFieldMap", nullptr,
            {{Py_tp_methods, fields_methods},
             {Py_mp_length, py::slot_fn(&py::length<BibFieldMapClass, fields_len>)},
             {Py_nb_bool, py::slot_fn(&py::predicate<BibFieldMapClass, fields_bool>)},
             {Py_sq_contains, py::slot_fn(&py::contains<BibFieldMapClass, fields_contains>)},
             {Py_mp_subscript, py::slot_fn(&py::binary<BibFieldMapClass, fields_getitem>)}}};
}

py::ClassDef bib_field_definition() {
    return {"tessel_core.BibField", nullptr,
            {{Py_tp_getset, field_getset}, {Py_tp_repr, py::slot_fn(&py::unary<BibFieldClass, field_repr>)}}};
}

}  // namespace

py::TypeCell& bib_document_cell() {
    // The first argument is the short public name, and the definition function supplies the dotted
    // type name, here "tessel_core.BibDocument".
    return py::static_cell<BibDocumentClass>("BibDocument", &bib_document_definition);
}
py::TypeCell& bib_entry_map_cell() {
    return py::static_cell<BibEntryMapClass>("BibEntryMap", &bib_entry_map_definition);
}
py::TypeCell& bib_entry_cell() { return py::static_cell<BibEntryClass>("BibEntry", &bib_entry_definition); }
py::TypeCell& bib_field_map_cell() {
    return py::static_cell<BibFieldMapClass>("BibFieldMap", &bib_field_map_definition);
}
py::TypeCell& bib_field_cell() { return py::static_cell<BibFieldClass>("BibField", &bib_field_definition); }

}  // namespace tessel::bindings
