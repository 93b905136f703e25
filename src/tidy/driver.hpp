// The BibTeX tidier: rewrites a BibTeX text into one canonical layout.
//
// run_tidy is the only entry point. It normalises line ends, parses the text,
// stops at the first block that could not be parsed, collects missing-key
// warnings, runs the key, duplicate and sorting passes that the options ask
// for, and writes every block. Each call owns all its data, so any number of
// calls may run at once on different threads.
//
// Failures come back as values (a syntax failure with its position, or a
// message). Only std::bad_alloc escapes, when an output is too large to
// build (a huge indent or alignment width, for instance).
#pragma once

#include <string_view>

#include "platform/base/result.hpp"
#include "tidy/options.hpp"

namespace tessel::tidy {

// The tidied text with its warnings and entry count, or the first syntax
// failure (positions in the text after "\r\n" and "\r" became "\n"), or a
// key-template failure message.
[[nodiscard]] Result<TidyReport, TidyFailure> run_tidy(std::string_view source, const TidyOptions& options);

}  // namespace tessel::tidy
