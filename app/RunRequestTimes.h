#pragma once

#include "platform/clock/Clock.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace orv {

// When the user asked for a run, against when the last run ended.
//
// The window thread can be held up for seconds (a slow graphics flush, a busy machine): a Scan key or
// click made while a run was going, or while a held run was about to begin, then reaches its command
// only after that run ended, where Scan is offered again and it would start a second run the user never
// asked for. Each input event carries the window system's own time of the press, which on X and Wayland
// is this machine's monotonic clock: it says whether the press came before the last run ended. Such a
// press starts nothing, as it would have when it was made. The times here are the monotonic clock's,
// whatever clock the rest of the program is given.
//
// Only a run asked for while a key or click is being delivered is judged: the application opens a
// Delivery for each event it hands out on the window thread, so a run the program starts itself (on a
// timer, a queued call, a message) is never judged by an earlier press.
class RunRequestTimes {
public:
    // The window thread's one instance.
    static RunRequestTimes& Instance();

    // Whether input events carry the window system's time in milliseconds (an X server's or a Wayland
    // compositor's clock). Events without it (synthesised ones) are never judged.
    void SetWindowSystemTimes(bool carried);

    // A run ended at `endedAt` (the monotonic clock, told by the engine on its thread): a run may be asked
    // for again from then on. The only call from any thread.
    void NoteRunEnded(Clock::TimePoint endedAt);

    // Whether the key or click being delivered now was made before the last run ended.
    bool IsInputFromBeforeLastRunEnd() const;

    // One event handed out on the window thread, while it is being delivered.
    class Delivery {
    public:
        enum class Kind {
            // A key or mouse event with the window system's time of the press (0: none).
            Input,
            // A shortcut: the key whose override question came just before it.
            Shortcut,
            // A timer, a queued call or a message: no one's press.
            Program,
        };
        Delivery(Kind kind, uint64_t eventMilliseconds = 0,
                 Clock::TimePoint deliveredAt = std::chrono::steady_clock::now(),
                 RunRequestTimes& times = Instance());
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        RunRequestTimes& m_times;
    };

    // A run the program starts itself (one held until the connection was made) answers no input, even
    // when it starts within a key's delivery.
    class ProgramRun {
    public:
        explicit ProgramRun(RunRequestTimes& times = Instance());
        ~ProgramRun();
        ProgramRun(const ProgramRun&) = delete;
        ProgramRun& operator=(const ProgramRun&) = delete;

    private:
        RunRequestTimes& m_times;
        bool m_previous;
    };

    // A press is believed delivered at most this long after it was made: a window thread held up longer
    // leaves it unjudged, as is a time from another clock.
    static constexpr int64_t kLatenessMilliseconds = 60'000;
    // How far ahead of this process's reading the window system's coarse clock may be.
    static constexpr int64_t kAheadMilliseconds = 1'000;

private:
    struct Scope {
        bool input = false;
        std::optional<Clock::TimePoint> made;
    };

    // When an event with the window system's time `eventMilliseconds` was made, on the monotonic clock.
    std::optional<Clock::TimePoint> Made(uint64_t eventMilliseconds, Clock::TimePoint deliveredAt) const;
    void Begin(Delivery::Kind kind, uint64_t eventMilliseconds, Clock::TimePoint deliveredAt);
    void End();

    bool m_carried = false;
    bool m_programRun = false;
    std::optional<Clock::TimePoint> m_lastKeyMade;
    // The monotonic clock in its own ticks; kNoRunEnded until a run ended.
    static constexpr Clock::Duration::rep kNoRunEnded = std::numeric_limits<Clock::Duration::rep>::min();
    std::atomic<Clock::Duration::rep> m_lastRunEnd{kNoRunEnded};
    // The deliveries under way, the innermost last (a modal window's events are delivered within the
    // key or click that opened it).
    std::vector<Scope> m_scopes;
};

} // namespace orv
