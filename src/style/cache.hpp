// Loading independent CSL styles: built-in ones through the process-wide
// style cache, and styles given as CSL XML text.
//
// A loaded style is shared and immutable: the cache, the Python objects and
// the documents hold std::shared_ptr handles (atomic counts) to one value,
// which may be read from any thread. Built-in styles are cached under their
// ASCII-lowered name and decoded at most once per name (two threads that miss
// on the same name both decode it, and the later insert wins); XML styles are
// read anew on every call and never cached. The cache lock is held only to
// look up and to insert, never while a style is decoded. Every failure is a
// StyleLoadError value. Every loaded style carries its compiled form
// (kestrine/csl/program.hpp), built here once.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/hash.hpp"
#include "platform/base/result.hpp"
#include "platform/csl/style.hpp"

namespace tessel::style {

using SharedStyle = std::shared_ptr<const csl::IndependentStyle>;

enum class StyleLoadErrorKind : std::uint8_t {
    LockPoisoned,         // "style cache lock is poisoned"
    DependentStyle,       // "style {} is dependent and needs parent resolution"
    InvalidXml,           // "invalid CSL XML: {}"
    UnknownBundledStyle,  // "unknown bundled style {}"
};

struct StyleLoadError {
    StyleLoadErrorKind kind = StyleLoadErrorKind::LockPoisoned;
    // DependentStyle and UnknownBundledStyle: the name as the caller gave it
    // ("xml" for a style read from XML). InvalidXml: the reader's message.
    std::string detail;

    // The text of the table above; names are quoted by quote_debug.
    std::string message() const;
};

// The process-wide cache of built-in styles.
class StyleCache {
public:
    StyleCache();
    StyleCache(const StyleCache&) = delete;
    StyleCache& operator=(const StyleCache&) = delete;

    // The built-in style of that name (ASCII capitals lowered first).
    // Errors: LockPoisoned, UnknownBundledStyle, DependentStyle.
    [[nodiscard]] Result<SharedStyle, StyleLoadError> load(std::string_view name);

    // What a broken invariant under the lock does: from now on every load
    // fails with LockPoisoned. For tests.
    void poison() noexcept;

private:
    class Locked;

    std::mutex mutex_;
    bool poisoned_ = false;
    std::unordered_map<std::string, SharedStyle, SeededHash, std::equal_to<>> styles_;
};

// The cache of the process, made on first use and never destroyed.
StyleCache& style_cache();

// style_cache().load(name).
[[nodiscard]] Result<SharedStyle, StyleLoadError> load_bundled_style(std::string_view name);

// A style read from CSL XML text; a new shared style on every call.
// Errors: InvalidXml, DependentStyle (with the name "xml").
[[nodiscard]] Result<SharedStyle, StyleLoadError> parse_style_xml(std::string_view xml);

// The last step of both: a dependent style yields DependentStyle(name); an
// independent one is moved into a new shared handle.
[[nodiscard]] Result<SharedStyle, StyleLoadError> independent_style_or_error(csl::Style style, std::string_view name);

}  // namespace tessel::style
