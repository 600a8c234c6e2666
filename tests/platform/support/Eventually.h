#pragma once

// The wait of the threaded tests for a state that no event reports (a count another thread raised, a
// state a worker reached): it polls without sleeping, yielding between looks, and gives up at the bound
// so that a fault fails the test instead of hanging it.

#include <chrono>
#include <functional>
#include <thread>

namespace orv::test {

// True once `condition` holds; false if it still does not hold when `bound` has passed (it is looked at
// once more at the bound, so a state reached just then still counts).
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace orv::test
