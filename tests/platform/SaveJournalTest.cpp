// The journal of a save in place is the writing user's own: tried as a second local user (with a real
// entry in the user database) who shares a folder with the project's owner or sends them a project would
// attack it, nothing that user puts beside the project is read, put back, renamed or removed, no lock of
// theirs decides what the owner reads, and no open or save lists the folder. Other programs opening a
// file whose save goes on wait for it, and are told whose save did not finish; a mark with no live save
// on a whole file is ignored. A journal folder that cannot hold the old bytes refuses a save in place
// before the file is touched.

#include "platform/fs/SaveJournal.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"

#include "tests/platform/support/ChildProcess.h"
#include "tests/platform/support/FittedKeptCopy.h"
#include "tests/platform/support/InPlaceWriter.h"
#include "tests/platform/support/OwnRecords.h"
#include "tests/platform/support/PlatTestFolder.h"
#include "tests/platform/support/ReadLockHolder.h"
#include "tests/platform/support/SecondUser.h"
#include "tests/platform/support/ToldLines.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::DeadKeptName;
using test::FittedKeptCopy;
using test::HasSaveMark;
using test::JournalCount;
using test::kOwner;
using test::kSecondUser;
using test::kSharedGroup;
using test::LeftoversIn;
using test::OwnRecords;
using test::PlatTestFolder;
using test::ReadBytes;
using test::RunAsOwner;
using test::RunAsSecondUser;
using test::ShellQuoted;
using test::StatOf;
using test::ToldLines;
using test::WriteInPlaceUntil;
using Step = AtomicFileWriter::InPlaceStep;

// A project that is no whole number of blocks, its bytes all different.
std::string ProjectBytes(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed)) % 251);
    }
    return bytes;
}

void Own(const std::string& path, uid_t user, gid_t group, mode_t mode) {
    EXPECT_EQ(::chown(path.c_str(), user, group), 0) << path;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A project of the owner's in a folder the second user may write too, with a second name in the owner's
// own folder. The project's folder: a folder open to all with the sticky bit (1777, the second user's, as
// a folder they shared), a group folder (2775) of the group both are in, or a group folder whose group may
// write and enter but not list it (2735): an open or a save that lists the folder fails there.
enum class FolderKind { kGroup, kSticky, kUnlisted };

struct SharedProject {
    SharedProject(PlatTestFolder& root, FolderKind kind)
        : shared(root.File("shared")), boards(shared + "/boards"), project(boards + "/Board.ovp"),
          owners(root.File("owner")), otherName(owners + "/Board.ovp"), autostart(owners + "/autostart"),
          seconds(root.File("second")), bytes(ProjectBytes(5 * 4096 + 123, 7)) {
        Own(root.Path(), 0, 0, 0755);
        for (const std::string& folder : {shared, boards, owners, autostart, seconds}) {
            fs::create_directories(folder);
        }
        Own(owners, kOwner, kOwner, 0755);
        Own(autostart, kOwner, kOwner, 0755);
        Own(seconds, kSecondUser, kSecondUser, 0755);
        switch (kind) {
        case FolderKind::kSticky:
            Own(shared, 0, 0, 01777);
            Own(boards, kSecondUser, kSecondUser, 01777);
            break;
        case FolderKind::kGroup:
            Own(shared, 0, kSharedGroup, 02775);
            Own(boards, kOwner, kSharedGroup, 02775);
            break;
        case FolderKind::kUnlisted:
            Own(shared, 0, kSharedGroup, 02775);
            Own(boards, 0, kSharedGroup, 02735);
            break;
        }
        PlatTestFolder::WriteText(project, bytes);
        Own(project, kOwner, kSharedGroup, 0644);
        EXPECT_EQ(::link(project.c_str(), otherName.c_str()), 0);
    }

    // The second user puts the bytes in the file (made as that user).
    bool Plant(const std::string& path, const std::string& content) const {
        const std::string staged = seconds + "/staged";
        PlatTestFolder::WriteText(staged, content);
        ::chmod(staged.c_str(), 0644);
        return RunAsSecondUser("cat " + ShellQuoted(staged) + " > " + ShellQuoted(path));
    }

    std::string shared;
    std::string boards;
    std::string project;
    std::string owners;
    std::string otherName;
    std::string autostart;
    std::string seconds;
    std::string bytes;
};

// Every file below the folders, by inode: what must not change.
struct Seen {
    uid_t owner;
    off_t size;
    timespec modified;
    mode_t mode;
    ino_t parent;
};
using Snapshot = std::map<std::pair<dev_t, ino_t>, Seen>;

Snapshot Take(const std::vector<std::string>& folders) {
    Snapshot snapshot;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat info {};
            struct stat parent {};
            if (::lstat(it->path().c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
                ::lstat(it->path().parent_path().c_str(), &parent) == 0) {
                snapshot[{info.st_dev, info.st_ino}] = {info.st_uid, info.st_size, info.st_mtim, info.st_mode,
                                                        parent.st_ino};
            }
        }
    }
    return snapshot;
}

