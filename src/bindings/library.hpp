// What other classes need of a Library object.
#pragma once

#include "library/loaded.hpp"
#include "platform/python/python.hpp"

namespace tessel::bindings {

// The loaded library behind a Library object, shared. Raises the binding
// layer's instance TypeError naming 'Library' when obj is none.
library::SharedLoadedLibrary loaded_library_of(PyObject* obj);

}  // namespace tessel::bindings
