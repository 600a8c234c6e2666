#include "app/BoxOwner.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace orv {
namespace {

struct Tracked {
    QPointer<QWidget> mainWindow;
    // The windows the user was in, the latest last: when a box's window goes, the window it came
    // over is the one before it.
    std::vector<QPointer<QWidget>> windowsUserWasIn;
    bool watching = false;
};

Tracked& GetTracked() {
    static Tracked tracked;
    return tracked;
}

constexpr size_t kWindowsRemembered = 16;

void Remember(QWidget* window) {
    std::vector<QPointer<QWidget>>& windows = GetTracked().windowsUserWasIn;
    std::erase_if(windows,
                  [window](const QPointer<QWidget>& known) { return known.isNull() || known == window; });
    windows.emplace_back(window);
    if (windows.size() > kWindowsRemembered) {
        windows.erase(windows.begin());
    }
}

// The window that stands for `widget` as an owner: itself, the window a menu or tool tip belongs to,
// or none.
QWidget* AsOwner(QWidget* widget) {
    for (int depth = 0; widget != nullptr && depth < 8; ++depth) {
        widget = widget->window();
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip) {
            widget = widget->parentWidget();
            continue;
        }
        if (type == Qt::SplashScreen || type == Qt::Desktop || !widget->isVisible() ||
            widget->testAttribute(Qt::WA_DontShowOnScreen)) {
            return nullptr;
        }
        return widget;
    }
    return nullptr;
}

// Remembers the window the user was last in: a window system without a window manager leaves none
// active for a moment after a dialog closes.
void WatchTheWindowTheUserIsIn() {
    Tracked& tracked = GetTracked();
    if (tracked.watching || qApp == nullptr) {
        return;
    }
    tracked.watching = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* /*old*/, QWidget* now) {
        if (QWidget* window = AsOwner(now)) {
            Remember(window);
        }
    });
}

} // namespace

void BoxOwner::SetMainWindow(QWidget* window) {
    GetTracked().mainWindow = window;
    WatchTheWindowTheUserIsIn();
}

QWidget* BoxOwner::MainWindow() {
    return GetTracked().mainWindow.data();
}

QWidget* BoxOwner::ForNewBox() {
    WatchTheWindowTheUserIsIn();
    if (QWidget* modal = AsOwner(QApplication::activeModalWidget())) {
        return modal;
    }
    if (QWidget* active = AsOwner(QApplication::activePopupWidget())) {
        return active;
    }
    if (QWidget* active = AsOwner(QApplication::activeWindow())) {
        return active;
    }
    Tracked& tracked = GetTracked();
    for (auto known = tracked.windowsUserWasIn.rbegin(); known != tracked.windowsUserWasIn.rend(); ++known) {
        if (QWidget* last = AsOwner(known->data()); last != nullptr && last->isEnabled()) {
            return last;
        }
    }
    // Shown or not yet (a box at start-up): the main window is where the box's answer matters.
    return tracked.mainWindow.data();
}

void BoxOwner::OwnWindowBy(QWidget& window, QWidget& opener) {
    // Keeps the window's kind (a tool window stays one); a child widget becomes a window.
    Qt::WindowFlags flags = window.windowFlags();
    if (!window.isWindow()) {
        flags |= Qt::Window;
    }
    window.setParent(&opener, flags);
}

} // namespace orv
