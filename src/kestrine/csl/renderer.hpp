// The element renderer as the engine sees it.
//
// The engine drives rendering (a cite, a bibliography entry, a sort macro)
// but does not know how CSL elements render; the rendering layer above it
// implements this interface and hands an instance to the engine's entry
// points, which call back through it. Implementations write into the
// context (context.hpp) and never fail; a broken invariant throws
// InternalError.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "kestrine/types/entry.hpp"
#include "platform/csl/elements.hpp"
#include "platform/csl/style.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

class RenderContext;

class ElementRenderer {
public:
    virtual ~ElementRenderer() = default;

    // Pushes the layout's formatting and delimiter, renders its children
    // in order with render_layout_element, pops both. The layout's affixes
    // are the caller's.
    virtual void render_layout_children(const csl::Layout& layout, RenderContext& context) const = 0;

    // Renders one element (text, number, label, date, group, choose, names).
    virtual void render_layout_element(const csl::Element& element, RenderContext& context) const = 0;

    // Whether the element (through choose branches, groups and names
    // substitutes) renders the variable.
    virtual bool elem_will_render_variable(const csl::Element& element, RenderContext& context,
                                           csl::Variable variable) const = 0;

    // The lower-cased plain text of the style's macro (by its index)
    // rendered as a sort key for the entry, where the renderer can tell it
    // without rendering (the macro depends on nothing but the entry and is
    // simple enough); none: the engine renders it.
    virtual std::optional<std::string> sort_macro_text(const csl::IndependentStyle&, std::size_t,
                                                       const types::Entry&) const {
        return std::nullopt;
    }
};

}  // namespace tessel::engine
