// The embedded CSL data, as the generated source lays it out (see
// embed_csl.cmake). Only archive.cpp reads these tables.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tessel::style::data {

struct EmbeddedStyle {
    const char* begin;
    const char* end;
    std::string_view names;  // comma-separated, the first name first
};

struct StyleName {
    std::string_view name;
    std::uint8_t style;  // index into all_styles
};

struct EmbeddedLocale {
    const char* begin;
    const char* end;
    std::string_view code;
};

extern const std::span<const EmbeddedStyle> all_styles;     // archive order
extern const std::span<const StyleName> all_style_names;    // byte order of name
extern const std::span<const EmbeddedLocale> all_locales;   // archive order

}  // namespace tessel::style::data
