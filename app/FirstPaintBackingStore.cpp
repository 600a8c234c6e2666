#include "app/FirstPaintBackingStore.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace orv {

namespace {

// Faults every page of [begin, end) in as written, without writing (Linux 5.14 on; an older system
// refuses the request and the paint faults the pages in itself, as before).
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

void AskForPages(void* begin, std::size_t length) {
    (void)::madvise(begin, length, MADV_POPULATE_WRITE);
}

} // namespace

FirstPaintBackingStore::FirstPaintBackingStore() {
    QCoreApplication::instance()->installEventFilter(this);
    m_watching = true;
}

FirstPaintBackingStore::~FirstPaintBackingStore() {
    if (m_watching) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    WaitForThePages();
}

void FirstPaintBackingStore::WaitForThePages() {
    if (m_pages.joinable()) {
        m_pages.join();
    }
}

bool FirstPaintBackingStore::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) {
        return false;
    }
    auto* const window = static_cast<QWidget*>(watched);
    QBackingStore* const store = window->isWindow() ? window->backingStore() : nullptr;
    if (store == nullptr || window->size().isEmpty()) {
        return false;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    m_watching = false;
    // The size the paint would give it; the paint then keeps this store as it is.
    store->resize(window->size());
    QPaintDevice* const device = store->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return false;
    }
    const auto* const image = static_cast<const QImage*>(device);
    if (image->sizeInBytes() <= 0) {
        return false;
    }
    // From the start of the page the picture begins in: the request takes whole pages, named by the
    // address the system gave them.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(image->constBits());
    void* const begin = reinterpret_cast<void*>(first - first % page); // NOLINT(performance-no-int-to-ptr)
    const auto length = static_cast<std::size_t>(image->sizeInBytes()) + first % page;
    m_pages = std::thread(AskForPages, begin, length);
    return false;
}

} // namespace orv
