// Runs a function on a thread with a small stack, so a walk that recursed
// on the depth of its input would overflow quickly instead of passing by
// luck on a large main-thread stack.
#pragma once

#include <pthread.h>

#include <functional>
#include <stdexcept>

namespace tessel::types::testing {

inline void run_with_small_stack(const std::function<void()>& body, std::size_t stack_bytes = 256 * 1024) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    if (pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)) != 0)
        throw std::runtime_error("pthread_create failed");
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace tessel::types::testing
