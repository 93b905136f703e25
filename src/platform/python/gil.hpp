// Running core work without the interpreter lock.
//
// The callable must not touch any PyObject: arguments are converted into
// owned C++ values before, results turned into Python objects after.
#pragma once

#include "platform/python/python.hpp"

namespace tessel::py {

template <class F>
decltype(auto) without_gil(F&& work) {
    struct Reacquire {
        PyThreadState* state;
        ~Reacquire() { PyEval_RestoreThread(state); }
    } reacquire{PyEval_SaveThread()};
    return work();
}

}  // namespace tessel::py
