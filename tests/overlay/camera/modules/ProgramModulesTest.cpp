// The media and probe marker modules as the program opens them: found beside the program, or missing.
// This program does not link the modules (the other camera tests do), and it is linked with the
// program's list of functions the modules share, so it takes the program's own path. The modules are
// opened once per process: each test runs in a process of its own.

#include "app/CSoundMedia.h"
#include "overlay/camera/CCameraMedia.h"
#include "overlay/camera/CProbeMarkerTracker.h"
#include "overlay/camera/CVideoCap.h"
#include "overlay/camera/CameraDevices.h"
#include "platform/fs/AppPaths.h"
#include "platform/log/InformationLog.h"
#include "platform/vendor/ProgramModule.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/platform/support/PlatTestFolder.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

class ProgramModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        InformationLog::Instance().SetSink([this](uint8_t /*kind*/, const std::string& line) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        });
    }
    void TearDown() override {
        InformationLog::Instance().SetSink({});
        SetExecutableFolderOverride({});
    }
    // The logged lines holding the text.
    size_t LinesWith(const std::string& text) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        size_t count = 0;
        for (const std::string& line : m_lines) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // With the marker module of the test build's folder `kind`, detections are the one that never sees
    // a marker, and the reason is logged once.
    void ExpectNoDetectionFrom(const std::string& kind, const std::string& reason) {
        SetExecutableFolderOverride(std::string(ORV_OTHER_MODULE_FOLDER) + "/" + kind);
        for (int round = 0; round < 2; ++round) {
            const std::unique_ptr<CProbeMarkerDetection> detection = MakeProbeMarkerDetection();
            ASSERT_NE(detection, nullptr);
            EXPECT_EQ(detection->GetAttemptsSinceDetection(), 100);
        }
        EXPECT_EQ(LinesWith("Probe marker tracking unavailable: " + reason), 1U);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

TEST_F(ProgramModulesTest, WithoutTheModulesThereIsNoCameraNoSoundAndNoDetectionAndTheLogSaysWhyOnce) {
    test::PlatTestFolder empty;
    SetExecutableFolderOverride(empty.Path());

    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(GetCameraDevicePaths().empty());
        EXPECT_EQ(AcquireVideoCap("/dev/video0"), nullptr);
        EXPECT_EQ(GetSoundMedia(), nullptr);
    }
    EXPECT_EQ(
        LinesWith(std::string("Video capture unavailable: ") + empty.Path() + "/" + kMediaModuleFileName),
        1U);
    EXPECT_EQ(LinesWith(std::string("Sounds unavailable: ") + empty.Path() + "/" + kMediaModuleFileName), 1U);

    // A capture made all the same fails to open, as a camera that does not open does.
    CVideoCap capture(0);
    const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
    while (capture.GetState() == CVideoCap::kOpening && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(capture.GetState(), CVideoCap::kOpenFailed);
    QImage target(32, 24, QImage::Format_RGB32);
    QPainter painter(&target);
    EXPECT_EQ(capture.Draw(painter, 0, 0, 32, 24, 0.0F, 0.0F, 1.0F, 1.0F, CVideoCap::kNoTint),
              CVideoCap::kOpenFailed);
    painter.end();

    // A tracker's detection that never sees a marker.
    for (int round = 0; round < 2; ++round) {
        const std::unique_ptr<CProbeMarkerDetection> detection = MakeProbeMarkerDetection();
        const QImage frame(64, 48, QImage::Format_BGR888);
        detection->ProcessFrame(frame.constBits(), 64, 48, static_cast<size_t>(frame.bytesPerLine()));
        EXPECT_EQ(detection->GetAttemptsSinceDetection(), 100);
    }
    EXPECT_EQ(LinesWith(std::string("Probe marker tracking unavailable: ") + empty.Path() + "/" +
                        kMarkerModuleFileName),
              1U);
}

TEST_F(ProgramModulesTest, BesideTheProgramTheModulesOpenAndShareTheProgramsLogAndFolder) {
    // The built modules' folder stands for the program's; it has no probe marker dictionary file.
    SetExecutableFolderOverride(ORV_MODULE_FOLDER);

    ASSERT_NE(GetCameraMedia(), nullptr);
    CSoundMedia* sounds = GetSoundMedia();
    ASSERT_NE(sounds, nullptr);
    const QUrl wave("qrc:/sounds/none.wav");
    EXPECT_EQ(sounds->MakeSoundEffect(wave, WaveSound{1, 8000, 8, {128, 128}})->GetSource(), wave);

    const std::unique_ptr<CProbeMarkerDetection> detection = MakeProbeMarkerDetection();
    QImage frame(64, 48, QImage::Format_BGR888);
    frame.fill(Qt::gray);
    detection->ProcessFrame(frame.constBits(), 64, 48, static_cast<size_t>(frame.bytesPerLine()));
    EXPECT_GT(detection->GetAttemptsSinceDetection(), 100) << "a detection ran";
    EXPECT_EQ(LinesWith("unavailable"), 0U);
    // The module read its dictionary from the program's folder and logged into the program's log.
    EXPECT_EQ(LinesWith(std::string("Probe marker dictionary not loaded (") + ORV_MODULE_FOLDER), 1U);
}

// The detection's entry is looked for once per process, so each broken module has a test of its own.
TEST_F(ProgramModulesTest, AModuleOfAnotherInterfaceVersionIsRefusedAndTheLogSaysWhyOnce) {
    ExpectNoDetectionFrom("stale",
                          std::string(ORV_OTHER_MODULE_FOLDER) + "/stale/" + kMarkerModuleFileName +
                              ": interface version " + std::to_string(kProgramModuleInterfaceVersion + 1) +
                              ", the program needs " + std::to_string(kProgramModuleInterfaceVersion));
}

TEST_F(ProgramModulesTest, AModuleThatMakesNoDetectionGivesNoneAndTheLogSaysWhyOnce) {
    ExpectNoDetectionFrom("null", std::string(kMarkerModuleFileName) + ": no detection made");
}

} // namespace
} // namespace orv

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
