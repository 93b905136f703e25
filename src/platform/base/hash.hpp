// Keyed hashing for tables whose keys come from input text.
//
// Keys such as BibTeX entry keys and field names are chosen by whoever wrote
// the file, so a fixed hash would let a hostile file force every key into one
// bucket. Each table gets a SipHash-1-3 key: the first table on a thread takes
// 16 bytes from the operating system's random source, every later table on
// that thread takes the previous key plus one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessel {

struct HashSeed {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// The next seed of the calling thread (see above).
HashSeed next_hash_seed();

std::uint64_t siphash13(HashSeed seed, const void* data, std::size_t size) noexcept;

// Hash functor for std::unordered_map and friends; transparent over
// string-like keys.
class SeededHash {
public:
    using is_transparent = void;

    SeededHash() : seed_(next_hash_seed()) {}
    explicit SeededHash(HashSeed seed) : seed_(seed) {}

    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(siphash13(seed_, text.data(), text.size()));
    }

private:
    HashSeed seed_;
};

}  // namespace tessel
