#pragma once

// The windows the program opens beside another (the overlay editor, the STOP window, the driver
// parameters, the webcam dialog, the stitcher): each is a window of its own beside its opener's
// window, transient for it as the window manager sees it (above it, also after a click on the
// opener), with its own title bar buttons, gone with the opener, and closed when the opener's window
// is closed or hidden (a sheet's Cancel). Every window opened beside another goes through here.
//
// User-interface thread only.

class QWidget;

namespace orv {

class WindowBesideOpener {
public:
    static void Place(QWidget& window, QWidget& opener);
};

} // namespace orv
