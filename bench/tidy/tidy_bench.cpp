// Tidies one BibTeX file with the default options and reports throughput.
//
//   python3 bench/gen_bibtex.py /tmp/bench.bib
//   build/<dir>/bench/tidy/tidy_bench /tmp/bench.bib [runs]
//
// A tidy call stops at the first block that does not parse, and the
// generated file holds a few on purpose, so they are cut out first (not
// timed). Prints the best and median MB/s over the runs (MB = 10^6 bytes of
// the text tidied), the output size and the entry count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "raw/document.hpp"
#include "tidy/driver.hpp"

namespace {

// The text without its Failed blocks; repeated, since cutting one can leave
// text that fails differently.
std::string without_failed_blocks(std::string text, std::size_t& removed) {
    for (int round = 0; round < 16; ++round) {
        const tessel::raw::RawDocument document = tessel::raw::parse_bibtex_document(text);
        std::string kept;
        kept.reserve(text.size());
        std::size_t cut = 0;
        for (std::size_t i = 0; i < document.block_count(); ++i) {
            const tessel::raw::Span span = document.block_span(i);
            if (document.block_kind(i) == tessel::raw::BlockKind::Failed) {
                ++cut;
                continue;
            }
            kept.append(text, span.start, span.end - span.start);
        }
        if (cut == 0) break;
        removed += cut;
        text = std::move(kept);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.bib [runs]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::size_t removed = 0;
    const std::string source = without_failed_blocks(buffer.str(), removed);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    const tessel::tidy::TidyOptions options;
    std::vector<double> rates;
    std::size_t output_size = 0;
    std::uint64_t entries = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto result = tessel::tidy::run_tidy(source, options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) {
            std::fprintf(stderr, "tidy failed: %s (line %llu)\n", result.error().message.c_str(),
                         static_cast<unsigned long long>(result.error().line));
            return 1;
        }
        output_size = result->bibtex.size();
        entries = result->count;
        rates.push_back(static_cast<double>(source.size()) / 1e6 / seconds);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("input %.1f MB (%zu failed blocks cut), output %.1f MB, %llu entries\n",
                static_cast<double>(source.size()) / 1e6, removed, static_cast<double>(output_size) / 1e6,
                static_cast<unsigned long long>(entries));
    std::printf("tidy (default options): best %.1f MB/s, median %.1f MB/s over %d runs\n", rates.back(),
                rates[rates.size() / 2], runs);
    return 0;
}
