// The reference entry model in one include: entries and libraries, their
// value types with parsers and text forms, and the dictionary export.
#pragma once

#include "kestrine/types/date.hpp"
#include "kestrine/types/entry.hpp"
#include "kestrine/types/export.hpp"
#include "kestrine/types/format_string.hpp"
#include "kestrine/types/numeric.hpp"
#include "kestrine/types/person.hpp"
#include "kestrine/types/scan.hpp"
