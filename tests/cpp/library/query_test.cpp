// Summaries, lookup, selection, projection and export over a small library,
// and the once-only caches under concurrent first use.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "library/load.hpp"
#include "library/query.hpp"

namespace tessel::library {
namespace {

constexpr std::string_view yaml_library = R"(a:
  type: article
  title: Waves of $x^2$ size
  parent: {type: periodical, volume: 7}
b:
  type: chapter
  parent: [{type: book, parent: {type: book, volume: 9}}, {type: book, volume: 3}]
c:
  type: misc
  volume: 12a
  serial-number: {doi: ""}
d:
  type: misc
  title: {value: Long title, short: Short}
  volume: 2
  serial-number: {doi: 10.1/d, isbn: "1"}
  parent: {type: book, volume: 5}
)";

SharedLoadedLibrary load(std::string_view text = yaml_library) {
    auto loaded = parse_library_source(text, "yaml", false, false);
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return loaded ? *loaded : std::make_shared<const LoadedLibrary>(LibraryLoad{});
}

// "key type title volume doi [parents]" with "-" for an absent text.
std::string dump(const EntrySummary& summary) {
    auto text = [](const std::optional<std::string>& value) { return value ? "'" + *value + "'" : std::string("-"); };
    std::string out = summary.key + " " + std::string(summary.entry_type) + " " + text(summary.title) + " " +
                      text(summary.volume) + " " + text(summary.doi);
    if (!summary.parents.empty()) {
        out += " [";
        for (std::size_t i = 0; i < summary.parents.size(); ++i) out += (i ? ", " : "") + dump(summary.parents[i]);
        out += "]";
    }
    return out;
}

std::string dump(const ProjectedRow& row) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? " " : "") + (row[i] ? *row[i] : std::string("-"));
    return "(" + out + ")";
}

TEST(EntrySummary, ReadsTheShownFields) {
    const SharedLoadedLibrary loaded = load();
    const std::pair<std::string_view, std::string_view> cases[] = {
        // The title's display text keeps math between "$"; the volume comes
        // from the first parent.
        {"a", "a Article 'Waves of $x^2$ size' '7' - [a Periodical - '7' -]"},
        // Only the first parent counts, not its parent nor a second one.
        {"b", "b Chapter - - - [b Book - '9' - [b Book - '9' -], b Book - '3' -]"},
        // A typed volume in its text form; an empty DOI is still a DOI.
        {"c", "c Misc - '12a' ''"},
        {"d", "d Misc 'Long title' '2' '10.1/d' [d Book - '5' -]"},
    };
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(key);
        const EntrySummary* summary = library_find_entry(*loaded, key);
        ASSERT_TRUE(summary);
        EXPECT_EQ(dump(*summary), expected);
        EXPECT_EQ(*summary, entry_summary(*loaded->library().find(key)));
    }
    EXPECT_FALSE(library_find_entry(*loaded, "A"));
    EXPECT_FALSE(library_find_entry(*load(""), "a"));
}

TEST(EntrySummary, WalksDeepParentsWithoutRecursion) {
    types::Entry root("k", types::EntryType::Misc);
    types::Entry* level = &root;
    for (int i = 0; i < 100; ++i) {
        level->parents.emplace_back("k", types::EntryType::Book);
        level = &level->parents.back();
    }
    level->mutable_volume() = types::maybe_typed_numeric("4");
    EntrySummary summary = entry_summary(root);
    const EntrySummary* walk = &summary;
    int depth = 0;
    while (!walk->parents.empty()) {
        walk = &walk->parents.front();
        ++depth;
    }
    EXPECT_EQ(depth, 100);
    EXPECT_EQ(walk->volume, "4");
}

TEST(SelectEntries, MatchesInLibraryOrder) {
    const SharedLoadedLibrary loaded = load();
    auto keys = [&](std::string_view selector) -> std::string {
        auto selected = select_entries(*loaded, selector);
        if (!selected) return "error: " + selected.error();
        std::string out;
        for (const EntrySummary& summary : *selected) out += summary.key;
        return out;
    };
    EXPECT_EQ(keys("misc"), "cd");
    EXPECT_EQ(keys("*"), "abcd");
    EXPECT_EQ(keys("chapter > book"), "b");
    EXPECT_EQ(keys("misc[volume, parent]"), "");
    EXPECT_EQ(keys("thesis"), "");
    EXPECT_EQ(keys("article |"), "error: invalid selector: missing value");
    EXPECT_EQ(keys("nonsense"), "error: invalid selector: unknown entry type: `nonsense`");
    EXPECT_FALSE(loaded->entry_index_if_filled());
}

