/*
 * Builds and caches the heap type objects of the binding classes and supports their instances.
 * type_object_or_error and type_object create a class's type from its TypeCell and keep it in
 * cell.type after the first success. SharedClaim counts the member calls in progress on an
 * instance. free_class_object ends an instance's life after dealloc_object has destroyed its
 * value.
 */
#include "platform/python/types.hpp"

namespace tessel::py {

PyTypeObject* create_type_object(const ClassDef& def, Py_ssize_t basicsize, destructor dealloc) {
    std::vector<PyType_Slot> slots = def.slots;
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc)});
    if (def.doc) slots.push_back({Py_tp_doc, const_cast<char*>(def.doc)});
    // PyType_FromSpec reads slots up to this zero entry.
    slots.push_back({0, nullptr});
    unsigned int flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
    bool has_new = false;
    for (const PyType_Slot& slot : def.slots)
        if (slot.slot == Py_tp_new) has_new = true;
    if (!has_new) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
    PyType_Spec spec{def.name, static_cast<int>(basicsize), 0, flags, slots.data()};
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

PyTypeObject* type_object_or_error(TypeCell& cell) {
    if (cell.type) return cell.type;
    ClassDef def = cell.definition();
    PyTypeObject* type = create_type_object(def, cell.basicsize, cell.dealloc);
    if (!type) {
        PyObject *cause_type = nullptr, *cause = nullptr, *traceback = nullptr;
        PyErr_Fetch(&cause_type, &cause, &traceback);
        // The original error is normalised into an instance so it can become the __cause__ of the
        // RuntimeError set below. Its type and traceback references are dropped once the traceback
        // is attached.
        PyErr_NormalizeException(&cause_type, &cause, &traceback);
        if (cause && traceback) PyException_SetTraceback(cause, traceback);
        Py_XDECREF(cause_type);
        Py_XDECREF(traceback);
        set_error(PyExc_RuntimeError, std::string("An error occurred while initializing class ") + cell.class_name);
        if (cause) {
            PyObject *type_now = nullptr, *value_now = nullptr, *tb_now = nullptr;
            PyErr_Fetch(&type_now, &value_now, &tb_now);
            PyErr_NormalizeException(&type_now, &value_now, &tb_now);
            if (value_now) PyException_SetCause(value_now, cause);  // steals cause
            else Py_DECREF(cause);
            PyErr_Restore(type_now, value_now, tb_now);
        }
        return nullptr;
    }
    cell.type = type;
    return type;
}

PyTypeObject* type_object(TypeCell& cell) {
    if (cell.type) return cell.type;
    if (PyTypeObject* type = type_object_or_error(cell)) return type;
    PyErr_WriteUnraisable(nullptr);
    throw InternalError(std::string("failed to create type object for ") + cell.class_name);
}

SharedClaim::SharedClaim(std::atomic<std::uint64_t>& claims) : claims_(claims) {
    std::uint64_t current = claims_.load(std::memory_order_relaxed);
    do {
        // A counter at UINT64_MAX admits no shared claim. A failed compare_exchange_weak reloads
        // current, so the check repeats on each retry.
        if (current == UINT64_MAX) {
            set_error(PyExc_RuntimeError, "Already mutably borrowed");
            throw ErrorAlreadySet{};
        }
    } while (!claims_.compare_exchange_weak(current, current + 1, std::memory_order_acquire));
}

void free_class_object(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_fn(self);
    // The type is read before freeing, and each instance of a heap type holds a reference to it,
    // which is released here.
    Py_DECREF(type);
}

}  // namespace tessel::py
