#include "app/FirstPaintOnOneProcessor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <utility>

#include <unistd.h>

namespace orv {

FirstPaintOnOneProcessor::FirstPaintOnOneProcessor(std::function<std::vector<pid_t>()> helperThreads)
    : m_helperThreads(std::move(helperThreads)) {
    QCoreApplication::instance()->installEventFilter(this);
    m_watching = true;
}

FirstPaintOnOneProcessor::~FirstPaintOnOneProcessor() {
    if (m_watching) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    Release();
}

bool FirstPaintOnOneProcessor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Expose || !watched->isWindowType()) {
        return false;
    }
    const auto* const window = static_cast<QWindow*>(watched);
    if (!window->isExposed()) {
        return false;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    m_watching = false;
    Hold();
    // Queued: the exposure paints the whole window and puts it on the screen before this runs.
    QMetaObject::invokeMethod(
        this, [this] { Release(); }, Qt::QueuedConnection);
    return false;
}

void FirstPaintOnOneProcessor::Hold() {
    const int processor = ::sched_getcpu();
    std::vector<pid_t> threads{::gettid()};
    if (m_helperThreads) {
        const std::vector<pid_t> helpers = m_helperThreads();
        threads.insert(threads.end(), helpers.begin(), helpers.end());
    }
    std::lock_guard guard(m_lock);
    if (m_done || !m_held.empty() || processor < 0) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    for (const pid_t thread : threads) {
        HeldThread held;
        held.thread = thread;
        // A thread that has ended or that the system will not move is left as it is.
        if (::sched_getaffinity(thread, sizeof held.processors, &held.processors) != 0 ||
            !CPU_ISSET(processor, &held.processors) || ::sched_setaffinity(thread, sizeof one, &one) != 0) {
            continue;
        }
        m_held.push_back(held);
    }
}

void FirstPaintOnOneProcessor::Release() {
    std::lock_guard guard(m_lock);
    m_done = true;
    for (const HeldThread& held : m_held) {
        (void)::sched_setaffinity(held.thread, sizeof held.processors, &held.processors);
    }
    m_held.clear();
}

bool FirstPaintOnOneProcessor::IsHolding() const {
    std::lock_guard guard(m_lock);
    return !m_held.empty();
}

} // namespace orv
