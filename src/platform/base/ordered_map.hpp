// Insertion-ordered map from text to V, for tables whose order is visible
// (entry keys, field names, library entries).
//
// Entries live in one vector in insertion order; an open-addressing table of
// positions into it finds a key. The table hashes with a per-table SipHash
// key (hash.hpp), so input text cannot force collisions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/hash.hpp"

namespace tessel {

template <class V>
class OrderedMap {
public:
    using value_type = std::pair<std::string, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void reserve(std::size_t n) {
        entries_.reserve(n);
        if (n * 2 > slots_.size()) rehash(n * 2);
    }

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const value_type& at_position(std::size_t i) const { return entries_[i]; }
    value_type& at_position(std::size_t i) { return entries_[i]; }

    V* find(std::string_view key) noexcept {
        std::size_t pos = position(key);
        return pos == npos ? nullptr : &entries_[pos].second;
    }
    const V* find(std::string_view key) const noexcept {
        std::size_t pos = position(key);
        return pos == npos ? nullptr : &entries_[pos].second;
    }
    bool contains(std::string_view key) const noexcept { return position(key) != npos; }

    // Position of key in insertion order, or npos.
    std::size_t position(std::string_view key) const noexcept {
        if (slots_.empty()) return npos;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash_(key) & mask;; i = (i + 1) & mask) {
            std::uint32_t slot = slots_[i];
            if (slot == 0) return npos;
            if (entries_[slot - 1].first == key) return slot - 1;
        }
    }

    // The value under key, inserted default-constructed at the end when absent.
    V& operator[](std::string_view key) { return try_emplace(key).first->second; }

    std::pair<iterator, bool> try_emplace(std::string_view key) {
        std::size_t pos = position(key);
        if (pos != npos) return {entries_.begin() + static_cast<std::ptrdiff_t>(pos), false};
        if ((entries_.size() + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 8 : slots_.size() * 2);
        entries_.emplace_back(std::string(key), V{});
        place(entries_.size() - 1);
        return {entries_.end() - 1, true};
    }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    void place(std::size_t pos) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash_(entries_[pos].first) & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = static_cast<std::uint32_t>(pos + 1);
    }

    void rehash(std::size_t at_least) {
        std::size_t cap = 8;
        while (cap < at_least) cap *= 2;
        slots_.assign(cap, 0);
        for (std::size_t i = 0; i < entries_.size(); ++i) place(i);
    }

    std::vector<value_type> entries_;
    std::vector<std::uint32_t> slots_;  // position + 1; 0 marks an empty slot
    SeededHash hash_;
};

}  // namespace tessel
