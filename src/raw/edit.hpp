// Field-value editing: the only change ever made to a raw document.
//
// A new value is accepted only if it can stand inside the delimiters that the
// writer will keep or put around it (write.hpp); otherwise the edit is
// refused and the document stays as it was. An accepted edit changes the
// field's value, parts and edited flag and nothing else: names, kinds, spans,
// the entry's source and every other record stay as parsed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/result.hpp"
#include "raw/document.hpp"

namespace tessel::raw {

inline constexpr std::string_view no_assignment_refusal =
    "BibTeX field without an assignment cannot be edited to a value";
inline constexpr std::string_view unsafe_braced_refusal = "BibTeX field value contains an unsafe braced delimiter";
inline constexpr std::string_view unsafe_quoted_refusal = "BibTeX field value contains an unsafe quoted delimiter";

struct RawEditError {
    enum class Kind : std::uint8_t {
        NotFound,  // a position addresses nothing; the bindings raise KeyError
        Refused,   // the value cannot stand in the field; ValueError with message
    };
    Kind kind = Kind::NotFound;
    std::uint64_t entry_position = 0;
    std::uint64_t field_position = 0;
    std::string message;  // Refused: one of the three refusal texts
};

// Replaces the value of one field with new_value (taken over on success,
// dropped on failure). Errors: NotFound when either position is out of range;
// Refused with the refusal text when the value is unsafe for the field's kind.
[[nodiscard]] Result<Unit, RawEditError> set_raw_field_value(RawDocument& document, std::uint64_t entry_position,
                                                            std::uint64_t field_position, std::string new_value);

}  // namespace tessel::raw
