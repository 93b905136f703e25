// One person of a name list written as an element of its own (meta Name):
// the order of the name's parts (short, natural, inverted, inverted with
// the particle demoted, family name first for names in CJK ideographs,
// single-field names without their article in sort keys), the style's
// name-part formatting, text case and affixes, and initials built grapheme
// by grapheme.
#pragma once

#include <cstddef>

#include "kestrine/csl/context.hpp"
#include "kestrine/csl/records.hpp"
#include "kestrine/types/person.hpp"
#include "platform/csl/elements.hpp"

namespace tessel::engine {

// form is never Omitted (the names renderer writes only shown persons).
// name gives the given and family name-part settings; options the
// sort-separator and initialize-with.
void render_person_name(const types::Person& person, RenderContext& context, PersonNameForm form, bool inverted,
                        bool demote, const csl::Name& name, const csl::NameOptions& options,
                        bool initialize_with_hyphen, csl::NameVariable variable, std::size_t position);

// The given name: as stored without initialize-with; with it and a form
// other than LongInitialized, every one-grapheme piece between spaces gets
// initialize-with appended; with LongInitialized, initials (see person.cpp).
void write_given_name(const types::Person& person, const csl::NameOptions& options, PersonNameForm form,
                      bool initialize_with_hyphen, RenderContext& context);

}  // namespace tessel::engine
