#include "app/CSoundEffectPlayer.h"
#include "support/QtTestApplication.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace orv {
namespace {

// The program's whole life with its sounds, as a process: the application object, the sounds made
// and all three started, then the process ends at once, while the sound system may still be
// starting them, through the destructors of the player, the application object and every global
// object. A teardown that waits for a thread of the sound system would leave the process running.
[[noreturn]] void RunAndEndWhileTheSoundsStart() {
    int argc = 1;
    char name[] = "sound-exit";
    char* argv[] = {name, nullptr};
    {
        QApplication application(argc, argv);
        CSoundEffectPlayer player;
        player.LoadEffects();
        for (const int32_t id : {CSoundEffectPlayer::kDeviceConnectSound, CSoundEffectPlayer::kSetupSound,
                                 CSoundEffectPlayer::kScanEndSound}) {
            if (player.GetEffect(id) == nullptr) {
                std::exit(2); // a sound of the program's own was not read
            }
            player.Play(id);
        }
        QCoreApplication::processEvents();
    }
    std::exit(0);
}

size_t ThreadsOfThisProcess() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The sounds are read by the program itself: loading them leaves no thread of the sound system
// decoding a file, which a process ending at that moment would have to wait for.
TEST(SoundEffectExit, LoadingTheSoundsStartsNoThread) {
    testing::EnsureTestApplication();
    CSoundEffectPlayer player;
    const size_t before = ThreadsOfThisProcess();
    player.LoadEffects();
    for (const int32_t id : {CSoundEffectPlayer::kDeviceConnectSound, CSoundEffectPlayer::kSetupSound,
                             CSoundEffectPlayer::kScanEndSound}) {
        EXPECT_NE(player.GetEffect(id), nullptr) << id;
    }
    EXPECT_EQ(ThreadsOfThisProcess(), before);
}

// Each run is a process of its own that must end by itself; ctest's time-out is the only bound.
TEST(SoundEffectExit, AProcessEndedWhileItsSoundsStartEndsEveryTime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EXIT(RunAndEndWhileTheSoundsStart(), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace orv
