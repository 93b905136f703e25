// Result<T, E>: the error-value type every core subsystem returns.
//
// The core never throws across a module boundary: a fallible operation
// returns either its value or a small error value, and only the Python
// bindings turn errors into exceptions. A broken invariant is not an error
// value; it throws InternalError (internal_error.hpp), which the binding
// call guard reports.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace tessel {

template <class E>
struct Err {
    // A constructor, not aggregate parentheses, so that clang before 16
    // (which builds the fuzzers) takes Err(value) too.
    Err(E e) : error(std::move(e)) {}
    E error;
};

template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
        requires std::is_constructible_v<E, F&&>
    Result(Err<F> err) : data_(std::in_place_index<1>, std::move(err.error)) {}

    bool ok() const noexcept { return data_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { return std::get<1>(data_); }
    const E& error() const& { return std::get<1>(data_); }
    E&& error() && { return std::get<1>(std::move(data_)); }

private:
    std::variant<T, E> data_;
};

// Result of an operation that yields nothing on success.
struct Unit {};

}  // namespace tessel
