#include "app/StartupWarmUp.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <QDir>
#include <QLibraryInfo>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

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

// Each thread the pool made is named, once, as a thread of this process.
TEST(StartupWarmUpTest, ThePoolsThreadsAreNamedOnceEach) {
    testing::EnsureTestApplication();
    StartupWarmUp warmUp;
    EXPECT_TRUE(warmUp.PoolThreadIds().empty());
    warmUp.FinishBeforeTheFirstWindow();
    const auto expected = static_cast<size_t>(QThreadPool::globalInstance()->maxThreadCount());
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return warmUp.PoolThreadIds().size() >= expected; }));
    std::vector<pid_t> ids = warmUp.PoolThreadIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    for (const pid_t id : ids) {
        EXPECT_NE(id, ::gettid());
        EXPECT_TRUE(std::filesystem::exists("/proc/self/task/" + std::to_string(id))) << id;
    }
}

// An image format plugin's code mapped (loaded); reading a plugin's description maps it only to read.
bool ImagePluginLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/imageformats/") != std::string::npos && line.find(" r-xp ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Beside the first window: the image format plugins are loaded before the window thread reads its first
// picture, and the fonts are looked up off the window thread without a word from the toolkit.
TEST(StartupWarmUpTest, BesideTheFirstWindowTheImagePluginsAreLoadedAndTheFontsLookedUpSilently) {
    testing::EnsureTestApplication();
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats");
    if (QDir(plugins).entryList(QDir::Files).isEmpty()) {
        GTEST_SKIP() << "no image format plugins are installed";
    }
    ASSERT_FALSE(ImagePluginLoaded()) << "loaded before the test: run it in a process of its own";
    static std::vector<std::string> messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            messages.push_back(text.toStdString());
        });
    { const StartupWarmUp::BesideTheFirstWindow beside; }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(ImagePluginLoaded());
    EXPECT_TRUE(messages.empty()) << messages.front();
}

} // namespace
} // namespace orv
