// Sort keys told without a render: a sort macro compiled into a SortPlan
// (presence choices, constant texts, plain variables) gives its key from
// the entry alone. The sort asks for it through the element renderer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "kestrine/csl/program.hpp"
#include "kestrine/types/entry.hpp"

namespace tessel::engine {

// The text render_sort_macro gives for the style's macro (by its index),
// told from the entry alone where the macro's compiled form allows
// (SortPlan); none: it needs a render.
std::optional<std::string> sort_macro_text(const StyleProgram& program, std::size_t macro,
                                           const types::Entry& entry);

}  // namespace tessel::engine
