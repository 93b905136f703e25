// The containers of output trees: a text (TreeText) and a list (TreeVec)
// that live either in a tree's arena or on the heap.
//
// A container made with an arena allocates from it and frees nothing; one
// made without (a test's tree, a copy of a heap tree) allocates from the
// heap and frees what it holds, as a std::string or std::vector would. A
// list may own its arena: it is then the root of a tree, and freeing it
// frees the whole tree at once.
//
// Whatever goes into a container joins the container's memory:
//   - into an arena list, a value is moved as it is when it lives in the
//     same arena; a tree's root (which owns its arena) is absorbed whole;
//     anything else is copied into the arena;
//   - into a heap list, arena values are copied out, unless they own their
//     arena.
// So nothing in an arena holds heap memory, and an arena tree is freed
// without a walk. Copies follow the same rule: a copy of an arena list is
// the root of a new arena that fits it exactly (a compact copy), a copy of
// a heap list is on the heap, and a copy assigned into a tree joins the
// tree's arena.
//
// Moving a container keeps its memory: a list moved out of a tree still
// lives in the tree's arena and is valid only while the tree is.
//
// Sizes are 32-bit: a text or list past 4 GiB throws InternalError.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kestrine/csl/arena.hpp"

namespace tessel::engine {

namespace tree_detail {

[[noreturn]] void throw_too_large();
[[noreturn]] void throw_out_of_range();

inline std::uint32_t checked_u32(std::size_t n) {
    if (n > UINT32_MAX) throw_too_large();
    return static_cast<std::uint32_t>(n);
}

inline TreeArena* resolved(TreeArena* arena) noexcept { return arena ? arena->resolve() : nullptr; }

// At most the arena bytes an allocation of n bytes takes: texts are not
// aligned, lists of 8-byte aligned elements at most 7 bytes of padding.
constexpr std::size_t text_bytes(std::size_t n) noexcept { return n; }
constexpr std::size_t list_bytes(std::size_t n) noexcept { return n + 7; }

}  // namespace tree_detail

// ---------------------------------------------------------------------------
// Text

class TreeText {
public:
    TreeText() noexcept = default;
    TreeText(std::string_view text) { assign(text); }  // NOLINT: on the heap, as a std::string from text
    TreeText(const char* text) : TreeText(std::string_view(text)) {}  // NOLINT
    TreeText(const std::string& text) : TreeText(std::string_view(text)) {}  // NOLINT
    // In the arena (on the heap for null).
    TreeText(TreeArena* arena, std::string_view text) : arena_(arena) { assign(text); }
    // A copy of text in the arena (not null), of its exact size.
    static TreeText in_arena(TreeArena* arena, std::string_view text) {
        TreeText out;
        out.arena_ = arena;
        if (text.empty()) return out;
        out.size_ = out.cap_ = tree_detail::checked_u32(text.size());
        out.data_ = static_cast<char*>(arena->allocate(text.size(), 1));
        std::memcpy(out.data_, text.data(), text.size());
        return out;
    }
    TreeText(const TreeText& other) : TreeText(other.view()) {}  // on the heap
    TreeText(TreeText&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          cap_(std::exchange(other.cap_, 0)), arena_(other.arena_) {}
    // Assignments keep this text's memory.
    TreeText& operator=(const TreeText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    TreeText& operator=(TreeText&& other) noexcept(false) {
        if (this == &other) return *this;
        if (tree_detail::resolved(arena_) == tree_detail::resolved(other.arena_)) {
            std::swap(data_, other.data_);
            std::swap(size_, other.size_);
            std::swap(cap_, other.cap_);
        } else {
            assign(other.view());
        }
        return *this;
    }
    TreeText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    TreeText& operator=(const std::string& text) { return *this = std::string_view(text); }
    TreeText& operator=(const char* text) { return *this = std::string_view(text); }
    ~TreeText() {
        if (!arena_) std::free(data_);
    }

    std::string_view view() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }

    const char* data() const noexcept { return data_; }
    char* data() noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    char operator[](std::size_t i) const noexcept { return data_[i]; }
    char& operator[](std::size_t i) noexcept { return data_[i]; }
    char front() const noexcept { return data_[0]; }
    char back() const noexcept { return data_[size_ - 1]; }
    const char* begin() const noexcept { return data_; }
    const char* end() const noexcept { return data_ + size_; }
    bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
    bool ends_with(char c) const noexcept { return view().ends_with(c); }
    bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    std::size_t find(std::string_view s, std::size_t from = 0) const noexcept { return view().find(s, from); }
    std::string_view substr(std::size_t from, std::size_t n = std::string_view::npos) const {
        return view().substr(from, n);
    }

    void clear() noexcept { size_ = 0; }
    void assign(std::string_view text) {
        size_ = 0;
        append(text);
    }
    void append(std::string_view text) {
        if (text.empty()) return;
        // The text may lie in this one.
        const std::size_t at = size_;
        if (cap_ - size_ < text.size()) {
            const std::size_t offset = static_cast<std::size_t>(text.data() - data_);
            const bool inside = data_ && text.data() >= data_ && text.data() < data_ + size_;
            grow(size_ + text.size());
            if (inside) text = std::string_view(data_ + offset, text.size());
        }
        std::memmove(data_ + at, text.data(), text.size());
        size_ = static_cast<std::uint32_t>(at + text.size());
    }
    void append(std::size_t count, char c) {
        if (cap_ - size_ < count) grow(size_ + count);
        std::memset(data_ + size_, c, count);
        size_ = static_cast<std::uint32_t>(size_ + count);
    }
    void push_back(char c) { append(1, c); }
    TreeText& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    TreeText& operator+=(const TreeText& text) { return *this += text.view(); }
    TreeText& operator+=(const std::string& text) { return *this += std::string_view(text); }
    TreeText& operator+=(const char* text) { return *this += std::string_view(text); }
    TreeText& operator+=(char c) {
        push_back(c);
        return *this;
    }
    // Shortens, or lengthens with `c`.
    void resize(std::size_t n, char c = '\0') {
        if (n <= size_) {
            size_ = static_cast<std::uint32_t>(n);
        } else {
            append(n - size_, c);
        }
    }
    void insert(std::size_t at, std::size_t count, char c) {
        if (at > size_) tree_detail::throw_out_of_range();
        if (cap_ - size_ < count) grow(size_ + count);
        std::memmove(data_ + at + count, data_ + at, size_ - at);
        std::memset(data_ + at, c, count);
        size_ = static_cast<std::uint32_t>(size_ + count);
    }
    void erase(std::size_t at, std::size_t count = std::string_view::npos) {
        if (at > size_) tree_detail::throw_out_of_range();
        count = std::min<std::size_t>(count, size_ - at);
        std::memmove(data_ + at, data_ + at + count, size_ - at - count);
        size_ = static_cast<std::uint32_t>(size_ - count);
    }

    // The arena the text lives in; null on the heap.
    TreeArena* arena() const noexcept { return tree_detail::resolved(arena_); }
    // The arena as the text was given it: equal to another arena means the
    // same one, unequal may still be the same (one absorbed the other).
    TreeArena* raw_arena() const noexcept { return arena_; }
    // Moves the text into the arena's memory (the heap for null), copying
    // it when it lives elsewhere.
    void rehome(TreeArena* arena) {
        if (arena == arena_) return;
        arena = tree_detail::resolved(arena);
        if (arena == tree_detail::resolved(arena_)) return;
        if (!data_) {
            arena_ = arena;
            cap_ = 0;
            return;
        }
        TreeText moved(arena, view());
        std::swap(data_, moved.data_);
        std::swap(size_, moved.size_);
        std::swap(cap_, moved.cap_);
        std::swap(arena_, moved.arena_);
    }
    // Arena bytes of a copy.
    std::size_t copy_bytes() const noexcept { return tree_detail::text_bytes(size_); }

    friend bool operator==(const TreeText& a, const TreeText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const TreeText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const TreeText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const TreeText& a, const char* b) noexcept { return a.view() == b; }
    friend std::string operator+(const TreeText& a, std::string_view b) { return std::string(a.view()).append(b); }
    friend std::string operator+(const TreeText& a, const char* b) { return std::string(a.view()).append(b); }
    friend std::string operator+(const TreeText& a, const std::string& b) { return std::string(a.view()).append(b); }
    friend std::string operator+(const char* a, const TreeText& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const std::string& a, const TreeText& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(std::string&& a, const TreeText& b) { return std::move(a.append(b.view())); }
    friend std::ostream& operator<<(std::ostream& out, const TreeText& text);

private:
    void grow(std::size_t needed);

    char* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t cap_ = 0;
    TreeArena* arena_ = nullptr;
};

// ---------------------------------------------------------------------------
// List

// What a list needs of its elements beyond construction: moving an element
// into an arena (tree_rehome), copying one into an arena (tree_copy_into),
// and the arena bytes such a copy takes (tree_copy_bytes). Elements that
// hold no memory (pointers, numbers) need none of them.
template <class T>
inline constexpr bool tree_plain_v = std::is_trivially_copyable_v<T>;

// Elements that may move by their bytes: nothing in them points into
// themselves (elements are then moved without running constructors).
template <class T>
inline constexpr bool tree_relocatable_v = std::is_trivially_copyable_v<T>;

template <class T>
class TreeVec {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<const T*>;

    TreeVec() noexcept : bits_{0, 0, 0} {}
    explicit TreeVec(TreeArena* arena) noexcept : bits_{0, 0, 0}, arena_(arena) {}
    // A list whose elements live in the arena but whose own storage is on
    // the heap, so that it can outlive the arena (emptied) and be reused
    // with another one: the writer's levels.
    struct HeapStorage {};
    TreeVec(TreeArena* arena, HeapStorage) noexcept : bits_{0, 0, 1}, arena_(arena) {}
    TreeVec(std::initializer_list<T> items) : bits_{0, 0, 0} {
        reserve(items.size());
        for (const T& item : items) push_back(item);
    }
    TreeVec(const TreeVec& other) : bits_{0, 0, 0} {
        if (!other.arena_ || other.size_ == 0) {
            reserve(other.size_);
            for (const T& item : other) {
                new (data_ + size_) T(item);
                ++size_;
            }
            return;
        }
        arena_ = TreeArena::create_sized(other.copy_bytes());
        bits_.owns = 1;
        copy_elements_from(other);
    }
    TreeVec(TreeVec&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), bits_(other.bits_),
          arena_(other.arena_) {
        other.bits_ = Bits{0, 0, 0};
    }
    TreeVec& operator=(const TreeVec& other) {
        if (this == &other) return *this;
        if (arena_ && !bits_.owns) {
            clear();
            copy_elements_from(other);
        } else {
            TreeVec copy(other);
            swap_fields(copy);
        }
        return *this;
    }
    TreeVec& operator=(TreeVec&& other) {
        if (this == &other) return *this;
        TreeArena* const here = arena();
        TreeArena* const there = other.arena();
        if (here && here == there) {
            // One arena: the elements change hands, its owner stays.
            clear();
            take_elements(other);
            return *this;
        }
        if (!here || bits_.owns) {
            TreeVec taken(std::move(other));
            swap_fields(taken);
            return *this;
        }
        // Into a tree: a root joins its arena, anything else is moved in.
        if (other.bits_.owns) {
            here->absorb(there);
            other.bits_.owns = 0;
            clear();
            take_elements(other);
            return *this;
        }
        clear();
        reserve(other.size_);
        for (T& item : other) {
            new (data_ + size_) T(std::move(item));
            ++size_;
            rehome_element(data_[size_ - 1], here);
        }
        other.clear();
        return *this;
    }
    ~TreeVec() { dispose(); }

    // Access
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return bits_.cap; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    const T* cbegin() const noexcept { return data_; }
    const T* cend() const noexcept { return data_ + size_; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& at(std::size_t i) {
        if (i >= size_) tree_detail::throw_out_of_range();
        return data_[i];
    }
    const T& at(std::size_t i) const {
        if (i >= size_) tree_detail::throw_out_of_range();
        return data_[i];
    }
    T& front() noexcept { return data_[0]; }
    const T& front() const noexcept { return data_[0]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    // The arena the list lives in; null on the heap.
    TreeArena* arena() const noexcept { return tree_detail::resolved(arena_); }
    // As TreeText::raw_arena.
    TreeArena* raw_arena() const noexcept { return arena_; }
    bool owns_arena() const noexcept { return bits_.owns != 0; }
    // Makes the list the root of its arena, which is `arena` (the list's own,
    // not absorbed) and which nothing else owns.
    void own_arena(TreeArena* arena) noexcept {
        arena_ = arena;
        bits_.owns = 1;
    }
    // An empty list with heap storage takes another arena for its elements
    // (its former arena may be gone).
    void reset_arena(TreeArena* arena) noexcept {
        size_ = 0;
        arena_ = arena;
    }

    // Changes
    void reserve(std::size_t n) {
        if (n > bits_.cap) reallocate(n);
    }
    void clear() noexcept {
        destroy_elements(data_, data_ + size_);
        size_ = 0;
    }
    void push_back(const T& value) {
        make_room(1);
        construct_copy(data_ + size_, value);
        ++size_;
    }
    void push_back(T&& value) {
        make_room(1);
        new (data_ + size_) T(std::move(value));
        ++size_;
        rehome_element(data_[size_ - 1], arena_);
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        make_room(1);
        new (data_ + size_) T(std::forward<Args>(args)...);
        ++size_;
        rehome_element(data_[size_ - 1], arena_);
        return data_[size_ - 1];
    }
    // Moves all of other's elements to the end of this list; other is left
    // empty.
    void splice_back(TreeVec& other) {
        if (other.size_ == 0) return;
        if constexpr (tree_relocatable_v<T>) {
            if (arena_ && (other.arena_ == arena_ || other.arena() == arena())) {
                reserve(std::size_t{size_} + other.size_);
                std::memcpy(static_cast<void*>(data_ + size_), other.data_, other.size_ * sizeof(T));
                size_ += other.size_;
                other.size_ = 0;
                return;
            }
        }
        reserve(std::size_t{size_} + other.size_);
        for (T& item : other) push_back(std::move(item));
        other.clear();
    }
    void pop_back() noexcept {
        --size_;
        destroy_elements(data_ + size_, data_ + size_ + 1);
    }
    // Shortens; a longer size appends default values.
    void resize(std::size_t n) {
        if (n <= size_) {
            destroy_elements(data_ + n, data_ + size_);
            size_ = static_cast<std::uint32_t>(n);
            return;
        }
        reserve(n);
        while (size_ < n) {
            new (data_ + size_) T();
            ++size_;
        }
    }
    T* erase(const T* first, const T* last) {
        T* const from = data_ + (first - data_);
        const std::size_t n = static_cast<std::size_t>(last - first);
        if (n == 0) return from;
        if constexpr (tree_relocatable_v<T>) {
            destroy_elements(from, from + n);
            std::memmove(static_cast<void*>(from), from + n, (data_ + size_ - (from + n)) * sizeof(T));
        } else {
            std::move(from + n, data_ + size_, from);
            destroy_elements(data_ + size_ - n, data_ + size_);
        }
        size_ = static_cast<std::uint32_t>(size_ - n);
        return from;
    }
    T* erase(const T* at) { return erase(at, at + 1); }
    T* insert(const T* at, T&& value) {
        const std::size_t index = static_cast<std::size_t>(at - data_);
        push_back(std::move(value));
        std::rotate(data_ + index, data_ + size_ - 1, data_ + size_);
        return data_ + index;
    }
    T* insert(const T* at, const T& value) {
        const std::size_t index = static_cast<std::size_t>(at - data_);
        push_back(value);
        std::rotate(data_ + index, data_ + size_ - 1, data_ + size_);
        return data_ + index;
    }
    template <class It>
    T* insert(const T* at, It first, It last) {
        const std::size_t index = static_cast<std::size_t>(at - data_);
        const std::size_t old_size = size_;
        if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>)
            reserve(size_ + static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first) emplace_back(*first);
        std::rotate(data_ + index, data_ + old_size, data_ + size_);
        return data_ + index;
    }
    void assign(std::size_t n, const T& value) {
        if (size_ > 0 && &value >= data_ && &value < data_ + size_) {
            T copy(value);
            clear();
            for (std::size_t i = 0; i < n; ++i) push_back(copy);
            return;
        }
        clear();
        reserve(n);
        for (std::size_t i = 0; i < n; ++i) push_back(value);
    }
    // Exchanges the contents; lists of different memory exchange by moves.
    void swap(TreeVec& other) {
        if (this == &other) return;
        if (arena_ && other.arena_ && (arena_ == other.arena_ || arena() == other.arena())) {
            // One arena: the elements change hands, its owner stays.
            swap_storage(other);
            return;
        }
        if ((!arena_ || bits_.owns) && (!other.arena_ || other.bits_.owns)) {
            swap_fields(other);
            return;
        }
        TreeVec held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }

    // Moves the list (and everything in it) into the arena's memory (the
    // heap for null); see the file comment.
    void rehome(TreeArena* target) {
        if (target == arena_ && !bits_.owns) return;
        target = tree_detail::resolved(target);
        TreeArena* const here = arena();
        if (here == target) return;
        if (!data_ && !bits_.owns && !bits_.heap) {
            // Nothing held yet: the list takes the new memory as it is.
            arena_ = target;
            bits_.cap = 0;
            return;
        }
        if (!target) {
            // Out of an arena: a root keeps its arena; anything else is copied.
            if (bits_.owns) return;
            TreeVec copy(*this);
            swap_fields(copy);
            return;
        }
        if (bits_.owns) {
            target->absorb(here);
            bits_.owns = 0;
            arena_ = target;
            return;
        }
        TreeVec moved(target);
        moved.reserve(size_);
        for (T& item : *this) {
            new (moved.data_ + moved.size_) T(std::move(item));
            ++moved.size_;
            rehome_element(moved.data_[moved.size_ - 1], target);
        }
        swap_fields(moved);
    }
    // Arena bytes of a compact copy (the list's storage and what its
    // elements hold).
    std::size_t copy_bytes() const {
        static_assert(alignof(T) <= 8);
        std::size_t bytes = size_ ? tree_detail::list_bytes(size_ * sizeof(T)) : 0;
        if constexpr (!tree_plain_v<T>)
            for (const T& item : *this) bytes += tree_copy_bytes(item);
        return bytes;
    }
    // Copies other's elements after this list's (in this list's memory).
    void copy_elements_from(const TreeVec& other) {
        reserve(size_ + other.size_);
        TreeArena* const home = arena();
        for (const T& item : other) {
            if constexpr (tree_plain_v<T>) {
                new (data_ + size_) T(item);
            } else if (home) {
                tree_copy_into(data_ + size_, item, home);
            } else {
                new (data_ + size_) T(item);
            }
            ++size_;
        }
    }

    friend bool operator==(const TreeVec& a, const TreeVec& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    // `arena` may be unresolved (see raw_arena).
    static void rehome_element(T& item, TreeArena* arena) {
        if constexpr (!tree_plain_v<T>) tree_rehome(item, arena);
    }
    void construct_copy(T* where, const T& value) {
        if constexpr (tree_plain_v<T>) {
            new (where) T(value);
        } else if (TreeArena* home = arena()) {
            tree_copy_into(where, value, home);
        } else {
            new (where) T(value);
        }
    }
    void destroy_elements(T* first, T* last) noexcept {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            // Elements in an arena hold nothing to free.
            if (arena_) return;
            for (; first != last; ++first) first->~T();
        }
    }
    void make_room(std::size_t n) {
        if (bits_.cap - size_ >= n) return;
        reallocate(std::max<std::size_t>({std::size_t{size_} + n, std::size_t{bits_.cap} * 2, 4}));
    }
    void reallocate(std::size_t n) {
        if (n > (UINT32_MAX >> 2)) tree_detail::throw_too_large();
        if (arena_ && !bits_.heap) {
            TreeArena* const home = arena_->resolve();
            arena_ = bits_.owns ? arena_ : home;
            if (data_ && home->extend(data_, bits_.cap * sizeof(T), n * sizeof(T))) {
                bits_.cap = static_cast<std::uint32_t>(n);
                return;
            }
            T* fresh = static_cast<T*>(home->allocate(n * sizeof(T), alignof(T)));
            relocate(fresh);
            bits_.cap = static_cast<std::uint32_t>(n);
            return;
        }
        T* fresh = static_cast<T*>(std::malloc(n * sizeof(T)));
        if (!fresh) throw std::bad_alloc();
        relocate(fresh);
        if constexpr (!tree_relocatable_v<T>)
            if (!arena_)
                for (T* p = data_; p != data_ + size_; ++p) p->~T();
        std::free(data_);
        data_ = fresh;
        bits_.cap = static_cast<std::uint32_t>(n);
    }
    // Moves the elements to fresh storage; data_ is replaced in arenas.
    void relocate(T* fresh) noexcept {
        if constexpr (tree_relocatable_v<T>) {
            if (size_) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
        } else {
            for (std::size_t i = 0; i < size_; ++i) new (fresh + i) T(std::move(data_[i]));
        }
        if (arena_ && !bits_.heap) data_ = fresh;
    }
    void dispose() noexcept {
        if (bits_.heap) std::free(data_);
        if (bits_.owns) {
            TreeArena::destroy(arena_);
        } else if (!arena_) {
            destroy_elements(data_, data_ + size_);
            std::free(data_);
        }
    }
    // Takes other's elements (in the same memory as this list's).
    void take_elements(TreeVec& other) noexcept {
        if (bits_.heap) std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        bits_.cap = other.bits_.cap;
        other.bits_.cap = 0;
        bits_.heap = other.bits_.heap;
        other.bits_.heap = 0;
    }
    // The elements' storage, not whose arena it is.
    void swap_storage(TreeVec& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        const Bits mine = bits_;
        const Bits theirs = other.bits_;
        bits_ = theirs;
        other.bits_ = mine;
        if (mine.owns != theirs.owns) {
            bits_.owns = mine.owns;
            other.bits_.owns = theirs.owns;
        }
    }
    void swap_fields(TreeVec& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(bits_, other.bits_);
        std::swap(arena_, other.arena_);
    }

    struct Bits {
        std::uint32_t cap : 30;
        std::uint32_t owns : 1;  // the list is a root: arena_ is its own
        std::uint32_t heap : 1;  // the storage is on the heap, the elements in arena_
    };

    T* data_ = nullptr;
    std::uint32_t size_ = 0;
    Bits bits_;
    TreeArena* arena_ = nullptr;
};

}  // namespace tessel::engine
