#pragma once

// A click of the X server's pointer on a widget of the program, made the one way every real-program
// test makes it, so that a loaded machine can neither put it somewhere else nor lose it unseen:
//  - it is made only once its target is shown, its window exposed and at rest (where a window manager
//    runs, where that places it), and the program's window at the point is the target's, read again
//    after the pointer arrived, so that a re-layout or a window coming over it in between is seen;
//  - the program's receipt of the press and the release is watched; a click the program never
//    received (a window manager's focusing grab that swallowed it, a window that moved under it) is
//    made again only once nothing of it can still be on its way: the pointer grabbed by no one, every
//    event the X server sent the program before a mark of ours handled, the program idle. And only
//    where the caller gives the check of the click's effect, and only while that check fails, so a
//    click that did land is never doubled (a second click would undo a tick or open a menu twice).

#include "tests/app/support/XTestPointer.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <string>

namespace orv::testing {

// What became of a click: `ready` its target was there to be clicked; `landed` the program received
// its press and release; `effect` the caller's check held (false without a check); `made` the clicks
// made (more than one only when one was lost); `scene` what the helper saw, for a failure's message.
struct ClickOutcome {
    bool ready = false;
    bool landed = false;
    bool effect = false;
    int made = 0;
    std::string scene;
    bool Done() const { return ready && (landed || effect); }
};

// Whether the window manager has `widget`'s window where the program has it, for `at` on the screen.
using PlacementAgrees = std::function<bool(const QWidget& widget, QPoint at)>;

// A click of `button` at `point` of `widget`; `effect`, where given, is what the click must do (checked
// in the program's thread while it runs); `placed`, where a window manager runs, its check of the
// window's place. A wheel's button is received as the wheel's event.
ClickOutcome ClickThroughServer(XTestPointer& pointer, const QWidget& widget, QPoint point,
                                const std::function<bool()>& effect = {}, const PlacementAgrees& placed = {},
                                unsigned int button = XTestPointer::kLeftButton);

// How many clicks were made again in this process because the program never received them.
int ClicksMadeAgain();

} // namespace orv::testing
