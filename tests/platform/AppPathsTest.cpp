/*
 * Tests the platform path functions: executable, user data, user cache and per-process temp
 * folders, and unique temp files. Each test sets the environment variables it depends on through
 * ScopedEnvironment, and clears any process-wide override it installs so later tests see the
 * derived paths. The temp-folder tests point TMPDIR at a test folder, and fork children to check
 * cleanup after a normal exit and the removal of stale folders left by processes that have ended.
 */
#include "platform/fs/AppPaths.h"

#include "tests/platform/support/PlatTestFolder.h"
#include "tests/platform/support/ScopedEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv {
namespace {

using test::PlatTestFolder;
using test::ScopedEnvironment;

TEST(AppPaths, ExecutableFolderIsTheTestProgramsFolder) {
    // On Linux this link names the running test binary, so its parent is the folder expected.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetExecutableFolder(), exe.parent_path().string());
    // The override's trailing slash is dropped. An empty override restores the derived folder.
    SetExecutableFolderOverride("/opt/orvilant/");
    EXPECT_EQ(GetExecutableFolder(), "/opt/orvilant");
    SetExecutableFolderOverride("");
    EXPECT_EQ(GetExecutableFolder(), exe.parent_path().string());
}

TEST(AppPaths, UserDataFolderFollowsXdgDataHome) {
    // The trailing slash of XDG_DATA_HOME is dropped before the application's two folder levels
    // are appended.
    ScopedEnvironment dataHome("XDG_DATA_HOME", "/data/home/");
    EXPECT_EQ(GetUserDataFolder(), "/data/home/QZV Technologies/Orvilant");
    // With XDG_DATA_HOME unset, the folder falls back to HOME/.local/share.
    dataHome.Set(std::nullopt);
    const ScopedEnvironment home("HOME", "/home/someone");
    EXPECT_EQ(GetUserDataFolder(), "/home/someone/.local/share/QZV Technologies/Orvilant");
    // An override wins over the environment.
    SetUserDataFolderOverride("/elsewhere");
    EXPECT_EQ(GetUserDataFolder(), "/elsewhere");
    // Overrides are process-wide, so this one is cleared for the tests that follow.
    SetUserDataFolderOverride("");
}

// The scan dump's folder is on disk under the user's cache, whatever TMPDIR says; a relative
// XDG_CACHE_HOME is not one (the XDG rules), so the default serves.
TEST(AppPaths, UserCacheFolderFollowsXdgCacheHomeAndNeverTheTempFolder) {
    const ScopedEnvironment home("HOME", "/home/someone");
    // TMPDIR is set to an unrelated path so that any use of it by the cache folder would show.
    const ScopedEnvironment temp("TMPDIR", "/run/shm");
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", std::nullopt);
    struct Case {
        const char* cacheHome; // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"/var/cache/me/", "/var/cache/me/QZV Technologies/Orvilant"},
        {"relative/cache", "/home/someone/.cache/QZV Technologies/Orvilant"},
        {"", "/home/someone/.cache/QZV Technologies/Orvilant"},
        {nullptr, "/home/someone/.cache/QZV Technologies/Orvilant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cacheHome != nullptr ? c.cacheHome : "(unset)");
        // An absolute value is used as given. Relative, empty or unset values all fall back to
        // HOME/.cache.
        cacheHome.Set(c.cacheHome != nullptr ? std::optional<std::string>(c.cacheHome) : std::nullopt);
        EXPECT_EQ(GetUserCacheFolder(), c.expected);
    }
    SetUserCacheFolderOverride("/elsewhere/");
    EXPECT_EQ(GetUserCacheFolder(), "/elsewhere");
    SetUserCacheFolderOverride("");
}

TEST(AppPaths, ProcessTempFolderIsPrivateAndPerProcess) {
    PlatTestFolder folder;
    const ScopedEnvironment temp("TMPDIR", folder.Path());
    // TMPDIR, then a per-user folder ending in the uid, then the pid: uid 1000 and pid 4242 end in
    // "-1000/4242".
    const std::string expected =
        folder.Path() + "/orvilant-" + std::to_string(::getuid()) + "/" + std::to_string(::getpid());
    EXPECT_EQ(GetProcessTempFolder(), expected);
    ASSERT_TRUE(EnsureProcessTempFolder());
    struct stat info {};
    ASSERT_EQ(::stat(expected.c_str(), &info), 0);
    // Only the owner may read, write or enter it.
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    // A per-user folder that is a link (planted by someone else) is refused.
    std::filesystem::remove_all(folder.Path() + "/orvilant-" + std::to_string(::getuid()));
    std::filesystem::create_directory(folder.File("elsewhere"));
    std::filesystem::create_directory_symlink(folder.File("elsewhere"),
                                              folder.Path() + "/orvilant-" + std::to_string(::getuid()));
    EXPECT_FALSE(EnsureProcessTempFolder());
}

TEST(AppPaths, TempFolderGoesAtShutdownAndStaleOnesOfDeadProcessesAtTheNextStart) {
    PlatTestFolder folder;
    const ScopedEnvironment temp("TMPDIR", folder.Path());
    const std::string perUser = folder.Path() + "/orvilant-" + std::to_string(::getuid());
    ASSERT_TRUE(EnsureProcessTempFolder());
    PlatTestFolder::WriteText(GetProcessTempFolder() + "/stv0001.tmp", "cells");
    // Removal takes the file written inside along with the folder.
    ASSERT_TRUE(RemoveProcessTempFolder());
    EXPECT_FALSE(std::filesystem::exists(GetProcessTempFolder()));

    // A run that ends in order leaves no temp folder behind.
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        const bool made = EnsureProcessTempFolder();
        PlatTestFolder::WriteText(GetProcessTempFolder() + "/stv0003.tmp", "cells");
        // std::exit, unlike _exit, runs static destructors and atexit handlers. The status is 0
        // only if the child made its folder and saw it.
        std::exit(made && std::filesystem::exists(GetProcessTempFolder()) ? 0 : 1);
    }
    int runStatus = 0;
    ASSERT_EQ(::waitpid(run, &runStatus, 0), run);
    ASSERT_TRUE(WIFEXITED(runStatus));
    EXPECT_EQ(WEXITSTATUS(runStatus), 0);
    // After that child's normal exit, the folder named by its pid must be gone.
    EXPECT_FALSE(std::filesystem::exists(perUser + "/" + std::to_string(run)));

    // A process that has ended, one that runs (the test's parent) and a name that is no process id.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string dead = perUser + "/" + std::to_string(child);
    // The test's parent is still running, so its folder counts as live.
    const std::string live = perUser + "/" + std::to_string(::getppid());
    const std::string other = perUser + "/not-a-process";
    for (const std::string& stale : {dead, live, other}) {
        std::filesystem::create_directories(stale);
        PlatTestFolder::WriteText(stale + "/stv0002.tmp", "cells");
    }
    // Only the ended process's folder goes; the live one and the name that is no pid keep their
    // files.
    RemoveStaleProcessTempFolders();
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live + "/stv0002.tmp"));
    EXPECT_TRUE(std::filesystem::exists(other + "/stv0002.tmp"));
}

TEST(AppPaths, UniqueTempFilesAreNewEmptyFilesWithThePrefix) {
    PlatTestFolder folder;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        // The folder is passed with a trailing slash, then the prefix.
        const std::optional<std::string> path = CreateUniqueTempFile(folder.Path() + "/", "stv");
        ASSERT_TRUE(path);
        const std::string name = std::filesystem::path(*path).filename().string();
        // 11 characters are "stv", four more characters, and ".tmp".
        EXPECT_EQ(name.size(), 11U) << name;
        EXPECT_TRUE(name.starts_with("stv") && name.ends_with(".tmp")) << name;
        EXPECT_EQ(std::filesystem::file_size(*path), 0U);
        // insert returns false for a name already seen, so all 50 names must differ.
        EXPECT_TRUE(names.insert(name).second);
    }
    // A folder that does not exist gives no file.
    EXPECT_EQ(CreateUniqueTempFile(folder.File("missing"), "stv"), std::nullopt);
}

} // namespace
} // namespace orv
