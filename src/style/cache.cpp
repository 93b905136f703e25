// The style cache. A hit costs one lowered copy of the name, one hash lookup
// and a reference-count increment; a miss decodes outside the lock.
#include "style/cache.hpp"

#include <exception>

#include "platform/base/ascii.hpp"
#include "kestrine/csl/program.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/csl/read.hpp"
#include "raw/quote.hpp"
#include "style/archive.hpp"

namespace tessel::style {

std::string StyleLoadError::message() const {
    switch (kind) {
        case StyleLoadErrorKind::LockPoisoned: return "style cache lock is poisoned";
        case StyleLoadErrorKind::DependentStyle:
            return "style " + raw::quote_debug(detail) + " is dependent and needs parent resolution";
        case StyleLoadErrorKind::InvalidXml: return "invalid CSL XML: " + detail;
        case StyleLoadErrorKind::UnknownBundledStyle: return "unknown bundled style " + raw::quote_debug(detail);
    }
    throw InternalError("unknown style load error kind");
}

// Holds the cache mutex; leaving by an exception poisons the cache, as a
// broken invariant under the lock must.
class StyleCache::Locked {
public:
    explicit Locked(StyleCache& cache) : cache_(cache), lock_(cache.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Locked() {
        if (std::uncaught_exceptions() > exceptions_) cache_.poisoned_ = true;
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    StyleCache& cache_;
    std::lock_guard<std::mutex> lock_;
    int exceptions_;
};

StyleCache::StyleCache() = default;

Result<SharedStyle, StyleLoadError> StyleCache::load(std::string_view name) {
    std::string key = ascii_lower(name);
    {
        Locked locked(*this);
        if (poisoned_) return Err{StyleLoadError{StyleLoadErrorKind::LockPoisoned, {}}};
        auto found = styles_.find(key);
        if (found != styles_.end()) return found->second;
    }
    std::optional<BundledStyle> bundled = bundled_style_by_name(key);
    if (!bundled) return Err{StyleLoadError{StyleLoadErrorKind::UnknownBundledStyle, std::string(name)}};
    auto shared = independent_style_or_error(decode_bundled_style(*bundled), name);
    if (!shared) return shared;
    {
        Locked locked(*this);
        if (poisoned_) return Err{StyleLoadError{StyleLoadErrorKind::LockPoisoned, {}}};
        // A caller that missed on the same key meanwhile is replaced; its
        // style lives on in the handles it gave out.
        styles_.insert_or_assign(std::move(key), *shared);
    }
    return shared;
}

void StyleCache::poison() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    poisoned_ = true;
}

StyleCache& style_cache() {
    static StyleCache* const cache = new StyleCache();
    return *cache;
}

Result<SharedStyle, StyleLoadError> load_bundled_style(std::string_view name) { return style_cache().load(name); }

Result<SharedStyle, StyleLoadError> parse_style_xml(std::string_view xml) {
    auto style = csl::read_style_xml(xml);
    if (!style) return Err{StyleLoadError{StyleLoadErrorKind::InvalidXml, style.error().message()}};
    return independent_style_or_error(std::move(*style), "xml");
}

Result<SharedStyle, StyleLoadError> independent_style_or_error(csl::Style style, std::string_view name) {
    auto* independent = std::get_if<csl::IndependentStyle>(&style);
    if (!independent) return Err{StyleLoadError{StyleLoadErrorKind::DependentStyle, std::string(name)}};
    SharedStyle shared = std::make_shared<const csl::IndependentStyle>(std::move(*independent));
    // Compiled here, at its final place, so that rendering never pays it.
    (void)engine::style_program(*shared);
    return shared;
}

}  // namespace tessel::style
