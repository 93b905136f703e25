// Element tree utilities beside those of tree.hpp: the rendering context
// as a text sink, and the structural text of an element, by which the
// engine keys rendered elements.
#pragma once

#include <string>
#include <string_view>

#include "kestrine/csl/context.hpp"
#include "kestrine/csl/tree.hpp"

namespace tessel::engine {

// Numbers, dates and labels are formatted into the context as into any
// text sink: every piece goes through context_push_str.
void text_sink_write_str(RenderContext& context, std::string_view text);
// The character's UTF-8 bytes.
void text_sink_write_char(RenderContext& context, char32_t character);

// A text naming every node and field of the element (children, display,
// meta with its data, texts with their formatting, markup, links with their
// URL, placeholders with index and formatting), so that two elements have
// equal texts exactly when they are equal.
void elem_write_structural_text(const Elem& elem, std::string& out);
std::string elem_structural_text(const Elem& elem);

}  // namespace tessel::engine
