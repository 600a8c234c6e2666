/*
 * Keeps the main window in a guarded pointer and picks the owner of a new box in a fixed order of
 * fallbacks. SetMainWindow and ForNewBox both start ModalWindowStacking's following first, so
 * input and modal-show watching run before any lookup depends on them.
 */
#include "app/stacking/BoxOwner.h"

#include "app/stacking/ModalWindowStacking.h"
#include "app/stacking/UserWindows.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace orv {
namespace {

QPointer<QWidget>& MainWindowOwner() {
    // A QPointer reads null once the main window is deleted, so MainWindow and the last fallback
    // give null rather than a dangling pointer.
    static QPointer<QWidget> window;
    return window;
}

} // namespace

void BoxOwner::SetMainWindow(QWidget* window) {
    MainWindowOwner() = window;
    ModalWindowStacking::Follow();
}

QWidget* BoxOwner::MainWindow() {
    return MainWindowOwner().data();
}

QWidget* BoxOwner::ForNewBox() {
    ModalWindowStacking::Follow();
    if (QWidget* modal = UserWindows::StandingFor(QApplication::activeModalWidget())) {
        return modal;
    }
    // A window that stands for itself and is enabled; a disabled one, such as a window under a
    // modal, is passed over.
    const auto usable = [](QWidget* window) {
        return UserWindows::StandingFor(window) == window && window->isEnabled();
    };
    if (QWidget* acted = UserWindows::LastActedIn(usable)) {
        return acted;
    }
    if (QWidget* popup = UserWindows::StandingFor(QApplication::activePopupWidget())) {
        return popup;
    }
    if (QWidget* active = UserWindows::StandingFor(QApplication::activeWindow())) {
        return active;
    }
    if (QWidget* last = UserWindows::LastWasIn(usable)) {
        return last;
    }
    // Shown or not yet (a box at start-up): the main window is where the box's answer matters.
    return MainWindowOwner().data();
}

} // namespace orv
