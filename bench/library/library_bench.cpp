// Library loading end to end, as Library.read does it: read the file,
// decode, load (strictly or with recovery), wrap; then the dictionary
// export of the result and its conversion to compact JSON text.
//
// The generated file holds broken entries and repeated keys on purpose. The
// recovering load reads it as it is; a strict load stops at its first
// broken entry, so the strict figures are for the same file after the
// recovery pre-filter (written to a second file, untimed), which a strict
// load reads whole.
//
// Usage: library_bench [file.bib] [rounds] [export|report]
// With a third argument only that step runs, rounds times, for a profiler.
// A real-looking input: bench/gen_bibtex.py OUT --from tests/data/humanities.bib tests/data/physics.bib
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>

#include "library/load.hpp"
#include "library/query.hpp"
#include "platform/json/json.hpp"
#include "raw/sanitize.hpp"

#include "../heap_count.hpp"

// ---------------------------------------------------------------- timing

namespace {

using Clock = std::chrono::steady_clock;
using namespace tessel;

// The best of rounds runs; run() may return the time point to start from,
// leaving its own preparation out.
template <class F>
double best_seconds(int rounds, F&& run) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        if constexpr (std::is_same_v<decltype(run()), Clock::time_point>) {
            start = run();
        } else {
            run();
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

library::SharedLoadedLibrary read(const std::string& path, bool strict) {
    auto loaded = library::read_library(path, strict, true);
    if (!loaded) {
        std::fprintf(stderr, "load failed: %.200s\n", loaded.error().c_str());
        std::exit(1);
    }
    return std::make_shared<const library::LoadedLibrary>(std::move(*loaded));
}

struct Figures {
    double seconds = 0;
    std::size_t peak = 0;  // heap at its highest during the load
    std::size_t kept = 0;  // heap the loaded library keeps
    std::size_t entries = 0;
    std::size_t diagnostics = 0;
};

Figures measure(const std::string& path, bool strict, int rounds) {
    Figures figures;
    const std::size_t before = heap_now;
    heap_peak = heap_now;
    {
        library::SharedLoadedLibrary loaded = read(path, strict);
        figures.peak = heap_peak - before;
        figures.kept = heap_now - before;
        figures.entries = loaded->library().size();
        figures.diagnostics = loaded->diagnostics().size();
    }
    // A Python Library lives on after loading: its release is not timed.
    library::SharedLoadedLibrary kept;
    figures.seconds = best_seconds(rounds, [&] {
        kept.reset();
        const auto start = Clock::now();
        kept = read(path, strict);
        return start;
    });
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : TESSEL_LIBRARY_BENCH_INPUT;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::ostringstream buffer;
    buffer << file.rdbuf();
    const std::string text = buffer.str();
    if (argc > 3) {
        const std::string only = argv[3];
        if (only == "report") {
            for (int i = 0; i < rounds; ++i) (void)read(path, false);
        } else {
            library::SharedLoadedLibrary loaded = read(path, false);
            for (int i = 0; i < rounds; ++i) (void)library::export_dicts(*loaded);
        }
        return 0;
    }
    const std::string clean_path = path + ".clean.bib";
    {
        const raw::PrefilterResult filtered = raw::prefilter_bibtex_for_recovery(
            text, false, false, [](std::string_view) -> Result<raw::BlockReading, std::string> {
                return raw::BlockReading{};
            });
        std::ofstream(clean_path, std::ios::binary) << filtered.text;
    }
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    const double clean_megabytes = static_cast<double>(std::ifstream(clean_path, std::ios::ate).tellg()) / 1e6;

    const Figures report = measure(path, false, rounds);
    const Figures strict = measure(clean_path, true, rounds);

    // Strict on the file as generated: it fails at the first broken entry.
    const double strict_failure = best_seconds(rounds, [&] { (void)library::read_library(path, true, true); });

    library::SharedLoadedLibrary loaded = read(path, false);
    std::size_t exported = 0;
    // Building the values and releasing them are timed apart as well: the
    // release walks memory the build has left cold.
    double release_seconds = 1e30;
    const double export_seconds = best_seconds(rounds, [&] {
        auto values = library::export_dicts(*loaded);
        exported = values->size();
        const auto built = Clock::now();
        values = library::ExportedDicts();
        release_seconds = std::min(release_seconds, std::chrono::duration<double>(Clock::now() - built).count());
    });
    const std::size_t allocations_before = heap_allocations;
    (void)library::export_dicts(*loaded);
    const double allocations_per_entry =
        static_cast<double>(heap_allocations - allocations_before) / static_cast<double>(std::max<std::size_t>(exported, 1));
    std::size_t json_bytes = 0;
    const double json_seconds = best_seconds(rounds, [&] {
        auto values = library::export_dicts(*loaded);
        std::string out;
        for (const json::Node& value : *values) json::write_compact(value, out);
        json_bytes = out.size();
    });
    std::printf("input           %s: %.1f MB, %zu entries kept with %zu diagnostics\n", path.c_str(), megabytes,
                report.entries, report.diagnostics);
    std::printf("entry record    %zu bytes\n", sizeof(types::Entry));
    std::printf("read, report    %8.1f MB/s  (%.0f ms; target >= 50 MB/s)  peak %.2f x file (target <= 4 x), "
                "library %.2f x file\n",
                megabytes / report.seconds, report.seconds * 1e3, static_cast<double>(report.peak) / text.size(),
                static_cast<double>(report.kept) / text.size());
    std::printf("read, error     %8.1f MB/s  (%.0f ms on the %.1f MB pre-filtered file, %zu entries; target >= 60 MB/s)"
                "  peak %.2f x file, "
                "library %.2f x file\n",
                clean_megabytes / strict.seconds, strict.seconds * 1e3, clean_megabytes, strict.entries,
                static_cast<double>(strict.peak) / (clean_megabytes * 1e6),
                static_cast<double>(strict.kept) / (clean_megabytes * 1e6));
    std::printf("read, error     %8.1f ms to fail on the file as generated\n", strict_failure * 1e3);
    std::printf("export_dicts    %8.0f entries/s  (%.0f ms for %zu entries, %.0f ms of it releasing them, %.1f allocations "
                "each; target >= 300,000)\n",
                exported / export_seconds, export_seconds * 1e3, exported, release_seconds * 1e3, allocations_per_entry);
    std::printf("export + JSON   %8.0f entries/s  (%.0f ms, %.1f MB of JSON)\n", exported / json_seconds,
                json_seconds * 1e3, json_bytes / 1e6);
    std::remove(clean_path.c_str());
    return 0;
}
