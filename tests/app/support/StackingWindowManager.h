#pragma once

// A desktop's window manager (openbox, or xfwm4 as Xfce starts it) on the test's own X server, for
// the tests of how the program's windows stack: only a window manager keeps a window above another
// (the one it is transient for, one that stays on top), and what the user sees is what it reports
// (_NET_CLIENT_LIST_STACKING, WM_TRANSIENT_FOR), not Qt's parents. Started on $DISPLAY when made,
// managing the screen once made (or Refused says why), stopped when it goes (with every process it
// started: xfwm4 runs under a session bus of its own). Its own configuration, cache and log live in a
// folder of its own, so that nothing of the user's is read or written.
//
// Free of the X headers (their macros clash with the program's names): windows are X ids, as
// QWidget::winId gives them.

#include "tests/platform/support/HangGuard.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::testing {

class StackingWindowManager {
public:
    using WindowId = unsigned long;
    static constexpr WindowId kNoWindow = 0;

    enum class Kind {
        Openbox,
        // dbus-run-session xfwm4 --compositor=off
        Xfwm4,
    };
    // Its program's name, as the tests name it.
    static const char* NameOf(Kind kind);

    explicit StackingWindowManager(Kind kind = Kind::Openbox,
                                   std::chrono::milliseconds bound = orv::test::kHangGuard);
    ~StackingWindowManager();
    StackingWindowManager(const StackingWindowManager&) = delete;
    StackingWindowManager& operator=(const StackingWindowManager&) = delete;

    // Empty once it manages the screen, else why not (with its log).
    const std::string& Refused() const { return m_refused; }

    // The managed windows, bottom first, as it stacks them now.
    std::vector<WindowId> Stacking() const;
    // The window `window` is transient for (WM_TRANSIENT_FOR), kNoWindow without one.
    WindowId TransientFor(WindowId window) const;
    // The top-level windows it manages (_NET_CLIENT_LIST), in the order they were mapped.
    std::vector<WindowId> Clients() const;
    // The window's _NET_WM_STATE atoms by name ("_NET_WM_STATE_MAXIMIZED_VERT", ...).
    std::vector<std::string> State(WindowId window) const;
    // Whether the X server knows the window (it was not destroyed).
    bool Exists(WindowId window) const;
    // The window it made active (_NET_ACTIVE_WINDOW), kNoWindow without one.
    WindowId Active() const;
    // Whether `upper` and `lower` are both managed and `upper` is stacked above `lower`.
    bool IsAbove(WindowId upper, WindowId lower) const;
    bool IsManaged(WindowId window) const;

    // Where a window lies on the screen as the window manager placed it (it may move a window from
    // where the program asked), its frame (title bar and borders) around it.
    struct Placement {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int frameLeft = 0;
        int frameRight = 0;
        int frameTop = 0;
        int frameBottom = 0;
        bool Contains(int px, int py) const {
            return px >= x - frameLeft && px < x + width + frameRight && py >= y - frameTop &&
                   py < y + height + frameBottom;
        }
    };
    Placement PlacementOf(WindowId window) const;

private:
    void Start();
    bool IsManaging() const;
    void WaitUntilManaging(std::chrono::milliseconds bound);
    std::string Log() const;

    // The test's own connection (a Display), apart from the program's.
    void* m_display = nullptr;
    Kind m_kind;
    std::filesystem::path m_folder;
    // Its process, leader of a process group of its own.
    pid_t m_pid = 0;
    std::string m_refused;
};

} // namespace orv::testing
