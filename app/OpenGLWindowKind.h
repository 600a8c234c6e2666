#pragma once

// The kind of native window an OpenGL view needs. A top-level window draws its widgets through
// OpenGL once it holds one (Qt composes the view's frames with the rest of the window); a window
// made without that kind is destroyed and made again when its first OpenGL view is put into it:
// a new X window id, its place and maximised state lost, and every window transient for it left
// pointing at a window that is gone. So a window that may come to hold an OpenGL view is given the
// kind before its native window is first made, and keeps it for its whole life.
//
// User-interface thread only.

#include <QSurfaceFormat>

class QWidget;

namespace orv {

class OpenGLWindowKind {
public:
    // The format every OpenGL view of the program asks for: the fixed-function scene's
    // compatibility profile with depth.
    static QSurfaceFormat ViewFormat();
    // Whether this platform gives a context of that format at all (asked once per program). Without
    // one (Qt's offscreen platform, a server without GLX) no window takes the kind: it could not draw.
    static bool IsAvailable();

    // Gives the top-level `window` the kind before its native window is made (a window made
    // already keeps what it has). Nothing where OpenGL is not available.
    static void Give(QWidget& window);
    // Whether the native window of `window` is of the kind now.
    static bool Has(const QWidget& window);
};

} // namespace orv
