// Throughput of the text layers: grapheme iteration and case mapping over
// 10 MB of generated text (mostly ASCII, and mixed scripts), sort keys for
// 100,000 names, and compact JSON for 100,000 entry-shaped objects. Each
// figure is the best of several rounds, in thread CPU time.
//
// Usage: text_bench [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/collate/collate.hpp"
#include "platform/json/json.hpp"
#include "platform/unicode/unicode.hpp"

namespace {

// CPU time of this thread: on a shared machine wall time mostly measures the
// neighbours. Nothing here waits on anything.
double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class F>
double best_seconds(int rounds, F&& run) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const double start = thread_seconds();
        run();
        best = std::min(best, thread_seconds() - start);
    }
    return best;
}

constexpr std::size_t text_size = 10 * 1000 * 1000;

// Words drawn from a pool until the text reaches text_size bytes.
std::string make_text(const std::vector<std::string_view>& pool, std::mt19937& rng) {
    std::string text;
    text.reserve(text_size + 64);
    while (text.size() < text_size) {
        text += pool[rng() % pool.size()];
        text += rng() % 12 == 0 ? ". " : " ";
    }
    return text;
}

const std::vector<std::string_view> ascii_words = {
    "the", "of", "Journal", "analysis", "Proceedings", "International", "data", "and", "in",
    "systems", "2019", "Vol.", "pp.", "Smith", "learning", "network", "A", "study", "Über", "café",
};

const std::vector<std::string_view> mixed_words = {
    "Straße", "Ελληνικά", "ΟΔΟΣ", "русский", "Москва", "中文", "日本語の本", "한국어", "العربية",
    "हिन्दी", "क्षत्रिय", "naïve", "Dvořák", "e\xCC\x81t\xC3\xA9", "👩\xE2\x80\x8D💻", "🇩🇪", "data", "the",
    "İstanbul", "Ǆemal", "ﬁnance",
};

void report_text(const char* name, const std::string& text, int rounds) {
    const double mb = static_cast<double>(text.size()) / 1e6;
    std::size_t clusters = 0;
    const double g = best_seconds(rounds, [&] {
        clusters = 0;
        tessel::unicode::GraphemeCursor cursor(text);
        for (std::string_view c; cursor.next(c);) ++clusters;
    });
    std::string out;
    out.reserve(text.size() * 2);
    const double lower = best_seconds(rounds, [&] {
        out.clear();
        tessel::unicode::append_to_lower(out, text);
    });
    const double upper = best_seconds(rounds, [&] {
        out.clear();
        tessel::unicode::append_to_upper(out, text);
    });
    const double both = best_seconds(rounds, [&] {
        // Per grapheme, as a renderer folding cluster by cluster would.
        out.clear();
        tessel::unicode::GraphemeCursor cursor(text);
        for (std::string_view c; cursor.next(c);) tessel::unicode::append_to_lower(out, c);
    });
    const double nfc = best_seconds(rounds, [&] {
        out.clear();
        tessel::unicode::append_nfc(out, text);
    });
    std::printf("%-6s %.1f MB, %zu graphemes\n", name, mb, clusters);
    std::printf("  graphemes            %8.1f MB/s\n", mb / g);
    std::printf("  lower case           %8.1f MB/s\n", mb / lower);
    std::printf("  upper case           %8.1f MB/s\n", mb / upper);
    std::printf("  graphemes + lower    %8.1f MB/s\n", mb / both);
    std::printf("  NFC                  %8.1f MB/s\n", mb / nfc);
}

void report_collation(int rounds) {
    std::mt19937 rng(42);
    const std::vector<std::string_view> family = {"Müller", "Schmidt", "Öztürk", "van der Berg", "Ångström",
                                                  "Łukasz", "Dvořák", "Zhang", "O'Brien", "García"};
    std::vector<std::string> names;
    names.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        names.push_back(std::string(family[rng() % family.size()]) + ", " + std::to_string(rng() % 100000));
    const auto collator = tessel::collate::Collator::for_locale("de-DE");
    std::string key;
    std::size_t bytes = 0;
    const double keys = best_seconds(rounds, [&] {
        bytes = 0;
        for (const auto& n : names) {
            key.clear();
            collator->append_sort_key(key, n);
            bytes += key.size();
        }
    });
    const double sort = best_seconds(rounds, [&] {
        std::vector<const std::string*> order;
        for (const auto& n : names) order.push_back(&n);
        std::stable_sort(order.begin(), order.end(),
                         [&](const std::string* a, const std::string* b) { return collator->compare(*a, *b) < 0; });
    });
    std::printf("collation (de-DE), 100000 names\n");
    std::printf("  sort keys            %8.0f keys/s (%.1f bytes each)\n", 1e5 / keys,
                static_cast<double>(bytes) / 1e5);
    std::printf("  sort by compare      %8.1f ms\n", sort * 1e3);
}

void report_json(int rounds) {
    using tessel::json::Value;
    std::vector<Value> entries;
    entries.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        Value e;
        e.set("type", "article");
        e.set("title", "On the \"quoted\" analysis of data, part " + std::to_string(i));
        e.set("author", Value(tessel::json::Array{Value("Müller, Jana"), Value("Smith, John")}));
        e.set("date", 2000 + i % 25);
        e.set("page-range", "1-5, 7");
        Value parent;
        parent.set("type", "periodical");
        parent.set("title", "Journal of Tests");
        parent.set("volume", i % 40);
        e.set("parent", std::move(parent));
        entries.push_back(std::move(e));
    }
    std::string out;
    const double t = best_seconds(rounds, [&] {
        out.clear();
        for (const auto& e : entries) tessel::json::write_compact(e, out);
    });
    std::printf("JSON, 100000 entry objects (%.0f bytes each)\n", static_cast<double>(out.size()) / 1e5);
    std::printf("  compact writer       %8.0f entries/s\n", 1e5 / t);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::mt19937 rng(1);
    const std::string ascii = make_text(ascii_words, rng);
    const std::string mixed = make_text(mixed_words, rng);
    report_text("ascii", ascii, rounds);
    report_text("mixed", mixed, rounds);
    report_collation(rounds);
    report_json(rounds);
}
