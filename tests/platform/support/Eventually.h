#pragma once

// The wait of the threaded tests for a state that no event reports (a count another thread raised, a
// state a worker reached): it polls without sleeping, yielding between looks, and gives up at the bound
// so that a fault fails the test instead of hanging it. The bound is a hang guard, not a speed bound:
// by default the hang guard, which no state reached within moments misses however loaded the machine.

#include "tests/platform/support/HangGuard.h"

#include <chrono>
#include <functional>
#include <thread>

namespace orv::test {

// True once `condition` holds; false if it still does not hold when `bound` has passed (it is looked at
// once more at the bound, so a state reached just then still counts).
inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = kHangGuard) {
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
