// Matching a call against a published signature.
//
// One matcher serves every entry point, so a call that does not fit the
// signature fails with the interpreter's own TypeError wording
// ("tidy_bibtex() missing 1 required positional argument: 'source'").
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/python/python.hpp"

namespace tessel::py {

enum class ParamKind { PositionalOrKeyword, KeywordOnly };

struct Param {
    std::string_view name;
    ParamKind kind = ParamKind::PositionalOrKeyword;
    bool required = true;  // false: the parameter has a default
};

struct Signature {
    std::string_view qualname;  // "tidy_bibtex", "BibDocument.parse"
    std::span<const Param> params;
};

// One borrowed object per parameter, null where the call gave none.
template <std::size_t N>
using ArgSlots = std::array<PyObject*, N>;

// Vectorcall form (METH_FASTCALL | METH_KEYWORDS). Throws ErrorAlreadySet
// with the TypeError set when the call does not match.
void match_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, std::span<PyObject*> slots);

// Tuple-and-dict form (tp_new).
void match_arguments(const Signature& sig, PyObject* args, PyObject* kwargs,
                     std::span<PyObject*> slots);

}  // namespace tessel::py
