// A loaded reference library: the shared, immutable value behind a Python
// Library and every Document made from it.
//
// A LoadedLibrary owns the model library (shared through an atomic count so
// that documents may hold it alone), the load's diagnostics, and two caches
// that the queries fill on first use: the key list, and the entry summaries
// with a key index. Each cache is filled at most once, under a once-only
// guard; concurrent first users wait for the filler and then all read the
// same value. Nothing else ever changes, so any number of threads may read
// one LoadedLibrary at once.
//
// Filling a cache is pure C++ work: callers that hold the Python interpreter
// lock test the cache first (get()) and, when it is empty, release the lock
// around the call that fills it, so a thread never waits for another's
// fill while holding the lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrine/types/entry.hpp"
#include "platform/base/hash.hpp"

namespace tessel::library {

// A value computed once, by the first caller that asks for it.
template <class T>
class OnceCell {
public:
    OnceCell() = default;
    OnceCell(const OnceCell&) = delete;
    OnceCell& operator=(const OnceCell&) = delete;

    // The value when it is filled, else nullptr; never waits.
    const T* get() const noexcept { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

    // The value, computed by make() when no call has filled it yet. A
    // concurrent caller waits for the filler; a make() that throws leaves
    // the cell empty for the next caller.
    template <class F>
    const T& get_or_init(F&& make) const {
        if (const T* value = get()) return *value;
        std::call_once(once_, [&] {
            value_.emplace(make());
            ready_.store(true, std::memory_order_release);
        });
        return *value_;
    }

private:
    mutable std::once_flag once_;
    mutable std::optional<T> value_;
    mutable std::atomic<bool> ready_{false};
};

// What the Python layer shows of an entry: an owned copy, independent of
// the library it came from.
struct EntrySummary {
    std::string key;
    std::string_view entry_type;  // "Article", ...: a static name
    std::optional<std::string> title;   // the title's display text
    std::optional<std::string> volume;  // its own volume, else its first parent's
    std::optional<std::string> doi;     // the serial number "doi"
    // Parents in order. The loaders bound their depth (BibLaTeX makes a
    // few levels, YAML nests at most 128 deep), so copies may recurse.
    std::vector<EntrySummary> parents;

    friend bool operator==(const EntrySummary&, const EntrySummary&) = default;
};

// The summaries in library order and each key's position among them.
struct EntryIndex {
    std::vector<EntrySummary> summaries;
    std::unordered_map<std::string_view, std::size_t, SeededHash, std::equal_to<>> positions;  // views into summaries

    EntryIndex() = default;
    EntryIndex(const EntryIndex&) = delete;  // positions point into summaries
    EntryIndex& operator=(const EntryIndex&) = delete;
    EntryIndex(EntryIndex&&) = default;
};

// A model library with the notes of its load.
struct LibraryLoad {
    types::Library library;
    std::vector<std::string> diagnostics;
};

class LoadedLibrary {
public:
    explicit LoadedLibrary(LibraryLoad load)
        : library_(std::make_shared<const types::Library>(std::move(load.library))),
          diagnostics_(std::move(load.diagnostics)) {}
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    const types::Library& library() const noexcept { return *library_; }
    // The same library, for holders that outlive this value.
    const std::shared_ptr<const types::Library>& shared_library() const noexcept { return library_; }
    // The load's notes in the order they were made.
    const std::vector<std::string>& diagnostics() const noexcept { return diagnostics_; }

    // Every key in library order; filled on first use.
    const std::vector<std::string>& keys() const;
    const std::vector<std::string>* keys_if_filled() const noexcept { return keys_.get(); }

    // The summaries and the key index; filled on first use.
    const EntryIndex& entry_index() const;
    const EntryIndex* entry_index_if_filled() const noexcept { return index_.get(); }

private:
    std::shared_ptr<const types::Library> library_;
    std::vector<std::string> diagnostics_;
    OnceCell<std::vector<std::string>> keys_;
    OnceCell<EntryIndex> index_;
};

using SharedLoadedLibrary = std::shared_ptr<const LoadedLibrary>;

}  // namespace tessel::library
