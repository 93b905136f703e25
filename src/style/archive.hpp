// The built-in CSL styles and locales.
//
// The module carries the XML of 80 styles (93 accepted names) and 63 locales,
// embedded at build time, and reads them with the same reader as any other
// CSL XML. Styles are decoded one at a time, on demand; a render decodes
// only the few locales it can look up, once per process for each such set,
// into a list that every later render of that set shares. The embedded
// data never changes and may be read from any thread; a built-in document
// that does not decode is a broken invariant (InternalError), never an
// error value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/csl/locale.hpp"
#include "platform/csl/style.hpp"

namespace tessel::style {

// One built-in style, by its place in archive order (the byte order of the
// styles' first names).
class BundledStyle {
public:
    explicit BundledStyle(std::size_t index) : index_(index) {}

    std::size_t index() const { return index_; }
    std::string_view first_name() const;
    // Every accepted name, the first name first.
    std::vector<std::string_view> names() const;
    // The style's XML text.
    std::string_view xml() const;

    friend bool operator==(const BundledStyle&, const BundledStyle&) = default;

private:
    std::size_t index_;
};

std::size_t bundled_style_count();
// The style at index (below bundled_style_count()).
BundledStyle bundled_style(std::size_t index);

// The style one of whose names equals name byte for byte, or none. Lowering
// is the caller's business. Allocates nothing.
std::optional<BundledStyle> bundled_style_by_name(std::string_view name);

// A new, owned style decoded from the built-in document.
csl::Style decode_bundled_style(BundledStyle style);

std::size_t bundled_locale_count();
// The code of the locale at index, in archive order.
std::string_view bundled_locale_code(std::size_t index);
// The locale's XML text.
std::string_view bundled_locale_xml(std::size_t index);

// The index of the locale whose code is code byte for byte (a locale's code
// is its language), or none. Decodes nothing.
std::optional<std::size_t> bundled_locale_by_code(std::string_view code);

// The locales at these indices (distinct, in archive order), decoded on the
// first call for that set (callers that arrive meanwhile wait for it); every
// later call for the set returns the same list, kept until the process
// ends. When decoding fails nothing is kept.
const std::vector<csl::Locale>& bundled_locale_set(std::span<const std::size_t> indices);

// Every built-in locale, decoded anew, in archive order.
std::vector<csl::Locale> bundled_locales_decode();

// The process-wide list: the first call decodes it (callers that arrive
// meanwhile wait for it), every later call returns the same list, kept until
// the process ends. When decoding fails nothing is kept.
const std::vector<csl::Locale>& bundled_locales();

// How many times bundled_locales has built its list (0 or 1), for tests.
std::size_t bundled_locales_build_count();

// Bytes of embedded XML, styles and locales together.
std::size_t bundled_data_size();

}  // namespace tessel::style
