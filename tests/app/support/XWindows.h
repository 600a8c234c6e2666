#pragma once

// What the tools that act on the real program from outside it read of the X server's windows: a
// window's title and process, the shown windows under a window, and how a window manager stacks
// them.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::testing {

// A window may vanish between being listed and being read (the splash screen as the program starts,
// a window made anew): the tools go on without it instead of ending on the X library's BadWindow
// error. Any other error still ends them as before.
inline void IgnoreVanishedWindows() {
    static XErrorHandler previous = nullptr;
    previous = XSetErrorHandler([](Display* display, XErrorEvent* error) -> int {
        if (error->error_code == BadWindow || error->error_code == BadDrawable) {
            return 0;
        }
        return previous != nullptr ? previous(display, error) : 0;
    });
}

// The window's property `name` of `type` (at most `length` 32-bit units) and its format; nullopt
// without it.
inline std::optional<std::pair<std::string, int>> WindowProperty(Display* display, Window window,
                                                                 const char* name, Atom type, long length) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, length, False, type,
                           &actualType, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    // Xlib hands 32-bit items as longs.
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    std::pair<std::string, int> value{std::string(reinterpret_cast<const char*>(data), count * unit), format};
    XFree(data);
    return value;
}

// _NET_WM_NAME, or WM_NAME for a window without it.
inline std::string WindowTitle(Display* display, Window window) {
    if (auto title = WindowProperty(display, window, "_NET_WM_NAME",
                                    XInternAtom(display, "UTF8_STRING", False), 1024)) {
        return std::move(title->first);
    }
    std::string title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// The process id the window was given (_NET_WM_PID), -1 without one.
inline long WindowPid(Display* display, Window window) {
    const auto pid = WindowProperty(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    if (!pid || pid->second != 32 || pid->first.size() != sizeof(long)) {
        return -1;
    }
    long value = 0;
    std::memcpy(&value, pid->first.data(), sizeof value);
    return value;
}

// The shown windows under `under` that `wanted` takes, depth first; the windows under a taken one
// are not looked at.
inline void ShownWindows(Display* display, Window under, const std::function<bool(Window)>& wanted,
                         std::vector<Window>& found) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && wanted(children[i])) {
            found.push_back(children[i]);
        } else {
            ShownWindows(display, children[i], wanted, found);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
}

// The windows a window manager manages, bottom first, as it stacks them (_NET_CLIENT_LIST_STACKING);
// empty without a window manager that says.
inline std::vector<Window> ClientListStacking(Display* display) {
    std::vector<Window> windows;
    const auto list =
        WindowProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, 4096);
    if (list && list->second == 32) {
        windows.resize(list->first.size() / sizeof(long));
        for (size_t i = 0; i < windows.size(); ++i) {
            long id = 0;
            std::memcpy(&id, list->first.data() + i * sizeof(long), sizeof id);
            windows[i] = static_cast<Window>(id);
        }
    }
    return windows;
}

// Where `window` lies in the stacking (0 the bottom), -1 when it is not listed.
inline int StackingPlace(const std::vector<Window>& stacking, Window window) {
    for (size_t i = 0; i < stacking.size(); ++i) {
        if (stacking[i] == window) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The window `window` is transient for (WM_TRANSIENT_FOR), None without one.
inline Window TransientFor(Display* display, Window window) {
    Window owner = None;
    return XGetTransientForHint(display, window, &owner) != 0 ? owner : None;
}

// The window the window manager has made active (_NET_ACTIVE_WINDOW), None without one.
inline Window ActiveWindow(Display* display) {
    const auto active =
        WindowProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    if (!active || active->second != 32 || active->first.size() != sizeof(long)) {
        return None;
    }
    long id = 0;
    std::memcpy(&id, active->first.data(), sizeof id);
    return static_cast<Window>(id);
}

} // namespace orv::testing
