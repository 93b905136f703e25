// Builds 100,000 entries from the text forms of their fields (as a reader
// would), exports each to a JSON value and its compact text, then compares
// every entry with a copy and hashes every entry. Prints entries per second
// for each phase; the export target is 200,000 entries per second. The
// export keeps the best of five rounds, by the wall clock and by the
// thread's CPU clock (which a busy shared machine disturbs less).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

#include "kestrine/types/entry.hpp"
#include "kestrine/types/export.hpp"
#include "platform/json/json.hpp"

namespace {

using namespace tessel;
using namespace tessel::types;
using Clock = std::chrono::steady_clock;

constexpr std::size_t entry_count = 100000;

Person person(std::string_view family, std::string_view given) {
    std::string_view parts[] = {family, given};
    return *person_from_parts(parts);
}

Entry build(std::size_t i) {
    const std::string n = std::to_string(i);
    EntryDraft e("key" + n, i % 3 == 0 ? EntryType::Article : EntryType::Chapter);
    e.title = FormatString{*parse_chunked_string("A study of {DNA} repair " + n + " in $E. coli$"), std::nullopt};
    e.author = std::vector<Person>{person("van der Berg", "Anna Maria"), person("Smith", "John " + n)};
    e.date = *parse_date("2019-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 9));
    e.volume = maybe_typed_numeric(std::to_string(1 + i % 40));
    e.issue = maybe_typed_numeric("Suppl. " + std::to_string(i % 7));
    e.page_range = maybe_typed_page_ranges(std::to_string(100 + i % 500) + "-" + std::to_string(120 + i % 500));
    e.serial_number = SerialNumber{{"doi", "10.1000/" + n}};
    if (i % 4 == 0) e.runtime = maybe_typed_duration("01:30:00");
    e.language = *langid::parse_language_identifier("en-US");
    e.note = format_string_from_normal("Note " + n);

    EntryDraft journal("j" + n, EntryType::Periodical);
    journal.title = format_string_from_normal("Journal of Things");
    journal.publisher = Publisher{format_string_from_normal("Publisher"), format_string_from_normal("Berlin")};
    e.parents.emplace_back(std::move(journal));
    return Entry(std::move(e));
}

double per_second(std::size_t n, Clock::duration d) {
    return static_cast<double>(n) / std::chrono::duration<double>(d).count();
}

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
    auto t0 = Clock::now();
    std::vector<Entry> entries;
    entries.reserve(entry_count);
    for (std::size_t i = 0; i < entry_count; ++i) entries.push_back(build(i));
    auto t1 = Clock::now();

    std::size_t bytes = 0;
    std::string text;
    Clock::duration best_export = Clock::duration::max();
    double best_export_cpu = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        const double cpu_start = thread_seconds();
        bytes = 0;
        for (const Entry& e : entries) {
            text.clear();
            json::write_compact(serialize_entry(e), text);
            bytes += text.size();
        }
        best_export_cpu = std::min(best_export_cpu, thread_seconds() - cpu_start);
        const auto took = Clock::now() - start;
        std::printf("export round %d:     %10.0f entries/s\n", round, per_second(entry_count, took));
        best_export = std::min(best_export, took);
    }

    std::vector<Entry> copies = entries;
    auto t3 = Clock::now();
    std::size_t equal = 0;
    for (std::size_t i = 0; i < entry_count; ++i) equal += entry_eq(entries[i], copies[i]);
    auto t4 = Clock::now();
    std::uint64_t mix = 0;
    HashSeed seed = next_hash_seed();
    for (const Entry& e : entries) mix ^= entry_hash(e, seed);
    auto t5 = Clock::now();
    std::unordered_set<Entry, EntryHash, EntryEq> distinct(entries.begin(), entries.end());
    auto t6 = Clock::now();

    std::printf("build from text:    %10.0f entries/s\n", per_second(entry_count, t1 - t0));
    std::printf("export to JSON:     %10.0f entries/s wall, %10.0f entries/s cpu (target >= 200000), %.1f MB of JSON\n",
                per_second(entry_count, best_export), static_cast<double>(entry_count) / best_export_cpu,
                static_cast<double>(bytes) / 1e6);
    std::printf("entry_eq:           %10.0f pairs/s (%zu equal)\n", per_second(entry_count, t4 - t3), equal);
    std::printf("entry_hash:         %10.0f entries/s (mix %016llx)\n", per_second(entry_count, t5 - t4),
                static_cast<unsigned long long>(mix));
    std::printf("hash set insert:    %10.0f entries/s (%zu distinct)\n", per_second(entry_count, t6 - t5),
                distinct.size());
    return equal == entry_count && distinct.size() == entry_count ? 0 : 1;
}
