#pragma once

// Real key presses on the X server the test runs on, through the XTest extension: the server
// delivers them to whichever window has its input focus, exactly as a keyboard's would be, so what
// the program does with them (shortcuts, mnemonics, the focus widget's keys, the Menu key's context
// menu) is what a user's keyboard gets. The X libraries are loaded when first used; without them,
// or on no X server, IsAvailable is false.

#include <X11/keysym.h>

#include "tests/app/support/XTestDisplay.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace orv::testing {

class XTestKeys {
public:
    XTestKeys() {
        m_keycode = m_x.X11<KeysymToKeycode>("XKeysymToKeycode");
        m_fake = m_x.Xtst<FakeKeyEvent>("XTestFakeKeyEvent");
        m_x.Open(m_keycode != nullptr && m_fake != nullptr);
    }

    bool IsAvailable() const { return m_x.IsOpen(); }

    // The keys pressed in order and released in reverse (a chord: {XK_Control_L, XK_s}); false when
    // the server's keymap has no key for one of them.
    bool Chord(std::initializer_list<unsigned long> keysyms) {
        return Chord(std::vector<unsigned long>(keysyms));
    }
    bool Chord(const std::vector<unsigned long>& keysyms) {
        std::vector<unsigned int> codes;
        for (const unsigned long keysym : keysyms) {
            const unsigned int code = m_x.IsOpen() ? m_keycode(m_x.Get(), keysym) : 0;
            if (code == 0) {
                return false;
            }
            codes.push_back(code);
        }
        for (const unsigned int code : codes) {
            m_fake(m_x.Get(), code, 1, 0);
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            m_fake(m_x.Get(), *it, 0, 0);
        }
        m_x.Sync();
        return true;
    }
    bool Press(unsigned long keysym) { return Chord({keysym}); }

private:
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using FakeKeyEvent = int (*)(void*, unsigned int, int, unsigned long);

    XTestDisplay m_x;
    KeysymToKeycode m_keycode = nullptr;
    FakeKeyEvent m_fake = nullptr;
};

} // namespace orv::testing
