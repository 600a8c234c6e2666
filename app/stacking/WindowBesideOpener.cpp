#include "app/stacking/WindowBesideOpener.h"

#include "app/stacking/ModalWindowStacking.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace orv {
namespace {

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

} // namespace

void WindowBesideOpener::Place(QWidget& window, QWidget& opener) {
    // A modal window shown later above this one is stacked by the same rules.
    ModalWindowStacking::Follow();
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
