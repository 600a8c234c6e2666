#pragma once

// The first paint of a window splits its fills and lines over the raster engine's thread pool and
// waits for every part, dozens of times for a window of tool bars, frames and headers. A pool thread
// asleep on another processor is woken by an interrupt to that processor, and in a virtual machine,
// where an idle processor is halted, each wake-up costs far more than the part it does. While the first
// window is painted, the window thread and the pool's threads keep to the processor the window thread
// is on, where a wake-up is a switch between threads; right after that paint, each thread gets back the
// processors it had, and a thread made during the paint (which would start with the window thread's
// one processor) gets the window thread's own. Only the paint is held this way: the threads the program
// makes while it builds its windows start with the processors they would otherwise have.

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

#include <sched.h>
#include <sys/types.h>

namespace orv {

class FirstPaintOnOneProcessor : public QObject {
public:
    // `helperThreads` names the pool's threads when the first paint comes. Made on the window thread,
    // after the application object.
    explicit FirstPaintOnOneProcessor(std::function<std::vector<pid_t>()> helperThreads);
    ~FirstPaintOnOneProcessor() override;
    FirstPaintOnOneProcessor(const FirstPaintOnOneProcessor&) = delete;
    FirstPaintOnOneProcessor& operator=(const FirstPaintOnOneProcessor&) = delete;

    // The window thread and the helpers on the window thread's processor (the first window's
    // exposure does this itself).
    void Hold();
    // Every thread held back on the processors it had; the paint's end does this itself.
    void Release();
    bool IsHolding() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldThread {
        pid_t thread = 0;
        cpu_set_t processors{};
    };

    std::function<std::vector<pid_t>()> m_helperThreads;
    mutable std::mutex m_lock;
    std::vector<HeldThread> m_held;
    std::vector<pid_t> m_threadsAtHold;
    pid_t m_windowThread = 0;
    cpu_set_t m_one{};
    bool m_done = false; // held once and released, or released before any paint
    bool m_watching = false;
};

} // namespace orv
