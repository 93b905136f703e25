// Persons and dates in a line each, for the renderer's tests and fuzzers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrine/types/date.hpp"
#include "kestrine/types/person.hpp"

namespace tessel::types::builders {

// Copies the four parts into a PersonParts and builds the Person from it; any part left as nullopt
// stays absent.
inline Person person(std::string family, std::optional<std::string> given = std::nullopt,
                     std::optional<std::string> prefix = std::nullopt, std::optional<std::string> suffix = std::nullopt) {
    PersonParts p;
    p.name = family;
    p.given_name = given;
    p.prefix = prefix;
    p.suffix = suffix;
    return Person(p);
}

// Month and day are stored as given, with no range check. They are 0-based like parsed dates, so
// date(2024, 4, 5) writes as 2024-05-06.
inline Date date(std::int32_t year, std::optional<std::uint8_t> month = std::nullopt,
                 std::optional<std::uint8_t> day = std::nullopt) {
    Date d;
    d.year = year;
    d.month = month;
    d.day = day;
    return d;
}

}  // namespace tessel::types::builders
