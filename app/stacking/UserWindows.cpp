#include "app/stacking/UserWindows.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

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
    QWidget* Latest(const std::function<bool(QWidget*)>& take) const {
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

struct Followed {
    // The windows the user had the keyboard in.
    WindowHistory wasIn;
    // The windows the user clicked or typed in.
    WindowHistory actedIn;
    QPointer<QObject> watcher;
};

Followed& GetFollowed() {
    static Followed followed;
    return followed;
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

class InputWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->isWidgetType() && IsUserInput(*event)) {
            if (QWidget* window = UserWindows::StandingFor(static_cast<QWidget*>(watched))) {
                GetFollowed().actedIn.Remember(window);
            }
        }
        return false;
    }
};

} // namespace

void UserWindows::Follow() {
    Followed& followed = GetFollowed();
    if (followed.watcher != nullptr || qApp == nullptr) {
        return;
    }
    auto* watcher = new InputWatcher(qApp);
    followed.watcher = watcher;
    qApp->installEventFilter(watcher);
    // A window system without a window manager leaves no window active for a moment after a dialog
    // closes: the window the user was last in stands for it.
    QObject::connect(qApp, &QApplication::focusChanged, watcher, [](QWidget* /*old*/, QWidget* now) {
        if (QWidget* window = StandingFor(now)) {
            GetFollowed().wasIn.Remember(window);
        }
    });
}

QWidget* UserWindows::StandingFor(QWidget* widget) {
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

QWidget* UserWindows::LastActedIn(const std::function<bool(QWidget*)>& take) {
    return GetFollowed().actedIn.Latest(take);
}

QWidget* UserWindows::LastWasIn(const std::function<bool(QWidget*)>& take) {
    return GetFollowed().wasIn.Latest(take);
}

} // namespace orv
