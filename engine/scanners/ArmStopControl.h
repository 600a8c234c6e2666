#pragma once

// The arm's stop and the reset of its queue, as the window asks for them: asked from any thread they
// return at once, and the control's own thread talks to the arm. A stop is written at once (the link
// lets it go ahead of any other exchange) and tried again up to `attempts` times while the arm does
// not confirm it; a reset comes after the stop asked with it.
//
// A stop asked while a reset talks to the arm cuts the reset's exchanges within a poll of the link
// (the reset runs under a LinkStop of its own) and goes first; a stop also drops a reset asked before
// it, which would otherwise undo it. A move that would queue commands first waits until the control
// is idle, so that a reset's clearing of the arm's queue never wipes the move's commands.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace orv {

class ArmStopControl {
public:
    // Told once, on the control's thread, whether the arm confirmed the stop.
    using StopReport = std::function<void(bool confirmed)>;

    // `forceStop`: one force-stop exchange, true when the arm answered it. `reset`: the exchanges of a
    // reset (they end on the LinkStop in force on the control's thread).
    ArmStopControl(std::function<bool()> forceStop, std::function<void()> reset, int attempts);
    ~ArmStopControl();
    ArmStopControl(const ArmStopControl&) = delete;
    ArmStopControl& operator=(const ArmStopControl&) = delete;

    void RequestStop(StopReport report);
    void RequestReset();
    // Waits until no stop or reset is asked for or under way: true then. False when `bound` passed
    // first or the stop in force on the calling thread came (LinkStop).
    bool WaitUntilIdle(std::chrono::milliseconds bound);
    // Ends the control's thread; requests after it are dropped (their reports told "not confirmed").
    // The exchange under way ends by itself: the caller closes the link first so it ends at once.
    void Shutdown();

private:
    void Run();
    // Runs the stop: true when an attempt was confirmed.
    bool ForceStop();

    const std::function<bool()> m_forceStop;
    const std::function<void()> m_reset;
    const int m_attempts;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopWanted = false;         // under m_mutex
    bool m_resetWanted = false;        // under m_mutex
    bool m_busy = false;               // under m_mutex: a stop or reset is under way
    bool m_quit = false;               // under m_mutex
    std::vector<StopReport> m_reports; // under m_mutex: of the stop asked for
    std::stop_source m_cutReset;       // under m_mutex: cuts the reset under way
    std::thread m_thread;              // made at the first request
};

} // namespace orv
