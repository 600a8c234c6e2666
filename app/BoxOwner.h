#pragma once

// Which window owns a box (a prompt, a refusal, a warning, a question) when it comes, and how the
// program's windows stack as the desktop's window manager sees them.
//
// A box belongs to the window the user acted in: the window whose command asked (the sheet whose
// Generate Report was pressed), not a window a program step brought forward meanwhile. A box owned
// by another window opens out of sight, and the window the user works in looks stuck until the
// unseen box is answered. In order: the modal window on top (a settings sheet, a dialog, another
// box), else the window that last took the user's click or key while it is still shown, else the
// active window of the program, else the window the user was last in while it is still shown, else
// the main window. A menu or tool tip stands for the window it belongs to; a hidden window or the
// splash screen is never an owner.
//
// A window manager stacks a window above another only when told so (WM_TRANSIENT_FOR), and keeps a
// window that stays on top above every ordinary one: a box, a modal sheet or a modal dialog shown
// while a window of the program stays on top is made transient for that window, so that it opens
// above it rather than hidden under it.
//
// User-interface thread only.

class QWidget;

namespace orv {

class BoxOwner {
public:
    // The window that owns boxes when no other window of the program is there to: the main window.
    // Also starts following the user's input and the modal windows shown.
    static void SetMainWindow(QWidget* window);
    static QWidget* MainWindow();

    // The owner of a box shown now; null when the program has no window shown.
    static QWidget* ForNewBox();

    // Makes `window` a window of its own beside `opener`'s window: transient for it as the window
    // manager sees it (above it, also after a click on the opener), with its own title bar buttons,
    // gone with the opener, and closed when the opener's window is closed or hidden (a sheet's
    // Cancel). Every window the program opens beside another goes through here.
    static void OwnWindowBy(QWidget& window, QWidget& opener);
};

} // namespace orv
