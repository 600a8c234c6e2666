#pragma once

// The tests' guard against a wait that a fault leaves without end (a stop that never reached the wait,
// a close that did not wake a reader). It is no speed bound: the work it guards ends within moments on
// any machine however loaded, or, when the fault is there, never; the test makes sure of the second
// (the wait it judges has no time-out of its own, or one far beyond the guard). So a test under the
// guard checks the effect and the order of the work, never how long the work took.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orv::test {

// Far beyond what any guarded wait takes on a loaded machine, far below ctest's time-out, so a hang
// fails with its own words rather than as a killed test program.
inline constexpr std::chrono::seconds kHangGuard{60};

// Runs `work` on a thread of its own and returns once it ended. Work still running at the guard fails
// the test, naming `what` ended it, and ends the test program: the stuck thread holds the test's
// objects, so it can be neither joined nor left behind.
inline void RunsToItsEnd(const std::function<void()>& work, const std::string& what) {
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool ended = false;
    };
    const auto shared = std::make_shared<Shared>();
    std::thread worker([shared, &work] {
        work();
        const std::lock_guard guard(shared->lock);
        shared->ended = true;
        shared->changed.notify_all();
    });
    bool ended = false;
    {
        std::unique_lock lock(shared->lock);
        ended = shared->changed.wait_for(lock, kHangGuard, [&] { return shared->ended; });
    }
    if (ended) {
        worker.join();
        return;
    }
    ADD_FAILURE() << "nothing ended the wait within " << kHangGuard.count() << " s: " << what;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace orv::test
