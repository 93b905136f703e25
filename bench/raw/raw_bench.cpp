// Parse and write throughput of the raw document, against one plain pass over
// the same bytes that counts "@", "{" and "}", and the heap the parsed
// document holds.
//
// Usage: raw_bench [file.bib] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "raw/document.hpp"
#include "raw/write.hpp"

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

// The reference pass: one look at every byte.
[[gnu::noinline]] std::size_t count_delimiters(std::string_view text) {
    std::size_t at = 0, open = 0, close = 0;
    for (char c : text) {
        at += c == '@';
        open += c == '{';
        close += c == '}';
    }
    return at + open * 3 + close * 7;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : TESSEL_RAW_BENCH_INPUT;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::ostringstream buffer;
    buffer << file.rdbuf();
    const std::string text = buffer.str();
    const double megabytes = static_cast<double>(text.size()) / 1e6;

    volatile std::size_t sink = 0;
    const double plain = best_seconds(rounds, [&] { sink = sink + count_delimiters(text); });

    // Heap of one parse: peak while parsing and what the document keeps.
    const std::size_t before = heap_now;
    heap_peak = heap_now;
    std::size_t kept = 0, peak = 0, blocks = 0, entries = 0;
    {
        const tessel::raw::RawDocument document = tessel::raw::parse_bibtex_document(text);
        kept = heap_now - before;
        peak = heap_peak - before;
        blocks = document.block_count();
        entries = document.entry_count();
    }

    const double parse = best_seconds(rounds, [&] {
        const tessel::raw::RawDocument document = tessel::raw::parse_bibtex_document(text);
        sink = sink + document.block_count();
    });

    const tessel::raw::RawDocument document = tessel::raw::parse_bibtex_document(text);
    bool same = false;
    const double write = best_seconds(rounds, [&] {
        const auto written = tessel::raw::write_raw_document(document);
        same = written.ok() && *written == text;
    });

    std::printf("input          %s: %.1f MB, %zu blocks, %zu entries\n", path, megabytes, blocks, entries);
    std::printf("plain pass     %8.1f MB/s  (counts @ { })\n", megabytes / plain);
    std::printf("parse          %8.1f MB/s  (%.1f ms, %.1f%% of the plain pass)\n", megabytes / parse, parse * 1e3,
                100.0 * plain / parse);
    std::printf("write          %8.1f MB/s  (unedited, %s)\n", megabytes / write, same ? "identical" : "DIFFERS");
    std::printf("document heap  %8.2f x file (%.1f MB kept)\n", static_cast<double>(kept) / text.size(), kept / 1e6);
    std::printf("parse peak     %8.2f x file (%.1f MB)\n", static_cast<double>(peak) / text.size(), peak / 1e6);
    return same ? 0 : 1;
}
