// The journal of a write in place, settled by what its file is when the writer is gone: put back over a
// file its write could have left torn, through whichever of the file's names is opened; never over a
// file written since, nor over one made read-only. And the write's lock, which keeps two writers in
// place of one file apart, and the record that has a killed write's partial file removed wherever it is.

#include "platform/fs/AppPaths.h"
#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/SaveJournal.h"
#include "platform/log/InformationLog.h"

#include "tests/platform/support/ChildProcess.h"
#include "tests/platform/support/InPlaceWriter.h"
#include "tests/platform/support/OwnRecords.h"
#include "tests/platform/support/PlatTestFolder.h"
#include "tests/platform/support/ReadLockHolder.h"
#include "tests/platform/support/ToldLines.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::HasSaveMark;
using test::InChild;
using test::JournalCount;
using test::JournalIn;
using test::LeftoversIn;
using test::OwnRecords;
using test::PlatTestFolder;
using test::ReadBytes;
using test::StatOf;
using test::ToldLines;
using test::WriteInPlaceUntil;
using Step = AtomicFileWriter::InPlaceStep;

constexpr uid_t kOtherUser = 65534; // nobody

// A file with a name in each of two folders, "boards" and "shared" (as a project kept in one folder
// and linked into a shared one).
struct TwoNames {
    explicit TwoNames(PlatTestFolder& root, const std::string& content, mode_t folderMode = 0755)
        : boards(root.File("boards")), shared(root.File("shared")), first(boards + "/board.ovp"),
          second(shared + "/board.ovp") {
        for (const std::string& folder : {boards, shared}) {
            fs::create_directories(folder);
            ::chmod(folder.c_str(), folderMode);
        }
        PlatTestFolder::WriteText(first, content);
        ::chmod(first.c_str(), 0644);
        ::link(first.c_str(), second.c_str());
    }
    std::string boards;
    std::string shared;
    std::string first;
    std::string second;
};

const std::string kOld(size_t{3} << 20U, 'o');
const std::string kNew = std::string(size_t{2} << 20U, 'n') + std::string(size_t{2} << 20U, 'N') + "end";

