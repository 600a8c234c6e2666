#include "app/StartupWarmUp.h"

#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace orv {

StartupWarmUp::StartupWarmUp()
    // Parsing the configuration files and loading the font caches is most of what the first text
    // costs; the toolkit's own call then finds it done.
    : m_fontConfiguration([] { FcInit(); }) {}

StartupWarmUp::~StartupWarmUp() {
    // Only reached without FinishBeforeTheFirstWindow when the start failed before it; the reading
    // ends by itself.
    if (m_fontConfiguration.joinable()) {
        m_fontConfiguration.join();
    }
}

void StartupWarmUp::FinishBeforeTheFirstWindow() {
    if (m_fontConfiguration.joinable()) {
        m_fontConfiguration.join();
    }
    // The pool makes a thread per task while none is idle, so as many tasks as it may run make its
    // threads now; each holds its thread until all have one (a task that ended at once would leave its
    // thread idle for the next, and fewer threads made), within a bound should the pool be busy
    // elsewhere. The threads then stay idle for the pool's expiry time, well past the first paint.
    QThreadPool* const pool = QThreadPool::globalInstance();
    struct Arrivals {
        std::mutex lock;
        std::condition_variable changed;
        int count = 0;
        int expected = 0;
    };
    auto arrivals = std::make_shared<Arrivals>();
    arrivals->expected = pool->maxThreadCount() - pool->activeThreadCount();
    for (int i = 0; i < arrivals->expected; ++i) {
        pool->start([arrivals] {
            std::unique_lock guard(arrivals->lock);
            ++arrivals->count;
            arrivals->changed.notify_all();
            arrivals->changed.wait_for(guard, std::chrono::seconds(1),
                                       [&] { return arrivals->count >= arrivals->expected; });
        });
    }
}

} // namespace orv
