#pragma once

// The real pointer on the X server the test runs on, moved and pressed through the XTest extension:
// the server delivers the moves and presses to the window under it, exactly as a mouse's would be,
// with their own timing against whatever else the program is doing. The X libraries are loaded when
// first used; without them, or on no X server, IsAvailable is false.

#include "tests/app/support/XTestDisplay.h"

namespace orv::testing {

class XTestPointer {
public:
    static constexpr unsigned int kLeftButton = 1;

    XTestPointer() {
        m_motion = m_x.Xtst<FakeMotionEvent>("XTestFakeMotionEvent");
        m_button = m_x.Xtst<FakeButtonEvent>("XTestFakeButtonEvent");
        m_x.Open(m_motion != nullptr && m_button != nullptr);
    }

    bool IsAvailable() const { return m_x.IsOpen(); }

    // To the point of the screen (the root window's coordinates).
    void MoveTo(int x, int y) {
        if (m_x.IsOpen()) {
            m_motion(m_x.Get(), -1, x, y, 0);
            m_x.Sync();
        }
    }
    void Press(unsigned int button = kLeftButton) { Button(button, true); }
    void Release(unsigned int button = kLeftButton) { Button(button, false); }

private:
    using FakeMotionEvent = int (*)(void*, int, int, int, unsigned long);
    using FakeButtonEvent = int (*)(void*, unsigned int, int, unsigned long);

    void Button(unsigned int button, bool down) {
        if (m_x.IsOpen()) {
            m_button(m_x.Get(), button, down ? 1 : 0, 0);
            m_x.Sync();
        }
    }

    XTestDisplay m_x;
    FakeMotionEvent m_motion = nullptr;
    FakeButtonEvent m_button = nullptr;
};

} // namespace orv::testing
