#include "platform/sync/TeardownDeadline.h"

#include "platform/clock/FakeClock.h"
#include "platform/log/InformationLog.h"
#include "platform/sync/SingleInstanceLock.h"
#include "tests/platform/support/PlatTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

// Past the bound (on the fake clock, at once) the ender gets what the teardown was waiting for, and
// the watch waited the whole bound for it.
TEST(TeardownDeadline, PastTheBoundTheEnderIsToldWhatTheTeardownWaitedFor) {
    FakeClock clock;
    const ScopedClockInstall installed(clock);
    std::promise<std::string> told;
    {
        TeardownDeadline deadline(8s, "the sound effects",
                                  [&](const std::string& report) { told.set_value(report); });
        EXPECT_EQ(told.get_future().get(),
                  "The program did not end within 8000 ms; it was waiting for the sound effects.");
        EXPECT_TRUE(deadline.HasExpired());
    }
    EXPECT_EQ(clock.Pauses(), std::vector<Clock::Duration>{8s});
}

// A teardown that ends first ends the watch: the ender is never called, however long the bound.
TEST(TeardownDeadline, ATeardownThatEndsFirstEndsTheWatchWithoutTheEnder) {
    bool ended = false;
    {
        TeardownDeadline deadline(std::chrono::hours(1), "the frame's threads",
                                  [&](const std::string&) { ended = true; });
        deadline.SetStage("the application object");
        deadline.Finish();
        EXPECT_FALSE(deadline.HasExpired());
    }
    EXPECT_FALSE(ended);
}

// The program's own deadline: a process whose teardown waits for ever in a destructor ends anyway,
// with its exit code; its log, already closed by the teardown, says what it waited for, and the next
// start finds the one-running-copy lock free. The test's only time bound is ctest's own time-out.
TEST(TeardownDeadline, AProgramWhoseTeardownNeverEndsEndsAnywayLogsWhyAndFreesItsLock) {
    test::PlatTestFolder folder;
    const std::string lockPath = folder.File("QZVTechnologies-OrvilantApp");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstanceLock lock;
        if (lock.Acquire(lockPath) != SingleInstanceLock::Result::Acquired ||
            !InformationLog::Instance().OpenFile(folder.Path())) {
            ::_exit(90);
        }
        TeardownDeadline::StartForProcess(100ms);
        TeardownDeadline::SetProcessExitCode(7);
        TeardownDeadline::SetProcessStage("a destructor that never ends");
        InformationLog::Instance().CloseFile();
        // Stands for a global object whose destructor waits for a thread that never ends.
        std::promise<void> never;
        never.get_future().wait();
        ::_exit(91);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    std::ifstream log(folder.File("log.txt"));
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(
        text.find(" --- The program did not end within 100 ms; it was waiting for a destructor that never "
                  "ends.\n"),
        std::string::npos)
        << text;
    SingleInstanceLock next;
    EXPECT_EQ(next.Acquire(lockPath), SingleInstanceLock::Result::Acquired);
}

} // namespace
} // namespace orv
