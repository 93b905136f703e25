// Heap accounting for the benchmarks: replaces the global operator new and
// delete so a program can read how much it holds now and at its peak.
// Include it in exactly one file of a benchmark program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::size_t heap_now = 0;
std::size_t heap_peak = 0;
std::size_t heap_allocations = 0;  // calls of operator new

void* counted_alloc(std::size_t size) {
    // The size rides in front of the block so that delete can subtract it.
    auto* block = static_cast<std::size_t*>(std::malloc(size + 16));
    if (!block) throw std::bad_alloc();
    *block = size;
    ++heap_allocations;
    heap_now += size;
    heap_peak = std::max(heap_peak, heap_now);
    return reinterpret_cast<char*>(block) + 16;
}

void counted_free(void* p) noexcept {
    if (!p) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - 16);
    heap_now -= *block;
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
