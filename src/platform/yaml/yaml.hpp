// The YAML mapping layer: libyaml's event parser under readers that map
// YAML values onto records and alternatives.
//
// - document.hpp: the first document of a text as a list of events, with
//   aliases resolved to the events their anchors mark (Document::load);
// - reader.hpp: a cursor over those events (peek, next, skip, aliases), the
//   nesting and repetition budgets, the null rule, and the buffering of one
//   value into a BufferedContent (content.hpp);
// - scalar.hpp: the YAML 1.2 core schema (null, booleans, integers, floats)
//   and the words messages use for what was found;
// - error.hpp: errors with key paths and positions, and their composition.
//
// Nothing here throws on bad input: failures are Error values. libyaml is
// included only by this layer.
#pragma once

#include "platform/yaml/content.hpp"
#include "platform/yaml/document.hpp"
#include "platform/yaml/error.hpp"
#include "platform/yaml/reader.hpp"
#include "platform/yaml/scalar.hpp"
