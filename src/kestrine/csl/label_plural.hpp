// Plurality of a cs:label's term. Both the rendering context (which
// records what a cite's labels would show) and the label renderer ask it.
#pragma once

#include "kestrine/csl/taxonomy/variables.hpp"
#include "platform/csl/elements.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

class RenderContext;

// Whether a label of a number variable takes the plural: always, never, or
// (contextual) a set of more than one number, a single number other than 1
// for number-of-pages and number-of-volumes, or a text holding numbers
// joined by a range mark, ",", "&" or the locale's "and" term.
bool label_plural(const csl::Label& label, csl::NumberVariable variable, const NumberValue& value,
                  RenderContext& context);

// The same for the page label: page ranges by page_ranges_is_plural, a
// page text as the number texts above.
bool page_label_plural(const csl::Label& label, const PageValue& value, RenderContext& context);

}  // namespace tessel::engine
