#include "app/StartupWarmUp.h"

#include "app/AppResources.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <unistd.h>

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
    auto arrivals = std::make_shared<PoolArrivals>();
    arrivals->expected = pool->maxThreadCount() - pool->activeThreadCount();
    m_poolArrivals = arrivals;
    for (int i = 0; i < arrivals->expected; ++i) {
        pool->start([arrivals] {
            std::unique_lock guard(arrivals->lock);
            ++arrivals->count;
            arrivals->threadIds.push_back(::gettid());
            arrivals->changed.notify_all();
            arrivals->changed.wait_for(guard, std::chrono::seconds(1),
                                       [&] { return arrivals->count >= arrivals->expected; });
        });
    }
}

std::vector<pid_t> StartupWarmUp::PoolThreadIds() const {
    if (m_poolArrivals == nullptr) {
        return {};
    }
    std::lock_guard guard(m_poolArrivals->lock);
    return m_poolArrivals->threadIds;
}

namespace {

// The families known and the fallbacks of the application's font, as the first label, header and
// status pane ask for them. The font engines made here stay with this thread; what is shared is the
// database and its fallback lists.
void FillFontDatabase() {
    (void)QFontDatabase::families();
    QFont font = QGuiApplication::font();
    (void)QFontMetrics(font).height();
    // A header sizes its sections in bold, and the MDI windows' titles are bold.
    font.setBold(true);
    (void)QFontMetrics(font).height();
}

// The toolkit asks every image format plugin about a picture it reads, a PNG with its format named
// included; bytes that no plugin knows make each of them loaded once.
void LoadImageFormatPlugins() {
    QByteArray unknown(16, '\0');
    QBuffer buffer(&unknown);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    (void)reader.canRead();
}

// The program's icon first: read without the plugins, its pictures are ready long before the first
// window shows it.
void ReadPicturesAhead() {
    (void)ProgramIconPictures();
    LoadImageFormatPlugins();
}

} // namespace

StartupWarmUp::BesideTheFirstWindow::BesideTheFirstWindow()
    : m_fonts(FillFontDatabase), m_pictures(ReadPicturesAhead) {}

StartupWarmUp::BesideTheFirstWindow::~BesideTheFirstWindow() {
    m_fonts.join();
    m_pictures.join();
}

} // namespace orv
