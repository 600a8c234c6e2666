#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/SaveJournal.h"
#include "platform/log/InformationLog.h"

#include "tests/platform/support/ChildProcess.h"
#include "tests/platform/support/OwnRecords.h"
#include "tests/platform/support/PlatTestFolder.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orv {
namespace {

using test::BecomeUser;
using test::InChild;
using test::PlatTestFolder;

// Every test of this program keeps its records of writes in flight in a folder of its own.
class OwnRecordsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_folder = std::make_unique<PlatTestFolder>();
        m_records = std::make_unique<test::OwnRecords>(m_folder->File("data"));
    }
    void TearDown() override {
        m_records.reset();
        m_folder.reset();
    }

private:
    std::unique_ptr<PlatTestFolder> m_folder;
    std::unique_ptr<test::OwnRecords> m_records;
};

[[maybe_unused]] ::testing::Environment* const g_ownRecords =
    ::testing::AddGlobalTestEnvironment(new OwnRecordsEnvironment);

size_t EntriesIn(const std::string& folder) {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// Holds the file size limit low while alive, so that a large write fails half-way. SIGXFSZ is left
// as it is: the writer itself must keep the limit from killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        struct rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_saved {};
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

// A killed save's partial file goes at the next write, by this user's record of it; a live writer's stays,
// and so does every file beside the target that no record of this user names, whatever its name says
// (this host's, a process id that cannot run, another host's).
TEST(AtomicFileWriter, LeftoversOfAKilledWriterGoAtTheNextWriteAndALiveWritersStay) {
    PlatTestFolder folder;
    test::OwnRecords records(folder.File(".records"));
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
    ASSERT_EQ(EntriesIn(folder.Path()), 3U) << "the killed save left its temporary file";

    AtomicFileWriter live; // this process's own pending write must survive
    ASSERT_TRUE(live.Open(path));
    EXPECT_NE(live.GetTempPath().find(AtomicFileWriter::HostTag() + "-" + std::to_string(::getpid()) + "-"),
              std::string::npos);
    const std::string prefix = AtomicFileWriter::kTempPrefix;
    const std::string dead = "2147483647";
    const std::vector<std::string> kept = {
        prefix + AtomicFileWriter::HostTag() + "-" + dead + "-0", prefix + "other.host-" + dead + "-0",
        prefix + "other.host-" + std::to_string(child) + "-0", prefix + dead + "-0", prefix + "notapid"};
    for (const std::string& name : kept) {
        PlatTestFolder::WriteText(folder.File(name), "x");
    }
    ASSERT_TRUE(WriteFileAtomically(path, "saved again"));
    EXPECT_EQ(ReadWholeFile(path), "saved again");
    EXPECT_TRUE(std::filesystem::exists(live.GetTempPath()));
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(folder.File(name))) << name;
    }
    EXPECT_EQ(EntriesIn(folder.Path()), 3U + kept.size());
}

// The writer's rule under every user: a table of files, each saved once as this user (root when the
// tests run as root) and once as another user (a child that drops to `nobody`, only when running as
// root). Each row runs in a child of its own, which prepares the files (as root where it mounts a
// disk), becomes the user, saves and checks; SIGXFSZ is never touched by the test.
constexpr uid_t kOtherUser = 65534;  // nobody
constexpr uid_t kThirdUser = 4322;   // owns the group-shared file
constexpr gid_t kSharedGroup = 4321; // a group the other user is a member of, not its own

struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// The problems a row found, one per line; empty when the rule held.
class Problems {
public:
    void Expect(bool holds, const std::string& what) {
        if (!holds) {
            m_text += what + "\n";
        }
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Our own leftovers in a folder: partial or kept copies.
size_t LeftoversIn(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        count +=
            name.rfind(AtomicFileWriter::kTempPrefix, 0) == 0 || name.rfind(".orv-kept-", 0) == 0 ? 1 : 0;
    }
    return count;
}

// A child that writes `bytes` over the hard-linked file in place and, at `step` once `after` bytes
// of it are done, stops (SIGSTOP) or dies (SIGKILL). Answers its process id once it did.
AtomicFileWriter::InPlaceStep g_haltStep = AtomicFileWriter::InPlaceStep::kWriting;
uint64_t g_haltAfter = 0;
int g_haltSignal = SIGKILL;

pid_t WriteInPlaceUntil(const std::string& path, const std::string& bytes, AtomicFileWriter::InPlaceStep step,
                        uint64_t after, int signal) {
    const pid_t child = ::fork();
    if (child == 0) {
        g_haltStep = step;
        g_haltAfter = after;
        g_haltSignal = signal;
        AtomicFileWriter::SetInPlaceHook([](AtomicFileWriter::InPlaceStep at, uint64_t done) {
            if (at == g_haltStep && done >= g_haltAfter) {
                ::raise(g_haltSignal);
                g_haltStep = AtomicFileWriter::InPlaceStep::kKeeping; // once
            }
        });
        AtomicFileWriter writer;
        if (writer.Open(path) && writer.Write(bytes.data(), bytes.size())) {
            writer.Commit();
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    const bool halted =
        signal == SIGSTOP ? WIFSTOPPED(status) : WIFSIGNALED(status) && WTERMSIG(status) == signal;
    return halted ? child : -1;
}

// A journal is put back only once its writer is gone, over its own file through the name it was written
// through (at the program's start) or the name an opening uses (a file renamed since); once, with one line.
TEST(AtomicFileWriter, AJournalIsPutBackOverItsOwnFileOnceItsWriterIsGone) {
    const std::string old(size_t{3} << 20U, 'o');
    const std::string fresh(size_t{3} << 20U, 'n');
    struct Row {
        const char* name;
        int signal;
        // Changes the folder after the write halted; answers the name the file is expected under.
        std::function<std::string(PlatTestFolder& folder, pid_t writer)> change;
    };
    const Row rows[] = {
        {"writer killed", SIGKILL, [](PlatTestFolder& folder, pid_t) { return folder.File("board.ovp"); }},
        {"writer stopped, then killed", SIGSTOP,
         [](PlatTestFolder& folder, pid_t writer) {
             // While it runs its journal and its half-written file stay as they are.
             SaveJournal::SettleAll();
             SaveJournal::SettleFile(folder.File("board.ovp"));
             EXPECT_NE(ReadWholeFile(folder.File("board.ovp"), uint64_t{64} << 20U),
                       std::string(size_t{3} << 20U, 'o'));
             ::kill(writer, SIGKILL);
             ::waitpid(writer, nullptr, 0);
             return folder.File("board.ovp");
         }},
        {"the file renamed since", SIGKILL,
         [](PlatTestFolder& folder, pid_t) {
             std::filesystem::rename(folder.File("board.ovp"), folder.File("board renamed.ovp"));
             return folder.File("board renamed.ovp");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlatTestFolder folder;
        test::OwnRecords records(folder.File(".records"));
        const std::string path = folder.File("board.ovp");
        PlatTestFolder::WriteText(path, old);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(::link(path.c_str(), folder.File("other name.ovp").c_str()), 0);
        const ino_t inode = StatOf(path).st_ino;
        const pid_t writer = WriteInPlaceUntil(path, fresh, AtomicFileWriter::InPlaceStep::kWriting,
                                               uint64_t{1} << 20U, row.signal);
        ASSERT_GT(writer, 0);
        const std::string expected = row.change(folder, writer);

        std::vector<std::pair<uint8_t, std::string>> lines;
        InformationLog::Sink previous = InformationLog::Instance().SetSink(
            [&lines](uint8_t kind, const std::string& line) { lines.emplace_back(kind, line); });
        SaveJournal::SettleAll();          // the program's start
        SaveJournal::SettleFile(expected); // an opening
        SaveJournal::SettleFile(expected); // and another: no more lines
        InformationLog::Instance().SetSink(previous);

        std::string said;
        for (const auto& [kind, line] : lines) {
            said += line + "\n";
        }
        ASSERT_EQ(lines.size(), 1U) << said;
        EXPECT_EQ(lines[0].first, 0);
        EXPECT_NE(lines[0].second.find("The file \"" + expected +
                                       "\" was put back as it was before a save that did not finish."),
                  std::string::npos)
            << lines[0].second;
        EXPECT_EQ(ReadWholeFile(expected, uint64_t{64} << 20U), old);
        EXPECT_EQ(ReadWholeFile(folder.File("other name.ovp"), uint64_t{64} << 20U), old);
        EXPECT_EQ(StatOf(expected).st_ino, inode);
        EXPECT_EQ(StatOf(expected).st_nlink, 2U);
        EXPECT_EQ(StatOf(expected).st_mode & 07777, 0640U);
        EXPECT_EQ(LeftoversIn(folder.Path()), 0U);
    }
}

struct SaveResult {
    bool opened = false;
    bool saved = false;
    int error = 0;
    AtomicFileWriter::Refusal refusal = AtomicFileWriter::Refusal::kNone;
};

SaveResult Save(const std::string& path, const std::string& bytes) {
    SaveResult result;
    AtomicFileWriter writer;
    result.opened = writer.Open(path);
    result.refusal = writer.GetRefusal();
    result.saved = result.opened && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
    result.error = result.saved ? 0 : errno;
    return result;
}

struct WriterRow {
    const char* name;
    bool needsMount; // skipped where no disk can be mounted (not root)
    // Prepares the files under `root` as root (or as the one user running the tests), returns the
    // rows' check, which saves as the row's user and answers the problems.
    std::function<std::function<std::string()>(const std::string& root, uid_t owner, gid_t group)> prepare;
};

std::string WriteFile(const std::string& path, const std::string& text, uid_t owner, gid_t group,
                      mode_t mode) {
    PlatTestFolder::WriteText(path, text);
    if (::geteuid() == 0 && ::chown(path.c_str(), owner, group) != 0) {
        return "cannot give " + path + " its owner";
    }
    return ::chmod(path.c_str(), mode) == 0 ? std::string() : "cannot set the mode of " + path;
}

std::string MakeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    return ::chmod(path.c_str(), 0777) == 0 ? std::string() : "cannot open " + path + " to everyone";
}

const std::vector<WriterRow>& WriterRows() {
    static const std::vector<WriterRow> rows = {
        {"read-only", false,
         [](const std::string& root, uid_t owner, gid_t group) -> std::function<std::string()> {
             const std::string path = root + "/projects/read-only.orv";
             WriteFile(path, "old", owner, group, 0444);
             return [path, root] {
                 Problems problems;
                 const SaveResult result = Save(path, "new");
                 problems.Expect(!result.opened, "a read-only file was opened for writing");
                 problems.Expect(result.error == EACCES, "refused without EACCES");
                 problems.Expect(result.refusal == AtomicFileWriter::Refusal::kReadOnlyFile,
                                 "not refused as read-only");
                 problems.Expect(AtomicFileWriter::DescribeRefusal(result.refusal) ==
                                     " The file is read-only.",
                                 "the refusal does not say the file is read-only");
                 problems.Expect(ReadWholeFile(path) == "old", "the read-only file changed");
                 problems.Expect((StatOf(path).st_mode & 07777) == 0444, "the read-only file's mode changed");
                 problems.Expect(LeftoversIn(root + "/projects") == 0, "a partial file was left");
                 return problems.Text();
             };
         }},
        {"hard-linked", false,
         [](const std::string& root, uid_t owner, gid_t group) -> std::function<std::string()> {
             const std::string path = root + "/projects/linked.orv";
             const std::string other = root + "/shared drive/other name.orv";
             WriteFile(path, "old content, longer than the new", owner, group, 0664);
             ::link(path.c_str(), other.c_str());
             const ino_t inode = StatOf(path).st_ino;
             return [path, other, root, inode, owner] {
                 Problems problems;
                 problems.Expect(Save(path, "new").saved, "the hard-linked file was not saved");
                 problems.Expect(ReadWholeFile(path) == "new", "the saved name lacks the new content");
                 problems.Expect(ReadWholeFile(other) == "new", "the other name kept the old content");
                 problems.Expect(StatOf(path).st_ino == inode && StatOf(path).st_nlink == 2,
                                 "the file was split from its other name");
                 problems.Expect((StatOf(path).st_mode & 07777) == 0664 && StatOf(path).st_uid == owner,
                                 "the file's mode or owner changed");
                 problems.Expect(LeftoversIn(root + "/projects") == 0, "a partial or kept file was left");
                 return problems.Text();
             };
         }},
        {"group-shared", false,
         [](const std::string& root, uid_t /*owner*/, gid_t group) -> std::function<std::string()> {
             const std::string path = root + "/projects/group.orv";
             const uid_t third = ::geteuid() == 0 ? kThirdUser : ::geteuid();
             WriteFile(path, "old", third, group, 0660);
             return [path, root, group] {
                 Problems problems;
                 problems.Expect(Save(path, "new").saved, "the group-shared file was not saved");
                 problems.Expect(ReadWholeFile(path) == "new", "no new content");
                 problems.Expect((StatOf(path).st_mode & 07777) == 0660, "the mode changed");
                 problems.Expect(StatOf(path).st_gid == group, "the group changed");
                 problems.Expect(LeftoversIn(root + "/projects") == 0, "a partial file was left");
                 return problems.Text();
             };
         }},
        {"linked", false,
         [](const std::string& root, uid_t owner, gid_t group) -> std::function<std::string()> {
             // Two relative links in folders of different depths: each resolved from its own
             // folder leads to the target; the second resolved from the first's folder leads out.
             const std::string first = root + "/projects/project.orv";
             const std::string second = root + "/links/deeper/project.orv";
             const std::string target = root + "/shared drive/project.orv";
             MakeFolder(root + "/links");
             MakeFolder(root + "/links/deeper");
             WriteFile(target, "old", owner, group, 0640);
             ::symlink("../links/deeper/project.orv", first.c_str());
             ::symlink("../../shared drive/project.orv", second.c_str());
             return [first, second, target, root, group] {
                 Problems problems;
                 problems.Expect(Save(first, "new").saved, "the linked file was not saved");
                 problems.Expect(ReadWholeFile(target) == "new", "the target lacks the new content");
                 problems.Expect(S_ISLNK(StatOf(first).st_mode) && S_ISLNK(StatOf(second).st_mode),
                                 "a link was replaced by a file");
                 problems.Expect(std::filesystem::read_symlink(first) == "../links/deeper/project.orv" &&
                                     std::filesystem::read_symlink(second) ==
                                         "../../shared drive/project.orv",
                                 "a link leads elsewhere now");
                 problems.Expect((StatOf(target).st_mode & 07777) == 0640 && StatOf(target).st_gid == group,
                                 "the target's mode or group changed");
                 for (const char* folder : {"/projects", "/links/deeper", "/shared drive"}) {
                     problems.Expect(LeftoversIn(root + folder) == 0,
                                     std::string("a partial file was left in ") + folder);
                 }
                 return problems.Text();
             };
         }},
        {"full disk", true,
         [](const std::string& root, uid_t owner, gid_t group) -> std::function<std::string()> {
             const std::string disk = root + "/full";
             MakeFolder(disk);
             if (::unshare(CLONE_NEWNS) != 0 ||
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("none", disk.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
                 return {};
             }
             const std::string path = disk + "/project.orv";
             WriteFile(path, "old", owner, group, 0644);
             return [path, disk] {
                 Problems problems;
                 const SaveResult result = Save(path, std::string(size_t{256} << 10U, 'x'));
                 problems.Expect(result.opened && !result.saved, "a save larger than the disk did not fail");
                 problems.Expect(result.error == ENOSPC, "the failure is not a full disk");
                 problems.Expect(ReadWholeFile(path) == "old", "the old content was lost");
                 problems.Expect(LeftoversIn(disk) == 0, "a partial file was left");
                 return problems.Text();
             };
         }},
        {"hard-linked, the disk fills during the write in place", true,
         [](const std::string& root, uid_t owner, gid_t group) -> std::function<std::string()> {
             // 16 pages: the old file (2) fits; the file grown to the new size (25) does not. (The
             // journal and the new bytes wait in the user's own folder, elsewhere.)
             const std::string disk = root + "/full";
             MakeFolder(disk);
             if (::unshare(CLONE_NEWNS) != 0 ||
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("none", disk.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
                 return {};
             }
             const std::string path = disk + "/project.orv";
             const std::string other = disk + "/other name.orv";
             const std::string old(size_t{8} << 10U, 'o');
             WriteFile(path, old, owner, group, 0644);
             ::link(path.c_str(), other.c_str());
             return [path, other, disk, old] {
                 Problems problems;
                 const SaveResult result = Save(path, std::string(size_t{100} << 10U, 'n'));
                 problems.Expect(result.opened && !result.saved,
                                 "a write in place past the disk did not fail");
                 problems.Expect(result.error == ENOSPC, "the failure is not a full disk");
                 problems.Expect(ReadWholeFile(path) == old && ReadWholeFile(other) == old,
                                 "the old content was not put back under both names");
                 problems.Expect(StatOf(path).st_nlink == 2, "the file was split from its other name");
                 problems.Expect(LeftoversIn(disk) == 0, "a partial or kept file was left");
                 return problems.Text();
             };
         }},
        {"file-size limit", false,
         [](const std::string& root, uid_t owner, gid_t group) -> std::function<std::string()> {
             const std::string path = root + "/projects/limited.orv";
             WriteFile(path, "old", owner, group, 0644);
             return [path, root] {
                 Problems problems;
                 SaveResult result;
                 {
                     FileSizeLimit limit(rlim_t{64} << 10U);
                     result = Save(path, std::string(size_t{256} << 10U, 'x'));
                 }
                 problems.Expect(result.opened && !result.saved, "a save past the limit did not fail");
                 problems.Expect(result.error == EFBIG, "the failure is not the limit's");
                 problems.Expect(DescribeWriteError(result.error) == " The disk is full.",
                                 "the limit does not read as a full disk");
                 problems.Expect(ReadWholeFile(path) == "old", "the old content was lost");
                 problems.Expect(LeftoversIn(root + "/projects") == 0, "a partial file was left");
                 return problems.Text();
             };
         }},
    };
    return rows;
}

// Runs the row in a child: prepared as the tests' user, saved and checked as `saver` (this user when
// equal). Answers the problems, "skipped" when the row cannot run here.
std::string RunRow(const WriterRow& row, const std::string& root, bool asOther) {
    return InChild([&]() -> std::string {
        ::umask(022);
        const bool isRoot = ::geteuid() == 0;
        const uid_t owner = asOther || isRoot ? kOtherUser : ::geteuid();
        const gid_t group = isRoot ? kSharedGroup : ::getegid();
        const std::function<std::string()> check = row.prepare(root, isRoot ? owner : ::geteuid(), group);
        if (!check) {
            return "skipped";
        }
        // Each user's journals and records in a folder of the row's own.
        const std::string state = root + "/state";
        MakeFolder(state);
        ::chmod(state.c_str(), 01777);
        if (asOther && !BecomeUser(kOtherUser, kSharedGroup)) {
            return "the child could not become another user";
        }
        SetUserDataFolderOverride(state + "/" + std::to_string(::geteuid()));
        SaveJournal::SetStateFolderOverride(state + "/" + std::to_string(::geteuid()));
        return check();
    });
}

TEST(AtomicFileWriter, EveryUserRootIncludedGetsTheRuleForEveryKindOfFile) {
    const bool asRoot = ::getuid() == 0;
    std::vector<bool> users = {false};
    if (asRoot) {
        users.push_back(true);
    }
    for (bool asOther : users) {
        for (const WriterRow& row : WriterRows()) {
            SCOPED_TRACE(std::string(row.name) + (asOther ? ", as another user" : asRoot ? ", as root" : ""));
            PlatTestFolder root;
            // Folders the other user may write in: a refusal must come from the file, not the folder.
            ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
            for (const char* folder : {"/projects", "/shared drive"}) {
                ASSERT_EQ(MakeFolder(root.Path() + folder), "");
            }
            const std::string problems = RunRow(row, root.Path(), asOther);
            if (problems == "skipped") {
                EXPECT_TRUE(row.needsMount && !asRoot) << "only a disk of its own may be missing";
                continue;
            }
            EXPECT_EQ(problems, "");
        }
    }
    if (!asRoot) {
        GTEST_SKIP() << "not root: the other user's half and the full disk were not run";
    }
}

TEST(AtomicFileWriter, ALoopOfLinksIsRefused) {
    PlatTestFolder folder;
    const std::string loop = folder.File("loop.orv");
    ASSERT_EQ(::symlink("loop.orv", loop.c_str()), 0);
    AtomicFileWriter writer;
    EXPECT_FALSE(writer.Open(loop));
}

// A chain of relative links in different folders: each link is read from its own folder, so that a
// project reached through two links is saved where the last one leads, never beside the first.
TEST(AtomicFileWriter, EachRelativeLinkOfAChainIsReadFromItsOwnFolder) {
    PlatTestFolder root;
    for (const char* folder : {"projects", "links", "links/deep", "links/target", "target"}) {
        ASSERT_EQ(::mkdir(root.File(folder).c_str(), 0755), 0) << folder;
    }
    const std::string first = root.File("projects/board.orv");
    const std::string second = root.File("links/deep/board.orv");
    const std::string target = root.File("links/target/board.orv");
    PlatTestFolder::WriteText(target, "old");
    ASSERT_EQ(::symlink("../links/deep/board.orv", first.c_str()), 0);
    // Read from the first link's folder, this would lead to root/target/board.orv.
    ASSERT_EQ(::symlink("../target/board.orv", second.c_str()), 0);

    ASSERT_TRUE(WriteFileAtomically(first, "new"));
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_TRUE(S_ISLNK(StatOf(first).st_mode));
    EXPECT_TRUE(S_ISLNK(StatOf(second).st_mode));
    EXPECT_EQ(EntriesIn(root.File("target")), 0U);
    EXPECT_EQ(EntriesIn(root.File("links/target")), 1U);
}

} // namespace
} // namespace orv
