#include "library/strict.hpp"

#include "kestrine/interop/biblatex.hpp"
#include "platform/base/ordered_map.hpp"

namespace tessel::library {

std::string BiblatexError::message() const {
    return (kind == Kind::Parse ? "biblatex parse error: " : "biblatex type error: ") + text;
}

Result<types::Library, std::vector<biblatex::TypeError>> library_from_biblatex(
    const biblatex::Bibliography& bibliography) {
    std::vector<types::Entry> entries;
    entries.reserve(bibliography.entries.size());
    std::vector<biblatex::TypeError> errors;
    for (const biblatex::Entry& entry : bibliography.entries) {
        auto converted = interop::entry_from_biblatex(entry);
        if (converted) {
            if (errors.empty()) entries.push_back(std::move(*converted));
        } else {
            errors.push_back(converted.error());
        }
    }
    if (!errors.empty()) return Err{std::move(errors)};

    types::Library library;
    library.reserve(entries.size());
    std::size_t i = 0;
    for (; i < entries.size(); ++i) {
        if (library.contains(entries[i].key)) break;
        library.insert(std::move(entries[i]));
    }
    if (i == entries.size()) return library;

    // Only a bibliography that skipped resolution has a repeated key: it
    // stays where it first stood and holds its last entry. The keys before
    // position i are unique, so the library holds exactly those entries.
    OrderedMap<std::size_t> last;
    for (std::size_t j = 0; j < entries.size(); ++j) last[bibliography.entries[j].key] = j;
    types::Library rebuilt;
    rebuilt.reserve(last.size());
    for (const auto& [key, position] : last)
        rebuilt.insert(position < i ? *library.find(key) : std::move(entries[position]));
    return rebuilt;
}

Result<types::Library, std::vector<BiblatexError>> library_from_biblatex_text(std::string_view text) {
    auto parse_error = [](const biblatex::ParseError& error) {
        return std::vector<BiblatexError>{BiblatexError{BiblatexError::Kind::Parse, error.display()}};
    };
    auto raw = biblatex::parse_raw_bibliography(text);
    if (!raw) return Err{parse_error(raw.error())};
    auto resolved = biblatex::resolve_bibliography(std::move(*raw));
    if (!resolved) return Err{parse_error(resolved.error())};
    auto library = library_from_biblatex(*resolved);
    if (library) return std::move(*library);
    std::vector<BiblatexError> errors;
    errors.reserve(library.error().size());
    for (const biblatex::TypeError& error : library.error())
        errors.push_back(BiblatexError{BiblatexError::Kind::Type, error.display()});
    return Err{std::move(errors)};
}

}  // namespace tessel::library
