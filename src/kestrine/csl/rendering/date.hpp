// cs:date: a localized date (the locale's text or numeric format, with the
// element's date-part overrides) or the element's own date parts, written
// as an element with the meta Date; in sort keys, the fixed-width key that
// orders dates ("P" or "N", the year in nine digits or more, month, day).
// The first date of an item that renders writes the implicit year suffix
// after its year.
//
// Years are computed in 64 bits, so every year of the model (signed 32
// bits) writes its era and sort key; a month or day the calendar does not
// have reads as absent.
#pragma once

#include <string>

#include "kestrine/csl/context.hpp"
#include "kestrine/types/date.hpp"
#include "platform/csl/elements.hpp"

namespace tessel::engine {

void render_date_element(const csl::Date& date, RenderContext& context);

// The 1-based month of the date when it is one of the twelve; none else.
std::optional<unsigned> date_month(const types::Date& date) noexcept;
// The 1-based day when the date has a month and that month has the day.
std::optional<unsigned> date_day(const types::Date& date) noexcept;

// "P" and the year padded to nine digits, or, for a negative year, "N" and
// the year plus 2147483647 padded the same way.
std::string date_year_sort_key(std::int32_t year);

}  // namespace tessel::engine