// The kept copy of a writer that died is settled by what the file is when a later program opens it
// through its other name: the old bytes go back over a file that write left torn, a file that holds the
// old or the new bytes whole only loses the copy, and a file written since stays while its old bytes
// become a plain file beside it. The user is told once of what was done, naming the files.
TEST(KeptCopy, IsSettledByWhatItsFileIsWhenOpenedThroughItsOtherName) {
    struct Row {
        const char* name;
        Step step;
        uint64_t after;
        // Changes the file after the writer died (may be empty).
        std::function<void(const TwoNames& names, const std::string& kept)> change;
        const char* expected; // "old", "new", or the bytes written since
        bool putBack;         // the old bytes went back over the file
        const char* told;     // a part of the one line told, empty for none
        bool plainFile;       // the old bytes are in a plain file beside the first name
    };
    const std::string other = "a backup of the board, copied over it";
    const Row rows[] = {
        {"killed with the copy whole, the file untouched", Step::kKept, 0, nullptr, "old", false, "", false},
        {"killed with the new bytes whole, the copy not yet removed", Step::kWritten, 0, nullptr, "new",
         false, "", false},
        {"killed 2 MB into the copy over the file", Step::kWriting, uint64_t{2} << 20U, nullptr, "old", true,
         "\" was put back as it was before a save that did not finish.", false},
        {"torn, then made read-only (by its owner; root obeys it as well)", Step::kWriting,
         uint64_t{2} << 20U,
         [](const TwoNames& names, const std::string&) { ::chmod(names.first.c_str(), 0444); }, "torn", false,
         " could not be put back as it was before a save that did not finish. The file is read-only.", true},
        {"torn, then written over in place by another program", Step::kWriting, uint64_t{2} << 20U,
         [&other](const TwoNames& names, const std::string&) {
             PlatTestFolder::WriteText(names.first, other);
         },
         other.c_str(), false, " was changed after a save of it did not finish, so it was left as it is.",
         true},
        {"new whole, then written over in place by another program", Step::kWritten, 0,
         [&other](const TwoNames& names, const std::string&) {
             PlatTestFolder::WriteText(names.first, other);
         },
         other.c_str(), false, " was changed after a save of it did not finish, so it was left as it is.",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlatTestFolder root;
        OwnRecords records(root.File("records"));
        const TwoNames names(root, kOld);
        const ino_t inode = StatOf(names.first).st_ino;
        ASSERT_GT(WriteInPlaceUntil(names.first, kNew, row.step, row.after, SIGKILL, std::string()), 0);
        const std::string kept = JournalIn();
        ASSERT_FALSE(kept.empty());
        ASSERT_TRUE(HasSaveMark(names.second)) << "the file does not name its kept copy";
        const std::string torn = ReadBytes(names.second);
        if (row.change) {
            row.change(names, kept);
        }
        const std::string before = ReadBytes(names.second);

        ToldLines told;
        SaveJournal::SettleFile(names.second); // an opening through the other name
        SaveJournal::SettleFile(names.second);
        SaveJournal::SettleFile(names.first); // and then through the first
        const std::vector<std::string> lines = told.Lines();

        const std::string expected = std::string(row.expected) == "old"    ? kOld
                                     : std::string(row.expected) == "new"  ? kNew
                                     : std::string(row.expected) == "torn" ? torn
                                                                           : std::string(row.expected);
        EXPECT_TRUE(ReadBytes(names.first) == expected && ReadBytes(names.second) == expected);
        EXPECT_EQ(before == expected, !row.putBack) << "the file was written although it was not to be";
        EXPECT_EQ(StatOf(names.second).st_ino, inode);
        EXPECT_EQ(StatOf(names.second).st_nlink, 2U);
        EXPECT_TRUE(LeftoversIn(names.boards).empty() && LeftoversIn(names.shared).empty());
        EXPECT_FALSE(HasSaveMark(names.second) && std::string(row.expected) != "torn");
        const std::string plain = names.shared + "/board (before an unfinished save).ovp";
        EXPECT_EQ(fs::exists(plain), row.plainFile);
        if (row.plainFile) {
            EXPECT_TRUE(ReadBytes(plain) == kOld) << "the plain file is not the old content whole";
            EXPECT_EQ(StatOf(plain).st_mode & 07777, 0644U);
        }
        if (std::string(row.told).empty()) {
            EXPECT_TRUE(lines.empty()) << told.Text();
            continue;
        }
        ASSERT_EQ(lines.size(), 1U) << told.Text();
        EXPECT_NE(lines[0].find(row.told), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("The file \"" + names.second + "\""), std::string::npos) << lines[0];
        if (row.plainFile) {
            EXPECT_NE(lines[0].find("Its earlier content is in \"" + plain + "\"."), std::string::npos)
                << lines[0];
        }
    }
}

// The journal of a writer that is still at work (stopped in its copy over the file) is its own: no
// opening settles it, and it is put back once that writer is gone.
TEST(KeptCopy, AJournalOfALiveWriterIsLeftAloneUntilItsWriterIsGone) {
    PlatTestFolder root;
    OwnRecords records(root.File("records"));
    const TwoNames names(root, kOld);
    const pid_t writer =
        WriteInPlaceUntil(names.first, kNew, Step::kWriting, uint64_t{2} << 20U, SIGSTOP, std::string());
    ASSERT_GT(writer, 0);
    ASSERT_FALSE(JournalIn().empty());
    const std::string torn = ReadBytes(names.first);
    {
        ToldLines told;
        SaveJournal::SettleFile(names.first);
        SaveJournal::SettleAll();
        EXPECT_TRUE(told.Lines().empty()) << told.Text();
    }
    EXPECT_EQ(JournalCount(), 1U);
    EXPECT_TRUE(ReadBytes(names.first) == torn) << "written under a live writer";
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ToldLines told;
    SaveJournal::SettleFile(names.first);
    ASSERT_EQ(told.Lines().size(), 1U) << told.Text();
    EXPECT_NE(told.Lines()[0].find("was put back"), std::string::npos) << told.Text();
    EXPECT_TRUE(ReadBytes(names.second) == kOld);
    EXPECT_EQ(JournalCount(), 0U);
    EXPECT_FALSE(HasSaveMark(names.first));
}

// The put-back after a write in place that fails (here past the file-size limit, as on a full disk)
// leaves the old bytes under both names; run as an ordinary user (nobody, when the tests run as root).
TEST(KeptCopy, AFailedWriteInPlacePutsTheOldBytesBackWithoutRoot) {
    PlatTestFolder root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0777), 0);
    const std::string problems = InChild(
        [&root]() -> std::string {
            SetUserDataFolderOverride(root.File("records"));
            SaveJournal::SetStateFolderOverride(root.File("state"));
            const std::string old(size_t{8} << 10U, 'o');
            const std::string fresh(size_t{256} << 10U, 'n');
            const std::string path = root.File("board.ovp");
            const std::string other = root.File("other name.ovp");
            PlatTestFolder::WriteText(path, old);
            if (::link(path.c_str(), other.c_str()) != 0) {
                return "no link";
            }
            std::string text = ::geteuid() == 0 ? "still root\n" : "";
            AtomicFileWriter writer;
            if (!writer.Open(path) || !writer.Write(fresh.data(), fresh.size())) {
                return text + "could not start the save";
            }
            // The old bytes and their kept copy fit under the limit, the new bytes do not.
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t{64} << 10U;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool saved = writer.Commit();
            const int error = errno;
            if (saved || error != EFBIG) {
                text += "the write past the limit did not fail with EFBIG\n";
            }
            if (DescribeWriteError(error) != " The disk is full.") {
                text += "the failure does not read as a full disk\n";
            }
            if (ReadBytes(path) != old || ReadBytes(other) != old) {
                text += "the old bytes were not put back under both names\n";
            }
            if (StatOf(path).st_nlink != 2) {
                text += "the file was split from its other name\n";
            }
            if (!LeftoversIn(root.Path()).empty()) {
                text += "a partial or kept file was left\n";
            }
            return text;
        },
        kOtherUser);
    EXPECT_EQ(problems, "");
}

