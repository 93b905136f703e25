// Debug quoting: how every message and repr shows a user-supplied text. The
// one implementation lives in the unicode layer; the document layer and its
// callers name it through here.
#pragma once

#include "platform/unicode/quote.hpp"

namespace tessel::raw {

using unicode::append_quote_debug;
using unicode::quote_debug;

}  // namespace tessel::raw
