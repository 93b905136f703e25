#include "library/strict.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kestrine/interop/biblatex.hpp"
#include "platform/base/hash.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/base/ordered_map.hpp"

namespace tessel::library {

std::string BiblatexError::message() const {
    return (kind == Kind::Parse ? "biblatex parse error: " : "biblatex type error: ") + text;
}

namespace {

// Whether the text holds the word (lower-case ASCII letters) at, in any
// case. Letters differ from their capitals in the 0x20 bit alone.
bool word_at(std::string_view text, std::size_t at, std::string_view lower_word) noexcept {
    if (at + lower_word.size() > text.size()) return false;
    for (std::size_t i = 0; i < lower_word.size(); ++i)
        if ((static_cast<unsigned char>(text[at + i]) | 0x20U) != static_cast<unsigned char>(lower_word[i])) return false;
    return true;
}

// Whether a candidate pair of bytes at i lies in one of the two words: the
// "sr" of "crossref" (four bytes into it) or the "xd" of "xdata".
bool reference_word_near(std::string_view text, std::size_t i) noexcept {
    return (i >= 4 && word_at(text, i - 4, "crossref")) || word_at(text, i, "xdata");
}

// The field names that a load keeps, in an open-addressed table: one hash
// and a comparison or two per field read.
class KeptNames {
public:
    KeptNames() {
        for (std::string_view name : interop::read_field_names()) add(name);
        for (std::string_view name : type_recovery_fallback_fields) add(name);
        add("crossref");
        add("xdata");
    }

    bool contains(std::string_view name) const noexcept {
        for (std::size_t slot = hash(name);; slot = (slot + 1) % slots_.size()) {
            if (slots_[slot].data() == nullptr) return false;
            if (slots_[slot] == name) return true;
        }
    }

private:
    static std::size_t hash(std::string_view name) noexcept {
        if (name.empty()) return 0;
        const auto first = static_cast<unsigned char>(name.front());
        const auto last = static_cast<unsigned char>(name.back());
        const auto middle = static_cast<unsigned char>(name[name.size() / 2]);
        return (name.size() * 131 + first * 31 + middle * 7 + last) % 512;
    }

    void add(std::string_view name) {
        std::size_t slot = hash(name);
        for (; slots_[slot].data() != nullptr; slot = (slot + 1) % slots_.size())
            if (slots_[slot] == name) return;
        slots_[slot] = name;
    }

    std::array<std::string_view, 512> slots_{};  // far more than the names: short probes
};

bool kept_field(std::string_view name) noexcept {
    static const KeptNames names;
    return names.contains(name);
}

}  // namespace

biblatex::SyntaxOptions load_syntax_options() noexcept {
    biblatex::SyntaxOptions options;
    options.keep_field = kept_field;
    return options;
}

bool may_reference_entries(std::string_view text) noexcept {
    // Pairs of folded bytes, sixteen positions at a time where SSE2 is
    // there: "sr" and "xd" are rare in text, so the words are checked at a
    // few places only.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20), ss = _mm_set1_epi8('s'), rs = _mm_set1_epi8('r'),
                  xs = _mm_set1_epi8('x'), ds = _mm_set1_epi8('d');
    for (; i + 17 <= n; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), fold);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1)), fold);
        const __m128i hit = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(a, ss), _mm_cmpeq_epi8(b, rs)),
                                         _mm_and_si128(_mm_cmpeq_epi8(a, xs), _mm_cmpeq_epi8(b, ds)));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1)
            if (reference_word_near(text, i + static_cast<std::size_t>(std::countr_zero(mask)))) return true;
    }
#endif
    for (; i + 1 < n; ++i) {
        const unsigned a = s[i] | 0x20U, b = s[i + 1] | 0x20U;
        if (((a == 's' && b == 'r') || (a == 'x' && b == 'd')) && reference_word_near(text, i)) return true;
    }
    return false;
}

