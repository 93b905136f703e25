// The type-object cells of the module's eighteen classes.
//
// Each cell is filled once per process, normally by the module's execution
// step; every later user reads it through py::type_object().
#pragma once

#include "platform/python/types.hpp"

namespace tessel::bindings {

py::TypeCell& bib_document_cell();
py::TypeCell& bib_entry_map_cell();
py::TypeCell& bib_entry_cell();
py::TypeCell& bib_field_map_cell();
py::TypeCell& bib_field_cell();
py::TypeCell& tidy_options_cell();
py::TypeCell& tidy_result_cell();
py::TypeCell& tidy_warning_cell();
py::TypeCell& library_cell();
py::TypeCell& entry_cell();
py::TypeCell& style_cell();
py::TypeCell& locale_cell();
py::TypeCell& cite_cell();
py::TypeCell& citation_group_cell();
py::TypeCell& citation_cell();
py::TypeCell& document_cell();
py::TypeCell& rendered_document_cell();
py::TypeCell& rendered_cell();

// The module function tidy_bibtex's method description.
PyMethodDef* tidy_bibtex_method();

}  // namespace tessel::bindings
