// A stack whose first N values live in the object itself (on the machine
// stack for a local) and whose further values spill to the heap: tree walks
// and parent searches are almost always shallow, yet take any depth.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace tessel {

template <class T, std::size_t N>
class SmallStack {
public:
    bool empty() const noexcept { return size_ == 0 && spilled_.empty(); }
    void push(const T& value) {
        // Once anything spilled, later values spill too, so the heap part
        // is always the top.
        if (spilled_.empty() && size_ < N) {
            fixed_[size_++] = value;
        } else {
            spilled_.push_back(value);
        }
    }
    T& top() noexcept { return spilled_.empty() ? fixed_[size_ - 1] : spilled_.back(); }
    T pop() noexcept {
        if (spilled_.empty()) return fixed_[--size_];
        T value = spilled_.back();
        spilled_.pop_back();
        return value;
    }

private:
    std::array<T, N> fixed_;
    std::size_t size_ = 0;
    std::vector<T> spilled_;
};

}  // namespace tessel
