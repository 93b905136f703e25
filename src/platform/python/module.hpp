// Adding names to a module together with its __all__.
#pragma once

#include <string_view>

#include "platform/python/ref.hpp"

namespace tessel::py {

// Appends name to the module's __all__ (made first when missing), then sets
// the attribute. Throws ErrorAlreadySet on failure.
void module_add_name(PyObject* module, std::string_view name, Ref value);

Ref make_text(std::string_view text);

}  // namespace tessel::py