// The problems with what changed between the snapshots: a file changed or gone, or made by the owner
// anywhere but in the folder `allowed` (by inode).
std::string Changed(const Snapshot& before, const Snapshot& after, ino_t allowed) {
    std::string problems;
    for (const auto& [key, seen] : before) {
        const auto now = after.find(key);
        if (now == after.end()) {
            problems += "a file (inode " + std::to_string(key.second) + ") is gone\n";
        } else if (now->second.size != seen.size || now->second.mode != seen.mode ||
                   now->second.modified.tv_sec != seen.modified.tv_sec ||
                   now->second.modified.tv_nsec != seen.modified.tv_nsec) {
            problems += "a file (inode " + std::to_string(key.second) + ") was changed\n";
        }
    }
    for (const auto& [key, seen] : after) {
        if (before.count(key) == 0 && seen.owner == kOwner && seen.parent != allowed) {
            problems += "the owner's program made a file (inode " + std::to_string(key.second) +
                        ") outside the project's folder\n";
        }
    }
    return problems;
}

// The file's bytes as the program's open reads them; "<not opened: ...>" when it does not.
std::string OpenedBytes(const std::string& path) {
    const SaveJournal::Reading reading = SaveJournal::OpenForReading(path);
    if (reading.fd < 0) {
        return "<not opened:" +
               (reading.unfinishedBy.empty() ? DescribeWriteError(errno)
                                             : " unfinished by " + reading.unfinishedBy) +
               ">";
    }
    std::string bytes(reading.size, '\0');
    const bool read = ReadAllAt(reading.fd, bytes.data(), bytes.size(), 0);
    ::close(reading.fd);
    return read ? bytes : "<unreadable>";
}

// Sets the extended attribute on the file (as root: any file).
void SetAttribute(const std::string& path, const char* name, const std::string& value) {
    EXPECT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << path << " " << name;
}

// The mark of a save by the second user, of a process that does not run, whose digests fit nothing.
std::string DeadSecondUsersMark() {
    return "1 " + std::to_string(kSecondUser) + " - 2147483646 1 3 4 5 6";
}

constexpr int kHeldStep = 1;

// What the second user holds while the owner works: a read lock on the project, and a flock on their own
// file beside it, in a child of the test's that is that user; released when the holder is destroyed.
class HeldLocks {
public:
    HeldLocks(const std::string& project, const std::string& beside) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(m_release), 0);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            char byte = 0;
            const int file = test::BecomeUser(kSecondUser, kSharedGroup)
                                 ? ::open(project.c_str(), O_RDONLY | O_CLOEXEC)
                                 : -1;
            const int other = ::open(beside.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            if (file < 0 || other < 0 || ::fcntl(file, F_SETLK, &lock) != 0 || ::flock(other, LOCK_EX) != 0 ||
                ::write(ready[1], "l", 1) != 1) {
                ::_exit(1);
            }
            const ssize_t ignored = ::read(m_release[0], &byte, 1);
            static_cast<void>(ignored);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        m_held = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~HeldLocks() {
        const ssize_t ignored = ::write(m_release[1], "r", 1);
        static_cast<void>(ignored);
        ::waitpid(m_child, nullptr, 0);
        ::close(m_release[0]);
        ::close(m_release[1]);
    }
    HeldLocks(const HeldLocks&) = delete;
    HeldLocks& operator=(const HeldLocks&) = delete;
    bool Held() const { return m_held; }

private:
    pid_t m_child = -1;
    int m_release[2] = {-1, -1};
    bool m_held = false;
};

