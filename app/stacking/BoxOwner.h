#pragma once

// Which window owns a box (a prompt, a refusal, a warning, a question) when it comes.
//
// A box belongs to the window the user acted in: the window whose command asked (the sheet whose
// Generate Report was pressed), not a window a program step brought forward meanwhile. A box owned
// by another window opens out of sight, and the window the user works in looks stuck until the
// unseen box is answered. In order: the modal window on top (a settings sheet, a dialog, another
// box), else the window that last took the user's click or key while it is still shown, else the
// active window of the program, else the window the user was last in while it is still shown, else
// the main window (UserWindows says which window stands for which).
//
// How the box then stacks over that owner, as the window manager sees it, is ModalWindowStacking's.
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
};

} // namespace orv
