// cs:names: name variables resolved to persons, shown or cut by the et-al
// rules (or by the forms disambiguation chose), joined with delimiters and
// the "and" connector, with labels and the et-al term; cs:substitute when
// every variable is empty; the count form.
//
// The element's output is one element with the meta Names (the persons of
// every resolved variable) holding, inside its affixes, one element with
// the meta Name per person shown (person.hpp). The first names element that
// shows names in an item leaves its per-person forms in the writing state
// (names_record) for disambiguation: those of the et-al rules, also where
// disambiguation chose others.
#pragma once

#include <cstddef>
#include <vector>

#include "kestrine/csl/context.hpp"
#include "kestrine/csl/records.hpp"
#include "platform/csl/elements.hpp"

namespace tessel::engine {

void render_names_element(const csl::Names& names, RenderContext& context);

// Whether the render mode lets the element render: everything renders; one
// variable of another kind, or a date-only mode, renders no names; one name
// variable renders when the element lists it, or, when every variable is
// empty, when a names element directly inside its substitute lists it;
// without author, unless the element would render the author.
bool names_element_allows_render(const csl::Names& names, RenderContext& context, bool all_empty);

// Whether the element renders the variable: a name variable it lists; else,
// when every variable it lists is empty, whether an element of its
// substitute does. Looks only; records nothing.
bool names_element_renders_variable(const csl::Names& names, RenderContext& context, csl::Variable variable);

// The base form of a list: short or long after the form option, initialized
// when initialize-with is set and initialize is true.
PersonNameForm base_name_form(const csl::NameOptions& options) noexcept;

// The et-al rule for n persons: with use-first and min set and n at least
// min, the persons from use-first on are Omitted; the last keeps the base
// form under et-al-use-last. The subsequent thresholds apply to subsequent
// cites where they are set. The forms replace those in `forms`.
void et_al_forms(std::vector<PersonNameForm>& forms, std::size_t n, const csl::NameOptions& options,
                 bool subsequent, PersonNameForm base);

}  // namespace tessel::engine