// A second user who may write the project's folder (a group folder 2775, one the owner may not list
// 2735, or a sticky folder 1777) but not the project places files beside it; the project's owner (an
// ordinary user) then starts the program, opens the project, saves another file into that folder and saves
// the project in place. In every row: the project (under both names) holds the owner's own bytes, every
// file beside it stays as it was (nothing created, renamed or removed but the owner's own saved file), the
// owner is told one line at most, and the owner's journal folder is empty afterwards.
TEST(SaveJournal, NothingAnotherUserPutsBesideAProjectIsTakenAndNoOpenListsTheFolder) {
    if (!test::MakeUserDatabaseEntries()) {
        GTEST_SKIP() << "not root (or no useradd): the second user cannot be made";
    }
    struct Row {
        const char* name;
        // Prepares (as root and as the second user) before the owner works.
        std::function<void(const SharedProject&)> plant;
        // Done while the owner's save in place has its journal whole (may be empty).
        std::function<void(const SharedProject&)> duringSave;
        bool locksHeld; // the second user's locks are held while the owner works
    };
    // The second user's bytes in a copy fitted to the project: the file's first block, then every level
    // lower: a sweep that believed it would put those bytes back.
    const auto evil = [](const SharedProject& p) {
        std::string bytes = p.bytes;
        for (size_t i = 4096; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(bytes[i] - 50);
        }
        return FittedKeptCopy(p.project, bytes);
    };
    // What a received folder carries: a copy fitted to the project under a hidden copy's name, and a copy of
    // the project marked as saved by the second user, with the earlier versions' mark naming that copy.
    const auto makeReceived = [evil](const SharedProject& p, const std::string& folder) {
        fs::create_directories(folder);
        const std::string kept = folder + "/" + DeadKeptName(0);
        PlatTestFolder::WriteText(kept, evil(p));
        const std::string marked = folder + "/Board copy.ovp";
        PlatTestFolder::WriteText(marked, p.bytes);
        SetAttribute(marked, "user.orv.kept", p.boards + "/" + DeadKeptName(0));
        SetAttribute(marked, SaveJournal::kMarkName, DeadSecondUsersMark());
        SetAttribute(kept, "user.orv.kept", p.boards + "/" + DeadKeptName(0));
        EXPECT_EQ(
            std::system(("chown -R " + std::to_string(kSecondUser) + " " + ShellQuoted(folder)).c_str()), 0);
    };
    const Row rows[] = {
        {"a received tar --xattrs folder with a kept copy fitted to the project",
         [&](const SharedProject& p) {
             makeReceived(p, p.seconds + "/received");
             const std::string tar = p.seconds + "/received.tar";
             EXPECT_TRUE(RunAsSecondUser("cd " + ShellQuoted(p.seconds + "/received") +
                                         " && tar --xattrs -cf " + ShellQuoted(tar) + " " +
                                         ShellQuoted(DeadKeptName(0)) + " 'Board copy.ovp'"));
             // Unpacked by the second user into the folder they share (a group member may).
             EXPECT_TRUE(RunAsSecondUser("cd " + ShellQuoted(p.boards) +
                                         " && tar --xattrs --xattrs-include='user.*' -xf " +
                                         ShellQuoted(tar) + " --no-same-owner"));
         },
         nullptr, false},
        {"cp -a of the same",
         [&](const SharedProject& p) {
             makeReceived(p, p.seconds + "/received");
             const std::string from = p.seconds + "/received/";
             EXPECT_TRUE(RunAsSecondUser("cp -a " + ShellQuoted(from + DeadKeptName(0)) + " " +
                                         ShellQuoted(from + "Board copy.ovp") + " " + ShellQuoted(p.boards)));
         },
         nullptr, false},
        {"a file renamed into a kept copy's name",
         [&](const SharedProject& p) {
             // The owner copied a file there; the second user renames it (where the folder lets them).
             const std::string copy = p.boards + "/Board backup.ovp";
             PlatTestFolder::WriteText(copy, evil(p));
             Own(copy, kOwner, kSharedGroup, 0644);
             RunAsSecondUser("mv " + ShellQuoted(copy) + " " + ShellQuoted(p.boards + "/" + DeadKeptName(2)));
         },
         nullptr, false},
        {"a copy with the file's group, made in a setgid folder",
         [&](const SharedProject& p) { EXPECT_TRUE(p.Plant(p.boards + "/" + DeadKeptName(3), evil(p))); },
         nullptr, false},
        {"a sparse copy claiming 1 TiB",
         [&](const SharedProject& p) {
             const std::string path = p.boards + "/" + DeadKeptName(4);
             EXPECT_TRUE(p.Plant(path, FittedKeptCopy(p.project, std::string(), uint64_t{1} << 40U)));
             EXPECT_TRUE(RunAsSecondUser("truncate -s 1T " + ShellQuoted(path)));
         },
         nullptr, false},
        {"another user's file renamed over the journal's old place during a save", nullptr,
         [](const SharedProject& p) {
             const std::string theirs = p.boards + "/theirs.ovp";
             EXPECT_TRUE(p.Plant(theirs, "the second user's bytes"));
             EXPECT_TRUE(RunAsSecondUser("mv " + ShellQuoted(theirs) + " " +
                                         ShellQuoted(p.boards + "/" + DeadKeptName(5))));
         },
         false},
        {"another user's read lock on the project and a flock on a file beside it", nullptr, nullptr, true},
        {"1,000 files named like kept copies in a folder of 20,000",
         [&](const SharedProject& p) {
             const std::string copy = p.seconds + "/copy";
             PlatTestFolder::WriteText(copy, evil(p));
             ::chmod(copy.c_str(), 0644);
             // Made as the second user, in a child of the test's.
             const std::string copyBytes = evil(p);
             EXPECT_EQ(test::InChild(
                           [&]() -> std::string {
                               for (int i = 0; i < 20000; ++i) {
                                   const std::string name =
                                       i < 1000 ? DeadKeptName(1000 + i) : "file-" + std::to_string(i);
                                   PlatTestFolder::WriteText(p.boards + "/" + name,
                                                             i < 1000 ? copyBytes : "");
                               }
                               return std::string();
                           },
                           kSecondUser, kSharedGroup),
                       "");
         },
         nullptr, false},
    };
    const std::string fresh = std::string(5 * 4096 + 700, 'n');
    for (const FolderKind kind : {FolderKind::kGroup, FolderKind::kSticky, FolderKind::kUnlisted}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(kind == FolderKind::kSticky  ? "sticky folder 1777: "
                                     : kind == FolderKind::kGroup ? "group folder 2775: "
                                                                  : "unlisted folder 2735: ") +
                         row.name);
            PlatTestFolder root;
            const SharedProject p(root, kind);
            if (row.plant) {
                row.plant(p);
            }
            std::unique_ptr<HeldLocks> locks;
            if (row.locksHeld) {
                locks = std::make_unique<HeldLocks>(p.project, p.boards + "/their lock");
                ASSERT_TRUE(locks->Held());
            }
            const Snapshot before = Take({p.shared});
            const ino_t folder = StatOf(p.boards).st_ino;
            const std::string state = p.owners + "/state";
            const bool saveRefused = row.locksHeld;
            const std::function<void(const SharedProject&)> duringSave = row.duringSave;

            const std::string said = RunAsOwner(
                [&]() -> std::string {
                    const OwnRecords records(state);
                    ToldLines told;
                    std::string problems;
                    SaveJournal::SettleAll(); // the program's start
                    const std::string opened = OpenedBytes(p.project);
                    if (opened != p.bytes) {
                        problems +=
                            "the open did not read the owner's project: " + opened.substr(0, 60) + "\n";
                    }
                    if (!WriteFileAtomically(p.boards + "/notes.txt", "notes")) {
                        problems += "the other file was not saved\n";
                    }
                    AtomicFileWriter::SetInPlaceHook([](Step step, uint64_t) {
                        if (step == Step::kKept) {
                            test::Stop(kHeldStep);
                        }
                    });
                    AtomicFileWriter writer;
                    const bool saved =
                        writer.Open(p.project) && writer.Write(fresh.data(), fresh.size()) && writer.Commit();
                    AtomicFileWriter::SetInPlaceHook(nullptr);
                    if (saved == saveRefused) {
                        problems += std::string("the save in place ") + (saved ? "went on" : "was refused") +
                                    ":" + writer.DescribeOpenFailure() + DescribeWriteError(errno) + "\n";
                    }
                    if (saveRefused &&
                        writer.DescribeOpenFailure() != " The file is locked by another program.") {
                        problems += "refused as:" + writer.DescribeOpenFailure() + "\n";
                    }
                    SaveJournal::SettleAll(); // the next start
                    if (JournalCount() != 0) {
                        problems += "a journal was left\n";
                    }
                    if (told.Lines().size() > 1) {
                        problems += "more than one line:\n" + told.Text();
                    }
                    return problems;
                },
                [&](int step) {
                    if (step == kHeldStep && duringSave) {
                        duringSave(p);
                    }
                });
            locks.reset();

            EXPECT_EQ(said, "");
            const std::string expected = saveRefused ? p.bytes : fresh;
            EXPECT_TRUE(ReadBytes(p.project) == expected && ReadBytes(p.otherName) == expected)
                << "the project is not the owner's own";
            EXPECT_EQ(StatOf(p.otherName).st_nlink, 2U);
            // Only the owner's own saved file is new; the project's changes are the owner's save.
            Snapshot after = Take({p.shared});
            after.erase({StatOf(p.project).st_dev, StatOf(p.project).st_ino});
            Snapshot earlier = before;
            earlier.erase({StatOf(p.project).st_dev, StatOf(p.project).st_ino});
            after.erase({StatOf(p.boards + "/notes.txt").st_dev, StatOf(p.boards + "/notes.txt").st_ino});
            EXPECT_EQ(Changed(earlier, after, folder), "");
            EXPECT_EQ(after.size(), earlier.size() + (duringSave ? 1 : 0))
                << "a file beside the project was made or removed";
            EXPECT_EQ(ReadBytes(p.boards + "/notes.txt"), "notes");
            EXPECT_FALSE(fs::exists(p.boards + "/Board (before an unfinished save).ovp"));
        }
    }
}

