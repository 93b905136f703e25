#include "platform/base/hash.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tessel {
namespace {

HashSeed fresh_seed() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    HashSeed seed;
    if (got < sizeof bytes) {
        // No random source: still unpredictable enough to differ per run.
        auto now = static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        seed.k0 = now ^ 0x9e3779b97f4a7c15ULL;
        seed.k1 = std::hash<std::thread::id>{}(std::this_thread::get_id()) * 0xbf58476d1ce4e5b9ULL;
        return seed;
    }
    std::memcpy(&seed.k0, bytes, 8);
    std::memcpy(&seed.k1, bytes + 8, 8);
    return seed;
}

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
};

}  // namespace

HashSeed next_hash_seed() {
    thread_local bool seeded = false;
    thread_local HashSeed seed;
    if (!seeded) {
        seed = fresh_seed();
        seeded = true;
    } else {
        if (++seed.k0 == 0) ++seed.k1;
    }
    return seed;
}

std::uint64_t siphash13(HashSeed seed, const void* data, std::size_t size) noexcept {
    const auto* in = static_cast<const unsigned char*>(data);
    SipState s{seed.k0 ^ 0x736f6d6570736575ULL, seed.k1 ^ 0x646f72616e646f6dULL,
               seed.k0 ^ 0x6c7967656e657261ULL, seed.k1 ^ 0x7465646279746573ULL};
    const std::size_t whole = size & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m;
        std::memcpy(&m, in + i, 8);
        s.v3 ^= m;
        s.round();
        s.v0 ^= m;
    }
    std::uint64_t last = static_cast<std::uint64_t>(size) << 56;
    for (std::size_t i = whole; i < size; ++i)
        last |= static_cast<std::uint64_t>(in[i]) << (8 * (i - whole));
    s.v3 ^= last;
    s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace tessel