// Two programs writing one hard-linked file in place at the same moment (the first held in its copy
// over the file by its step hook): the second waits for the first or is refused with a reason, the file
// ends as one save whole under both names, and no writer says it saved what is not there.
TEST(KeptCopy, TwoWritersInPlaceOfOneFileNeverMix) {
    enum class Second { kOpensWhileTheFirstWrites, kCommitsWhileTheFirstWrites, kCommitsAsTheFirstGoesOn };
    struct Row {
        const char* name;
        Second second;
        bool secondSaves;
    };
    const Row rows[] = {
        {"the second opens while the first writes", Second::kOpensWhileTheFirstWrites, false},
        {"the second commits while the first writes", Second::kCommitsWhileTheFirstWrites, false},
        {"the second commits as the first goes on", Second::kCommitsAsTheFirstGoesOn, true},
    };
    const std::string firstBytes(size_t{5} << 20U, 'a');
    const std::string secondBytes(size_t{4} << 20U, 'b');
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlatTestFolder root;
        OwnRecords records(root.File("records"));
        const TwoNames names(root, kOld);
        // The second writer: opens (and writes its temporary file), says so, commits on the word.
        int ready[2];
        int go[2];
        int said[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(said), 0);
        const auto startSecond = [&] {
            const pid_t child = ::fork();
            if (child == 0) {
                SetUserDataFolderOverride(root.File("second records"));
                AtomicFileWriter writer;
                std::string text;
                if (!writer.Open(names.second)) {
                    text = "refused at open:" + AtomicFileWriter::DescribeRefusal(writer.GetRefusal());
                } else if (!writer.Write(secondBytes.data(), secondBytes.size())) {
                    text = "write failed";
                }
                char byte = 0;
                if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &byte, 1) != 1) {
                    ::_exit(2);
                }
                if (text.empty()) {
                    text = writer.Commit() ? "saved" : "refused at commit:" + DescribeWriteError(errno);
                }
                const ssize_t ignored = ::write(said[1], text.data(), text.size());
                static_cast<void>(ignored);
                ::_exit(0);
            }
            return child;
        };
        pid_t second = -1;
        if (row.second != Second::kOpensWhileTheFirstWrites) {
            second = startSecond();
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        }
        const pid_t first = WriteInPlaceUntil(names.first, firstBytes, Step::kWriting, uint64_t{2} << 20U,
                                              SIGSTOP, root.File("first records"));
        ASSERT_GT(first, 0);
        if (row.second == Second::kOpensWhileTheFirstWrites) {
            second = startSecond();
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        }
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        if (row.second == Second::kCommitsAsTheFirstGoesOn) {
            ::kill(first, SIGCONT);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(second, &status, 0), second);
        // Read without waiting: the first writer, forked later, holds the pipe's other end as well.
        ::close(said[1]);
        ::fcntl(said[0], F_SETFL, O_NONBLOCK);
        std::string secondSaid;
        char buffer[256];
        for (ssize_t got; (got = ::read(said[0], buffer, sizeof buffer)) > 0;) {
            secondSaid.append(buffer, static_cast<size_t>(got));
        }
        if (row.second != Second::kCommitsAsTheFirstGoesOn) {
            ::kill(first, SIGCONT);
        }
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        const bool firstSaved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        for (int fd : {ready[0], ready[1], go[0], go[1], said[0]}) {
            ::close(fd);
        }

        EXPECT_TRUE(firstSaved);
        if (row.secondSaves) {
            EXPECT_EQ(secondSaid, "saved");
            EXPECT_TRUE(ReadBytes(names.first) == secondBytes && ReadBytes(names.second) == secondBytes)
                << "the later save is not there whole";
        } else {
            EXPECT_EQ(secondSaid,
                      std::string(row.second == Second::kOpensWhileTheFirstWrites ? "refused at open"
                                                                                  : "refused at commit") +
                          ": The file is being saved elsewhere.");
            EXPECT_TRUE(ReadBytes(names.first) == firstBytes && ReadBytes(names.second) == firstBytes)
                << "the first save is not there whole";
        }
        EXPECT_EQ(StatOf(names.first).st_nlink, 2U);
        EXPECT_TRUE(LeftoversIn(names.boards).empty() && LeftoversIn(names.shared).empty());
        EXPECT_FALSE(HasSaveMark(names.first));
    }
}

