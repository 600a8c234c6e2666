#pragma once

// How modal windows stack as the desktop's window manager sees them. A window manager stacks a
// window above another only when told so (WM_TRANSIENT_FOR), and keeps a window that stays on top
// above every ordinary one: a box, a modal sheet or a modal dialog shown while a window of the program
// stays on top is made transient for that window just before the window manager sees it, so that it
// opens above it rather than hidden under it (over its own owner when no window stays on top). A box
// whose owner stays on top stays on top too.
//
// Which window owns a box is BoxOwner's; windows opened beside another are WindowBesideOpener's.
//
// User-interface thread only.

class QWidget;

namespace orv {

class ModalWindowStacking {
public:
    // Starts stacking every modal window the program shows from now on (later calls do nothing).
    static void Follow();

    // A box about to be shown over `owner`: stays on top when the owner's window does.
    static void StackBoxOver(QWidget& box, const QWidget* owner);
};

} // namespace orv
