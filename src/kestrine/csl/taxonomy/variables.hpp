// CSL variables of an entry: the standard (text), date, name, number and
// page variables, mapped onto the entry's typed fields and its parents.
//
// This is the only place that decides which field of which relative supplies
// a variable. Missing data never fails: a missing field, parent or serial
// number makes the variable absent (the empty list for names). A text,
// number, page or serial-number field written empty or as white space
// counts as missing, so no text or number variable is ever empty. The variables
// the driver owns (year-suffix, citation-number, first-reference-note-number,
// locator) are never resolved from an entry: asking for one throws
// InternalError("processor must resolve this").
//
// Results borrow from the entry where the entry stores the value and own a
// new value otherwise; borrowed results live as long as the entry. All
// functions are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrine/csl/taxonomy/parents.hpp"
#include "kestrine/csl/tree.hpp"
#include "kestrine/types/entry.hpp"
#include "kestrine/types/format_string.hpp"
#include "kestrine/types/numeric.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

// An optional formattable text, borrowed from the entry or owned.
class TextValue {
public:
    TextValue() = default;  // absent
    static TextValue borrowed(const types::ChunkedString& text) { return TextValue(&text); }
    static TextValue owned(types::ChunkedString text) { return TextValue(std::move(text)); }
    // One chunk of that kind holding text.
    static TextValue owned_chunk(std::string text, types::ChunkKind kind);

    bool has_value() const noexcept { return value_.index() != 0; }
    explicit operator bool() const noexcept { return has_value(); }
    bool is_owned() const noexcept { return value_.index() == 2; }
    // Null when absent.
    const types::ChunkedString* get() const noexcept {
        if (const auto* p = std::get_if<1>(&value_)) return *p;
        return std::get_if<2>(&value_);
    }
    const types::ChunkedString& operator*() const noexcept { return *get(); }
    const types::ChunkedString* operator->() const noexcept { return get(); }

private:
    explicit TextValue(const types::ChunkedString* text) : value_(text) {}
    explicit TextValue(types::ChunkedString text) : value_(std::move(text)) {}

    std::variant<std::monostate, const types::ChunkedString*, types::ChunkedString> value_;
};

// The chunks as one text: normal and verbatim as they stand, math as "$",
// the text and "$".
void chunked_string_write_plain(const types::ChunkedString& text, std::string& out);
std::string chunked_string_to_plain(const types::ChunkedString& text);

// A number variable's value: an unsigned number (the driver's numbers), a
// Numeric borrowed from the entry or owned, or a text. Every form but text
// counts as numeric.
struct NumberValue {
    std::variant<std::uint64_t, const types::Numeric*, types::Numeric, std::string> value;

    bool is_number() const noexcept { return value.index() != 3; }
    const std::uint64_t* unsigned_number() const noexcept { return std::get_if<0>(&value); }
    // The Numeric, borrowed or owned; null for the other forms.
    const types::Numeric* numeric() const noexcept {
        if (const auto* p = std::get_if<1>(&value)) return *p;
        return std::get_if<2>(&value);
    }
    const std::string* text() const noexcept { return std::get_if<3>(&value); }
};

// The page-range field: typed page ranges, or the text it was kept as.
struct PageValue {
    std::variant<const types::PageRanges*, const std::string*> value;

    const types::PageRanges* ranges() const noexcept {
        const auto* p = std::get_if<0>(&value);
        return p ? *p : nullptr;
    }
    const std::string* text() const noexcept {
        const auto* p = std::get_if<1>(&value);
        return p ? *p : nullptr;
    }
};

// form: Short selects a field's short form where it has one; any other form
// reads as long. "year-suffix" is the driver's (InternalError).
TextValue resolve_standard_variable(const types::Entry& entry, csl::TermForm form, csl::StandardVariable variable);

const types::Date* resolve_date_variable(const types::Entry& entry, csl::DateVariable variable);

// Never absent; empty when the entry has no such persons.
PersonRefs resolve_name_variable(const types::Entry& entry, csl::NameVariable variable);

// citation-number, first-reference-note-number and locator are the driver's
// (InternalError).
std::optional<NumberValue> resolve_number_variable(const types::Entry& entry, csl::NumberVariable variable);

// The entry's own page-range field.
std::optional<PageValue> resolve_page_variable(const types::Entry& entry) noexcept;

// A Numeric parsed from the text, or the text itself when it does not parse.
NumberValue numeric_or_text_from_str(std::string_view text);

// Whether page ranges name more than one page (a range with differing ends,
// or more than one page counted).
using types::page_ranges_is_plural;

// The resolver prefix of DOI, PMID and PMCID; none for other variables.
std::optional<std::string_view> identifier_link_prefix(csl::StandardVariable variable) noexcept;

// Copies of the persons of every names meta in the tree, in pre-order.
std::vector<types::Person> persons_of_name_elements(const ElemChildren& children);

// Deep copies and structural equality, named for their callers.
inline std::vector<types::PageRangesPart> page_range_parts_clone(const std::vector<types::PageRangesPart>& parts) {
    return parts;
}
inline std::vector<ElemChild> elem_list_clone(const std::vector<ElemChild>& list) { return list; }
inline bool elem_children_eq(const ElemChildren& a, const ElemChildren& b) { return a == b; }

}  // namespace tessel::engine
