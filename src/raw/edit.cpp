// Delimiter checks for edited values. The checks follow the writer: a Bare
// value outside the bare set will be written in braces, so it is checked as a
// braced value; a Quoted value keeps its quotes unless it holds an unescaped
// double quote, which only braces can carry (and those braces are checked
// here as part of the value).
#include "raw/edit.hpp"

#include "raw/access.hpp"
#include "raw/write.hpp"

namespace tessel::raw {
namespace {

// Scans value with the escape rule (a backslash that is not itself escaped
// escapes the next character) and reports whether it can stand between
// braces, or between double quotes when quoted is set.
bool is_safe(std::string_view value, bool quoted) {
    std::size_t depth = 0;        // balanced braces
    std::size_t quote_depth = 0;  // clamped at zero, for the double-quote rule
    bool escaped = false;
    for (char c : value) {
        if (c == '\n') return false;
        if (escaped) {
            escaped = false;
            continue;
        }
        switch (c) {
            case '\\': escaped = true; break;
            case '%': return false;
            case '"':
                if (quoted && quote_depth == 0) return false;
                break;
            case '{':
                ++depth;
                ++quote_depth;
                break;
            case '}':
                if (depth == 0) return false;
                --depth;
                if (quote_depth > 0) --quote_depth;
                break;
            default: break;
        }
    }
    // A trailing odd run of backslashes would escape the closing delimiter.
    return !escaped && depth == 0;
}

}  // namespace

Result<Unit, RawEditError> set_raw_field_value(RawDocument& document, std::uint64_t entry_position,
                                               std::uint64_t field_position, std::string new_value) {
    auto& entries = detail_access::entries(document);
    if (entry_position >= entries.size() || field_position >= entries[entry_position].field_count)
        return Err{RawEditError{RawEditError::Kind::NotFound, entry_position, field_position, {}}};
    detail::FieldRecord& field = detail_access::fields(document)[entries[entry_position].first_field + field_position];

    auto refuse = [&](std::string_view message) {
        return Err{RawEditError{RawEditError::Kind::Refused, entry_position, field_position, std::string(message)}};
    };
    if (!new_value.empty()) {
        switch (field.kind) {
            case RawValueKind::NoAssignment: return refuse(no_assignment_refusal);
            case RawValueKind::Quoted:
                if (!is_safe(new_value, true)) return refuse(unsafe_quoted_refusal);
                break;
            case RawValueKind::Bare:
                if (is_bare_value(new_value)) break;
                [[fallthrough]];
            case RawValueKind::Braced:
            case RawValueKind::Concatenated:
                if (!is_safe(new_value, false)) return refuse(unsafe_braced_refusal);
                break;
        }
    }

    auto& edits = detail_access::edits(document);
    if (field.edited) {
        edits[field.extra] = std::move(new_value);
    } else {
        if (edits.size() >= detail::no_position) throw std::bad_alloc();
        field.extra = static_cast<std::uint32_t>(edits.size());
        edits.push_back(std::move(new_value));
        field.edited = true;
    }
    return Unit{};
}

}  // namespace tessel::raw