TEST(ProjectEntries, BuildsRowsInRequestOrder) {
    using F = ProjectionField;
    const SharedLoadedLibrary loaded = load();
    auto rows = [&](std::vector<F> fields, std::optional<std::vector<std::string>> keys) -> std::string {
        auto projected = project_entries(*loaded, fields, keys);
        if (!projected) return "error: " + projected.error();
        std::string out;
        for (const ProjectedRow& row : *projected) out += dump(row);
        return out;
    };
    // Keys alone build no summaries: every key is checked before any row.
    EXPECT_EQ(rows({F::Key}, std::vector<std::string>{"a", "b\"", "a"}), "error: missing reference \"b\\\"\"");
    EXPECT_EQ(rows({F::Key, F::Key}, std::vector<std::string>{"d", "a"}), "(d d)(a a)");
    EXPECT_EQ(rows({}, std::nullopt), "()()()()");
    EXPECT_EQ(rows({}, std::vector<std::string>{}), "");
    EXPECT_TRUE(loaded->keys_if_filled());
    // Given keys get fresh summaries, in the given order.
    EXPECT_EQ(rows({F::Type, F::EntryType, F::Key}, std::vector<std::string>{"c", "a", "c"}),
              "(Misc Misc c)(Article Article a)(Misc Misc c)");
    EXPECT_EQ(rows({F::Key, F::Title}, std::vector<std::string>{"a", "zz", "b"}), "error: missing reference \"zz\"");
    EXPECT_FALSE(loaded->entry_index_if_filled());
    // The whole library reuses the cached summaries; c's DOI is present and empty.
    EXPECT_EQ(rows({F::Title, F::Doi, F::Volume}, std::nullopt),
              "(Waves of $x^2$ size - 7)(- - -)(-  12a)(Long title 10.1/d 2)");
    EXPECT_TRUE(loaded->entry_index_if_filled());
}

TEST(ParseProjectionField, AcceptsTheSixNamesExactly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"key", ""}, {"entry_type", ""}, {"type", ""}, {"title", ""}, {"doi", ""}, {"volume", ""},
        {"Title", "unsupported projection field \"Title\""},
        {"entry-type", "unsupported projection field \"entry-type\""},
        {"", "unsupported projection field \"\""},
    };
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        auto field = parse_projection_field(name);
        EXPECT_EQ(field ? "" : field.error(), error);
    }
}

TEST(ExportDicts, AddsTheKeyAndSortsMembers) {
    const SharedLoadedLibrary loaded =
        load("zeta: {type: misc, title: Z}\nalpha: {type: book, key: stored, parent: {title: P}}\n");
    auto values = export_dicts(*loaded);
    ASSERT_TRUE(values.ok());
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ(json::to_compact((*values)[0]), R"({"id":"zeta","key":"zeta","title":"Z","type":"misc"})");
    EXPECT_EQ(json::to_compact((*values)[1]), R"({"id":"alpha","key":"alpha","parent":{"title":"P","type":"misc"},"type":"book"})");
    std::string previous;
    for (const auto& [key, value] : (*values)[1].as_object()) {
        EXPECT_LT(previous, key);
        previous = key;
    }
}

TEST(LoadedLibrary, FillsEachCacheOnceUnderConcurrentFirstUse) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "@misc{k" + std::to_string(i) + ", title = {T" + std::to_string(i) + "}}\n";
    auto loaded = parse_library_source(text, "bibtex", true, true);
    ASSERT_TRUE(loaded.ok());
    const LoadedLibrary& library = **loaded;

    constexpr int threads = 8;
    std::latch start(threads);
    const EntrySummary* found[threads] = {};
    const std::vector<std::string>* keys[threads] = {};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            found[t] = library_find_entry(library, "k1999");
            keys[t] = &library.keys();
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(found[t], found[0]);
        EXPECT_EQ(keys[t], keys[0]);
    }
    ASSERT_TRUE(found[0]);
    EXPECT_EQ(found[0]->title, "T1999");
    EXPECT_EQ(library.entry_index_if_filled(), &library.entry_index());
    EXPECT_EQ(keys[0]->size(), 2000u);
}

TEST(OnceCell, RunsTheFillerOnceAndRetriesAfterAThrow) {
    OnceCell<int> cell;
    std::atomic<int> calls{0};
    constexpr int threads = 8;
    std::latch start(threads);
    std::vector<std::thread> workers;
    int seen[threads] = {};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = cell.get_or_init([&] {
                ++calls;
                return 42;
            });
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(calls.load(), 1);
    for (int value : seen) EXPECT_EQ(value, 42);

    OnceCell<int> failing;
    EXPECT_THROW(failing.get_or_init([]() -> int { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_FALSE(failing.get());
    EXPECT_EQ(failing.get_or_init([] { return 7; }), 7);
    EXPECT_EQ(*failing.get(), 7);
}

}  // namespace
}  // namespace tessel::library