// A save into another folder killed in its write leaves its partial file there; the program's next start,
// and its next save anywhere, remove it (a live writer's, and another host's, stay).
TEST(KeptCopy, APartialFileOfAKilledSaveGoesAtTheNextStartOrSaveWhereverItIs) {
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "at the next start" : "at the next save elsewhere");
        PlatTestFolder root;
        OwnRecords records(root.File("records"));
        const std::string elsewhere = root.File("save as");
        fs::create_directories(elsewhere);
        const std::string otherHost = elsewhere + "/" + AtomicFileWriter::kTempPrefix + "other.host-1-0";
        PlatTestFolder::WriteText(otherHost, "x");
        AtomicFileWriter live;
        ASSERT_TRUE(live.Open(elsewhere + "/live.ovp"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicFileWriter writer;
            const bool opened = writer.Open(elsewhere + "/board.ovp") && writer.Write("half a save", 11);
            ::kill(::getpid(), SIGKILL);
            ::_exit(opened ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(LeftoversIn(elsewhere).size(), 3U);

        if (atStart) {
            SaveJournal::SettleAll();
        } else {
            ASSERT_TRUE(WriteFileAtomically(root.File("project/settings.txt"), "x"));
        }
        const std::vector<std::string> left = LeftoversIn(elsewhere);
        EXPECT_EQ(left.size(), 2U);
        EXPECT_TRUE(fs::exists(live.GetTempPath()));
        EXPECT_TRUE(fs::exists(otherHost));
        live.Discard();
        for (const auto& entry : fs::directory_iterator(root.File("records/writes in flight"))) {
            ADD_FAILURE() << "a record was left: " << entry.path().filename().string() << " "
                          << PlatTestFolder::ReadText(entry.path().string());
        }
    }
}

// The content of a file that is no whole number of blocks, its bytes all different.
std::string Content(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed)) % 251);
    }
    return bytes;
}

