#include "app/CDialogFocusReturn.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace orv {

CDialogFocusReturn::CDialogFocusReturn(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

CDialogFocusReturn::~CDialogFocusReturn() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool CDialogFocusReturn::IsDialogWindow(const QWidget& widget) {
    if (!widget.isWindow()) {
        return false;
    }
    const Qt::WindowType type = widget.windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) {
        return false;
    }
    return qobject_cast<const QDialog*>(&widget) != nullptr || type == Qt::Dialog || type == Qt::Sheet ||
           widget.windowModality() != Qt::NonModal;
}

bool CDialogFocusReturn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::Destroy) &&
        watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Destroy) {
            m_openers.remove(widget);
        } else if (IsDialogWindow(*widget) && !event->spontaneous()) {
            if (type == QEvent::Show) {
                OnShown(*widget);
            } else {
                OnHidden(*widget);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void CDialogFocusReturn::OnShown(QWidget& dialog) {
    // Shown, not yet active: the keyboard is still where the user left it.
    QWidget* window = QApplication::activeWindow();
    if (window == &dialog || window == nullptr) {
        // Nothing was active (the dialog came at start-up, or from a window the system left
        // inactive): the window it belongs to is the one to return to.
        window = dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : nullptr;
    }
    if (window == nullptr || window == &dialog) {
        m_openers.remove(&dialog);
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != window) {
        focus = window->focusWidget();
    }
    m_openers.insert(&dialog, Opener{window, focus});
}

void CDialogFocusReturn::OnHidden(QWidget& dialog) {
    const auto found = m_openers.find(&dialog);
    if (found == m_openers.end()) {
        return;
    }
    const Opener opener = found.value();
    m_openers.erase(found);
    // Once the dialog's window is gone and what its closing set off has run (a view the dialog's
    // answer opened, the window system's own activation).
    QTimer::singleShot(0, this, [opener, closed = QPointer<QWidget>(&dialog)] {
        // Only the keyboard the dialog held goes back: a window the user or the window manager has
        // moved to since keeps it.
        QWidget* active = QApplication::activeWindow();
        if (active != nullptr && active != closed.data()) {
            return;
        }
        if (opener.window == nullptr || !opener.window->isVisible() || !opener.window->isEnabled()) {
            return;
        }
        if (opener.focus != nullptr && opener.focus->window() == opener.window && opener.focus->isVisible() &&
            opener.focus->isEnabled()) {
            opener.focus->setFocus(Qt::ActiveWindowFocusReason);
        }
        opener.window->activateWindow();
    });
}

} // namespace orv
