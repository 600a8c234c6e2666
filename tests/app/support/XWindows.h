#pragma once

// What the tools that act on the real program from outside it read of the X server's windows: a
// window's title and process, and the shown windows under a window.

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

} // namespace orv::testing
