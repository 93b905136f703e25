// The tidy entry points shared by tidy_bibtex and BibDocument.tidy.
#pragma once

#include "platform/base/result.hpp"
#include "platform/python/ref.hpp"
#include "tidy/options.hpp"

namespace tessel::bindings {

// The `options` argument: None or absent gives the default record, a
// TidyOptions gives a copy of its record; anything else raises TypeError
// with the note "while processing 'options'".
tidy::TidyOptions options_argument(PyObject* value);

// A new TidyResult, or raises TidyError / TidySyntaxError.
py::Ref tidy_outcome_to_python(Result<tidy::TidyReport, tidy::TidyFailure> outcome);

}  // namespace tessel::bindings
