// Loading reference libraries: the front door that the Python Library class
// calls with the interpreter lock released.
//
// A file's extension chooses the format ("bib" BibTeX, "yml" and "yaml"
// YAML, in any ASCII letter case); a text comes with a format name. Files
// are read as UTF-8, or as Windows-1252 with a note when they are not valid
// UTF-8. BibTeX loads strictly (the first problem fails the load) or with
// recovery (read_library's `strict` clear: what cannot be read is left out
// with one diagnostic each). A non-blank BibTeX text that loses every entry
// to recovery fails with its diagnostics. YAML never yields diagnostics.
//
// Every failure is one English message; nothing here raises or touches
// Python. No state is kept between loads; any number of threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "library/loaded.hpp"
#include "platform/base/result.hpp"

namespace tessel::library {

// The extension of the path's last component: the text after its last "."
// unless that "." comes first; none for "..", for a component without such
// a ".", and for an extension that is not valid UTF-8. Trailing "/" and "/."
// do not count as components.
std::optional<std::string_view> path_extension(std::string_view path);

// Chooses the format by the path's extension, then reads the file and loads
// it. Fails with "bibliography path has no extension" or "unsupported
// bibliography extension {quoted lower-cased extension}" before reading,
// then with the read failure or the loader's message. With
// collect_diagnostics, a decoding note comes first among the diagnostics.
[[nodiscard]] Result<LibraryLoad, std::string> read_library(std::string_view path, bool strict,
                                                           bool collect_diagnostics);

// Loads text in the named format: "bib", "bibtex" or "biblatex" (BibTeX),
// "yml" or "yaml", in any ASCII letter case; otherwise "unsupported
// bibliography format {quoted lower-cased name}". YAML failures read
// "yaml parse error: {message}".
[[nodiscard]] Result<LibraryLoad, std::string> parse_library(std::string_view text, std::string_view format,
                                                            bool strict, bool collect_diagnostics);
// The same for a text handed over: a BibTeX loader frees it as soon as it
// has read it, so the text and the parsed entries are not held at once.
[[nodiscard]] Result<LibraryLoad, std::string> parse_library_owned(std::string&& text, std::string_view format,
                                                            bool strict, bool collect_diagnostics);

// BibTeX text strictly (the errors, one per line, with their "biblatex parse
// error: " or "biblatex type error: " prefixes) or with recovery.
// With spent, see library_from_bibtex and library_from_biblatex_text.
[[nodiscard]] Result<LibraryLoad, std::string> load_bibtex_source(std::string_view text, bool strict,
                                                                 bool collect_diagnostics,
                                                                 std::string* spent = nullptr);

// parse_library, wrapped for sharing.
[[nodiscard]] Result<SharedLoadedLibrary, std::string> parse_library_source(std::string_view text,
                                                                           std::string_view format, bool strict,
                                                                           bool collect_diagnostics);
[[nodiscard]] Result<SharedLoadedLibrary, std::string> parse_library_source_owned(std::string&& text,
                                                                                 std::string_view format,
                                                                                 bool strict,
                                                                                 bool collect_diagnostics);

}  // namespace tessel::library
