#pragma once

// The title of a window inside the MDI area, given to the window when it is first shown rather than
// while it is being built. A sub-window fits its title to its title bar (shaping the whole text again)
// on every size, layout and style update it gets; a window built before the program's window is on
// the screen gets dozens of them, each fitting a title nobody can see yet. With no title until the
// show, there is nothing to fit until the geometry is settled, and the title bar the user first sees
// is the same.

#include <QString>

class QWidget;

namespace orv {

// Sets `title` as the window title of `window` now if the window is shown, otherwise when it is
// first shown; a later call before the show replaces the title held. User-interface thread only.
void SetTitleOnFirstShow(QWidget& window, const QString& title);

} // namespace orv
