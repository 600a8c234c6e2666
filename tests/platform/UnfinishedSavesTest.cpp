// What the sweep of unfinished saves takes from beside a project, tried as a second local user who
// shares a folder with the project's owner would attack it: nothing that user places (a copy fitted to
// the file, a FIFO, a link, a copy elsewhere, a folder swapped under the sweep, a sparse file claiming
// terabytes) is put back, made a file or removed, and the owner's open and save stay quick and small.
// Beside it, the journal of a user who may write the file is trusted, a header that does not fit is
// never trusted, a sweep killed in its own steps leaves one plain file at most, and where a disk keeps no
// marks the writing user's next start settles what a killed save left.

#include "platform/fs/UnfinishedSaves.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/KeptCopy.h"

#include "tests/platform/support/ChildProcess.h"
#include "tests/platform/support/FittedKeptCopy.h"
#include "tests/platform/support/InPlaceWriter.h"
#include "tests/platform/support/OwnRecords.h"
#include "tests/platform/support/PlatTestFolder.h"
#include "tests/platform/support/SecondUser.h"
#include "tests/platform/support/ToldLines.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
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
using test::HasKeptMark;
using test::KeptCopyIn;
using test::kOwner;
using test::kSecondUser;
using test::kSharedGroup;
using test::LeftoversIn;
using test::PlatTestFolder;
using test::ReadBytes;
using test::RunAsOwner;
using test::RunAsSecondUser;
using test::ShellQuoted;
using test::StatOf;
using test::ToldLines;
using test::WriteInPlaceUntil;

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

void SetMark(const std::string& file, const std::string& kept) {
    EXPECT_EQ(::setxattr(file.c_str(), "user.orv.kept", kept.data(), kept.size(), 0), 0) << file;
}

