/*
 * Checks where the hand-held probe's socket is placed and how its folders are guarded.
 * GetHandHeldProbePipePath uses the XDG_RUNTIME_DIR folder when it is this user's private, real
 * folder. It passes that folder over when it is sticky-shared, open to group or others, owned by
 * another user or a link, and uses a per-user folder instead: the parent of the process temp
 * folder override, made or closed to 0700, and refused outright when a link stands in its place.
 * GetUserRuntimeFolder must pass over the same unfit folders. Each test works under a fresh
 * mkdtemp folder, and the last one starts a real listener and has a child process running as uid
 * 65534 try to connect.
 */
#include "protocol/pipe/CNamedPipeListenerManager.h"

#include "platform/fs/AppPaths.h"
#include "tests/platform/support/ScopedEnvironment.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv {
namespace {

class PipePath : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/orv-pipepath-XXXXXX";
        // mkdtemp fills in the XXXXXX in place and makes the folder with mode 0700, owned by this
        // user; a failed ASSERT here stops the test before its body runs.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    void TearDown() override {
        // The override is cleared before the folder is removed, so no later test resolves a path
        // below a deleted folder.
        SetProcessTempFolderOverride({});
        const std::string command = "rm -rf '" + m_folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // Each test sets its own run-time folder, or none.
    test::ScopedEnvironment m_runtime{"XDG_RUNTIME_DIR", std::nullopt};
    std::string m_folder;
};

TEST_F(PipePath, TheRuntimeFolderComesFirst) {
    m_runtime.Set(m_folder);
    // The mkdtemp folder is private and this user's own, so it qualifies and the socket name is
    // joined straight onto it.
    EXPECT_EQ(GetHandHeldProbePipePath(), m_folder + "/Halvion_Pipe_Handheld");
}

