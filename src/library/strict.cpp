#include "library/strict.hpp"

#include "kestrine/interop/biblatex.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/base/ordered_map.hpp"

namespace tessel::library {

std::string BiblatexError::message() const {
    return (kind == Kind::Parse ? "biblatex parse error: " : "biblatex type error: ") + text;
}

namespace {

bool kept_field(std::string_view name) noexcept {
    if (interop::reads_field(name) || name == "crossref" || name == "xdata") return true;
    for (std::string_view fallback : type_recovery_fallback_fields)
        if (name == fallback) return true;
    return false;
}

}  // namespace

biblatex::SyntaxOptions load_syntax_options() noexcept { return {.keep_field = kept_field}; }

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
    auto raw = biblatex::parse_raw_bibliography(text, load_syntax_options());
    if (!raw) return Err{parse_error(raw.error())};
    if (spent != nullptr) std::string().swap(*spent);
    auto resolved = biblatex::resolve_bibliography(std::move(*raw));
    if (!resolved) return Err{parse_error(resolved.error())};
    auto library = library_from_biblatex(std::move(*resolved));
    if (library) return std::move(*library);
    std::vector<BiblatexError> errors;
    errors.reserve(library.error().size());
    for (const biblatex::TypeError& error : library.error())
        errors.push_back(BiblatexError{BiblatexError::Kind::Type, error.display()});
    return Err{std::move(errors)};
}

}  // namespace tessel::library
