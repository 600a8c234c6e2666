#pragma once

// What the main window's construction and first paint would otherwise stop for, begun early beside
// the work that comes before them. Made before the application object: the font configuration is read
// on a thread of its own while the application connects to the display and sets up its platform.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace orv {

class StartupWarmUp {
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

    // Called once the application object exists and before any window is made: waits for the font
    // configuration (the first text measured would otherwise read it on the window thread) and starts
    // the threads over which the raster engine splits large fills, which the first paint would
    // otherwise make one by one and wait for.
    void FinishBeforeTheFirstWindow();

    // The threads of the pool made by FinishBeforeTheFirstWindow that have started so far (all of
    // them well before the first paint).
    std::vector<pid_t> PoolThreadIds() const;

    // What needs the application object but no window, done on threads of their own while the window
    // thread builds the main window: the font database is filled and the fallback fonts of the
    // application's font (plain and bold) are looked up, the program icon's pictures are read and the
    // image format plugins are loaded.
    // The window thread's first text and first picture then find them done; where it comes first, it
    // waits on the toolkit's own lock for what is under way and does nothing twice. Made after the
    // application object, so that it ends before it: both tasks are bounded (no wait on anything
    // outside the process) and long over by the time the program ends.
    class BesideTheFirstWindow {
    public:
        BesideTheFirstWindow();
        ~BesideTheFirstWindow();
        BesideTheFirstWindow(const BesideTheFirstWindow&) = delete;
        BesideTheFirstWindow& operator=(const BesideTheFirstWindow&) = delete;

    private:
        std::thread m_fonts;
        std::thread m_pictures;
    };

private:
    // The pool's threads as they take their first task.
    struct PoolArrivals {
        std::mutex lock;
        std::condition_variable changed;
        int count = 0;
        int expected = 0;
        std::vector<pid_t> threadIds;
    };

    std::thread m_fontConfiguration;
    std::shared_ptr<PoolArrivals> m_poolArrivals;
};

} // namespace orv
