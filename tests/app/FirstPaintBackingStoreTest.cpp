#include "app/FirstPaintBackingStore.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace orv {
namespace {

// How many pages of the image's memory the system has given the process so far.
size_t PagesThere(const QImage& image, size_t& pages) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(image.constBits());
    const std::uintptr_t begin = first - first % page;
    const std::uintptr_t end = first + static_cast<std::uintptr_t>(image.sizeInBytes());
    pages = (end - begin + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    // The system names pages by their address.
    void* const start = reinterpret_cast<void*>(begin); // NOLINT(performance-no-int-to-ptr)
    EXPECT_EQ(::mincore(start, end - begin, resident.data()), 0);
    size_t there = 0;
    for (const unsigned char flags : resident) {
        there += flags & 1U;
    }
    return there;
}

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkCyan);
    }
};

// Shown, the first window's backing store has its size and all its pages before the window is painted;
// a later window is left to its paint.
TEST(FirstPaintBackingStoreTest, TheFirstWindowsPagesAreThereBeforeItsPaint) {
    testing::EnsureTestApplication();
    FirstPaintBackingStore memory;
    CountingWindow window;
    window.resize(1280, 1024);
    window.show(); // no event is handled until the pages are looked at
    ASSERT_TRUE(memory.Asked());
    memory.WaitForThePages();
    QBackingStore* const store = window.backingStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->size(), window.size());
    ASSERT_EQ(store->paintDevice()->devType(), QInternal::Image);
    size_t pages = 0;
    EXPECT_EQ(PagesThere(*static_cast<const QImage*>(store->paintDevice()), pages), pages);
    EXPECT_EQ(window.paints, 0);
    // The paint keeps that store: it is painted where the pages were asked for.
    const uchar* const asked = static_cast<const QImage*>(store->paintDevice())->constBits();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return window.paints > 0; }));
    EXPECT_EQ(static_cast<const QImage*>(store->paintDevice())->constBits(), asked);

    CountingWindow later;
    later.resize(640, 480);
    later.show();
    EXPECT_EQ(later.backingStore()->size(), QSize()) << "a later window's store was sized before its paint";
}

} // namespace
} // namespace orv
