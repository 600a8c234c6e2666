/*
 * Pins the window thread and the raster pool's helper threads to one processor for the first
 * window's exposure, then undoes it once that paint is over. The constructor installs an
 * application-wide filter. The first Expose of an exposed window removes that filter, calls Hold
 * and queues Release behind the paint. Hold saves each moved thread's own processor set and a
 * sorted list of the process's threads. Release restores those sets and gives the window thread's
 * set to any newer thread left on the single processor. Both work on the shared state under one
 * mutex.
 */
#include "app/FirstPaintOnOneProcessor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace orv {

namespace {

// This process's threads now: a thread id named from elsewhere is moved only while it is one of them.
std::vector<pid_t> ThreadsOfThisProcess() {
    std::vector<pid_t> threads;
    std::error_code error;
    // A directory that cannot be read sets the error code and yields no entries, so the list is
    // empty and every thread id is then skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string name = entry.path().filename().string();
        pid_t thread = 0;
        const auto [end, problem] = std::from_chars(name.data(), name.data() + name.size(), thread);
        // Only names that are a number from end to end count, so a name like "12a" is dropped.
        if (problem == std::errc() && end == name.data() + name.size()) {
            threads.push_back(thread);
        }
    }
    // Sorted for the binary searches in Hold and Release.
    std::sort(threads.begin(), threads.end());
    return threads;
}

} // namespace

FirstPaintOnOneProcessor::FirstPaintOnOneProcessor(std::function<std::vector<pid_t>()> helperThreads)
    : m_helperThreads(std::move(helperThreads)) {
    QCoreApplication::instance()->installEventFilter(this);
    m_watching = true;
}

FirstPaintOnOneProcessor::~FirstPaintOnOneProcessor() {
    if (m_watching) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    // Restores threads still held when the object goes before its queued Release has run.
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
    // One-shot: later exposures of any window reach no filter.
    QCoreApplication::instance()->removeEventFilter(this);
    m_watching = false;
    Hold();
    // Queued: the exposure paints the whole window and puts it on the screen before this runs.
    QMetaObject::invokeMethod(
        this, [this] { Release(); }, Qt::QueuedConnection);
    return false;
}

void FirstPaintOnOneProcessor::Hold() {
    // Read before the lock, like the helper list; a negative result means no processor is known,
    // and Hold then does nothing.
    const int processor = ::sched_getcpu();
    std::vector<pid_t> threads{::gettid()};
    if (m_helperThreads) {
        const std::vector<pid_t> helpers = m_helperThreads();
        threads.insert(threads.end(), helpers.begin(), helpers.end());
    }
    std::lock_guard guard(m_lock);
    // A second Hold while holding, or any Hold after a Release, does nothing.
    if (m_done || !m_held.empty() || processor < 0) {
        return;
    }
    m_threadsAtHold = ThreadsOfThisProcess();
    m_windowThread = threads.front();
    CPU_ZERO(&m_one);
    CPU_SET(processor, &m_one);
    const cpu_set_t& one = m_one;
    for (const pid_t thread : threads) {
        if (!std::binary_search(m_threadsAtHold.begin(), m_threadsAtHold.end(), thread)) {
            continue;
        }
        HeldThread held;
        held.thread = thread;
        // A thread that has ended or that the system will not move is left as it is.
        if (::sched_getaffinity(thread, sizeof held.processors, &held.processors) != 0 ||
            !CPU_ISSET(processor, &held.processors) || ::sched_setaffinity(thread, sizeof one, &one) != 0) {
            // Example: held on processor 3, a helper allowed only processors 0 and 1 fails the
            // check and keeps its set untouched.
            continue;
        }
        m_held.push_back(held);
    }
}

void FirstPaintOnOneProcessor::Release() {
    std::lock_guard guard(m_lock);
    // Set even when nothing is held, so a Release before the first exposure stops that exposure's
    // Hold.
    m_done = true;
    if (m_held.empty()) {
        return;
    }
    for (const HeldThread& held : m_held) {
        (void)::sched_setaffinity(held.thread, sizeof held.processors, &held.processors);
    }
    // A thread the window thread made meanwhile started with its one processor.
    const auto window = std::find_if(m_held.begin(), m_held.end(), [this](const HeldThread& held) {
        return held.thread == m_windowThread;
    });
    // Without the window thread's saved set there is nothing to hand on, so no threads are listed;
    // otherwise a thread absent at Hold whose set is exactly the one processor gets the window
    // thread's set.
    for (const pid_t thread : window == m_held.end() ? std::vector<pid_t>{} : ThreadsOfThisProcess()) {
        cpu_set_t own;
        if (!std::binary_search(m_threadsAtHold.begin(), m_threadsAtHold.end(), thread) &&
            ::sched_getaffinity(thread, sizeof own, &own) == 0 && CPU_EQUAL(&own, &m_one)) {
            (void)::sched_setaffinity(thread, sizeof window->processors, &window->processors);
        }
    }
    m_held.clear();
}

bool FirstPaintOnOneProcessor::IsHolding() const {
    std::lock_guard guard(m_lock);
    return !m_held.empty();
}

} // namespace orv