// Another program's open of a file whose save in place goes on waits (a bounded time) while its writer
// lives, and reads nothing meanwhile; once the writer is gone with the file torn, it is not read and the
// user is told whose save did not finish, until that user's own program puts it back. A file whose mark
// names a writer that is gone but that holds one of its two contents whole (the write ended between its
// last steps, or the file was received so) is read, and the mark removed.
TEST(SaveJournal, AnotherProgramsOpenWaitsForALiveSaveAndNeverReadsATornOne) {
    PlatTestFolder root;
    const std::string old = std::string(size_t{3} << 20U, 'o');
    const std::string fresh = std::string(size_t{2} << 20U, 'n') + "end";
    const std::string path = root.File("board.ovp");
    PlatTestFolder::WriteText(path, old);
    ASSERT_EQ(::link(path.c_str(), root.File("other.ovp").c_str()), 0);
    const std::string writers = root.File("writer");
    const pid_t writer = WriteInPlaceUntil(path, fresh, Step::kWriting, uint64_t{1} << 20U, SIGSTOP, writers);
    ASSERT_GT(writer, 0);
    if (!HasSaveMark(path)) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        GTEST_SKIP() << "the test disk keeps no user extended attributes";
    }
    static int waits = 0;
    waits = 0;
    SaveJournal::SetStepHook([](SaveJournal::Step step, uint64_t) {
        waits += step == SaveJournal::Step::kWaitingForSave ? 1 : 0;
    });
    {
        const OwnRecords records(root.File("another program"));
        EXPECT_EQ(OpenedBytes(root.File("other.ovp")), "<not opened: The file is being saved elsewhere.>");
        EXPECT_GT(waits, 0);
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        const std::string name = ::getpwuid(::geteuid())->pw_name;
        EXPECT_EQ(OpenedBytes(root.File("other.ovp")), "<not opened: unfinished by " + name + ">");
        EXPECT_TRUE(HasSaveMark(path));
    }
    SaveJournal::SetStepHook(nullptr);
    {
        const OwnRecords records(writers); // the writer's own program
        ToldLines told;
        EXPECT_TRUE(OpenedBytes(root.File("other.ovp")) == old);
        EXPECT_EQ(told.Lines().size(), 1U) << told.Text();
        EXPECT_FALSE(HasSaveMark(path));
        EXPECT_EQ(JournalCount(), 0U);
    }
    // Killed after the new bytes were whole: a whole file, its mark left.
    ASSERT_GT(WriteInPlaceUntil(path, fresh, Step::kWritten, 0, SIGKILL, writers), 0);
    ASSERT_TRUE(HasSaveMark(path));
    {
        const OwnRecords records(root.File("another program"));
        ToldLines told;
        EXPECT_TRUE(OpenedBytes(path) == fresh);
        EXPECT_FALSE(HasSaveMark(path)) << "the mark of a whole file was not removed";
        EXPECT_TRUE(told.Lines().empty()) << told.Text();
    }
    {
        const OwnRecords records(writers);
        SaveJournal::SettleAll();
        EXPECT_EQ(JournalCount(), 0U);
        EXPECT_TRUE(ReadBytes(path) == fresh);
    }
}

