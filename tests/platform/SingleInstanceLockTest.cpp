/*
 * Checks SingleInstanceLock, which lets only one copy run for each user data folder. The first
 * test holds the lock and shows that no setting of XDG_RUNTIME_DIR lets a second copy in. The
 * second test takes the lock in a forked child, kills the child with SIGKILL, and shows the lock
 * is free again.
 */
#include "platform/sync/SingleInstanceLock.h"

#include "platform/fs/AppPaths.h"
#include "tests/platform/support/PlatTestFolder.h"
#include "tests/platform/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv {
namespace {

using test::PlatTestFolder;
using test::ScopedEnvironment;

// The folder is created with mode 0700, private to the user, the way a run-time folder is expected
// to be.
std::string PrivateFolder(const PlatTestFolder& folder, const std::string& name) {
    const std::string path = folder.File(name);
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
}

// One copy per user data folder, however the copy was started: with the run-time folder, without it
// (a shell, cron, su) or with another one.
TEST(SingleInstanceLock, TheDataFolderIsLockedWhateverTheRunTimeFolderSays) {
    PlatTestFolder folder;
    const ScopedEnvironment data("XDG_DATA_HOME", folder.File("data"));
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", PrivateFolder(folder, "run"));

    SingleInstanceLock first;
    ASSERT_EQ(first.Acquire(), SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(first.GetPath(), folder.File("data/QZV Technologies/Orvilant/QZVTechnologies-OrvilantApp"));
    EXPECT_EQ(first.GetPath(), GetUserDataFolder() + "/" + SingleInstanceLock::kLockName);

    // Three cases: the variable unset, another private folder, and the test folder itself.
    for (const std::optional<std::string>& other :
         {std::optional<std::string>(), std::optional<std::string>(PrivateFolder(folder, "other-run")),
          std::optional<std::string>(folder.Path())}) {
        SCOPED_TRACE(other.value_or("(unset)"));
        runtime.Set(other);
        SingleInstanceLock second;
        EXPECT_EQ(second.Acquire(), SingleInstanceLock::Result::AlreadyRunning);
        EXPECT_FALSE(second.IsHeld());
    }
    first.Release();
    SingleInstanceLock next;
    EXPECT_EQ(next.Acquire(), SingleInstanceLock::Result::Acquired);
}

// The system drops the lock of a process that is killed outright: the next start is never blocked.
TEST(SingleInstanceLock, ACopyKilledWithSigkillNeverBlocksTheNextStart) {
    PlatTestFolder folder;
    const std::string path = folder.File("data/QZVTechnologies-OrvilantApp");
    int ready[2];
    // The pipe makes the parent wait until the child has reported whether it took the lock.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        SingleInstanceLock held;
        const char answer = held.Acquire(path) == SingleInstanceLock::Result::Acquired ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        // The child stays paused and never returns into gtest; only SIGKILL ends it.
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');

    SingleInstanceLock next;
    EXPECT_EQ(next.Acquire(path), SingleInstanceLock::Result::AlreadyRunning);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Reaping the child makes sure it is gone before the lock is tried again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(next.Acquire(path), SingleInstanceLock::Result::Acquired);
}

} // namespace
} // namespace orv