TEST_F(PipePath, ElseThePerUserTempFolderIsMadePrivateAndMustBeThisUsersOwn) {
    m_runtime.Set(std::nullopt);
    // The per-user folder is the parent of the override: with an override of perUser/<pid>, the
    // pipe lands in perUser, not in the pid folder.
    const std::string perUser = m_folder + "/orvilant-" + std::to_string(getuid());
    SetProcessTempFolderOverride(perUser + "/" + std::to_string(getpid()));
    EXPECT_EQ(GetHandHeldProbePipePath(), perUser + "/Halvion_Pipe_Handheld");
    struct stat info {};
    ASSERT_EQ(lstat(perUser.c_str(), &info), 0);
    // Only the permission bits are compared; 0700 leaves the folder to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A link planted at the per-user name is refused.
    const std::string planted = m_folder + "/planted";
    ASSERT_EQ(mkdir((m_folder + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((m_folder + "/elsewhere").c_str(), planted.c_str()), 0);
    // The parent of planted/1 is a symlink rather than a folder, and the lookup answers with an
    // empty string instead of following it.
    SetProcessTempFolderOverride(planted + "/1");
    EXPECT_EQ(GetHandHeldProbePipePath(), "");
}

// Run-time folders another user could reach or plant into: none is used (nor changed), the pipe goes
// to the program's own per-user folder.
TEST_F(PipePath, ARuntimeFolderOpenToOthersOrNotThisUsersIsPassedOver) {
    const std::string perUser = m_folder + "/orvilant-" + std::to_string(getuid());
    SetProcessTempFolderOverride(perUser + "/" + std::to_string(getpid()));
    const std::string runtime = m_folder + "/run";
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        bool link;
    };
    const Case cases[] = {{"shared, sticky", 01777, false, false},
                          {"group may enter", 0710, false, false},
                          {"others may read", 0704, false, false},
                          {"another user's", 0700, true, false},
                          {"a link to a private folder", 0700, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the name and a possible link target are removed first, so each case starts from
        // nothing, whatever the last case left.
        ASSERT_EQ(std::system(("rm -rf '" + runtime + "' '" + runtime + "-target'").c_str()), 0);
        const std::string made = c.link ? runtime + "-target" : runtime;
        ASSERT_EQ(mkdir(made.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask and does not set the sticky bit, so chmod sets the
        // exact mode of each case afterwards.
        ASSERT_EQ(chmod(made.c_str(), c.mode), 0);
        if (c.link) {
            ASSERT_EQ(symlink(made.c_str(), runtime.c_str()), 0);
        }
        if (c.otherOwner) {
            // Giving the folder to uid 65534 needs root; without it only this case is skipped and
            // the loop goes on.
            if (getuid() != 0) {
                continue;
            }
            ASSERT_EQ(chown(made.c_str(), 65534, 65534), 0);
        }
        m_runtime.Set(runtime);
        EXPECT_EQ(GetHandHeldProbePipePath(), perUser + "/Halvion_Pipe_Handheld");
        // rfind(m_folder, 0) is npos only when the result does not start with m_folder, so no
        // folder under the test folder, the unfit runtime folder included, was taken.
        EXPECT_EQ(GetUserRuntimeFolder().rfind(m_folder, 0), std::string::npos)
            << "the lock's folder passes it over too";
        struct stat info {};
        ASSERT_EQ(lstat(made.c_str(), &info), 0);
        // The 07777 mask keeps the sticky bit, so 01777 must read back whole; lstat reads the real
        // folder, not a link to it.
        EXPECT_EQ(info.st_mode & 07777, c.mode) << "never changed";
        ASSERT_EQ(lstat(perUser.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700U);
    }
}

TEST_F(PipePath, TheProgramsOwnFolderLeftOpenIsClosedTo0700) {
    m_runtime.Set(std::nullopt);
    const std::string perUser = m_folder + "/orvilant-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(perUser.c_str(), 0700), 0);
    // chmod after mkdir makes the folder truly 0777 whatever the umask.
    ASSERT_EQ(chmod(perUser.c_str(), 0777), 0);
    SetProcessTempFolderOverride(perUser + "/" + std::to_string(getpid()));
    EXPECT_EQ(GetHandHeldProbePipePath(), perUser + "/Halvion_Pipe_Handheld");
    struct stat info {};
    ASSERT_EQ(lstat(perUser.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700U);
}

// Whether another user (uid 65534) can connect to the socket at `path`: a child that drops to that
// user tries.
bool AnotherUserConnects(const std::string& path) {
    const pid_t child = fork();
    // In the child, setgid must come before setuid: once the uid is dropped, the group can no
    // longer be changed. Exit 2 means the switch failed, 1 that the connect was refused, 0 that it
    // succeeded.
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and at most size - 1 bytes are copied, so sun_path stays
        // zero-terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        _exit(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not become another user";
    // True only for a normal exit with status 0, that is, a connect that succeeded.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PipePath, UnderASharedRuntimeFolderTheSocketIsThisUsersAloneInTheOwnFolder) {
    // The child can switch to uid 65534 only when the test runs as root.
    if (getuid() != 0) {
        GTEST_SKIP() << "another user is needed";
    }
    const std::string shared = m_folder + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    // mkdtemp made m_folder 0700; 0755 lets the other user pass through it, so only the per-user
    // folder and the socket's own mode can stop it.
    ASSERT_EQ(chmod(m_folder.c_str(), 0755), 0);
    m_runtime.Set(shared);
    // With umask 0, a socket mode of 0600 shows that the listener sets the mode itself instead of
    // leaning on the umask.
    const mode_t umask0 = umask(0);
    const std::string perUser = m_folder + "/orvilant-" + std::to_string(getuid());
    SetProcessTempFolderOverride(perUser + "/" + std::to_string(getpid()));
    {
        // A null target and no path make the listener use its default location, which the
        // environment and the override steer here.
        CNamedPipeListenerManager manager(nullptr);
        ASSERT_TRUE(manager.Start());
        ASSERT_EQ(manager.WaitUntilSettled(std::chrono::seconds(10)),
                  CNamedPipeListenerManager::State::Listening);
        const std::string socketPath = perUser + "/Halvion_Pipe_Handheld";
        struct stat info {};
        ASSERT_EQ(lstat(socketPath.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600U) << "whatever the umask";
        // Nothing was created in the shared folder either.
        EXPECT_NE(lstat((shared + "/Halvion_Pipe_Handheld").c_str(), &info), 0);
        EXPECT_FALSE(AnotherUserConnects(socketPath));

        // The check itself: the same socket in a folder open to all would let the other user in.
        ASSERT_EQ(chmod(perUser.c_str(), 0777), 0);
        ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
        EXPECT_TRUE(AnotherUserConnects(socketPath));
    }
    // The inner block has already destroyed the manager, so the listener is gone before the old
    // umask returns.
    umask(umask0);
}

} // namespace
} // namespace orv