SaveJournal::Step g_sweepKillStep = SaveJournal::Step::kPuttingBack;
uint64_t g_sweepKillAfter = 0;

// A sweep through the name in a child of its own, killed at `step` once `after` bytes of it are done.
bool SweepKilledAt(const std::string& path, SaveJournal::Step step, uint64_t after) {
    const pid_t child = ::fork();
    if (child == 0) {
        g_sweepKillStep = step;
        g_sweepKillAfter = after;
        SaveJournal::SetStepHook([](SaveJournal::Step at, uint64_t done) {
            if (at == g_sweepKillStep && done >= g_sweepKillAfter) {
                ::raise(SIGKILL);
            }
        });
        SaveJournal::SettleFile(path);
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status);
}

// A write in place or a put-back cut short leaves one content meeting the other inside a block where
// the shorter one ends (sizes that are no multiple of 4 KiB): such a file is torn, and gets its old
// bytes back whole. A file cut to a prefix of its old bytes is not its old bytes: it stays, and they go
// to a plain file.
TEST(KeptCopy, IsTornWhereverAWriteOrAPutBackCutShortLeavesIt) {
    struct Row {
        const char* name;
        uint64_t oldSize;
        uint64_t newSize;
        uint64_t after;
        std::function<void(const TwoNames&)> change;
        Step step;          // where the writer is killed (once `after` bytes of it are done)
        bool putBackKilled; // a first sweep is killed in its put-back, after its last piece
        bool putBack;       // else the old bytes become a plain file and the file stays
    };
    constexpr uint64_t kMiB = uint64_t{1} << 20U;
    const Row rows[] = {
        {"a shrinking save killed after its last piece, before its cut", 3 * kMiB + 1000, 2 * kMiB + 3000,
         2 * kMiB + 3000, nullptr, Step::kWriting, false, true},
        {"a growing save killed past the old end, its put-back killed before its own cut", 2 * kMiB + 1000,
         3 * kMiB + 3000, 3 * kMiB, nullptr, Step::kWriting, true, true},
        {"a file cut to a prefix of its old bytes", 2 * kMiB + 1000, 3 * kMiB + 3000, 0,
         [](const TwoNames& names) { ::truncate(names.first.c_str(), 2 * kMiB + 500); }, Step::kKept, false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlatTestFolder root;
        OwnRecords records(root.File("records"));
        const std::string old = Content(row.oldSize, 1);
        const TwoNames names(root, old);
        ASSERT_GT(WriteInPlaceUntil(names.first, Content(row.newSize, 2), row.step, row.after, SIGKILL,
                                    std::string()),
                  0);
        if (row.change) {
            row.change(names);
        }
        if (row.putBackKilled) {
            ASSERT_TRUE(SweepKilledAt(names.second, SaveJournal::Step::kPuttingBack, row.oldSize));
            ASSERT_FALSE(JournalIn().empty());
        }
        const std::string before = ReadBytes(names.first);
        ASSERT_TRUE(before != old);

        ToldLines told;
        SaveJournal::SettleFile(names.second);
        SaveJournal::SettleFile(names.first);
        ASSERT_EQ(told.Lines().size(), 1U) << told.Text();
        const std::string plain = names.shared + "/board (before an unfinished save).ovp";
        if (row.putBack) {
            EXPECT_NE(told.Text().find("was put back"), std::string::npos) << told.Text();
            EXPECT_TRUE(ReadBytes(names.first) == old && ReadBytes(names.second) == old);
            EXPECT_FALSE(fs::exists(plain));
        } else {
            EXPECT_NE(told.Text().find("was changed after a save of it did not finish"), std::string::npos)
                << told.Text();
            EXPECT_TRUE(ReadBytes(names.first) == before);
            EXPECT_TRUE(ReadBytes(plain) == old);
        }
        EXPECT_TRUE(LeftoversIn(names.boards).empty());
        EXPECT_FALSE(HasSaveMark(names.first));
    }
}

// The user removed the torn file's other name after the kill: it is put back through the one name left,
// and the line names that name. Also where the disk keeps no inode generation (tmpfs), by the file's
// birth before its kept copy's.
TEST(KeptCopy, ATornFileWhoseOtherNameWasRemovedIsPutBackThroughTheOneLeft) {
    for (const bool tmpfs : {false, true}) {
        SCOPED_TRACE(tmpfs ? "on tmpfs (no generation)" : "on the test disk");
        if (tmpfs && ::geteuid() != 0) {
            continue;
        }
        PlatTestFolder root;
        const std::string problems = InChild([&]() -> std::string {
            if (tmpfs && (::unshare(CLONE_NEWNS) != 0 ||
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                          ::mount("none", root.Path().c_str(), "tmpfs", 0, "size=64m") != 0)) {
                return std::string();
            }
            const OwnRecords records(root.File("records"));
            const TwoNames names(root, kOld);
            if (WriteInPlaceUntil(names.first, kNew, Step::kWriting, uint64_t{2} << 20U, SIGKILL,
                                  std::string()) <= 0) {
                return "the writer was not killed";
            }
            ::unlink(names.second.c_str());
            ToldLines told;
            SaveJournal::SettleFile(names.first);
            SaveJournal::SettleFile(names.first);
            std::string text;
            if (ReadBytes(names.first) != kOld) {
                text += "not put back\n";
            }
            if (told.Lines().size() != 1 ||
                told.Text().find("The file \"" + names.first +
                                 "\" was put back as it was before a save that did not finish.") ==
                    std::string::npos) {
                text += "told: " + told.Text();
            }
            if (!LeftoversIn(names.boards).empty()) {
                text += "left behind\n";
            }
            return text;
        });
        EXPECT_EQ(problems, "");
    }
}

// A reader's lock on a file (a viewer's or a backup tool's read lock, as fcntl takes it) keeps a write
// in place out, and the refusal says so, at Open and at Commit alike; a save that replaces the file
// (one name) goes on under it, as the reader goes on reading what it opened.
TEST(KeptCopy, AReadersLockNamesWhatHoldsTheFileAndKeepsOnlyAWriteInPlaceOut) {
    enum class When { kBeforeOpen, kBeforeCommit };
    struct Row {
        const char* name;
        bool twoNames;
        When when;
        const char* said;
    };
    const Row rows[] = {
        {"in place, the reader there before the save opens", true, When::kBeforeOpen,
         "refused at open: The file is locked by another program."},
        {"in place, the reader there before the save commits", true, When::kBeforeCommit,
         "refused at commit: The file is locked by another program."},
        {"one name, the file replaced", false, When::kBeforeOpen, "saved"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlatTestFolder root;
        OwnRecords records(root.File("records"));
        const std::string path = root.File("board.ovp");
        PlatTestFolder::WriteText(path, kOld);
        if (row.twoNames) {
            ASSERT_EQ(::link(path.c_str(), root.File("other.ovp").c_str()), 0);
        }
        std::optional<test::ReadLockHolder> reader;
        if (row.when == When::kBeforeOpen) {
            reader.emplace(path);
            ASSERT_TRUE(reader->Held());
        }
        AtomicFileWriter writer;
        std::string said;
        if (!writer.Open(path)) {
            said = "refused at open:" + AtomicFileWriter::DescribeRefusal(writer.GetRefusal());
        } else {
            ASSERT_TRUE(writer.Write(kNew.data(), kNew.size()));
            if (!reader) {
                reader.emplace(path);
                ASSERT_TRUE(reader->Held());
            }
            said = writer.Commit() ? "saved" : "refused at commit:" + DescribeWriteError(errno);
        }
        reader.reset();
        EXPECT_EQ(said, row.said);
        EXPECT_TRUE(ReadBytes(path) == (said == "saved" ? kNew : kOld));
        EXPECT_TRUE(LeftoversIn(root.Path()).empty());
    }
}

} // namespace
} // namespace orv
