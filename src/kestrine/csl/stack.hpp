// A stack that always holds at least one value, with positions that restore
// it to an earlier height.
//
// The head lives inline and the values below it in a vector, so reading the
// top never indexes and a push moves one value. push() returns a position;
// pop_to(position) brings the stack back to what it was before that push,
// dropping everything pushed later. Misuse (a position above the stack, a
// finish with values left) throws InternalError.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/internal_error.hpp"

namespace tessel::engine {

template <class T>
class NonEmptyStack {
public:
    explicit NonEmptyStack(T head) : head_(std::move(head)) {}

    // Tail length plus one.
    std::size_t len() const noexcept { return tail_.size() + 1; }
    std::size_t tail_len() const noexcept { return tail_.size(); }

    const T& last() const noexcept { return head_; }
    T& last() noexcept { return head_; }
    // Values below the head, bottom first.
    const std::vector<T>& tail() const noexcept { return tail_; }
    std::vector<T>& tail() noexcept { return tail_; }

    // The old head goes below; returns the new tail length (a position).
    std::size_t push(T value) {
        tail_.push_back(std::move(head_));
        head_ = std::move(value);
        return tail_.size();
    }

    // Back to the height before the push that returned position. The
    // current length is ignored (a skipped push returns it).
    void pop_to(std::size_t position) {
        if (position == len()) return;
        if (position == 0 || position > tail_.size()) throw_out_of_range(position);
        head_ = std::move(tail_[position - 1]);
        tail_.resize(position - 1);
    }

    // Removes the head and returns it; the value below becomes the head.
    T pop() {
        if (tail_.empty()) throw_out_of_range(0);
        T out = std::move(head_);
        head_ = std::move(tail_.back());
        tail_.pop_back();
        return out;
    }

    // The head; values left below it are a broken invariant.
    T finish() && {
        if (!tail_.empty()) throw InternalError("NonEmptyStack::finish called with non-empty stack");
        return std::move(head_);
    }

private:
    [[noreturn]] [[gnu::cold]] void throw_out_of_range(std::size_t position) const {
        throw InternalError("index out of range: the position is " + std::to_string(position) +
                            " but the stack holds " + std::to_string(len()));
    }

    T head_;
    std::vector<T> tail_;
};

}  // namespace tessel::engine
