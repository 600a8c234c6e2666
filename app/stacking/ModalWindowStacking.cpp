#include "app/stacking/ModalWindowStacking.h"

#include "app/stacking/UserWindows.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace orv {
namespace {

// Whether `window` lies above `above` through the windows it is transient for.
bool TransientFor(const QWindow* window, const QWindow* above) {
    for (int depth = 0; window != nullptr && depth < 16; ++depth) {
        window = window->transientParent();
        if (window == above) {
            return true;
        }
    }
    return false;
}

// Whether `window` is a shown window that stays on top of the program and that a modal window has to
// be above: the STOP window and the notices are small tool windows on top on purpose, not windows a
// box belongs over.
bool StaysOnTop(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return (type == Qt::Dialog || type == Qt::Window) &&
           window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) && window.isVisible() &&
           !window.isMinimized() && !window.testAttribute(Qt::WA_DontShowOnScreen) &&
           window.windowHandle() != nullptr;
}

// The window Qt makes `window` transient for from its parent.
QWindow* NaturalTransientParent(const QWidget& window) {
    QWidget* parent = window.parentWidget();
    return parent != nullptr ? parent->window()->windowHandle() : nullptr;
}

// The shown window of the program that stays on top and that a modal window shown now has to be
// above; null when there is none. Never one of the window's own (transient for it).
QWidget* OnTopWindowToStayAbove(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    std::vector<QWidget*> onTop;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate != &window && StaysOnTop(*candidate) &&
            (handle == nullptr || !TransientFor(candidate->windowHandle(), handle))) {
            onTop.push_back(candidate);
        }
    }
    if (onTop.empty()) {
        return nullptr;
    }
    // Of several, the one the user was in last.
    const auto among = [&onTop](QWidget* known) {
        return std::find(onTop.begin(), onTop.end(), known) != onTop.end();
    };
    if (QWidget* acted = UserWindows::LastActedIn(among)) {
        return acted;
    }
    if (QWidget* last = UserWindows::LastWasIn(among)) {
        return last;
    }
    return onTop.back();
}

// Puts a modal window that is being shown above the window of the program that stays on top, or
// over its own owner when none does. Before it is mapped: the window manager reads WM_TRANSIENT_FOR
// as the window comes.
void StackModalWindow(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    QWindow* wanted = NaturalTransientParent(window);
    if (QWidget* onTop = OnTopWindowToStayAbove(window)) {
        QWindow* top = onTop->windowHandle();
        // Over its owner, which is above that window already, it stays as it is.
        if (wanted == nullptr || (wanted != top && !TransientFor(wanted, top))) {
            wanted = top;
        }
    }
    if (handle->transientParent() != wanted) {
        handle->setTransientParent(wanted);
    }
}

class ModalShowWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal()) {
                StackModalWindow(*widget);
            }
        }
        return false;
    }
};

QPointer<QObject>& Watcher() {
    static QPointer<QObject> watcher;
    return watcher;
}

} // namespace

void ModalWindowStacking::Follow() {
    UserWindows::Follow();
    if (Watcher() != nullptr || qApp == nullptr) {
        return;
    }
    auto* watcher = new ModalShowWatcher(qApp);
    Watcher() = watcher;
    qApp->installEventFilter(watcher);
}

void ModalWindowStacking::StackBoxOver(QWidget& box, const QWidget* owner) {
    Follow();
    if (owner != nullptr && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // Above an owner that stays on top of the program, not under it.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
}

} // namespace orv
