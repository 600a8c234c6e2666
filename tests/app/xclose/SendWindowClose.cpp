// Closes a top-level X window by its title as a window manager's close button would: a
// WM_DELETE_WINDOW client message. No window manager runs under Xvfb, so the tests send it
// themselves. Usage: orv_send_window_close <title, or - for any> <seconds to wait for the window>
// [<process id> [find]]: with a process id only that process's windows count (_NET_WM_PID); "find"
// only waits for the window and closes nothing.
// Exit status 0 when the message was sent (or the window found), 1 when no such window appeared,
// 2 without a display.

#include "tests/app/support/XWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

bool HasDeleteProtocol(Display* display, Window window, Atom deleteWindow) {
    Atom* protocols = nullptr;
    int count = 0;
    bool has = false;
    if (XGetWMProtocols(display, window, &protocols, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            has = has || protocols[i] == deleteWindow;
        }
        XFree(protocols);
    }
    return has;
}

long g_pid = -1;

Window FindWindow(Display* display, const std::string& title, Atom deleteWindow) {
    std::vector<Window> found;
    orv::testing::ShownWindows(
        display, DefaultRootWindow(display),
        [&](Window window) {
            return (title == "-" || orv::testing::WindowTitle(display, window) == title) &&
                   (g_pid < 0 || orv::testing::WindowPid(display, window) == g_pid) &&
                   HasDeleteProtocol(display, window, deleteWindow);
        },
        found);
    return found.empty() ? 0 : found.front();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        return 2;
    }
    orv::testing::IgnoreVanishedWindows();
    if (argc >= 4) {
        g_pid = std::atol(argv[3]);
    }
    const bool findOnly = argc == 5 && std::strcmp(argv[4], "find") == 0;
    const std::string title = argv[1];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window window = 0;
    while ((window = FindWindow(display, title, deleteWindow)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            XCloseDisplay(display);
            return 1;
        }
        // The program is still starting: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (findOnly) {
        XCloseDisplay(display);
        return 0;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