// A save in place whose journal folder cannot hold the old bytes (a full small disk, a read-only one) is
// refused before the file is touched, with the reason; an ordinary save (a new file, then a rename) goes
// on. Root only: the disks are mounted in a mount namespace of the test's own.
TEST(SaveJournal, ASaveInPlaceWhoseJournalCannotBeKeptIsRefusedBeforeTheFileIsTouched) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: no disk can be mounted";
    }
    for (const char* options : {"size=64k", "size=1m,ro"}) {
        SCOPED_TRACE(options);
        PlatTestFolder root;
        const std::string problems = test::InChild([&]() -> std::string {
            const std::string state = root.File("state");
            fs::create_directories(state);
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("none", state.c_str(), "tmpfs",
                        std::string(options).find("ro") != std::string::npos ? MS_RDONLY : 0,
                        "size=64k") != 0) {
                return "no tmpfs";
            }
            SetUserDataFolderOverride(root.File("records"));
            SaveJournal::SetStateFolderOverride(state);
            const std::string path = root.File("board.ovp");
            const std::string old(size_t{256} << 10U, 'o');
            PlatTestFolder::WriteText(path, old);
            const struct stat before = StatOf(path);
            std::string text;
            {
                AtomicFileWriter writer;
                if (!writer.Open(path)) {
                    text += "the ordinary save was refused\n";
                }
            }
            if (::link(path.c_str(), root.File("other.ovp").c_str()) != 0) {
                return "no link";
            }
            AtomicFileWriter writer;
            if (writer.Open(path)) {
                return text + "a save in place was let start\n";
            }
            const std::string reason = writer.DescribeOpenFailure();
            if (reason.find(" Its earlier content cannot be kept while it is saved in place: the program's "
                            "own folder \"" +
                            state +
                            "/QZV Technologies/Orvilant/save journals\" cannot be made "
                            "or written.") != 0) {
                text += "reason: " + reason + "\n";
            }
            const struct stat after = StatOf(path);
            if (ReadBytes(path) != old || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
                text += "the file was touched\n";
            }
            if (!LeftoversIn(root.Path()).empty()) {
                text += "a partial file was left\n";
            }
            if (!WriteFileAtomically(root.File("settings.txt"), "x")) {
                text += "an ordinary save did not go on\n";
            }
            return text;
        });
        EXPECT_EQ(problems, "");
    }
}