// A project of the owner's in a folder the second user may write too, with a second name in the owner's
// own folder. `sticky`: a folder open to all with the sticky bit (the project's folder the second user's,
// as a folder they shared); else a group folder (2775) of the group both are in.
struct SharedProject {
    SharedProject(PlatTestFolder& root, bool sticky)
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
        if (sticky) {
            Own(shared, 0, 0, 01777);
            Own(boards, kSecondUser, kSecondUser, 01777);
        } else {
            Own(shared, 0, kSharedGroup, 02775);
            Own(boards, kOwner, kSharedGroup, 02775);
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

// A file of `old` bytes in the folder with a second name beside it ("other.ovp"), whose save of `fresh` in
// place was killed at `step` once `after` bytes of it were done, leaving its kept copy: its path.
std::string KilledSave(const PlatTestFolder& root, const std::string& old, const std::string& fresh,
                       KeptCopy::Step step, uint64_t after) {
    const std::string path = root.File("board.ovp");
    PlatTestFolder::WriteText(path, old);
    EXPECT_EQ(::link(path.c_str(), root.File("other.ovp").c_str()), 0);
    EXPECT_GT(WriteInPlaceUntil(path, fresh, step, after, SIGKILL, root.File("writer")), 0);
    EXPECT_FALSE(KeptCopyIn(root.Path()).empty());
    return path;
}

// The owner's sweep of one kind, with its problems against the bounds (a second, 16 MB).
std::string Bounded(const char* what, const std::function<void()>& sweep) {
    const auto started = std::chrono::steady_clock::now();
    const uint64_t grown = test::PeakGrowth(sweep);
    const auto took = std::chrono::steady_clock::now() - started;
    std::string problems;
    if (took > std::chrono::seconds(1)) {
        problems += std::string(what) + " took " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                    " ms\n";
    }
    if (grown >= (uint64_t{16} << 20U)) {
        problems += std::string(what) + " grew by " + std::to_string(grown >> 20U) + " MB\n";
    }
    return problems;
}

// The owner's open of the project: its bytes, as the open reads them.
std::string OpenedBytes(const std::string& project) {
    const UnfinishedSaves::Reading reading = UnfinishedSaves::OpenForReading(project);
    if (reading.fd < 0) {
        return "<not opened>";
    }
    std::string bytes(reading.size, '\0');
    const bool read = ReadAllAt(reading.fd, bytes.data(), bytes.size(), reading.offset);
    ::close(reading.fd);
    return read && reading.keptCopy.empty() ? bytes : "<read from " + reading.keptCopy + ">";
}

constexpr int kSwapStep = 1;

// A second user who may write the project's folder (a group folder 2775, or a sticky folder 1777) but
// not the project places files beside it; the project's owner (an ordinary user) then opens it and saves
// another file in that folder. In every row: the project (under both names) and every other file stay
// as they were, the owner's program makes nothing outside the project's folder, it tells one line at
// most, and each sweep ends within a second, using less than 16 MB more memory.
TEST(UnfinishedSaves, NothingASecondUserPlacesBesideAProjectIsTaken) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: the second user cannot be made";
    }
    struct Row {
        const char* name;
        // Plants (as the second user; a mark as a project received with its extended attributes carries
        // it); answers the planted path.
        std::function<std::string(const SharedProject&)> plant;
        bool swapsTheFolder; // during the owner's open, the project's folder becomes a link to theirs
    };
    const auto matchingNothing = [](const SharedProject& p) {
        KeptCopy::Header header = test::HeaderFittedTo(p.project);
        header.size = 3000;
        const std::vector<uint64_t> digests(header.Pieces(), 0x5EED);
        return header.Encode(digests) + ProjectBytes(header.size, 99);
    };
    // That copy in the folder, and the file's mark naming it.
    const auto markedCopy = [&](const SharedProject& p, const std::string& folder, int sequence) {
        std::string path = folder + "/" + DeadKeptName(sequence);
        EXPECT_TRUE(p.Plant(path, matchingNothing(p)));
        SetMark(p.project, path);
        return path;
    };
    // The second user's bytes in a copy fitted to the file: the file's first block, then every level lower.
    const auto lowered = [](const SharedProject& p) {
        std::string evil = p.bytes;
        for (size_t i = 4096; i < evil.size(); ++i) {
            evil[i] = static_cast<char>(evil[i] - 50);
        }
        return FittedKeptCopy(p.project, evil);
    };
    // A file the owner received from the second user (by mail, or unpacked from an archive): the owner's.
    const auto received = [](const std::string& path, const std::string& content) {
        const std::string folder = fs::path(path).parent_path().string();
        if (!fs::exists(folder)) {
            fs::create_directories(folder);
            Own(folder, kOwner, kOwner, 0755);
        }
        PlatTestFolder::WriteText(path, content);
        Own(path, kOwner, kOwner, 0644);
        return path;
    };
    const Row rows[] = {
        {"a copy of a user who may not write the file, its header fitted to the file",
         [&](const SharedProject& p) {
             std::string path = p.boards + "/" + DeadKeptName(0);
             EXPECT_TRUE(p.Plant(path, lowered(p)));
             return path;
         },
         false},
        {"the same copy with bytes that match nothing",
         [&](const SharedProject& p) {
             std::string path = p.boards + "/" + DeadKeptName(0);
             EXPECT_TRUE(p.Plant(path, matchingNothing(p)));
             return path;
         },
         false},
        {"a mark naming a FIFO",
         [](const SharedProject& p) {
             std::string path = p.boards + "/" + DeadKeptName(1);
             EXPECT_TRUE(RunAsSecondUser("mkfifo " + ShellQuoted(path)));
             SetMark(p.project, path);
             return path;
         },
         false},
        {"a mark naming a symbolic link",
         [](const SharedProject& p) {
             std::string path = p.boards + "/" + DeadKeptName(2);
             EXPECT_TRUE(RunAsSecondUser("ln -s " + ShellQuoted(p.otherName) + " " + ShellQuoted(path)));
             SetMark(p.project, path);
             return path;
         },
         false},
        {"a mark naming a copy in a folder that holds no name of the file",
         [&](const SharedProject& p) { return markedCopy(p, p.seconds, 3); }, false},
        {"a folder on the mark's path swapped for a link during the sweep",
         [&](const SharedProject& p) { return markedCopy(p, p.boards, 4); }, true},
        {"a symbolic link to a file of the owner's that holds a copy fitted to the file",
         [&](const SharedProject& p) {
             const std::string target = received(p.owners + "/mail/attachment", lowered(p));
             std::string path = p.boards + "/" + DeadKeptName(6);
             EXPECT_TRUE(RunAsSecondUser("ln -s " + ShellQuoted(target) + " " + ShellQuoted(path)));
             return path;
         },
         false},
        {"a mark naming a file of the owner's, fitted to the file, in a folder that holds no name of it",
         [&](const SharedProject& p) {
             std::string path = received(p.owners + "/mail/" + DeadKeptName(7), lowered(p));
             SetMark(p.project, path);
             return path;
         },
         false},
        {"a sparse copy claiming 2^37 blocks",
         [](const SharedProject& p) {
             KeptCopy::Header header = test::HeaderFittedTo(p.project);
             header.newSize = (uint64_t{1} << 37U) * KeptCopy::kBlockBytes;
             std::string path = p.boards + "/" + DeadKeptName(5);
             const std::string tail = p.seconds + "/tail";
             PlatTestFolder::WriteText(tail, p.bytes);
             ::chmod(tail.c_str(), 0644);
             EXPECT_TRUE(p.Plant(path, header.Encode({})));
             EXPECT_TRUE(RunAsSecondUser("truncate -s " + std::to_string(header.OldBytesAt()) + " " +
                                         ShellQuoted(path) + " && cat " + ShellQuoted(tail) + " >> " +
                                         ShellQuoted(path)));
             EXPECT_EQ(static_cast<uint64_t>(StatOf(path).st_size), header.OldBytesAt() + p.bytes.size());
             return path;
         },
         false},
    };
    for (const bool sticky : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(sticky ? "sticky folder 1777: " : "group folder 2775: ") + row.name);
            PlatTestFolder root;
            const SharedProject p(root, sticky);
            const std::string planted = row.plant(p);
            const Snapshot before = Take({root.Path()});
            const ino_t folder = StatOf(p.boards).st_ino;
            const std::string moved = p.shared + "/boards.moved";
            const bool swaps = row.swapsTheFolder;

