#include "app/StartupWarmUp.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <filesystem>

namespace orv {
namespace {

size_t ThreadsOfThisProcess() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& thread : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// What a maximised window's first paint asks of the raster engine: blended fills and lines as tall as
// the screen, which it splits over its thread pool.
void PaintAsAFirstWindowDoes() {
    QImage picture(1280, 1024, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(40, 40, 40, 128));
    painter.setPen(QColor(200, 0, 0, 128));
    for (int x = 0; x < picture.width(); x += 64) {
        painter.drawLine(x, 0, x, picture.height() - 1);
    }
}

// The threads the first paint would make and wait for are made before the first window; the font
// reader is gone by then.
TEST(StartupWarmUpTest, TheFirstPaintMakesNoThreadOnceTheStartIsWarmedUp) {
    testing::EnsureTestApplication();
    const size_t before = ThreadsOfThisProcess();
    StartupWarmUp warmUp;
    warmUp.FinishBeforeTheFirstWindow();
    const size_t warmed = ThreadsOfThisProcess();
    EXPECT_GT(warmed, before);
    PaintAsAFirstWindowDoes();
    EXPECT_EQ(ThreadsOfThisProcess(), warmed);
}

} // namespace
} // namespace orv
