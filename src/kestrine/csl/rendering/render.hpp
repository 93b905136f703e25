// The element renderer: CSL layouts, macros and rendering elements written
// into a rendering context, and the checks that predict what an element
// will write.
//
// The engine drives rendering and calls back through ElementRenderer
// (renderer.hpp); element_renderer() is the implementation it is given.
// Every element writes through the context's writing operations: it opens
// element levels and closes each one by committing it (with a display or a
// meta, as an element of its own) or by discarding it with everything
// written into it. Absent, suppressed or filtered variables and missing
// terms write nothing; nothing here fails. A stack misuse would be a broken
// invariant of this code and throws InternalError (from the writing state).
//
// Recursion follows the nesting of the style's elements and macro calls,
// which the style reader bounds (csl::max_nesting), never the data. The
// renderer keeps no state: one instance serves every thread, each with its
// own context.
#pragma once

#include "kestrine/csl/context.hpp"
#include "kestrine/csl/renderer.hpp"
#include "platform/csl/elements.hpp"
#include "platform/csl/style.hpp"

namespace tessel::engine {

// The renderer the engine is given.
const ElementRenderer& element_renderer() noexcept;

// ---------------------------------------------------------------------------
// The layout walk

// Pushes the layout's formatting and renders its children in order with
// nothing between them, not even between the children of a choose branch
// taken at the top level: the layout delimiter separates cites only.
void render_layout_children(const csl::Layout& layout, RenderContext& context);

// The children that will render, joined by the current delimiter (none:
// nothing between them); a child predicted to render nothing is skipped.
void render_children_delimited(const csl::Elements& children, RenderContext& context);

// The same with the children's node numbers of the compiled style (the
// context's program), parallel to the elements; null: looked up.
void render_children_delimited(const csl::Elements& children, const NodeId* ids, RenderContext& context);

// One element: text, number, label, date, names, group or choose.
void render_layout_element(const csl::Element& element, RenderContext& context);
// The same with the element's node of the compiled style, when known
// (null: the element's children are looked up).
void render_element(const csl::Element& element, const ProgramNode* node, RenderContext& context);

// ---------------------------------------------------------------------------
// Element checks. They look at the data rendering would use (the entry
// through the checked resolvers, the render mode, the suppressed
// variables), open no levels, write nothing and never record a variable as
// suppressed.

struct ElementInfo {
    bool renders = false;                  // the element would write something
    bool has_variables = false;            // it calls a variable, directly or within
    bool has_non_empty_variables = false;  // a called variable is present
    bool macro_renders = false;            // a macro called within renders
    bool nested_group_renders = false;     // a group within renders

    friend bool operator==(const ElementInfo&, const ElementInfo&) = default;
};

ElementInfo elem_will_have_info(const csl::Element& element, RenderContext& context);
ElementInfo text_will_have_info(const csl::Text& text, RenderContext& context);
// The same by the element's node of the compiled style (the context's
// program), found without a look-up; the text's node is a cs:text.
ElementInfo node_will_have_info(NodeId id, RenderContext& context);
ElementInfo text_node_will_have_info(NodeId id, RenderContext& context);
bool label_will_render(const csl::Label& label, RenderContext& context);

// Whether the element (through groups, choose branches, macros and names
// substitutes) renders the variable.
bool elem_will_render_variable(const csl::Element& element, RenderContext& context, csl::Variable variable);

// The branch of a cs:choose that rendering takes: the first if or else-if
// whose conditions hold under its match mode, else the else children, else
// null. Conditions are evaluated with suppression of queried variables off.
const csl::Elements* choose_branch(const csl::Choose& choose, RenderContext& context);
// The same for the choose's node: the index of the branch among the node's
// branches, node.branch_count for none.
std::size_t choose_branch_taken(const csl::Choose& choose, const ProgramNode& node, RenderContext& context);

}  // namespace tessel::engine