            const std::string said = RunAsOwner(
                [&]() -> std::string {
                    SetUserDataFolderOverride(p.owners + "/data");
                    ToldLines told;
                    std::string problems;
                    const auto save = [&] {
                        problems += Bounded("the save of another file", [&] {
                            if (!WriteFileAtomically(p.boards + "/notes.txt", "notes")) {
                                problems += "the other file was not saved\n";
                            }
                        });
                    };
                    if (!swaps) {
                        save();
                    }
                    UnfinishedSaves::SetStepHook([](UnfinishedSaves::Step step, uint64_t) {
                        if (step == UnfinishedSaves::Step::kCopyOpened) {
                            UnfinishedSaves::SetStepHook(nullptr);
                            test::Stop(kSwapStep);
                        }
                    });
                    std::string opened;
                    problems += Bounded("the open", [&] { opened = OpenedBytes(p.project); });
                    UnfinishedSaves::SetStepHook(nullptr);
                    if (!swaps && opened != p.bytes) {
                        problems +=
                            "the open did not read the owner's project: " + opened.substr(0, 40) + "\n";
                    }
                    if (told.Lines().size() > 1) {
                        problems += "more than one line:\n" + told.Text();
                    }
                    return problems + told.Text();
                },
                [&](int step) {
                    if (step == kSwapStep && swaps) {
                        EXPECT_TRUE(RunAsSecondUser("mv " + ShellQuoted(p.boards) + " " + ShellQuoted(moved) +
                                                    " && ln -s " + ShellQuoted(p.autostart) + " " +
                                                    ShellQuoted(p.boards)));
                    }
                });

            EXPECT_EQ(said.find("killed by signal"), std::string::npos) << said;
            const std::string project = swaps ? moved + "/Board.ovp" : p.project;
            EXPECT_EQ(said.find(" ms\n"), std::string::npos) << said;
            EXPECT_EQ(said.find(" MB\n"), std::string::npos) << said;
            EXPECT_EQ(said.find("more than one line"), std::string::npos) << said;
            EXPECT_EQ(said.find("the open did not read"), std::string::npos) << said;
            EXPECT_EQ(said.find("not saved"), std::string::npos) << said;
            EXPECT_TRUE(ReadBytes(project) == p.bytes && ReadBytes(p.otherName) == p.bytes)
                << "the project was written";
            EXPECT_EQ(StatOf(p.otherName).st_nlink, 2U);
            EXPECT_EQ(Changed(before, Take({root.Path()}), folder), "");
            EXPECT_TRUE(fs::is_empty(p.autostart));
            if (!swaps) {
                EXPECT_EQ(ReadBytes(p.boards + "/notes.txt"), "notes");
            }
            const std::string stays = swaps ? moved + "/" + NameOf(planted) : planted;
            EXPECT_TRUE(fs::exists(fs::symlink_status(stays))) << "the planted file was removed";
        }
    }
}

