// The memory of output trees: a bump allocator per tree, freed at once.
//
// One render writes its tree (element lists, texts, names metas) into one
// arena; nothing in it is freed on its own, and the whole arena goes when
// the tree does. The arena's header lives in its first chunk, so making an
// arena is one allocation, and none at all when the thread has a spare one
// (items render one after another and each would otherwise allocate the
// same chunk again).
//
// An arena may absorb another one: it takes the other's chunks and
// finalizers, and the other forwards to it, so a tree moved into another
// tree joins that tree's memory without being copied. Anything that keeps
// an arena pointer resolves it before allocating.
//
// An arena is used by one thread at a time; it may be freed on another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace tessel::engine {

class TreeArena {
public:
    // The size of the chunks a render's arena starts with and a spare keeps.
    static constexpr std::size_t standard_chunk = 16 * 1024;

    // An empty arena: the thread's spare when it has one.
    static TreeArena* create();
    // An arena of one chunk with room for `bytes` (the header aside), for a
    // tree whose size is known; never kept as a spare.
    static TreeArena* create_sized(std::size_t bytes);
    // An empty arena for many small trees kept together (the cites of a
    // driver run): its chunks stay of the standard size, which fits in
    // memory freed before it, where growing chunks would take fresh memory.
    static TreeArena* create_for_many();
    // Runs the finalizers and frees every chunk (or keeps the arena as the
    // thread's spare). Null is ignored.
    static void destroy(TreeArena* arena) noexcept;

    TreeArena(const TreeArena&) = delete;
    TreeArena& operator=(const TreeArena&) = delete;

    // The arena this one forwards to (itself when it was not absorbed).
    TreeArena* resolve() noexcept { return forward_ ? forward_->resolve() : this; }

    // Uninitialised room, aligned to `align` (a power of two, at most 16).
    void* allocate(std::size_t bytes, std::size_t align = alignof(std::max_align_t)) {
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(at_) + (align - 1)) & ~(std::uintptr_t{align} - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(end_);
        if (at <= end && bytes <= end - at) {
            at_ = reinterpret_cast<char*>(at + bytes);
            return reinterpret_cast<void*>(at);
        }
        return allocate_in_new_chunk(bytes, align);
    }
    // Grows the latest allocation in place when the chunk has room.
    bool extend(void* block, std::size_t old_bytes, std::size_t new_bytes) noexcept {
        char* const start = static_cast<char*>(block);
        if (start + old_bytes != at_ || new_bytes - old_bytes > static_cast<std::size_t>(end_ - at_)) return false;
        at_ = start + new_bytes;
        return true;
    }

    // Takes other's chunks and finalizers; other forwards here from now on.
    // Both must be resolved and distinct.
    void absorb(TreeArena* other) noexcept;

    // Runs finalize(object) when the arena goes.
    void keep(void* object, void (*finalize)(void*));

    // Bytes in chunks (the header's included).
    std::size_t bytes_held() const noexcept;

private:
    struct Chunk {
        Chunk* next;
        std::size_t size;  // with this header
    };
    struct Finalizer {
        void (*finalize)(void*);
        void* object;
        Finalizer* next;
    };

    TreeArena(Chunk* home, char* at, char* end, bool spare) noexcept;
    static TreeArena* make(std::size_t chunk_size, bool spare);
    void* allocate_in_new_chunk(std::size_t bytes, std::size_t align);
    // Back to a fresh arena in its home chunk.
    void reset() noexcept;
    void free_chunks() noexcept;

    TreeArena* forward_ = nullptr;
    Chunk* home_;              // the chunk that holds this header
    Chunk* chunks_;            // every chunk, home_ among them
    char* at_;                 // next free byte of the current chunk
    char* end_;
    Finalizer* finalizers_ = nullptr;
    bool spare_;               // home_ is a standard chunk, fit to be a spare
    bool many_ = false;        // chunks stay standard
};

// Frees an arena (see TreeArena::destroy).
struct TreeArenaRelease {
    void operator()(TreeArena* arena) const noexcept { TreeArena::destroy(arena); }
};
using TreeArenaPtr = std::unique_ptr<TreeArena, TreeArenaRelease>;

}  // namespace tessel::engine
