// The built-in archive over the embedded tables of archive_data.hpp.
#include "style/archive.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/internal_error.hpp"
#include "platform/csl/read.hpp"
#include "style/archive_data.hpp"

namespace tessel::style {

namespace {

const data::EmbeddedStyle& embedded_style(std::size_t index) {
    // An out-of-range index is a broken invariant, reported as InternalError rather than as a
    // value.
    if (index >= data::all_styles.size()) throw InternalError("built-in style index out of range");
    return data::all_styles[index];
}

const data::EmbeddedLocale& embedded_locale(std::size_t index) {
    if (index >= data::all_locales.size()) throw InternalError("built-in locale index out of range");
    return data::all_locales[index];
}

// Counts finished builds of the bundled_locales list.
std::atomic<std::size_t> locale_builds{0};

}  // namespace

std::string_view BundledStyle::first_name() const {
    // Names are comma-separated; with no comma, find gives npos and substr returns the whole
    // string.
    std::string_view names = embedded_style(index_).names;
    return names.substr(0, names.find(','));
}

std::vector<std::string_view> BundledStyle::names() const {
    std::vector<std::string_view> result;
    // The returned views point into the embedded data, so no name text is copied.
    std::string_view names = embedded_style(index_).names;
    while (true) {
        std::size_t comma = names.find(',');
        result.push_back(names.substr(0, comma));
        if (comma == std::string_view::npos) return result;
        names.remove_prefix(comma + 1);
    }
}

std::string_view BundledStyle::xml() const {
    const data::EmbeddedStyle& style = embedded_style(index_);
    // The XML spans the embedded bytes from begin up to, but not including, end.
    return std::string_view(style.begin, static_cast<std::size_t>(style.end - style.begin));
}

std::size_t bundled_style_count() { return data::all_styles.size(); }

BundledStyle bundled_style(std::size_t index) {
    // Called only for its range check; the result is discarded.
    embedded_style(index);
    return BundledStyle(index);
}

std::optional<BundledStyle> bundled_style_by_name(std::string_view name) {
    auto names = data::all_style_names;
    // The binary search needs all_style_names ordered by name in byte order.
    auto it = std::lower_bound(names.begin(), names.end(), name,
                               [](const data::StyleName& entry, std::string_view n) { return entry.name < n; });
    // lower_bound gives the first entry not less than name, so an entry that differs means no
    // style has that name.
    if (it == names.end() || it->name != name) return std::nullopt;
    return BundledStyle(it->style);
}

csl::Style decode_bundled_style(BundledStyle style) {
    // Each call decodes afresh; a failure throws with the style's first name in the message.
    auto decoded = csl::read_style_xml(style.xml());
    if (!decoded)
        throw InternalError("built-in style " + std::string(style.first_name()) +
                            " does not decode: " + decoded.error().message());
    return std::move(*decoded);
}

std::size_t bundled_locale_count() { return data::all_locales.size(); }

std::string_view bundled_locale_code(std::size_t index) { return embedded_locale(index).code; }

std::string_view bundled_locale_xml(std::size_t index) {
    const data::EmbeddedLocale& locale = embedded_locale(index);
    return std::string_view(locale.begin, static_cast<std::size_t>(locale.end - locale.begin));
}

namespace {

csl::Locale decode_bundled_locale(std::size_t index) {
    auto decoded = csl::read_locale_xml(bundled_locale_xml(index));
    if (!decoded)
        throw InternalError("built-in locale " + std::string(bundled_locale_code(index)) +
                            " does not decode: " + decoded.error().message());
    return std::move(*decoded);
}

}  // namespace

std::optional<std::size_t> bundled_locale_by_code(std::string_view code) {
    // A linear scan that returns the first locale, in archive order, whose code matches.
    for (std::size_t i = 0; i < data::all_locales.size(); ++i)
        if (data::all_locales[i].code == code) return i;
    return std::nullopt;
}

const std::vector<csl::Locale>& bundled_locale_set(std::span<const std::size_t> indices) {
    struct Set {
        std::vector<std::size_t> indices;
        std::unique_ptr<const std::vector<csl::Locale>> locales;
    };
    // A process meets few sets (one per locale it renders in). The lists
    // are never freed, so they outlive every thread.
    static auto* const mutex = new std::mutex();
    static auto* const sets = new std::vector<Set>();
    // One lock covers both the search and the decoding, so callers wait while any new set is being
    // decoded.
    const std::lock_guard<std::mutex> lock(*mutex);
    for (const Set& set : *sets)
        if (std::equal(set.indices.begin(), set.indices.end(), indices.begin(), indices.end())) return *set.locales;
    // The set is stored only after every locale decodes; if one throws, sets is left unchanged and
    // a later call tries again. The unique_ptr keeps each list at a fixed address as sets grows,
    // so the references already returned stay valid.
    auto locales = std::make_unique<std::vector<csl::Locale>>();
    locales->reserve(indices.size());
    for (std::size_t index : indices) locales->push_back(decode_bundled_locale(index));
    sets->push_back(Set{std::vector<std::size_t>(indices.begin(), indices.end()), std::move(locales)});
    return *sets->back().locales;
}

std::vector<csl::Locale> bundled_locales_decode() {
    std::vector<csl::Locale> locales;
    locales.reserve(data::all_locales.size());
    // Decodes every locale anew on each call, with no caching.
    for (std::size_t i = 0; i < data::all_locales.size(); ++i) locales.push_back(decode_bundled_locale(i));
    return locales;
}

const std::vector<csl::Locale>& bundled_locales() {
    // A function-local static is a once-only cell: one caller builds it while
    // the others wait, and a build that throws leaves it empty for the next
    // caller. The list is never freed, so it outlives every thread.
    static const std::vector<csl::Locale>* const list = [] {
        auto* built = new std::vector<csl::Locale>(bundled_locales_decode());
        // This is reached only when decoding succeeds, so a build that throws is not counted.
        locale_builds.fetch_add(1, std::memory_order_relaxed);
        return built;
    }();
    return *list;
}

// A relaxed load is enough, since the counter orders no other data.
std::size_t bundled_locales_build_count() { return locale_builds.load(std::memory_order_relaxed); }

std::size_t bundled_data_size() {
    std::size_t size = 0;
    // Sums the lengths of the embedded XML of every style and every locale.
    for (const data::EmbeddedStyle& style : data::all_styles) size += static_cast<std::size_t>(style.end - style.begin);
    for (const data::EmbeddedLocale& locale : data::all_locales)
        size += static_cast<std::size_t>(locale.end - locale.begin);
    return size;
}

}  // namespace tessel::style