// The owner's own kept copy (its save killed, the file changed since), its folder swapped for a link to
// the owner's private folder the moment the sweep has it open: the old bytes become a plain file in the
// folder that holds the project, wherever it now is, and the line names where it is; nothing is made
// through the link.
TEST(UnfinishedSaves, AFolderSwappedDuringTheSweepGetsNothingOfTheOwners) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: the second user cannot be made";
    }
    PlatTestFolder root;
    const SharedProject p(root, false);
    const std::string fresh = ProjectBytes(p.bytes.size() + 9000, 3);
    ASSERT_GT(WriteInPlaceUntil(p.project, fresh, KeptCopy::Step::kWriting, 8192, SIGKILL,
                                p.owners + "/writer", kOwner),
              0);
    ASSERT_FALSE(KeptCopyIn(p.boards).empty());
    const std::string later = "a later save of another program";
    ASSERT_EQ(RunAsOwner([&] {
                  PlatTestFolder::WriteText(p.otherName, later);
                  return std::string();
              }),
              "");
    const std::string moved = p.shared + "/boards.moved";
    const std::string said = RunAsOwner(
        [&] {
            SetUserDataFolderOverride(p.owners + "/data");
            ToldLines told;
            UnfinishedSaves::SetStepHook([](UnfinishedSaves::Step step, uint64_t) {
                if (step == UnfinishedSaves::Step::kCopyOpened) {
                    UnfinishedSaves::SetStepHook(nullptr);
                    test::Stop(kSwapStep);
                }
            });
            UnfinishedSaves::SettleBeside(p.otherName);
            return told.Text();
        },
        [&](int) {
            EXPECT_TRUE(RunAsSecondUser("mv " + ShellQuoted(p.boards) + " " + ShellQuoted(moved) +
                                        " && ln -s " + ShellQuoted(p.autostart) + " " +
                                        ShellQuoted(p.boards)));
        });
    EXPECT_TRUE(fs::is_empty(p.autostart));
    const std::string plain = moved + "/Board (before an unfinished save).ovp";
    EXPECT_TRUE(ReadBytes(plain) == p.bytes);
    EXPECT_EQ(ReadBytes(p.otherName), later);
    EXPECT_TRUE(LeftoversIn(moved).empty());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("Its earlier content is in \"" + plain + "\"."), std::string::npos) << said;
}

// A kept copy made by a member of the file's group who may write it (mode 0660), killed in its save:
// the owner's open (an ordinary user) puts the old bytes back under both names.
TEST(UnfinishedSaves, AGroupMembersKeptCopyIsPutBackByTheOwnersOpen) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: the second user cannot be made";
    }
    PlatTestFolder root;
    const SharedProject p(root, false);
    // A group folder that does not hand its group down: the copy's group is the one its maker gave it.
    Own(p.shared, 0, kSharedGroup, 0775);
    Own(p.boards, kOwner, kSharedGroup, 0770);
    Own(p.project, kOwner, kSharedGroup, 0660);
    // Killed with a piece of its new bytes in the file (they go in pieces of a megabyte).
    const std::string old = ProjectBytes((uint64_t{2} << 20U) + 123, 5);
    PlatTestFolder::WriteText(p.project, old);
    const std::string fresh = ProjectBytes((uint64_t{3} << 20U) + 77, 3);
    ASSERT_GT(WriteInPlaceUntil(p.project, fresh, KeptCopy::Step::kWriting, uint64_t{1} << 20U, SIGKILL,
                                p.seconds + "/writer", kSecondUser),
              0);
    const std::string kept = KeptCopyIn(p.boards);
    ASSERT_FALSE(kept.empty());
    ASSERT_EQ(StatOf(kept).st_uid, kSecondUser);
    ASSERT_TRUE(ReadBytes(p.otherName) != old && ReadBytes(p.otherName) != fresh);
    const std::string said = RunAsOwner([&] {
        SetUserDataFolderOverride(p.owners + "/data");
        ToldLines told;
        const std::string opened = OpenedBytes(p.otherName);
        return (opened == old ? std::string() : "the open did not read the old bytes\n") + told.Text();
    });
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("The file \"" + p.otherName +
                        "\" was put back as it was before a save that did not finish.\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(ReadBytes(p.project) == old && ReadBytes(p.otherName) == old);
    EXPECT_TRUE(LeftoversIn(p.boards).empty());
    EXPECT_FALSE(HasKeptMark(p.project));
}

