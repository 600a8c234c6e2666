#pragma once

// A bound on the program's teardown. Once the program has been asked to end, every thread of its own
// is asked to stop and joined within a bound, but a destructor outside its reach (a library's global
// object waiting for its thread, a device that never answers its close) could still keep the process
// alive for ever, holding the one-running-copy-per-user lock that decides what the user's next start
// does. The deadline watches the teardown from a thread of its own: when the bound passes first, it
// reports what the teardown was waiting for and ends the process anyway; the system then drops the
// lock with the process.

#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orv {

class TeardownDeadline {
public:
    // Called on the watch thread when the bound passed first, with the report
    // "The program did not end within <n> ms; it was waiting for <stage>."
    using Ender = std::function<void(const std::string& report)>;

    // Starts watching at once, on the process's clock (CurrentClock), the teardown waiting for `stage`.
    TeardownDeadline(Clock::Duration bound, std::string stage, Ender ender);
    // Ends the watch (as Finish) and joins its thread.
    ~TeardownDeadline();
    TeardownDeadline(const TeardownDeadline&) = delete;
    TeardownDeadline& operator=(const TeardownDeadline&) = delete;

    // What the teardown waits for from now on, as the report names it.
    void SetStage(std::string stage);
    // The teardown ended within the bound: the ender is not called.
    void Finish();
    // Whether the bound passed and the ender was called.
    bool HasExpired() const { return m_expired.load(); }

    // The program's deadline: started once (later calls only keep the first) with the ender that logs
    // the report in the information log and on standard error and ends the process with the exit
    // code last given. It is never destroyed, so it watches the process's global objects' destructors
    // too.
    static void StartForProcess(Clock::Duration bound);
    // On the program's deadline when one was started; nothing otherwise.
    static void SetProcessStage(std::string stage);
    static void SetProcessExitCode(int exitCode);

private:
    void Watch(Clock::Duration bound);

    Ender m_ender;
    Event m_finished{Event::Reset::Manual};
    std::mutex m_stageLock;
    std::string m_stage;
    std::atomic<bool> m_expired{false};
    std::thread m_watch;
};

} // namespace orv
