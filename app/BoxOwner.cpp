#include "app/BoxOwner.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace orv {
namespace {

// Windows remembered in the order the user came to them, the latest last: when one goes, the one
// before it is the next candidate.
class WindowHistory {
public:
    void Remember(QWidget* window) {
        std::erase_if(m_windows,
                      [window](const QPointer<QWidget>& known) { return known.isNull() || known == window; });
        m_windows.emplace_back(window);
        if (m_windows.size() > kRemembered) {
            m_windows.erase(m_windows.begin());
        }
    }
    template <typename Take> QWidget* Latest(Take take) const {
        for (auto known = m_windows.rbegin(); known != m_windows.rend(); ++known) {
            if (QWidget* window = known->data(); window != nullptr && take(window)) {
                return window;
            }
        }
        return nullptr;
    }

private:
    static constexpr size_t kRemembered = 16;
    std::vector<QPointer<QWidget>> m_windows;
};

struct Tracked {
    QPointer<QWidget> mainWindow;
    // The windows the user was in (had the keyboard).
    WindowHistory windowsUserWasIn;
    // The windows the user clicked or typed in: the command that asks for a box came from there.
    WindowHistory windowsUserActedIn;
    QPointer<QObject> watcher;
};

Tracked& GetTracked() {
    static Tracked tracked;
    return tracked;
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

bool IsUserInput(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    // A key bound to a command reaches the focus widget only as this.
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // Input the program sends itself is no user's.
        return event.spontaneous();
    default:
        return false;
    }
}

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

// The window Qt makes `window` transient for from its parent.
QWindow* NaturalTransientParent(const QWidget& window) {
    QWidget* parent = window.parentWidget();
    return parent != nullptr ? parent->window()->windowHandle() : nullptr;
}

QWidget* OnTopWindowToStayAbove(const QWidget& window);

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

// Follows, for the whole program, the window the user acts in and the modal windows as they show.
class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (IsUserInput(*event)) {
            if (QWidget* window = AsOwner(widget)) {
                GetTracked().windowsUserActedIn.Remember(window);
            }
        } else if (event->type() == QEvent::Show && widget->isWindow() && widget->isModal()) {
            StackModalWindow(*widget);
        }
        return false;
    }
};

void WatchTheUser() {
    Tracked& tracked = GetTracked();
    if (tracked.watcher != nullptr || qApp == nullptr) {
        return;
    }
    auto* watcher = new Watcher(qApp);
    tracked.watcher = watcher;
    qApp->installEventFilter(watcher);
    // A window system without a window manager leaves no window active for a moment after a dialog
    // closes: the window the user was last in stands for it.
    QObject::connect(qApp, &QApplication::focusChanged, watcher, [](QWidget* /*old*/, QWidget* now) {
        if (QWidget* window = AsOwner(now)) {
            GetTracked().windowsUserWasIn.Remember(window);
        }
    });
}

// Closes the window beside an opener when the opener's window is closed or hidden by the program
// (not when it is minimised); lives as long as that window.
class CloseWithOpener : public QObject {
public:
    CloseWithOpener(QWidget& window, QWidget& openerWindow) : QObject(&window), m_window(&window) {
        openerWindow.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous() && m_window != nullptr &&
            m_window->isVisible()) {
            m_window->close();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

bool StaysOnTop(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    // The STOP window and the notices are small tool windows on top on purpose, not windows a box
    // belongs over.
    return (type == Qt::Dialog || type == Qt::Window) &&
           window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) && window.isVisible() &&
           !window.isMinimized() && !window.testAttribute(Qt::WA_DontShowOnScreen) &&
           window.windowHandle() != nullptr;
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
    if (QWidget* acted = GetTracked().windowsUserActedIn.Latest(among)) {
        return acted;
    }
    if (QWidget* last = GetTracked().windowsUserWasIn.Latest(among)) {
        return last;
    }
    return onTop.back();
}

} // namespace

void BoxOwner::SetMainWindow(QWidget* window) {
    GetTracked().mainWindow = window;
    WatchTheUser();
}

QWidget* BoxOwner::MainWindow() {
    return GetTracked().mainWindow.data();
}

QWidget* BoxOwner::ForNewBox() {
    WatchTheUser();
    if (QWidget* modal = AsOwner(QApplication::activeModalWidget())) {
        return modal;
    }
    const auto usable = [](QWidget* window) { return AsOwner(window) == window && window->isEnabled(); };
    Tracked& tracked = GetTracked();
    if (QWidget* acted = tracked.windowsUserActedIn.Latest(usable)) {
        return acted;
    }
    if (QWidget* active = AsOwner(QApplication::activePopupWidget())) {
        return active;
    }
    if (QWidget* active = AsOwner(QApplication::activeWindow())) {
        return active;
    }
    if (QWidget* last = tracked.windowsUserWasIn.Latest(usable)) {
        return last;
    }
    // Shown or not yet (a box at start-up): the main window is where the box's answer matters.
    return tracked.mainWindow.data();
}

void BoxOwner::OwnWindowBy(QWidget& window, QWidget& opener) {
    WatchTheUser();
    Qt::WindowFlags flags = window.windowFlags();
    const Qt::WindowType type = window.windowType();
    if (type != Qt::Dialog && type != Qt::Tool) {
        // On X11 only a dialog or a tool window is told its owner (WM_TRANSIENT_FOR); an ordinary
        // window with a parent is one more window the next click on its opener covers. It keeps the
        // buttons of an ordinary window.
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    }
    QWidget* openerWindow = opener.window();
    if (openerWindow != &window && openerWindow->isModal()) {
        // A window manager raises a modal window above its own transients at a click on it: beside
        // a modal sheet the window stays on top, or one click on the sheet hides it.
        flags |= Qt::WindowStaysOnTopHint;
    }
    if (window.parentWidget() != &opener || window.windowFlags() != flags) {
        window.setParent(&opener, flags);
    }
    // Once per window: the window goes with the opener it was first given.
    static const QString kCloser = QStringLiteral("orv-close-with-opener");
    if (openerWindow != &window &&
        window.findChild<QObject*>(kCloser, Qt::FindDirectChildrenOnly) == nullptr) {
        (new CloseWithOpener(window, *openerWindow))->setObjectName(kCloser);
    }
}

} // namespace orv