std::size_t entry_bound(std::string_view text) noexcept {
    std::size_t count = 0;
    for (const char* p = text.data(), *end = text.data() + text.size();
         (p = static_cast<const char*>(std::memchr(p, '@', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++count;
    return std::min(count, text.size() / 8);
}

namespace {

// Converts in order straight into the library while every entry succeeds;
// after the first failure only the errors are kept. A repeated key stops
// the walk and is reported by its position.
struct Conversion {
    types::Library library;
    std::vector<biblatex::TypeError> errors;
    std::optional<std::size_t> repeated;  // position of the first repeated key
};

template <class Release>
Conversion convert_entries(const std::vector<biblatex::Entry>& entries, Release&& release) {
    Conversion out;
    out.library.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto converted = interop::entry_from_biblatex(entries[i]);
        if (!converted) {
            if (out.errors.empty()) out.library = types::Library();
            out.errors.push_back(converted.error());
        } else if (out.errors.empty()) {
            if (!out.library.insert(std::move(*converted))) {
                out.repeated = i;
                return out;
            }
        }
        release(i);
    }
    return out;
}

}  // namespace

Result<types::Library, std::vector<biblatex::TypeError>> library_from_biblatex(
    const biblatex::Bibliography& bibliography) {
    Conversion converted = convert_entries(bibliography.entries, [](std::size_t) {});
    if (!converted.repeated) {
        if (!converted.errors.empty()) return Err{std::move(converted.errors)};
        return std::move(converted.library);
    }

    // Only a bibliography that skipped resolution has a repeated key: it
    // stays where it first stood and holds its last entry. Every entry is
    // still converted once for its error; keys are unique before the
    // repeated one, so the library holds exactly those entries.
    const std::size_t stop = *converted.repeated;
    OrderedMap<std::size_t> last;
    for (std::size_t j = 0; j < bibliography.entries.size(); ++j) last[bibliography.entries[j].key] = j;
    std::vector<biblatex::TypeError> errors;
    std::vector<std::optional<types::Entry>> later(bibliography.entries.size());
    for (std::size_t j = stop; j < bibliography.entries.size(); ++j) {
        auto entry = interop::entry_from_biblatex(bibliography.entries[j]);
        if (entry) {
            later[j] = std::move(*entry);
        } else {
            errors.push_back(entry.error());
        }
    }
    if (!errors.empty()) return Err{std::move(errors)};
    types::Library rebuilt;
    rebuilt.reserve(last.size());
    for (const auto& [key, position] : last)
        rebuilt.insert(position < stop ? *converted.library.find(key) : std::move(*later[position]));
    return rebuilt;
}

Result<types::Library, std::vector<biblatex::TypeError>> library_from_biblatex(biblatex::Bibliography&& bibliography) {
    auto& entries = bibliography.entries;
    // Each parsed entry is freed once converted, so the bibliography
    // shrinks while the library grows.
    Conversion converted = convert_entries(entries, [&](std::size_t i) { entries[i] = biblatex::Entry(); });
    if (converted.repeated) throw InternalError("a resolved bibliography repeats a key");
    if (!converted.errors.empty()) return Err{std::move(converted.errors)};
    return std::move(converted.library);
}

Result<types::Library, std::vector<BiblatexError>> library_from_biblatex_text(std::string_view text,
                                                                           std::string* spent) {
    auto parse_error = [](const biblatex::ParseError& error) {
        return std::vector<BiblatexError>{BiblatexError{BiblatexError::Kind::Parse, error.display()}};
    };
    auto type_errors = [](const std::vector<biblatex::TypeError>& failed) {
        std::vector<BiblatexError> errors;
        errors.reserve(failed.size());
        for (const biblatex::TypeError& error : failed)
            errors.push_back(BiblatexError{BiblatexError::Kind::Type, error.display()});
        return errors;
    };
    if (!may_reference_entries(text)) {
        // Each entry converts as it is read and is freed at once. As in the
        // steps below, a syntax error comes before a repeated key, and that
        // before the type errors, of which every failed entry gives one.
        // The library holds every key read so far but those of the failed
        // entries, which are kept apart.
        types::Library library;
        library.reserve(entry_bound(text));
        std::vector<biblatex::TypeError> errors;
        std::unordered_set<std::string, SeededHash, std::equal_to<>> failed_keys;
        std::optional<biblatex::ParseError> repeated;
        biblatex::SyntaxOptions options = load_syntax_options();
        options.on_entry = [&](biblatex::Entry&& entry) {
            if (repeated) return;
            if (library.contains(entry.key) || failed_keys.contains(entry.key)) {
                repeated.emplace();
                repeated->kind = biblatex::ParseErrorKind::DuplicateKey;
                repeated->span = entry.key_span;
                repeated->detail = entry.key;
                return;
            }
            auto converted = interop::entry_from_biblatex(entry);
            if (!converted) {
                errors.push_back(converted.error());
                failed_keys.insert(std::move(entry.key));
            } else {
                library.insert(std::move(*converted));
            }
        };
        auto raw = biblatex::parse_raw_bibliography(text, options);
        if (!raw) return Err{parse_error(raw.error())};
        if (spent != nullptr) std::string().swap(*spent);
        if (repeated) return Err{parse_error(*repeated)};
        if (!errors.empty()) return Err{type_errors(errors)};
        return library;
    }
    auto raw = biblatex::parse_raw_bibliography(text, load_syntax_options());
    if (!raw) return Err{parse_error(raw.error())};
    if (spent != nullptr) std::string().swap(*spent);
    auto resolved = biblatex::resolve_bibliography(std::move(*raw));
    if (!resolved) return Err{parse_error(resolved.error())};
    auto library = library_from_biblatex(std::move(*resolved));
    if (library) return std::move(*library);
    return Err{type_errors(library.error())};
}

}  // namespace tessel::library
