#pragma once

// Which window owns a box (a prompt, a refusal, a warning, a question) when it comes: the window the
// user is in, so that the box shows above it with the keyboard and the window is in front again when
// the box closes. A box owned by another window (the main window under a settings sheet that stays
// on top, say) opens out of sight, and the window the user works in looks stuck until the unseen
// box is answered.
//
// The window the user is in is, in this order: the modal window on top (a settings sheet, a dialog,
// another box), else the active window of the program, else the window the user was last in while it
// is still shown, else the main window. A menu or tool tip stands for the window it belongs to; a
// hidden window or the splash screen is never an owner. User-interface thread only.

class QWidget;

namespace orv {

class BoxOwner {
public:
    // The window that owns boxes when no other window of the program is there to: the main window.
    static void SetMainWindow(QWidget* window);
    static QWidget* MainWindow();

    // The owner of a box shown now; null when the program has no window shown.
    static QWidget* ForNewBox();

    // Makes `window` a window of its own owned by `opener`'s window: it stays above that window, goes
    // with it, and is in front again after its own boxes close. Used for every window the program
    // opens beside the main window.
    static void OwnWindowBy(QWidget& window, QWidget& opener);
};

} // namespace orv
