#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"

#include "tests/platform/support/PlatTestFolder.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv {
namespace {

using test::PlatTestFolder;

size_t EntriesIn(const std::string& folder) {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// Holds the file size limit low while alive, so that a large write fails half-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previous);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_saved {};
    void (*m_previous)(int) = nullptr;
};

TEST(AtomicFileWriter, TwoWritersOnOnePathNeverMix) {
    struct Case {
        const char* name;
        bool firstFails;
        bool secondFails;
        bool secondCommitsFirst;
        const char* expected; // "old", "first" or "second"
    };
    const Case cases[] = {
        {"both succeed, later commit wins", false, false, false, "second"},
        {"both succeed, reversed commit order", false, false, true, "first"},
        {"first fails", true, false, false, "second"},
        {"second fails", false, true, false, "first"},
        {"second fails and commits first", false, true, true, "first"},
        {"both fail", true, true, false, "old"},
    };
    const std::string big(300000, 'x'); // beyond the limit set below: the write fails half-way
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatTestFolder folder;
        const std::string path = folder.File("project.bin");
        ASSERT_TRUE(WriteFileAtomically(path, "old"));
        const std::string firstBytes = c.firstFails ? big : std::string(5000, 'a');
        const std::string secondBytes = c.secondFails ? big : std::string(7000, 'b');

        AtomicFileWriter first;
        AtomicFileWriter second;
        ASSERT_TRUE(first.Open(path));
        ASSERT_TRUE(second.Open(path));
        EXPECT_NE(first.GetTempPath(), second.GetTempPath());
        bool firstOk = false;
        bool secondOk = false;
        {
            FileSizeLimit limit(100000);
            // Interleaved halves: a shared temporary file would mix them.
            firstOk = first.Write(firstBytes.data(), firstBytes.size() / 2);
            secondOk = second.Write(secondBytes.data(), secondBytes.size() / 2);
            firstOk = firstOk && first.Write(firstBytes.data() + firstBytes.size() / 2,
                                             firstBytes.size() - firstBytes.size() / 2);
            secondOk = secondOk && second.Write(secondBytes.data() + secondBytes.size() / 2,
                                                secondBytes.size() - secondBytes.size() / 2);
        }
        if (c.secondCommitsFirst) {
            secondOk = second.Commit() && secondOk;
            firstOk = first.Commit() && firstOk;
        } else {
            firstOk = first.Commit() && firstOk;
            secondOk = second.Commit() && secondOk;
        }
        EXPECT_EQ(firstOk, !c.firstFails);
        EXPECT_EQ(secondOk, !c.secondFails);
        const std::string expected = std::string(c.expected) == "old"     ? std::string("old")
                                     : std::string(c.expected) == "first" ? firstBytes
                                                                          : secondBytes;
        EXPECT_TRUE(ReadWholeFile(path) == expected);
        EXPECT_EQ(EntriesIn(folder.Path()), 1U) << "no temporary file may be left";
    }
}

TEST(AtomicFileWriter, ADiscardedWriterLeavesTheTargetAndNoTemporaryFile) {
    PlatTestFolder folder;
    const std::string path = folder.File("settings.txt");
    ASSERT_TRUE(WriteFileAtomically(path, "kept"));
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("new", 3));
    }
    EXPECT_EQ(ReadWholeFile(path), "kept");
    EXPECT_EQ(EntriesIn(folder.Path()), 1U);
}