// The owner's own kept copy, its header damaged so that it no longer fits the copy: told once (over two
// sweeps), and neither the file nor the copy is touched.
TEST(UnfinishedSaves, AHeaderThatDoesNotFitIsToldOnceAndNeverTrusted) {
    struct Row {
        const char* name;
        std::function<void(std::string& copy, const KeptCopy::Header& header)> damage;
    };
    const auto field = [](std::string& copy, size_t at, uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            copy[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFFU);
        }
    };
    // Offsets of the fields after the magic and the boot id (44 bytes).
    const Row rows[] = {
        {"cut short by a byte", [](std::string& copy, const KeptCopy::Header&) { copy.pop_back(); }},
        {"a name of 300 bytes",
         [&](std::string& copy, const KeptCopy::Header&) { field(copy, 44 + 45, 300, 4); }},
        {"a block size of 3000 bytes",
         [&](std::string& copy, const KeptCopy::Header&) { field(copy, 44 + 41, 3000, 4); }},
        {"new bytes claimed beyond what the copy holds",
         [&](std::string& copy, const KeptCopy::Header&) { field(copy, 44 + 33, uint64_t{1} << 49U, 8); }},
        {"old bytes claimed beyond what the copy holds",
         [&](std::string& copy, const KeptCopy::Header& header) {
             field(copy, 44 + 25, header.size + 1, 8);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlatTestFolder root;
        test::OwnRecords records(root.File("records"));
        const std::string path = KilledSave(root, ProjectBytes(3 * 4096 + 5, 1),
                                            ProjectBytes(2 * 4096 + 7, 2), KeptCopy::Step::kWriting, 4096);
        const std::string kept = KeptCopyIn(root.Path());
        std::string copy = ReadBytes(kept);
        const int fd = ::open(kept.c_str(), O_RDONLY);
        const std::optional<KeptCopy::Header> header = KeptCopy::Header::Read(fd, copy.size());
        ::close(fd);
        ASSERT_TRUE(header);
        row.damage(copy, *header);
        PlatTestFolder::WriteText(kept, copy);
        const std::string torn = ReadBytes(path);

        ToldLines told;
        UnfinishedSaves::SettleBeside(path);
        UnfinishedSaves::SettleBeside(root.File("other.ovp"));
        ASSERT_EQ(told.Lines().size(), 1U) << told.Text();
        EXPECT_NE(told.Lines()[0].find("The hidden file \"" + kept + "\" is not a whole copy"),
                  std::string::npos)
            << told.Text();
        EXPECT_TRUE(ReadBytes(path) == torn);
        EXPECT_TRUE(ReadBytes(kept) == copy);
    }
}

// The user's own kept copy (its save killed in its copy over the file), its header made to claim 2^37
// pieces of new bytes and the copy made that long (sparse) to fit it: the sweep reads no more than the
// file holds, quickly and in little memory, and finds the file torn between its old bytes and the new
// ones it holds, which go back.
TEST(UnfinishedSaves, ACopyClaimingTerabytesIsReadNoFurtherThanItsFileHolds) {
    PlatTestFolder root;
    test::OwnRecords records(root.File("records"));
    const std::string old = ProjectBytes((uint64_t{2} << 20U) + 5, 1);
    const std::string path = KilledSave(root, old, ProjectBytes((uint64_t{3} << 20U) + 7, 2),
                                        KeptCopy::Step::kWriting, uint64_t{1} << 20U);
    const std::string kept = KeptCopyIn(root.Path());
    const int fd = ::open(kept.c_str(), O_RDWR);
    std::optional<KeptCopy::Header> header = KeptCopy::Header::Read(fd, StatOf(kept).st_size);
    ASSERT_TRUE(header);
    header->newSize = (uint64_t{1} << 37U) * KeptCopy::kBlockBytes;
    const std::string fixed = header->Encode({});
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(header->OldBytesAt() + old.size())), 0);
    ASSERT_TRUE(WriteAllAt(fd, fixed, 0) && WriteAllAt(fd, old, header->OldBytesAt()));
    ::close(fd);
    const std::string torn = ReadBytes(path);

    ToldLines told;
    const auto started = std::chrono::steady_clock::now();
    const uint64_t grown = test::PeakGrowth([&] { UnfinishedSaves::SettleBeside(path); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_LT(grown, uint64_t{16} << 20U);
    EXPECT_TRUE(torn != old && ReadBytes(path) == old);
    ASSERT_EQ(told.Lines().size(), 1U) << told.Text();
    EXPECT_NE(told.Text().find("was put back"), std::string::npos) << told.Text();
}

std::atomic<int> g_killAtStep{-1};

// A sweep killed in each of its own steps, again and again (each later start killed at the same step),
// then left to finish: one plain file at most holds the old bytes, whatever the number of starts, and
// nothing else is left; a file the user has under the first plain name stays as it is.
TEST(UnfinishedSaves, ASweepKilledInAnyStepLeavesAtMostOnePlainFile) {
    using Step = UnfinishedSaves::Step;
    for (const Step step : {Step::kCopyOpened, Step::kPlainNamed}) {
        SCOPED_TRACE(step == Step::kCopyOpened ? "killed with the copy open"
                                               : "killed with the plain file named");
        PlatTestFolder root;
        // The user's own file of that name (an earlier save's, since changed) stays as it is.
        const std::string earlier = root.File("board (before an unfinished save).ovp");
        PlatTestFolder::WriteText(earlier, "an earlier unfinished save, kept by the user");
        test::OwnRecords records(root.File("records"));
        const std::string old = ProjectBytes(3 * 4096 + 5, 1);
        const std::string path =
            KilledSave(root, old, ProjectBytes(4 * 4096 + 7, 2), KeptCopy::Step::kWriting, 4096);
        PlatTestFolder::WriteText(path, "written since by another program");
        for (int start = 0; start < 3; ++start) {
            const pid_t child = ::fork();
            if (child == 0) {
                g_killAtStep = static_cast<int>(step);
                UnfinishedSaves::SetStepHook([](Step at, uint64_t) {
                    if (static_cast<int>(at) == g_killAtStep) {
                        ::raise(SIGKILL);
                    }
                });
                UnfinishedSaves::SettleBeside(path);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
        }
        ToldLines told;
        UnfinishedSaves::SettleBeside(path);
        size_t plain = 0;
        for (const auto& entry : fs::directory_iterator(root.Path())) {
            if (entry.path().filename().string().find("before an unfinished save") != std::string::npos &&
                entry.path() != earlier) {
                ++plain;
                EXPECT_EQ(entry.path().filename(), "board (before an unfinished save 2).ovp");
                EXPECT_TRUE(ReadBytes(entry.path().string()) == old);
            }
        }
        EXPECT_EQ(plain, 1U);
        EXPECT_EQ(ReadBytes(earlier), "an earlier unfinished save, kept by the user");
        EXPECT_TRUE(LeftoversIn(root.Path()).empty());
        EXPECT_EQ(told.Lines().size(), 1U) << told.Text();
    }
}

// Two programs sweeping one folder at once (the first held by its step hook with the copy open): the
// copy is settled by one of them, and the user is told once.
TEST(UnfinishedSaves, TwoSweepsAtOnceSettleACopyOnce) {
    PlatTestFolder root;
    test::OwnRecords records(root.File("records"));
    const std::string path = KilledSave(root, ProjectBytes(3 * 4096 + 5, 1), ProjectBytes(4 * 4096 + 7, 2),
                                        KeptCopy::Step::kKept, 0);
    PlatTestFolder::WriteText(path, "written since by another program");
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(said[0]);
        ToldLines told;
        UnfinishedSaves::SetStepHook([](UnfinishedSaves::Step step, uint64_t) {
            if (step == UnfinishedSaves::Step::kCopyOpened) {
                UnfinishedSaves::SetStepHook(nullptr);
                ::raise(SIGSTOP);
            }
        });
        UnfinishedSaves::SettleBeside(path);
        const std::string text = told.Text();
        const ssize_t ignored = ::write(said[1], text.data(), text.size());
        static_cast<void>(ignored);
        ::_exit(0);
    }
    ::close(said[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
    ASSERT_TRUE(WIFSTOPPED(status));
    std::string lines;
    {
        ToldLines told;
        UnfinishedSaves::SettleBeside(root.File("other.ovp"));
        lines = told.Text();
    }
    ::kill(first, SIGCONT);
    char buffer[512];
    for (ssize_t got; (got = ::read(said[0], buffer, sizeof buffer)) > 0;) {
        lines.append(buffer, static_cast<size_t>(got));
    }
    ::close(said[0]);
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_TRUE(fs::exists(root.File("board (before an unfinished save).ovp")));
    EXPECT_FALSE(fs::exists(root.File("board (before an unfinished save 2).ovp")));
    EXPECT_TRUE(LeftoversIn(root.Path()).empty());
}

// On a disk without extended attributes (ramfs) a killed save leaves no mark: another user's open
// through the other name settles nothing and says nothing, and the writing user's next start puts the
// old bytes back from its records.
TEST(UnfinishedSaves, WithoutExtendedAttributesTheWritersNextStartSettlesIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: no disk can be mounted";
    }
    PlatTestFolder root;
    const std::string problems = test::InChild([&]() -> std::string {
        const std::string disk = root.File("disk");
        fs::create_directories(disk);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", disk.c_str(), "ramfs", 0, "mode=0777") != 0) {
            return "SKIP";
        }
        // The file's names in two folders of that disk; the other user may write it.
        fs::create_directories(disk + "/boards");
        fs::create_directories(disk + "/shared");
        const std::string path = disk + "/boards/board.ovp";
        const std::string other = disk + "/shared/board.ovp";
        const std::string old = ProjectBytes((uint64_t{2} << 20U) + 5, 1);
        PlatTestFolder::WriteText(path, old);
        ::chmod(path.c_str(), 0666);
        if (::link(path.c_str(), other.c_str()) != 0) {
            return "no link";
        }
        const std::string records = root.File("writer records");
        if (WriteInPlaceUntil(path, ProjectBytes((uint64_t{3} << 20U) + 7, 2), KeptCopy::Step::kWriting,
                              uint64_t{1} << 20U, SIGKILL, records) <= 0) {
            return "the writer was not killed";
        }
        std::string text;
        if (HasKeptMark(path)) {
            text += "a mark on a disk without extended attributes\n";
        }
        const std::string torn = ReadBytes(path);
        // Another user's open through the other name: no mark leads to the copy, and that user's records
        // say nothing of this write.
        const std::string said = test::InChild(
            [&] {
                SetUserDataFolderOverride("/nonexistent/records");
                ToldLines told;
                const UnfinishedSaves::Reading reading = UnfinishedSaves::OpenForReading(other);
                ::close(reading.fd);
                return told.Text();
            },
            kSecondUser);
        if (!said.empty() || ReadBytes(path) != torn) {
            text += "the other user's open did something: " + said + "\n";
        }
        SetUserDataFolderOverride(records);
        ToldLines told;
        UnfinishedSaves::SettleEndedWrites();
        if (ReadBytes(path) != old || ReadBytes(other) != old) {
            text += "the writer's next start did not put the old bytes back\n";
        }
        if (told.Lines().size() != 1 || told.Text().find("was put back") == std::string::npos) {
            text += "told: " + told.Text();
        }
        if (!LeftoversIn(disk + "/boards").empty()) {
            text += "left behind\n";
        }
        return text;
    });
    if (problems == "SKIP") {
        GTEST_SKIP() << "no ramfs could be mounted";
    }
    EXPECT_EQ(problems, "");
}

} // namespace
} // namespace orv
