// Case folding of 10 MB of generated titles under each setting (MB/s), and
// matching a three-level selector against 100,000 entries (entries/s).
//
// Titles mix small words, minor words, acronyms, mixed-case words, hyphens,
// punctuation and about one word in twenty with letters beyond ASCII, and are
// folded one by one as the renderer does: reconfigure, push, finish.
//
// Usage: lang_bench [rounds]   (default 5)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "kestrine/lang/case_folder.hpp"
#include "kestrine/selectors/selector.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The best of some rounds, by the wall clock and by the thread's CPU clock
// (which a busy shared machine disturbs less).
struct Timing {
    double wall = 1e30;
    double cpu = 1e30;
};

template <class F>
Timing best_seconds(int rounds, F&& run) {
    Timing best;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        const double cpu_start = thread_seconds();
        run();
        best.cpu = std::min(best.cpu, thread_seconds() - cpu_start);
        best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

std::vector<std::string> make_titles(std::size_t total_bytes) {
    static const char* const words[] = {
        "the", "of", "and", "a", "in", "on", "for", "with", "to", "analysis", "study", "rivers", "upper",
        "basin", "design", "state-of-the-art", "NASA", "DNA", "eMail", "iPhone", "London", "paris",
        "networks", "learning", "deep", "models", "theory", "between", "towards", "evidence", "climate",
        "Quantum", "systems", "data", "approach", "new", "method", "large-scale", "high", "performance",
        "distributed", "computing", "language", "processing", "rock 'n' roll", "e.g.", "vs.", "2019",
        "über", "Élan", "straße", "naïve", "“quoted”", "São", "Zürich", "café",
    };
    constexpr std::size_t word_count = sizeof(words) / sizeof(words[0]);
    static const char* const punct[] = {"", "", "", "", "", ",", ":", ";", "?", "."};
    Random random;
    std::vector<std::string> titles;
    std::size_t bytes = 0;
    while (bytes < total_bytes) {
        std::string title;
        const std::size_t n = 4 + random.below(12);
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) title += ' ';
            // Letters beyond ASCII come from the last ten words only, one pick in twenty.
            const std::size_t pick = random.below(20) == 0 ? word_count - 1 - random.below(10)
                                                            : random.below(word_count - 10);
            title += words[pick];
            title += punct[random.below(10)];
        }
        bytes += title.size();
        titles.push_back(std::move(title));
    }
    return titles;
}

void bench_folding(int rounds) {
    const std::vector<std::string> titles = make_titles(10u << 20);
    std::size_t bytes = 0;
    for (const std::string& title : titles) bytes += title.size();
    using tessel::lang::CaseSetting;
    const std::pair<const char*, CaseSetting> settings[] = {
        {"title", CaseSetting::title()},
        {"sentence", CaseSetting::sentence()},
        {"uppercase", CaseSetting::uppercase()},
        {"lowercase", CaseSetting::lowercase()},
        {"unchanged", CaseSetting::unchanged()},
        {"capitalize-first", CaseSetting::capitalize_first()},
        {"capitalize-all", CaseSetting::capitalize_all()},
    };
    std::printf("case folding: %zu titles, %.1f MB\n", titles.size(), bytes / 1e6);
    for (const auto& [name, setting] : settings) {
        std::size_t out_bytes = 0;
        tessel::lang::CaseFolder folder;
        const Timing seconds = best_seconds(rounds, [&] {
            out_bytes = 0;
            for (const std::string& title : titles) {
                folder.reconfigure(setting);
                folder.push_str(title);
                out_bytes += folder.finish().size();
            }
        });
        std::printf("  %-17s %8.1f MB/s wall %8.1f MB/s cpu%s\n", name, bytes / 1e6 / seconds.wall,
                    bytes / 1e6 / seconds.cpu, std::string_view(name) == "title" ? "   (target >= 50 MB/s)" : "");
        if (out_bytes == 0) std::abort();
    }
}

void bench_matching(int rounds) {
    using namespace tessel::selectors;
    constexpr std::size_t count = 100000;
    Random random;
    std::vector<Entry> entries;
    entries.reserve(count);
    const EntryType kinds[] = {EntryType::Chapter, EntryType::Article, EntryType::Book, EntryType::Misc};
    const EntryType parent_kinds[] = {EntryType::Book, EntryType::Periodical, EntryType::Anthology};
    const EntryType grand_kinds[] = {EntryType::Proceedings, EntryType::Book};
    for (std::size_t i = 0; i < count; ++i) {
        Entry entry("e" + std::to_string(i), kinds[random.below(4)]);
        if (random.below(3) != 0) entry.title.emplace();
        const std::size_t parents = random.below(3);
        for (std::size_t p = 0; p < parents; ++p) {
            Entry parent("p", parent_kinds[random.below(3)]);
            if (random.below(2) == 0) parent.parents.emplace_back("g", grand_kinds[random.below(2)]);
            entry.parents.push_back(std::move(parent));
        }
        entries.push_back(std::move(entry));
    }
    auto selector = parse_selector_expr("chapter[title] > b:(book > p:proceedings)");
    if (!selector) std::abort();
    std::size_t matched = 0;
    const Timing seconds = best_seconds(rounds, [&] {
        matched = 0;
        for (const Entry& entry : entries) {
            if (auto bindings = selector_match_bindings(*selector, entry)) matched += bindings->get("p") != nullptr;
        }
    });
    std::printf("selector matching: 'chapter[title] > b:(book > p:proceedings)' on %zu entries, %zu match\n",
                count, matched);
    std::printf("  %.2f M entries/s wall %.2f M entries/s cpu\n", count / seconds.wall / 1e6, count / seconds.cpu / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench_folding(rounds);
    bench_matching(rounds);
}
