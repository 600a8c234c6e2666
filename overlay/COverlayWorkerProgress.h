#pragma once

#include <atomic>
#include <functional>

class QWidget;

namespace orv {

// Work of the overlay editor too long for the window thread (converting a board drawing, rendering a
// large one) done on a thread of its own while the window thread keeps its events going. When the
// work takes more than a moment a window-modal progress dialog over `parent` shows how far it got;
// its Cancel (Escape, or closing it, or the parent going away) sets the cancel flag the work watches.
// Until the dialog shows, the user's input waits: no command of the window that started the work runs
// in the middle of it.
//
// Window thread only. The work must end soon after the flag is set; Run returns once it has.
class COverlayWorkerProgress {
public:
    static constexpr int kDelayMs = 400;
    static constexpr int kPollMs = 20;
    static constexpr int kSteps = 1000;

    // Runs `work` on a worker thread. `progress` (window thread, may be empty) tells how far the work
    // got in kSteps; a negative value leaves the bar as it is. An exception of the work is thrown
    // again here once the worker has ended. Returns whether the work was cancelled.
    static bool Run(std::atomic<bool>& cancel, const std::function<void()>& work,
                    const std::function<int()>& progress, const char* text, const char* caption,
                    QWidget* parent);
};

} // namespace orv
