#include "app/FirstPaintGate.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

#include <utility>

namespace orv {

FirstPaintGate::FirstPaintGate(QWidget& window, std::function<void()> work)
    : m_window(&window), m_work(std::move(work)) {
    // The paint may go to any widget of the window (those that cover it whole leave the window
    // itself none), so the application's events are watched until it comes.
    qApp->installEventFilter(this);
    m_watching = true;
    m_looks.setInterval(kLookIntervalMs);
    connect(&m_looks, &QTimer::timeout, this, [this] { Look(); });
    m_looks.start();
}

FirstPaintGate::~FirstPaintGate() {
    StopWatching();
}

void FirstPaintGate::StopWatching() {
    if (m_watching) {
        qApp->removeEventFilter(this);
        m_watching = false;
    }
    m_looks.stop();
}

bool FirstPaintGate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || m_paintSeen || m_window == nullptr || !watched->isWidgetType()) {
        return false;
    }
    auto* const widget = static_cast<QWidget*>(watched);
    const QWindow* const handle = m_window->windowHandle();
    // A paint for the screen: a picture taken of a window not yet exposed paints it as well.
    if (widget->window() != m_window || handle == nullptr || !handle->isExposed()) {
        return false;
    }
    m_paintSeen = true;
    StopWatching();
    // Queued: the paint of the whole window and its flush to the screen end before it runs.
    QMetaObject::invokeMethod(
        this, [this] { Open(); }, Qt::QueuedConnection);
    return false;
}

void FirstPaintGate::Look() {
    if (m_open || m_paintSeen) {
        return;
    }
    if (m_window == nullptr || !m_window->isVisible() || m_window->isMinimized()) {
        Open();
        return;
    }
    const QWindow* const handle = m_window->windowHandle();
    if (handle == nullptr || !handle->isExposed()) {
        if (++m_unexposedLooks >= kLooksWhileUnexposed) {
            Open();
        }
    }
}

void FirstPaintGate::Open() {
    if (m_open) {
        return;
    }
    m_open = true;
    StopWatching();
    if (m_work) {
        m_work();
    }
}

} // namespace orv
