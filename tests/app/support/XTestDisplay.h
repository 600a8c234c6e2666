#pragma once

// The connection the XTest helpers fake their input on: libX11 and libXtst loaded when first used
// and the display of $DISPLAY opened. Without the libraries, one of their functions, or an X server,
// IsAvailable is false.

#include <dlfcn.h>

#include <cstdlib>

namespace orv::testing {

class XTestDisplay {
public:
    XTestDisplay() {
        m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        m_xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (m_x11 == nullptr || m_xtst == nullptr) {
            return;
        }
        m_open = X11<OpenDisplay>("XOpenDisplay");
        m_close = X11<CloseDisplay>("XCloseDisplay");
        m_sync = X11<SyncDisplay>("XSync");
    }
    ~XTestDisplay() {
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
    XTestDisplay(const XTestDisplay&) = delete;
    XTestDisplay& operator=(const XTestDisplay&) = delete;

    // A function of libX11 or libXtst, null when the library or the function is missing.
    template <typename Function> Function X11(const char* name) const {
        return m_x11 != nullptr ? reinterpret_cast<Function>(dlsym(m_x11, name)) : nullptr;
    }
    template <typename Function> Function Xtst(const char* name) const {
        return m_xtst != nullptr ? reinterpret_cast<Function>(dlsym(m_xtst, name)) : nullptr;
    }

    // Opens the display once every function the helper needs (`found`) is there.
    void Open(bool found) {
        const char* display = std::getenv("DISPLAY");
        if (found && m_open != nullptr && m_close != nullptr && m_sync != nullptr && display != nullptr) {
            m_display = m_open(display);
        }
    }

    bool IsOpen() const { return m_display != nullptr; }
    void* Get() const { return m_display; }
    void Sync() const {
        if (m_display != nullptr) {
            m_sync(m_display, 0);
        }
    }

private:
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using SyncDisplay = int (*)(void*, int);

    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    OpenDisplay m_open = nullptr;
    CloseDisplay m_close = nullptr;
    SyncDisplay m_sync = nullptr;
};

} // namespace orv::testing
