// Parse and resolve throughput of the BibLaTeX parser, the syntax step alone,
// and the heap at its peak during one parse, against the file size.
//
// The generated file holds a few broken entries and repeated keys on
// purpose, which a strict parse rejects at the first one; the recovery
// pre-filter (without validation) removes them once, untimed, and the
// figures are for the text it leaves.
//
// Usage: biblatex_bench [file.bib] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "platform/biblatex/biblatex.hpp"
#include "raw/sanitize.hpp"

#include "../heap_count.hpp"

// ---------------------------------------------------------------- timing

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double best_seconds(int rounds, F&& run) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessel;
    const char* path = argc > 1 ? argv[1] : TESSEL_BIBLATEX_BENCH_INPUT;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::ostringstream buffer;
    buffer << file.rdbuf();
    const raw::PrefilterResult filtered = raw::prefilter_bibtex_for_recovery(
        buffer.str(), false, false, [](std::string_view) -> Result<raw::BlockReading, std::string> {
            return raw::BlockReading{};
        });
    const std::string& text = filtered.text;
    const double megabytes = static_cast<double>(text.size()) / 1e6;

    // Heap of one parse: its peak, and what the bibliography keeps.
    const std::size_t before = heap_now;
    heap_peak = heap_now;
    std::size_t kept = 0, peak = 0, entries = 0, fields = 0;
    {
        auto parsed = biblatex::parse_bibliography(text);
        if (!parsed) {
            std::fprintf(stderr, "parse failed: %s\n", parsed.error().display().c_str());
            return 1;
        }
        kept = heap_now - before;
        peak = heap_peak - before;
        entries = parsed->entries.size();
        for (const biblatex::Entry& entry : parsed->entries) fields += entry.fields.size();
    }

    volatile std::size_t sink = 0;
    const double syntax = best_seconds(rounds, [&] {
        auto parsed = biblatex::parse_raw_bibliography(text);
        sink = sink + parsed->entries.size();
    });
    const double full = best_seconds(rounds, [&] {
        auto parsed = biblatex::parse_bibliography(text);
        sink = sink + parsed->entries.size();
    });

    std::printf("input          %s: %.1f MB after the pre-filter, %zu entries, %zu fields\n", path, megabytes,
                entries, fields);
    std::printf("syntax         %8.1f MB/s  (%.1f ms)\n", megabytes / syntax, syntax * 1e3);
    std::printf("parse+resolve  %8.1f MB/s  (%.1f ms; target >= 60 MB/s)\n", megabytes / full, full * 1e3);
    std::printf("result heap    %8.2f x file (%.1f MB kept)\n", static_cast<double>(kept) / text.size(), kept / 1e6);
    std::printf("parse peak     %8.2f x file (%.1f MB; target <= 4 x)\n", static_cast<double>(peak) / text.size(),
                peak / 1e6);
    return 0;
}