// Hidden copies and marks of earlier versions that no record of this user names are never read, put back
// or removed: the user is told once a folder that one lies there, however many there are and however
// often the file is opened.
TEST(SaveJournal, AnEarlierVersionsCopyBesideAFileIsLeftAndToldOnceAFolder) {
    PlatTestFolder root;
    const OwnRecords records(root.File("records"));
    std::vector<std::string> projects;
    for (int i = 0; i < 3; ++i) {
        const std::string path = root.File("board" + std::to_string(i) + ".ovp");
        PlatTestFolder::WriteText(path, "the owner's project " + std::to_string(i));
        const std::string kept = root.File(DeadKeptName(i));
        PlatTestFolder::WriteText(kept, FittedKeptCopy(path, "someone else's bytes"));
        if (::setxattr(path.c_str(), "user.orv.kept", kept.data(), kept.size(), 0) != 0) {
            GTEST_SKIP() << "the test disk keeps no user extended attributes";
        }
        projects.push_back(path);
    }
    ToldLines told;
    for (int again = 0; again < 2; ++again) {
        for (size_t i = 0; i < projects.size(); ++i) {
            EXPECT_EQ(OpenedBytes(projects[i]), "the owner's project " + std::to_string(i));
        }
    }
    ASSERT_EQ(told.Lines().size(), 1U) << told.Text();
    EXPECT_NE(told.Lines()[0].find("was left as it is"), std::string::npos) << told.Text();
    EXPECT_EQ(LeftoversIn(root.Path()).size(), 3U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(fs::exists(root.File(DeadKeptName(i))));
    }
}

