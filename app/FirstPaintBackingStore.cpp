#include "app/FirstPaintBackingStore.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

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

void AskForPages(std::uintptr_t begin, std::uintptr_t end) {
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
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
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(image->constBits());
    const std::uintptr_t begin = first - first % page;
    const std::uintptr_t end = first + static_cast<std::uintptr_t>(image->sizeInBytes());
    if (image->sizeInBytes() <= 0 || end <= begin) {
        return false;
    }
    m_pages = std::thread(AskForPages, begin, end);
    return false;
}

} // namespace orv
