#pragma once

// Real key presses on the X server the test runs on, through the XTest extension: the server
// delivers them to whichever window has its input focus, exactly as a keyboard's would be, so what
// the program does with them (shortcuts, mnemonics, the focus widget's keys, the Menu key's context
// menu) is what a user's keyboard gets. The X libraries are loaded when first used; without them,
// or on no X server, IsAvailable is false.

#include <X11/keysym.h>

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace orv::testing {

class XTestKeys {
public:
    XTestKeys() {
        m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        m_xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (m_x11 == nullptr || m_xtst == nullptr) {
            return;
        }
        m_open = reinterpret_cast<OpenDisplay>(dlsym(m_x11, "XOpenDisplay"));
        m_close = reinterpret_cast<CloseDisplay>(dlsym(m_x11, "XCloseDisplay"));
        m_keycode = reinterpret_cast<KeysymToKeycode>(dlsym(m_x11, "XKeysymToKeycode"));
        m_sync = reinterpret_cast<Sync>(dlsym(m_x11, "XSync"));
        m_fake = reinterpret_cast<FakeKeyEvent>(dlsym(m_xtst, "XTestFakeKeyEvent"));
        const char* display = std::getenv("DISPLAY");
        if (m_open == nullptr || m_close == nullptr || m_keycode == nullptr || m_sync == nullptr ||
            m_fake == nullptr || display == nullptr) {
            return;
        }
        m_display = m_open(display);
    }
    ~XTestKeys() {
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
    XTestKeys(const XTestKeys&) = delete;
    XTestKeys& operator=(const XTestKeys&) = delete;

    bool IsAvailable() const { return m_display != nullptr; }

    // The keys pressed in order and released in reverse (a chord: {XK_Control_L, XK_s}); false when
    // the server's keymap has no key for one of them.
    bool Chord(std::initializer_list<unsigned long> keysyms) {
        std::vector<unsigned int> codes;
        for (const unsigned long keysym : keysyms) {
            const unsigned int code = m_display != nullptr ? m_keycode(m_display, keysym) : 0;
            if (code == 0) {
                return false;
            }
            codes.push_back(code);
        }
        for (const unsigned int code : codes) {
            m_fake(m_display, code, 1, 0);
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            m_fake(m_display, *it, 0, 0);
        }
        m_sync(m_display, 0);
        return true;
    }
    bool Press(unsigned long keysym) { return Chord({keysym}); }

private:
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using Sync = int (*)(void*, int);
    using FakeKeyEvent = int (*)(void*, unsigned int, int, unsigned long);

    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    OpenDisplay m_open = nullptr;
    CloseDisplay m_close = nullptr;
    KeysymToKeycode m_keycode = nullptr;
    Sync m_sync = nullptr;
    FakeKeyEvent m_fake = nullptr;
};

} // namespace orv::testing
