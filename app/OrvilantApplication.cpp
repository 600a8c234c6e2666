/*
 * Every event the application hands out on its own thread is wrapped in a
 * RunRequestTimes::Delivery, classed by the event's type. The Delivery lives exactly as long as
 * the base class's notify call, so anything asked for during that delivery is judged against it.
 */
#include "app/OrvilantApplication.h"

#include "app/RunRequestTimes.h"

#include <QInputEvent>
#include <QThread>

namespace orv {

OrvilantApplication::OrvilantApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool OrvilantApplication::notify(QObject* receiver, QEvent* event) {
    // Deliveries form one stack kept for the application object's thread, so events notified on
    // other threads pass through uncounted.
    if (QThread::currentThread() != thread()) {
        return QApplication::notify(receiver, event);
    }
    using Kind = RunRequestTimes::Delivery::Kind;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu: {
        // Keys, clicks and override questions carry their window-system timestamp. The
        // ShortcutOverride just before a Shortcut records the key time that the Shortcut then
        // reuses.
        const RunRequestTimes::Delivery delivery(Kind::Input, static_cast<QInputEvent*>(event)->timestamp());
        return QApplication::notify(receiver, event);
    }
    case QEvent::Shortcut: {
        const RunRequestTimes::Delivery delivery(Kind::Shortcut);
        return QApplication::notify(receiver, event);
    }
    case QEvent::Timer:
    case QEvent::MetaCall: {
        const RunRequestTimes::Delivery delivery(Kind::Program);
        return QApplication::notify(receiver, event);
    }
    default:
        break;
    }
    // The program's own messages.
    if (event->type() >= QEvent::User) {
        const RunRequestTimes::Delivery delivery(Kind::Program);
        return QApplication::notify(receiver, event);
    }
    return QApplication::notify(receiver, event);
}

} // namespace orv
