// Tree arenas: chunks from malloc, the header in the first one, and a few
// spare arenas per thread.
#include "kestrine/csl/arena.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tessel::engine {

namespace {

constexpr std::size_t chunk_align = alignof(std::max_align_t);

constexpr std::size_t round_up(std::size_t n, std::size_t align) { return (n + align - 1) & ~(align - 1); }

// Arenas kept for the next renders on this thread. A few cover the trees
// a driver holds at once while it renders (a cite, a sort key, an entry).
struct Spares {
    static constexpr std::size_t max_kept = 4;
    std::vector<TreeArena*> arenas;
    ~Spares();
};

// Set once the thread's spares are gone (the thread is ending): arenas
// freed after that are not kept.
thread_local bool spares_gone = false;
thread_local Spares spares_of_thread;

Spares::~Spares() {
    spares_gone = true;
    for (TreeArena* arena : arenas) TreeArena::destroy(arena);
}

Spares* spares() { return spares_gone ? nullptr : &spares_of_thread; }

}  // namespace

TreeArena::TreeArena(Chunk* home, char* at, char* end, bool spare) noexcept
    : home_(home), chunks_(home), at_(at), end_(end), spare_(spare) {}

TreeArena* TreeArena::make(std::size_t chunk_size, bool spare) {
    void* memory = std::malloc(chunk_size);
    if (!memory) throw std::bad_alloc();
    Chunk* chunk = new (memory) Chunk{nullptr, chunk_size};
    char* const header = static_cast<char*>(memory) + round_up(sizeof(Chunk), chunk_align);
    char* const at = header + round_up(sizeof(TreeArena), chunk_align);
    return new (header) TreeArena(chunk, at, static_cast<char*>(memory) + chunk_size, spare);
}

TreeArena* TreeArena::create() {
    if (Spares* s = spares(); s && !s->arenas.empty()) {
        TreeArena* arena = s->arenas.back();
        s->arenas.pop_back();
        return arena;
    }
    return make(standard_chunk, true);
}

TreeArena* TreeArena::create_for_many() {
    TreeArena* arena = create();
    arena->many_ = true;
    return arena;
}

TreeArena* TreeArena::create_sized(std::size_t bytes) {
    const std::size_t overhead = round_up(sizeof(Chunk), chunk_align) + round_up(sizeof(TreeArena), chunk_align);
    return make(overhead + round_up(std::max<std::size_t>(bytes, 1), chunk_align), false);
}

void TreeArena::destroy(TreeArena* arena) noexcept {
    if (!arena) return;
    Spares* s = arena->spare_ && !arena->forward_ ? spares() : nullptr;
    if (s && s->arenas.size() < Spares::max_kept) {
        arena->reset();
        try {
            s->arenas.push_back(arena);
            return;
        } catch (...) {
        }
    }
    arena->free_chunks();
}

void TreeArena::reset() noexcept {
    for (Finalizer* f = finalizers_; f; f = f->next) f->finalize(f->object);
    finalizers_ = nullptr;
    for (Chunk* chunk = chunks_; chunk;) {
        Chunk* next = chunk->next;
        if (chunk != home_) std::free(chunk);
        chunk = next;
    }
    home_->next = nullptr;
    chunks_ = home_;
    many_ = false;
    char* const start = reinterpret_cast<char*>(home_);
    at_ = start + round_up(sizeof(Chunk), chunk_align) + round_up(sizeof(TreeArena), chunk_align);
    end_ = start + home_->size;
}

void TreeArena::free_chunks() noexcept {
    for (Finalizer* f = finalizers_; f; f = f->next) f->finalize(f->object);
    // The header lives in one of the chunks: read everything first.
    Chunk* chunk = chunks_;
    while (chunk) {
        Chunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
}

void* TreeArena::allocate_in_new_chunk(std::size_t bytes, std::size_t align) {
    // Chunks grow with the arena, so a large tree takes few of them; an
    // arena for many trees keeps them standard (and need not count them).
    const std::size_t header = round_up(sizeof(Chunk), chunk_align);
    const std::size_t grown =
        many_ ? standard_chunk : std::min<std::size_t>(std::max(bytes_held(), standard_chunk), 1 << 20);
    const std::size_t size = std::max(header + round_up(bytes, chunk_align) + align, grown);
    void* memory = std::malloc(size);
    if (!memory) throw std::bad_alloc();
    Chunk* chunk = new (memory) Chunk{chunks_, size};
    chunks_ = chunk;
    at_ = static_cast<char*>(memory) + header;
    end_ = static_cast<char*>(memory) + size;
    return allocate(bytes, align);
}

void TreeArena::absorb(TreeArena* other) noexcept {
    // The other's chunks go behind the current one, which keeps serving.
    Chunk* last = other->chunks_;
    while (last->next) last = last->next;
    last->next = chunks_->next;
    chunks_->next = other->chunks_;
    if (other->finalizers_) {
        Finalizer* tail = other->finalizers_;
        while (tail->next) tail = tail->next;
        tail->next = finalizers_;
        finalizers_ = other->finalizers_;
    }
    other->chunks_ = nullptr;
    other->finalizers_ = nullptr;
    other->at_ = other->end_ = nullptr;
    other->forward_ = this;
}

void TreeArena::keep(void* object, void (*finalize)(void*)) {
    auto* f = static_cast<Finalizer*>(allocate(sizeof(Finalizer), alignof(Finalizer)));
    *f = Finalizer{finalize, object, finalizers_};
    finalizers_ = f;
}

std::size_t TreeArena::bytes_held() const noexcept {
    std::size_t total = 0;
    for (const Chunk* chunk = chunks_; chunk; chunk = chunk->next) total += chunk->size;
    return total;
}

}  // namespace tessel::engine
