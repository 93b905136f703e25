// Table-driven heap types and the guards around their instances.
//
// Every class of the module is built from one ClassDef: its full name
// ("tessel_core.<Class>"), its constructor's text signature if it has one,
// and its slot table. No class is subclassable or has an instance dict or
// weak references; a class without constructor cannot be instantiated.
//
// An instance is Object<C>: the object header, the class's C++ value, a
// claim counter and, for thread-bound classes, the creating thread. Members
// reach the value through enter<C>(), which checks the thread binding, and
// hold a SharedClaim for the duration of the call.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/python/args.hpp"
#include "platform/python/error.hpp"

namespace tessel::py {

struct ClassDef {
    const char* name;             // "tessel_core.BibDocument"
    const char* doc;              // "Cite(key, ...)\n--\n\n", or nullptr without constructor
    std::vector<PyType_Slot> slots;  // members; dealloc is added by the builder
};

// Builds the heap type. Null with the interpreter's error set on failure.
PyTypeObject* create_type_object(const ClassDef& def, Py_ssize_t basicsize, destructor dealloc);

// Process-wide once-only cell of one class's type object.
struct TypeCell {
    const char* class_name;
    ClassDef (*definition)();
    Py_ssize_t basicsize;
    destructor dealloc;
    PyTypeObject* type = nullptr;
};

// For the module's execution step: the type, or null with RuntimeError
// "An error occurred while initializing class {}" (cause: the interpreter's
// error) set.
PyTypeObject* type_object_or_error(TypeCell& cell);
// For every other user: a failure is reported through the unraisable hook
// and becomes the internal error "failed to create type object for {}".
PyTypeObject* type_object(TypeCell& cell);

// The traits of one class: its C++ value, its type cell, and for
// thread-bound classes the internal name used in the unsendable messages.
template <class V, TypeCell& (*Cell)(), bool ThreadBound = false, const char* InternalName = nullptr>
struct PyClass {
    using Value = V;
    static constexpr bool thread_bound = ThreadBound;
    static constexpr const char* internal_name = InternalName;
    static TypeCell& cell() { return Cell(); }
};

// The accessor body of a class's process-wide type cell.
template <class C>
TypeCell& static_cell(const char* class_name, ClassDef (*definition)());

template <class C>
struct Object {
    PyObject ob_base;
    typename C::Value value;
    std::atomic<std::uint64_t> claims;
    unsigned long thread;
};

template <class C>
Object<C>& object_of(PyObject* self) noexcept {
    return *reinterpret_cast<Object<C>*>(self);
}

// Checks the thread binding of a thread-bound class.
template <class C>
Object<C>& enter(PyObject* self) {
    Object<C>& obj = object_of<C>(self);
    if constexpr (C::thread_bound) {
        if (obj.thread != PyThread_get_thread_ident())
            throw InternalError(std::string(C::internal_name) + " is unsendable, but sent to another thread");
    }
    return obj;
}

// A shared claim held for the duration of a member call.
class SharedClaim {
public:
    explicit SharedClaim(std::atomic<std::uint64_t>& claims);
    ~SharedClaim() { claims_.fetch_sub(1, std::memory_order_release); }
    SharedClaim(const SharedClaim&) = delete;
    SharedClaim& operator=(const SharedClaim&) = delete;

private:
    std::atomic<std::uint64_t>& claims_;
};

// A new instance of C holding value.
template <class C>
Ref make_object(typename C::Value value) {
    PyTypeObject* type = type_object(C::cell());
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* raw = alloc(type, 0);
    if (!raw) throw_error_already_set();
    auto& obj = object_of<C>(raw);
    new (&obj.value) typename C::Value(std::move(value));
    new (&obj.claims) std::atomic<std::uint64_t>(0);
    obj.thread = PyThread_get_thread_ident();
    return Ref::steal(raw);
}

// Frees the object memory and the reference the instance held on its type.
void free_class_object(PyObject* self) noexcept;

template <class C>
void dealloc_object(PyObject* self) noexcept {
    Object<C>& obj = object_of<C>(self);
    if constexpr (C::thread_bound) {
        // The document cell is only ever touched with the interpreter lock
        // held, so releasing here is safe; the report still tells the user.
        if (obj.thread != PyThread_get_thread_ident())
            report_unraisable(std::string(C::internal_name) + " is unsendable, but is being dropped on another thread",
                              nullptr);
    }
    try {
        using Value = typename C::Value;
        obj.value.~Value();
    } catch (...) {
        translate_current_exception();
        PyErr_WriteUnraisable(nullptr);
    }
    obj.claims.~atomic();
    free_class_object(self);
}

template <class C>
TypeCell& static_cell(const char* class_name, ClassDef (*definition)()) {
    static TypeCell cell{class_name, definition, static_cast<Py_ssize_t>(sizeof(Object<C>)), &dealloc_object<C>};
    return cell;
}

// Member adaptors: each runs the body in the call guard, after the thread
// check and under a shared claim.
template <class C, PyObject* (*Fn)(Object<C>&, PyObject* const*, Py_ssize_t, PyObject*)>
PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return call_guard([&] {
        Object<C>& obj = enter<C>(self);
        SharedClaim claim(obj.claims);
        return Fn(obj, args, nargs, kwnames);
    });
}

template <class C, PyObject* (*Fn)(Object<C>&)>
PyObject* getter(PyObject* self, void*) noexcept {
    return call_guard([&] {
        Object<C>& obj = enter<C>(self);
        SharedClaim claim(obj.claims);
        return Fn(obj);
    });
}

template <class C, void (*Fn)(Object<C>&, PyObject*)>
int setter(PyObject* self, PyObject* value, void*) noexcept {
    return call_guard_status([&] {
        Object<C>& obj = enter<C>(self);
        SharedClaim claim(obj.claims);
        if (!value) raise(PyExc_AttributeError, "can't delete attribute");
        Fn(obj, value);
        return 0;
    });
}

template <class C, PyObject* (*Fn)(Object<C>&)>
PyObject* unary(PyObject* self) noexcept {
    return getter<C, Fn>(self, nullptr);
}

template <class C, PyObject* (*Fn)(Object<C>&, PyObject*)>
PyObject* binary(PyObject* self, PyObject* arg) noexcept {
    return call_guard([&] {
        Object<C>& obj = enter<C>(self);
        SharedClaim claim(obj.claims);
        return Fn(obj, arg);
    });
}

template <class C, Py_ssize_t (*Fn)(Object<C>&)>
Py_ssize_t length(PyObject* self) noexcept {
    try {
        Object<C>& obj = enter<C>(self);
        SharedClaim claim(obj.claims);
        return Fn(obj);
    } catch (...) {
        translate_current_exception();
        return -1;
    }
}

template <class C, int (*Fn)(Object<C>&, PyObject*)>
int contains(PyObject* self, PyObject* arg) noexcept {
    return call_guard_status([&] {
        Object<C>& obj = enter<C>(self);
        SharedClaim claim(obj.claims);
        return Fn(obj, arg);
    });
}

template <class C, int (*Fn)(Object<C>&)>
int predicate(PyObject* self) noexcept {
    return call_guard_status([&] {
        Object<C>& obj = enter<C>(self);
        SharedClaim claim(obj.claims);
        return Fn(obj);
    });
}

// Casts a member function of any shape to the slot/method pointer type.
template <class T>
void* slot_fn(T fn) noexcept {
    return reinterpret_cast<void*>(fn);
}

template <class T>
PyCFunction method_fn(T fn) noexcept {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

}  // namespace tessel::py
