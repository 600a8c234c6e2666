#pragma once

// Which windows of the program the user was in and acted in, for the whole program: the window
// whose command asks for a box is the one the user last clicked or typed in, not a window a program
// step brought forward meanwhile; the window the user was last in stands for the active window where a
// window system leaves none active for a moment. A menu or tool tip stands for the window it belongs
// to; a hidden window or the splash screen stands for none.
//
// User-interface thread only.

#include <functional>

class QWidget;

namespace orv {

class UserWindows {
public:
    // Starts following the user's input and focus once (later calls do nothing); every rule below
    // calls it itself.
    static void Follow();

    // The window that stands for `widget`: its own window, the window a menu or tool tip belongs to,
    // or null (a hidden window, the splash screen).
    static QWidget* StandingFor(QWidget* widget);

    // Of the windows the user clicked or typed in, the latest that `take` accepts; null when none.
    static QWidget* LastActedIn(const std::function<bool(QWidget*)>& take);
    // Of the windows the user had the keyboard in, the latest that `take` accepts; null when none.
    static QWidget* LastWasIn(const std::function<bool(QWidget*)>& take);
};

} // namespace orv