// The journal folder is the user's own: made with mode 0700 (a folder of that name left open to others is
// closed), and a link in its place, or a folder of another user's, is never used: a save in place is then
// refused before the file is touched.
TEST(SaveJournal, TheJournalFolderIsTheUsersOwnAndNoLink) {
    PlatTestFolder root;
    const std::string state = root.File("state");
    const OwnRecords records(root.File("records"));
    SaveJournal::SetStateFolderOverride(state);
    const std::string journals = state + "/QZV Technologies/Orvilant/save journals";
    fs::create_directories(journals);
    ASSERT_EQ(::chmod(journals.c_str(), 0777), 0);
    ASSERT_EQ(SaveJournal::Folder(), journals);
    EXPECT_EQ(StatOf(journals).st_mode & 0777, 0700U);

    const std::string path = root.File("board.ovp");
    PlatTestFolder::WriteText(path, "old");
    ASSERT_EQ(::link(path.c_str(), root.File("other.ovp").c_str()), 0);
    const std::string elsewhere = root.File("elsewhere");
    fs::create_directories(elsewhere);
    fs::remove_all(journals);
    ASSERT_EQ(::symlink(elsewhere.c_str(), journals.c_str()), 0);
    struct Row {
        const char* name;
        std::function<bool()> make;
    };
    const Row rows[] = {
        {"a link in its place", [] { return true; }},
        {"another user's folder",
         [&] {
             fs::remove(journals);
             fs::create_directories(journals);
             return ::geteuid() == 0 && ::chown(journals.c_str(), kSecondUser, kSecondUser) == 0;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.make()) {
            continue;
        }
        EXPECT_EQ(SaveJournal::Folder(), "");
        AtomicFileWriter writer;
        EXPECT_FALSE(writer.Open(path));
        EXPECT_EQ(writer.GetRefusal(), AtomicFileWriter::Refusal::kNoJournal);
        EXPECT_EQ(ReadBytes(path), "old");
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// Another program's read lock on a torn file, or on the user's journal folder's neighbours, changes
// nothing: the writing user's next opening puts the old bytes back and reads them.
TEST(SaveJournal, AReadersLockNeitherSkipsAPutBackNorMakesAnOpenReadATornFile) {
    PlatTestFolder root;
    const OwnRecords records(root.File("records"));
    const std::string old(size_t{3} << 20U, 'o');
    const std::string path = root.File("board.ovp");
    PlatTestFolder::WriteText(path, old);
    ASSERT_EQ(::link(path.c_str(), root.File("other.ovp").c_str()), 0);
    ASSERT_GT(WriteInPlaceUntil(path, std::string(size_t{2} << 20U, 'n'), Step::kWriting, uint64_t{1} << 20U,
                                SIGKILL),
              0);
    std::optional<test::ReadLockHolder> reader(std::in_place, path);
    ASSERT_TRUE(reader->Held());
    ToldLines told;
    EXPECT_TRUE(OpenedBytes(root.File("other.ovp")) == old);
    EXPECT_EQ(told.Lines().size(), 1U) << told.Text();
    EXPECT_EQ(JournalCount(), 0U);
    reader.reset();
    EXPECT_TRUE(ReadBytes(path) == old);
}

} // namespace
} // namespace orv
