#include "app/StartupWarmUp.h"

#include <QThreadPool>

#include <fontconfig/fontconfig.h>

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
    // The pool makes a thread per task while none is idle, so as many empty tasks as it may run make
    // its threads now, each ending at once; they stay idle for the pool's expiry time, well past the
    // first paint.
    QThreadPool* const pool = QThreadPool::globalInstance();
    for (int i = pool->activeThreadCount(); i < pool->maxThreadCount(); ++i) {
        pool->start([] {});
    }
}

} // namespace orv
