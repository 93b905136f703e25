// Reading a library from the YAML bibliography format.
//
// The text is one YAML document: a mapping from cite key to entry, each
// entry a mapping of typed fields (or a positional sequence inside parent
// values), with nested parents. Every value form is read straight from the
// YAML events, except where alternatives must be tried (parents, the fields
// that fall back to plain text, serial numbers, formattable strings written
// as mappings): those values are buffered first and the forms tried in a
// fixed order. A parent without its own type takes one from its child.
//
// The read is all or nothing: the first failure ends it with one message,
// composed as "<key path>: <message> at line <L> column <C>". The function
// keeps no state; any number of threads may read at once.
#pragma once

#include <string>
#include <string_view>

#include "kestrine/types/entry.hpp"
#include "platform/base/result.hpp"

namespace tessel::io {

struct YamlError {
    std::string message;  // the composed text that users see
};

// The library of the text's single document, entries in document order.
// Fails on YAML syntax errors, on a second document, on any entry or value
// that does not read, and when the input nests deeper than 128 levels or
// replays aliases beyond 100 times its own number of events.
[[nodiscard]] Result<types::Library, YamlError> library_from_yaml(std::string_view text);

}  // namespace tessel::io
