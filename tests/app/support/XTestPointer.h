#pragma once

// The real pointer on the X server the test runs on, moved and pressed through the XTest extension:
// the server delivers the moves and presses to the window under it, exactly as a mouse's would be,
// with their own timing against whatever else the program is doing. The X libraries are loaded when
// first used; without them, or on no X server, IsAvailable is false.

#include <dlfcn.h>

#include <cstdlib>

namespace orv::testing {

class XTestPointer {
public:
    static constexpr unsigned int kLeftButton = 1;

    XTestPointer() {
        m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        m_xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (m_x11 == nullptr || m_xtst == nullptr) {
            return;
        }
        m_open = reinterpret_cast<OpenDisplay>(dlsym(m_x11, "XOpenDisplay"));
        m_close = reinterpret_cast<CloseDisplay>(dlsym(m_x11, "XCloseDisplay"));
        m_sync = reinterpret_cast<Sync>(dlsym(m_x11, "XSync"));
        m_motion = reinterpret_cast<FakeMotionEvent>(dlsym(m_xtst, "XTestFakeMotionEvent"));
        m_button = reinterpret_cast<FakeButtonEvent>(dlsym(m_xtst, "XTestFakeButtonEvent"));
        const char* display = std::getenv("DISPLAY");
        if (m_open == nullptr || m_close == nullptr || m_sync == nullptr || m_motion == nullptr ||
            m_button == nullptr || display == nullptr) {
            return;
        }
        m_display = m_open(display);
    }
    ~XTestPointer() {
        if (m_display != nullptr) {
            m_close(m_display);
        }
        if (m_xtst != nullptr) {
            dlclose(m_xtst);
        }
        if (m_x11 != nullptr) {
            dlclose(m_x11);
        }
    }
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    bool IsAvailable() const { return m_display != nullptr; }

    // To the point of the screen (the root window's coordinates).
    void MoveTo(int x, int y) {
        if (m_display != nullptr) {
            m_motion(m_display, -1, x, y, 0);
            m_sync(m_display, 0);
        }
    }
    void Press(unsigned int button = kLeftButton) { Button(button, true); }
    void Release(unsigned int button = kLeftButton) { Button(button, false); }

private:
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using Sync = int (*)(void*, int);
    using FakeMotionEvent = int (*)(void*, int, int, int, unsigned long);
    using FakeButtonEvent = int (*)(void*, unsigned int, int, unsigned long);

    void Button(unsigned int button, bool down) {
        if (m_display != nullptr) {
            m_button(m_display, button, down ? 1 : 0, 0);
            m_sync(m_display, 0);
        }
    }

    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    OpenDisplay m_open = nullptr;
    CloseDisplay m_close = nullptr;
    Sync m_sync = nullptr;
    FakeMotionEvent m_motion = nullptr;
    FakeButtonEvent m_button = nullptr;
};

} // namespace orv::testing