TEST(AtomicFileWriter, LeftoversOfAKilledWriterGoAtTheNextWriteAndALiveWritersStay) {
    PlatTestFolder folder;
    const std::string path = folder.File("project.bin");
    ASSERT_TRUE(WriteFileAtomically(path, "saved"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFileWriter writer;
        const bool opened = writer.Open(path) && writer.Write("half a save", 11);
        ::kill(::getpid(), SIGKILL); // dies mid-save: no destructor runs
        ::_exit(opened ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(EntriesIn(folder.Path()), 2U) << "the killed save left its temporary file";

    AtomicFileWriter live; // this process's own pending write must survive the sweep
    ASSERT_TRUE(live.Open(path));
    // A name of ours that belongs to no process id that can run is swept as well; other files stay.
    PlatTestFolder::WriteText(folder.File(std::string(AtomicFileWriter::kTempPrefix) + "2147483647-0"), "x");
    PlatTestFolder::WriteText(folder.File(".orv-partial-notapid"), "x");
    ASSERT_TRUE(WriteFileAtomically(path, "saved again"));
    EXPECT_EQ(ReadWholeFile(path), "saved again");
    EXPECT_TRUE(std::filesystem::exists(live.GetTempPath()));
    EXPECT_TRUE(std::filesystem::exists(folder.File(".orv-partial-notapid")));
    EXPECT_EQ(EntriesIn(folder.Path()), 3U);
}

// Runs `save` as a user other than root when the test runs as root (the mode of a file binds root
// to nothing), in a child whose umask would give a new file 0644; the child's exit code is save's.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kSharedGroup = 4321; // a group the other user is a member of, not its own

bool SaveAsOtherUser(const std::function<bool()>& save) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::umask(022);
        if (::getuid() == 0) {
            const gid_t groups[] = {kSharedGroup};
            if (::setgroups(1, groups) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) {
                ::_exit(2);
            }
        }
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not become another user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// A save keeps what the user set on the file: one made read-only is refused (EACCES, the program's
// "cannot create" error) and stays as it was; a group-shared one keeps its mode and group whatever
// the umask; one reached through a link is written where the link leads, and the link stays.
TEST(AtomicFileWriter, ASaveKeepsTheModeTheGroupAndTheLinkOfTheFileItReplaces) {
    PlatTestFolder root;
    // Folders the other user may write in: the refusal must come from the file, not the folder.
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    const std::string folder = root.File("projects");
    const std::string shared = root.File("shared drive");
    for (const std::string& made : {folder, shared}) {
        ASSERT_EQ(::mkdir(made.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(made.c_str(), 0777), 0);
    }
    const bool asRoot = ::getuid() == 0;
    const uid_t owner = asRoot ? kOtherUser : ::getuid();
    const gid_t group = asRoot ? kSharedGroup : ::getgid();
    auto makeFile = [&](const std::string& path, mode_t mode) {
        PlatTestFolder::WriteText(path, "old");
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    auto save = [](const std::string& path) {
        return SaveAsOtherUser([path] {
            AtomicFileWriter writer;
            if (!writer.Open(path)) {
                return false;
            }
            return writer.Write("new", 3) && writer.Commit();
        });
    };

    const std::string readOnly = folder + "/read-only.orv";
    makeFile(readOnly, 0444);
    EXPECT_FALSE(save(readOnly));
    EXPECT_EQ(ReadWholeFile(readOnly), "old");
    EXPECT_EQ(StatOf(readOnly).st_mode & 07777, 0444U);
    EXPECT_TRUE(SaveAsOtherUser([&readOnly] {
        AtomicFileWriter writer;
        return !writer.Open(readOnly) && errno == EACCES;
    }));

    const std::string groupShared = folder + "/group.orv";
    makeFile(groupShared, 0660);
    EXPECT_TRUE(save(groupShared));
    EXPECT_EQ(ReadWholeFile(groupShared), "new");
    EXPECT_EQ(StatOf(groupShared).st_mode & 07777, 0660U);
    EXPECT_EQ(StatOf(groupShared).st_gid, group);

    const std::string target = shared + "/linked.orv";
    const std::string link = folder + "/linked.orv";
    makeFile(target, 0640);
    ASSERT_EQ(::symlink("../shared drive/linked.orv", link.c_str()), 0);
    EXPECT_TRUE(save(link));
    EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0640U);
    EXPECT_EQ(StatOf(target).st_gid, group);
    // No partial file is left on either side.
    EXPECT_EQ(EntriesIn(shared), 1U);
    EXPECT_EQ(EntriesIn(folder), 3U);

    // A loop of links is refused, not followed for ever.
    const std::string loop = folder + "/loop.orv";
    ASSERT_EQ(::symlink("loop.orv", loop.c_str()), 0);
    AtomicFileWriter writer;
    EXPECT_FALSE(writer.Open(loop));
}

} // namespace
} // namespace orv
