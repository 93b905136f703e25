#include "library/load.hpp"

#include "kestrine/io/yaml.hpp"
#include "library/read.hpp"
#include "library/recover.hpp"
#include "library/strict.hpp"
#include "platform/base/ascii.hpp"
#include "platform/unicode/utf8.hpp"
#include "raw/quote.hpp"

namespace tessel::library {
namespace {

enum class Format { Bibtex, Yaml };

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

std::optional<std::string_view> path_extension(std::string_view path) {
    // Trailing separators and "." components name no file of their own.
    for (;;) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        if (path.size() >= 2 && path.ends_with("/.")) {
            path.remove_suffix(1);
            continue;
        }
        break;
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    if (!unicode::is_valid_utf8(extension)) return std::nullopt;
    return extension;
}

Result<LibraryLoad, std::string> load_bibtex_source(std::string_view text, bool strict, bool collect_diagnostics,
                                                    std::string* spent) {
    if (!strict) return library_from_bibtex(text, collect_diagnostics, spent);
    auto loaded = library_from_biblatex_text(text, spent);
    if (!loaded) {
        std::vector<std::string> lines;
        lines.reserve(loaded.error().size());
        for (const BiblatexError& error : loaded.error()) lines.push_back(error.message());
        return Err{join_lines(lines)};
    }
    return LibraryLoad{std::move(*loaded), {}};
}

namespace {

// parse_library for both kinds of text; text views owned's bytes when owned
// is given, and is not read after the first load has freed them.
Result<LibraryLoad, std::string> parse_library_text(std::string_view text, std::string* owned, std::string_view format,
                                                    bool strict, bool collect_diagnostics) {
    const std::string name = ascii_lower(format);
    Format chosen;
    if (name == "bib" || name == "bibtex" || name == "biblatex") {
        chosen = Format::Bibtex;
    } else if (name == "yml" || name == "yaml") {
        chosen = Format::Yaml;
    } else {
        return Err{"unsupported bibliography format " + raw::quote_debug(name)};
    }

    if (chosen == Format::Yaml) {
        auto library = io::library_from_yaml(text);
        if (!library) return Err{"yaml parse error: " + library.error().message};
        return LibraryLoad{std::move(*library), {}};
    }

    const bool blank = unicode::trim(text).empty();
    // A second load (below) reads the text again unless the first already
    // collected diagnostics: it would then repeat the first exactly.
    auto first = load_bibtex_source(text, strict, collect_diagnostics, collect_diagnostics ? owned : nullptr);
    if (!first) return first;
    // A text with something in it that gives nothing is a failure, told by
    // the diagnostics; without them, a second load collects them.
    if (blank || !first->library.empty()) return first;
    if (!first->diagnostics.empty()) return Err{join_lines(first->diagnostics)};
    if (collect_diagnostics) return first;
    auto second = load_bibtex_source(text, strict, true);
    if (!second) return second;
    if (second->library.empty() && !second->diagnostics.empty()) return Err{join_lines(second->diagnostics)};
    return first;
}

}  // namespace

Result<LibraryLoad, std::string> parse_library(std::string_view text, std::string_view format, bool strict,
                                               bool collect_diagnostics) {
    return parse_library_text(text, nullptr, format, strict, collect_diagnostics);
}

Result<LibraryLoad, std::string> parse_library_owned(std::string&& text, std::string_view format, bool strict,
                                                     bool collect_diagnostics) {
    std::string owned = std::move(text);
    return parse_library_text(owned, &owned, format, strict, collect_diagnostics);
}

Result<LibraryLoad, std::string> read_library(std::string_view path, bool strict, bool collect_diagnostics) {
    // The path alone decides the format, so nothing is read for a file that
    // could not be loaded anyway.
    const std::optional<std::string_view> extension = path_extension(path);
    if (!extension) return Err{std::string("bibliography path has no extension")};
    const std::string lower = ascii_lower(*extension);
    std::string_view format;
    if (lower == "bib") {
        format = "bibtex";
    } else if (lower == "yml" || lower == "yaml") {
        format = "yaml";
    } else {
        return Err{"unsupported bibliography extension " + raw::quote_debug(lower)};
    }
    auto read = read_text_lossy(path);
    if (!read) return Err{std::move(read.error())};
    auto loaded = parse_library_owned(std::move(read->text), format, strict, collect_diagnostics);
    if (!loaded) return loaded;
    if (collect_diagnostics && read->note) loaded->diagnostics.insert(loaded->diagnostics.begin(), std::move(*read->note));
    return loaded;
}

namespace {

Result<SharedLoadedLibrary, std::string> shared(Result<LibraryLoad, std::string>&& loaded) {
    if (!loaded) return Err{std::move(loaded.error())};
    return SharedLoadedLibrary(std::make_shared<const LoadedLibrary>(std::move(*loaded)));
}

}  // namespace

Result<SharedLoadedLibrary, std::string> parse_library_source(std::string_view text, std::string_view format,
                                                              bool strict, bool collect_diagnostics) {
    return shared(parse_library(text, format, strict, collect_diagnostics));
}

Result<SharedLoadedLibrary, std::string> parse_library_source_owned(std::string&& text, std::string_view format,
                                                                    bool strict, bool collect_diagnostics) {
    return shared(parse_library_owned(std::move(text), format, strict, collect_diagnostics));
}

}  // namespace tessel::library
