#pragma once

// The processor time the calling thread has spent, for the tests that bound the work a hostile input
// may cause (a drawing or a file whose few bytes ask for work without end). A loaded machine stretches
// the wall clock, not the time the thread itself ran, so such a bound judges the work, never the load;
// the bounds are orders of magnitude above the work done and below the work the fault would do.

#include <chrono>
#include <ctime>

namespace orv::test {

inline std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace orv::test
