// Loads arbitrary bytes with the recovering loader and checks what must
// hold for every text: the load ends in a library or in a message that
// begins "non-strict recovery failed:\n"; a load without diagnostics gives
// the same library with none; keys are unique; every entry summarises and
// exports; a text that a strict load reads is recovered as exactly that
// library. The empty-result rules run on the same text.
//
// Run: library_recover_fuzzer -max_len=16384 -timeout=10 -dict=fuzz/biblatex/biblatex.dict fuzz/library/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "library/load.hpp"
#include "library/query.hpp"
#include "library/recover.hpp"
#include "library/strict.hpp"

namespace {

using namespace tessel;
using namespace tessel::library;

#define FUZZ_CHECK(cond)                                                           \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

constexpr std::string_view failure_prefix = "non-strict recovery failed:\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto with = library_from_bibtex(text, true);
    auto without = library_from_bibtex(text, false);
    FUZZ_CHECK(with.ok() == without.ok());
    if (!with) {
        FUZZ_CHECK(with.error().starts_with(failure_prefix));
        FUZZ_CHECK(with.error() == without.error());
    } else {
        FUZZ_CHECK(without->diagnostics.empty());
        FUZZ_CHECK(with->library.size() == without->library.size());
        for (const auto& [key, entry] : with->library) {
            const types::Entry* other = without->library.find(key);
            FUZZ_CHECK(other && *other == entry);
        }
        for (const std::string& note : with->diagnostics) FUZZ_CHECK(!note.empty());

        LoadedLibrary loaded(std::move(*with));
        const std::vector<std::string>& keys = loaded.keys();
        FUZZ_CHECK(keys.size() == loaded.library().size());
        for (const std::string& key : keys) FUZZ_CHECK(library_find_entry(loaded, key) != nullptr);
        auto exported = export_dicts(loaded);
        FUZZ_CHECK(exported.ok() && exported->size() == keys.size());
        const ProjectionField all[] = {ProjectionField::Key, ProjectionField::Title, ProjectionField::Volume};
        auto rows = project_entries(loaded, all, std::nullopt);
        FUZZ_CHECK(rows.ok() && rows->size() == keys.size());
    }

    auto strict = library_from_biblatex_text(text);
    // Recovery loads exactly what a strict load reads.
    if (strict) {
        FUZZ_CHECK(without.ok());
        FUZZ_CHECK(without->library.size() == strict->size());
        for (const auto& [key, entry] : *strict) {
            const types::Entry* recovered = without->library.find(key);
            FUZZ_CHECK(recovered && *recovered == entry);
        }
    }
    if (!strict) {
        FUZZ_CHECK(!strict.error().empty());
        // One parse error, or type errors only.
        if (strict.error().front().kind == BiblatexError::Kind::Parse) FUZZ_CHECK(strict.error().size() == 1);
        for (const BiblatexError& error : strict.error()) FUZZ_CHECK(!error.message().empty());
    }
    auto report = parse_library(text, "bibtex", false, true);
    if (report) FUZZ_CHECK(!report->library.empty() || report->diagnostics.empty());
    return 0;
}
