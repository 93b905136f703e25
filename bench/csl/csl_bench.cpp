// Figures of the built-in CSL archive:
//   - decoding each built-in style once, cold (the first decode of the
//     process, as a first Style.load sees it): median, 90th percentile and
//     largest time per style; target: median at most 2 ms;
//   - decoding the 63 locales into the process-wide list, once;
//   - a style-cache hit: a lowered copy of the name, the lock, one hash
//     lookup and a reference count, no parsing;
//   - the bytes of XML the archive adds to the extension.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "style/archive.hpp"
#include "style/cache.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    using namespace tessel::style;

    std::vector<std::pair<double, std::string>> times;
    std::size_t largest_bytes = 0;
    for (std::size_t i = 0; i < bundled_style_count(); ++i) {
        BundledStyle style = bundled_style(i);
        largest_bytes = std::max(largest_bytes, style.xml().size());
        Clock::time_point start = Clock::now();
        tessel::csl::Style decoded = decode_bundled_style(style);
        times.emplace_back(ms_since(start), std::string(style.first_name()));
    }
    std::sort(times.begin(), times.end());
    double total = 0;
    for (const auto& [ms, name] : times) total += ms;
    std::printf("styles decoded cold: %zu, total %.1f ms\n", times.size(), total);
    std::printf("  per style: median %.3f ms (target <= 2 ms), p90 %.3f ms, max %.3f ms (%s)\n",
                times[times.size() / 2].first, times[times.size() * 9 / 10].first, times.back().first,
                times.back().second.c_str());
    std::printf("  largest style document: %zu bytes\n", largest_bytes);

    Clock::time_point start = Clock::now();
    const auto& locales = bundled_locales();
    std::printf("locale list: %zu locales decoded once in %.1f ms\n", locales.size(), ms_since(start));

    auto first = load_bundled_style("APA");
    if (!first) return 1;
    constexpr int hits = 2'000'000;
    start = Clock::now();
    for (int i = 0; i < hits; ++i) {
        auto hit = load_bundled_style("APA");
        if (!hit || hit->get() != first->get()) return 1;
    }
    std::printf("cache hit: %.1f ns per load (no parsing)\n", ms_since(start) * 1e6 / hits);

    std::printf("embedded data: %zu bytes of XML (%zu styles, %zu locales)\n", bundled_data_size(),
                bundled_style_count(), bundled_locale_count());
    return 0;
}
