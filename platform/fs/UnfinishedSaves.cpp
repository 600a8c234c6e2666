#include "platform/fs/UnfinishedSaves.h"

#include "platform/fs/FileIo.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/KeptCopy.h"
#include "platform/fs/WriteRight.h"
#include "platform/fs/WriterProcess.h"
#include "platform/fs/WritesInFlight.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orv {

namespace {

using Step = UnfinishedSaves::Step;

std::atomic<UnfinishedSaves::StepHook> g_stepHook{nullptr};

void Notify(Step step, uint64_t done = 0) {
    if (const UnfinishedSaves::StepHook hook = g_stepHook.load()) {
        hook(step, done);
    }
}

constexpr const char* kCut = " as it was before a save that did not finish";

// A descriptor closed with its scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        Reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// What is told of a copy is told once a run, not at every write into its folder.
void TellOnce(const std::string& key, uint8_t kind, const std::string& text) {
    static std::mutex toldMutex;
    static std::set<std::string> told;
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(toldMutex);
        first = told.insert(key).second;
    }
    if (first) {
        AddInformationMessage(kind, text);
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A folder a sweep works in: opened once, every name in it reached through its descriptor.
struct Folder {
    Fd fd;
    std::string path; // as it was named to the sweep
    struct stat info {};

    // The folder's path for what is told: as named, unless it was moved (or a link put in its place)
    // since it was opened; then where it now is.
    std::string Named() const {
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && SameFile(now, info)) {
            return path;
        }
        char where[PATH_MAX];
        const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
        const ssize_t length = ::readlink(self.c_str(), where, sizeof where);
        return length > 0 ? std::string(where, static_cast<size_t>(length)) : path;
    }
    std::string File(const std::string& name) const { return Named() + "/" + name; }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        const int listed = ::openat(fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (dir == nullptr) {
            if (listed >= 0) {
                ::close(listed);
            }
            return names;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
        return names;
    }

    bool Sync() const { return ::fsync(fd.Get()) == 0; }

    // Removes the name when it still is the file `info` (another user may have put something else
    // there meanwhile).
    bool Remove(const std::string& name, const struct stat& file) const {
        struct stat now {};
        return ::fstatat(fd.Get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, file) &&
               ::unlinkat(fd.Get(), name.c_str(), 0) == 0;
    }

    // Opens a name of the folder without following a link of that name nor blocking on a FIFO or
    // device; only a regular file is answered (its status in `status`).
    Fd OpenFile(const std::string& name, int access, struct stat* status) const {
        Fd file(::openat(fd.Get(), name.c_str(), access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (file && (::fstat(file.Get(), status) != 0 || !S_ISREG(status->st_mode))) {
            file.Reset();
            errno = EINVAL;
        }
        return file;
    }
};

// Opens a folder, never through a link of its last name (`mayBeLinked`: a folder the user named, whose
// link is followed to where it leads first).
std::optional<Folder> OpenFolder(const std::string& path, bool mayBeLinked) {
    Folder folder;
    folder.path = path;
    folder.fd.Reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.fd && mayBeLinked && (errno == ELOOP || errno == ENOTDIR)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            folder.fd.Reset(::open(real, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            std::free(real); // NOLINT: realpath's own allocation
        }
    }
    if (!folder.fd || ::fstat(folder.fd.Get(), &folder.info) != 0) {
        return std::nullopt;
    }
    return folder;
}

// Whether the user `maker` is a member of the group: by the user database, or by the group the maker
// gave a file (`copy`) that lies in a folder not handing its own group down (only a member may give a
// file a group).
bool IsMember(uid_t maker, gid_t group, const struct stat& copy, const struct stat& folder) {
    if (copy.st_gid == group && !((folder.st_mode & S_ISGID) != 0 && folder.st_gid == group)) {
        return true;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(maker, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    if (entry.pw_gid == group) {
        return true;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    groups.resize(static_cast<size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Whether a kept copy is the journal of a writer who could have written its file (the class comment's
// rule). `file` is the file's status, `folder` the status of the folder that holds both.
bool IsTrusted(const struct stat& copy, const struct stat& file, const struct stat& folder) {
    if (copy.st_nlink != 1) {
        return false; // a second name of some other file, put here as a copy
    }
    // Writable by no one the file does not let write: otherwise anyone of them could have put its bytes.
    const bool othersMayWriteFile = (file.st_mode & S_IWOTH) != 0;
    const bool groupMayWriteFile = (file.st_mode & S_IWGRP) != 0 && copy.st_gid == file.st_gid;
    if (((copy.st_mode & S_IWOTH) != 0 && !othersMayWriteFile) ||
        ((copy.st_mode & S_IWGRP) != 0 && !groupMayWriteFile && !othersMayWriteFile)) {
        return false;
    }
    const uid_t maker = copy.st_uid;
    if (maker == ::geteuid() || maker == 0 || maker == file.st_uid || othersMayWriteFile) {
        return true;
    }
    return (file.st_mode & S_IWGRP) != 0 && IsMember(maker, file.st_gid, copy, folder);
}

std::optional<uint64_t> GenerationOf(int fd) {
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(static_cast<unsigned long>(generation));
}

std::optional<struct statx_timestamp> BirthOf(int folder, const char* name, int flags) {
    struct statx status {};
    if (::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0 ||
        (status.stx_mask & STATX_BTIME) == 0) {
        return std::nullopt;
    }
    return status.stx_btime;
}

bool NotLater(const struct statx_timestamp& a, const struct statx_timestamp& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

enum class Match { kYes, kNo, kUnsure };

// Whether the name in the folder is the file the copy was taken from: its inode and generation; where
// the file system keeps no generation, a second name (as it had) or a birth before the copy's (an
// inode number used again goes to a file made after the old one was deleted).
Match IsKeptFile(const Folder& folder, const std::string& name, const KeptCopy::Header& header, int kept,
                 const struct stat& keptInfo, struct stat* info) {
    if (::fstatat(folder.fd.Get(), name.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info->st_mode) ||
        info->st_dev != keptInfo.st_dev || static_cast<uint64_t>(info->st_ino) != header.inode) {
        return Match::kNo;
    }
    struct stat opened {};
    const Fd file = folder.OpenFile(name, O_RDONLY, &opened);
    if (!file || !SameFile(opened, *info)) {
        return Match::kUnsure;
    }
    if (header.generation) {
        const std::optional<uint64_t> generation = GenerationOf(file.Get());
        return !generation ? Match::kUnsure : *generation == *header.generation ? Match::kYes : Match::kNo;
    }
    if (info->st_nlink >= 2) {
        return Match::kYes;
    }
    const auto born = BirthOf(file.Get(), "", AT_EMPTY_PATH);
    const auto copied = BirthOf(kept, "", AT_EMPTY_PATH);
    if (!born || !copied) {
        return Match::kUnsure;
    }
    return NotLater(*born, *copied) ? Match::kYes : Match::kNo;
}

bool IsOurs(const std::string& name) {
    return name.rfind(WriterProcess::kKeptPrefix, 0) == 0 ||
           name.rfind(WriterProcess::kPartialPrefix, 0) == 0;
}

// The name in the folder of the file the copy was taken from: its own name when that is still the file,
// else another of its names there. With `known`, only that file counts (the one whose mark led here).
Match FindKeptFile(const Folder& folder, const KeptCopy::Header& header, int kept,
                   const struct stat& keptInfo, const struct stat* known, std::string* name,
                   struct stat* info) {
    bool unsure = false;
    const auto check = [&](const std::string& candidate) {
        const Match match = IsKeptFile(folder, candidate, header, kept, keptInfo, info);
        if (match == Match::kYes && known != nullptr && !SameFile(*info, *known)) {
            return false;
        }
        unsure = unsure || match == Match::kUnsure;
        return match == Match::kYes;
    };
    if (check(header.name)) {
        *name = header.name;
        return Match::kYes;
    }
    for (const std::string& candidate : folder.Names()) {
        if (candidate != header.name && !IsOurs(candidate) && check(candidate)) {
            *name = candidate;
            return Match::kYes;
        }
    }
    return unsure ? Match::kUnsure : Match::kNo;
}

// `file`: the file it lies beside; empty when no name of the file it claims is in its folder.
void TellUnknown(const std::string& keptPath, const std::string& file) {
    TellOnce(
        keptPath, 1,
        "The hidden file \"" + keptPath + "\"" + (file.empty() ? std::string() : " beside \"" + file + "\"") +
            " was not left by a save of a user who may write " + (file.empty() ? "its file" : "that file") +
            ", so nothing was taken from it; it was left as it is.");
}

void TellNotWhole(const std::string& keptPath) {
    TellOnce(keptPath, 1,
             "The hidden file \"" + keptPath + "\" is not a whole copy kept by a save of this program, so " +
                 "nothing was taken from it; it was left as it is.");
}

// Gives a copy of the old bytes the kept copy's group and mode, so that whoever may read the file may
// read it; without the group (this user is not in it) the group's rights are not given.
void ShareLike(int fd, const struct stat& like) {
    mode_t mode = like.st_mode & 0777;
    if (::fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    ::fchmod(fd, mode | S_IRUSR | S_IWUSR);
}

// The old bytes as a plain file of the folder beside the file they were taken from, named after it
// ("Board (before an unfinished save).ovp"): a project that opens. One that holds them already is used
// again. Answers its name, empty (errno kept) when it could not be made.
std::string MakePlainCopy(const Folder& folder, int kept, const struct stat& keptInfo,
                          const KeptCopy::Header& header) {
    const std::string& file = header.name;
    const size_t dot = file.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    const std::string extension = stem.size() == file.size() ? std::string() : file.substr(dot);
    const auto nameOf = [&](int number) {
        return stem + " (before an unfinished save" +
               (number == 1 ? std::string() : " " + std::to_string(number)) + ")" + extension;
    };
    constexpr int kNames = 100;
    int firstFree = 0;
    for (int number = 1; number <= kNames; ++number) {
        struct stat info {};
        if (::fstatat(folder.fd.Get(), nameOf(number).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            firstFree = firstFree == 0 && errno == ENOENT ? number : firstFree;
            continue;
        }
        if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) == header.size) {
            struct stat opened {};
            const Fd same = folder.OpenFile(nameOf(number), O_RDONLY, &opened);
            if (same && SameFile(opened, info) &&
                KeptCopy::Compare(kept, header, same.Get()) == KeptCopy::State::kOld) {
                Notify(Step::kPlainNamed);
                return nameOf(number);
            }
        }
    }
    if (firstFree == 0) {
        errno = EEXIST;
        return {};
    }
    std::string partial;
    Fd fd(WriterProcess::CreateUniqueAt(folder.fd.Get(), WriterProcess::kPartialPrefix, &partial));
    if (!fd) {
        return {};
    }
    ShareLike(fd.Get(), keptInfo);
    bool done = CopyRange(kept, header.OldBytesAt(), fd.Get(), 0, header.size);
    std::string plain;
    bool named = false;
    // A link never replaces a name that exists.
    for (int number = firstFree; done && !named && number <= kNames; ++number) {
        plain = nameOf(number);
        named = ::linkat(folder.fd.Get(), partial.c_str(), folder.fd.Get(), plain.c_str(), 0) == 0;
        done = named || errno == EEXIST;
    }
    const int error = errno;
    ::unlinkat(folder.fd.Get(), partial.c_str(), 0);
    if (!done || !named) {
        errno = named ? error : EEXIST;
        return {};
    }
    folder.Sync();
    Notify(Step::kPlainNamed);
    return plain;
}

// What settling a copy came to, for the caller that led to it.
struct Settled {
    bool gone = false;        // no copy of that name
    bool markIgnored = false; // the copy is not in a folder that holds a name of the file
    // A torn file this user may not put back: its old bytes, in the trusted kept copy.
    Fd oldBytes;
    uint64_t offset = 0;
    uint64_t size = 0;
    std::string keptPath;
};

// The file whose mark led to a copy: its status, and the name it was opened by (for what is told).
struct MarkedFile {
    struct stat info {};
    std::string path;
};

// Settles the kept copy `keptName` of the folder, written by `writer` (a process of this host), as the
// class comment says.
void Settle(const Folder& folder, const std::string& keptName, pid_t writer, const MarkedFile* marked,
            Settled* settled) {
    const struct stat* known = marked != nullptr ? &marked->info : nullptr;
    const std::string keptPath = folder.File(keptName);
    struct stat keptInfo {};
    const Fd kept = folder.OpenFile(keptName, O_RDONLY, &keptInfo);
    if (!kept) {
        settled->gone = errno == ENOENT;
        settled->markIgnored = !settled->gone;
        if (!settled->gone) {
            TellNotWhole(keptPath);
        }
        return;
    }
    // Two processes sweeping at once: one settles it.
    if (::flock(kept.Get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(kept.Get(), &keptInfo) != 0 ||
        keptInfo.st_nlink == 0) {
        return;
    }
    const std::optional<KeptCopy::Header> header =
        KeptCopy::Header::Read(kept.Get(), static_cast<uint64_t>(keptInfo.st_size));
    if (!header) {
        if (!WriterProcess::IsRunning(writer)) {
            settled->markIgnored = true;
            TellNotWhole(keptPath);
        }
        return;
    }
    if (header->WriterRuns(writer)) {
        return;
    }
    Notify(Step::kCopyOpened);

    std::string targetName;
    struct stat targetInfo {};
    const Match found = FindKeptFile(folder, *header, kept.Get(), keptInfo, known, &targetName, &targetInfo);
    if (found == Match::kUnsure) {
        return; // a name of it may be left that this user cannot tell: one who can settles it
    }
    const auto keepAsPlainFile = [&](const std::string& said, const std::function<void()>& afterwards) {
        const std::string plain = MakePlainCopy(folder, kept.Get(), keptInfo, *header);
        if (plain.empty()) {
            TellOnce(keptPath, 1,
                     said + " Its earlier content is kept in \"" + keptPath +
                         "\", which could not be made a file" + " of its own." + DescribeWriteError(errno));
            return;
        }
        afterwards();
        TellOnce(keptPath, 1, said + " Its earlier content is in \"" + folder.File(plain) + "\".");
    };
    if (found == Match::kNo) {
        settled->markIgnored = known != nullptr;
        if (known != nullptr) {
            return;
        }
        // The file may be gone, or have names in other folders only (whose marks do not lead here): the old
        // bytes become a file that opens, where this user (or root) made the copy.
        if ((keptInfo.st_uid != ::geteuid() && keptInfo.st_uid != 0) || keptInfo.st_nlink != 1 ||
            (keptInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            TellUnknown(keptPath, std::string());
            return;
        }
        keepAsPlainFile("No name of the file \"" + folder.File(header->name) + "\" is left in \"" +
                            folder.Named() + "\", so it was not put back" + kCut + ".",
                        [&] {
                            if (folder.Remove(keptName, keptInfo)) {
                                folder.Sync();
                            }
                        });
        return;
    }

    const std::string targetPath = marked != nullptr ? marked->path : folder.File(targetName);
    struct stat opened {};
    Fd target = folder.OpenFile(targetName, O_RDWR, &opened);
    const bool writable = static_cast<bool>(target);
    if (!writable) {
        target = folder.OpenFile(targetName, O_RDONLY, &opened);
    }
    if (!target || !SameFile(opened, targetInfo)) {
        return;
    }
    if (!IsTrusted(keptInfo, opened, folder.info)) {
        settled->markIgnored = true;
        TellUnknown(keptPath, targetPath);
        return;
    }
    // Held by a live writer or reader (of any host, process or boot): its copy is its own.
    if (writable ? !FileLock::Try(target.Get()) : FileLock::HeldBy(target.Get()) != FileLock::Holder::kNone) {
        return;
    }
    // Once settled, the file no longer names the copy, even one that cannot be removed: the file is whole,
    // and a copy left is only met again by a sweep of its own folder.
    const auto removeKept = [&] {
        const bool removed = folder.Remove(keptName, keptInfo);
        if (removed) {
            folder.Sync();
        }
        KeptCopy::RemoveMark(target.Get(), keptName);
        return removed;
    };
    switch (KeptCopy::Compare(kept.Get(), *header, target.Get())) {
    case KeptCopy::State::kOld:
    case KeptCopy::State::kNew:
        // Whole as it is: the write either never touched it or finished its copy (the user's save is there
        // whole; going back would lose it). Nothing to say; a copy that cannot be removed is left.
        removeKept();
        break;
    case KeptCopy::State::kTorn: {
        const WriteRight::Verdict right = WriteRight::Judge(folder.fd.Get(), targetName, opened);
        if (right == WriteRight::Verdict::kReadOnlyFile) {
            keepAsPlainFile("The file \"" + targetPath + "\" could not be put back" + kCut +
                                ". The file is read-only.",
                            [&] { removeKept(); });
            break;
        }
        if (!writable || right != WriteRight::Verdict::kMay) {
            // For a user who may write it. This user's opening reads the old bytes from the copy.
            settled->oldBytes.Reset(::dup(kept.Get()));
            settled->offset = header->OldBytesAt();
            settled->size = header->size;
            settled->keptPath = keptPath;
            break;
        }
        if (!CopyRange(kept.Get(), header->OldBytesAt(), target.Get(), 0, header->size,
                       [](uint64_t done) { Notify(Step::kPuttingBack, done); })) {
            TellOnce(keptPath, 1,
                     "The file \"" + targetPath + "\" could not be put back" + kCut + "." +
                         DescribeWriteError(errno) + " Its earlier content is kept in \"" + keptPath + "\".");
            break;
        }
        // Once put back, the file is its old bytes: a copy that cannot be removed is not put back again.
        const bool removed = removeKept();
        AddInformationMessage(
            0, "The file \"" + targetPath + "\" was put back" + kCut + "." +
                   (removed ? std::string()
                            : " The hidden copy \"" + keptPath + "\" of that content could not be removed."));
        break;
    }
    case KeptCopy::State::kChanged:
        keepAsPlainFile("The file \"" + targetPath + "\" was changed after a save of it did not finish" +
                            ", so it was left as it is.",
                        [&] { removeKept(); });
        break;
    }
}

// Removes the partial files of this host's ended writers from the folder.
void RemovePartialFiles(const Folder& folder, const std::vector<std::string>& names) {
    const pid_t self = ::getpid();
    for (const std::string& name : names) {
        const pid_t writer = WriterProcess::Of(name, WriterProcess::kPartialPrefix);
        if (writer != 0 && writer != self && !WriterProcess::IsRunning(writer)) {
            ::unlinkat(folder.fd.Get(), name.c_str(), 0);
        }
    }
}

// After the partial files: a kept copy is only ever put back over a file no one writes.
void SettleFolderAt(const Folder& folder) {
    const std::vector<std::string> names = folder.Names();
    RemovePartialFiles(folder, names);
    for (const std::string& name : names) {
        if (const pid_t writer = WriterProcess::Of(name, WriterProcess::kKeptPrefix); writer != 0) {
            Settled ignored;
            Settle(folder, name, writer, nullptr, &ignored);
        }
    }
}

// Takes a mark off the file where this user may (no live writer holds the file).
void RemoveMarkWhereMay(const std::string& target, const struct stat& info, const std::string& keptName) {
    const Fd file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat now {};
    if (file && ::fstat(file.Get(), &now) == 0 && SameFile(now, info) && FileLock::Try(file.Get())) {
        KeptCopy::RemoveMark(file.Get(), keptName);
    }
}

// Settles the kept copy the file's mark names: only in a folder that holds a name of the file.
void SettleMarked(const std::string& target, Settled* settled) {
    MarkedFile marked;
    marked.path = target;
    std::string mark;
    {
        const Fd file(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (!file || ::fstat(file.Get(), &marked.info) != 0 || !S_ISREG(marked.info.st_mode)) {
            return;
        }
        mark = KeptCopy::ReadMark(file.Get());
    }
    if (mark.empty()) {
        return;
    }
    const std::string keptName = NameOf(mark);
    const pid_t writer = WriterProcess::Of(keptName, WriterProcess::kKeptPrefix);
    if (writer == 0) {
        // Another machine's write may still go on (a share without locks): its mark stays.
        if (keptName.rfind(WriterProcess::kKeptPrefix, 0) != 0) {
            RemoveMarkWhereMay(target, marked.info, keptName);
        }
        return;
    }
    const std::optional<Folder> folder = mark[0] == '/' ? OpenFolder(FolderOf(mark), false) : std::nullopt;
    if (folder) {
        // The write's own partial file lies beside its kept copy.
        RemovePartialFiles(*folder, folder->Names());
        Settle(*folder, keptName, writer, &marked, settled);
    }
    if (!folder || settled->gone || settled->markIgnored) {
        RemoveMarkWhereMay(target, marked.info, keptName);
    }
}

void SettleEnded() {
    for (const WritesInFlight::Ended& ended : WritesInFlight::ListEnded()) {
        const std::optional<Folder> folder =
            ended.folder.empty() ? std::nullopt : OpenFolder(ended.folder, true);
        bool left = false;
        if (folder) {
            SettleFolderAt(*folder);
            // Kept until nothing of that write is left there (a kept copy that is still pending).
            for (const std::string& name : folder->Names()) {
                left = left || WriterProcess::IsLeftBy(name, ended.writer);
            }
        }
        if (!left) {
            WritesInFlight::Forget(ended);
        }
    }
}

void SettleFor(const std::string& target, Settled* settled) {
    SettleEnded();
    if (const std::optional<Folder> folder = OpenFolder(FolderOf(target), true)) {
        SettleFolderAt(*folder);
    }
    SettleMarked(target, settled);
}

} // namespace

void UnfinishedSaves::SettleFolder(const std::string& folder) {
    if (const std::optional<Folder> opened = OpenFolder(folder, true)) {
        SettleFolderAt(*opened);
    }
}

void UnfinishedSaves::SettleBeside(const std::string& path) {
    const std::string target = FollowLinks(path);
    if (target.empty()) {
        SettleEnded();
        return;
    }
    Settled ignored;
    SettleFor(target, &ignored);
}

void UnfinishedSaves::SettleEndedWrites() {
    SettleEnded();
}

UnfinishedSaves::Reading UnfinishedSaves::OpenForReading(const std::string& path) {
    Reading reading;
    const std::string target = FollowLinks(path);
    if (target.empty()) {
        return reading;
    }
    // A save that held the file while this opening waited may have finished or died: what it left is
    // settled again before the file is read.
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        Settled settled;
        SettleFor(target, &settled);
        if (settled.oldBytes) {
            reading.fd = settled.oldBytes.Release();
            reading.offset = settled.offset;
            reading.size = settled.size;
            reading.keptCopy = settled.keptPath;
            return reading;
        }
        Fd file(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat info {};
        if (!file || ::fstat(file.Get(), &info) != 0) {
            return reading;
        }
        if (!S_ISREG(info.st_mode)) {
            errno = EINVAL;
            return reading;
        }
        ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
        const bool saving = FileLock::HeldBy(file.Get()) == FileLock::Holder::kSave;
        if (saving) {
            Notify(Step::kWaitingForSave);
        }
        bool waited = false;
        if (!FileLock::WaitToRead(file.Get(), &waited)) {
            return reading;
        }
        if ((!saving && !waited) || attempt == kAttempts) {
            reading.size = SizeOf(file.Get());
            reading.fd = file.Release();
            return reading;
        }
    }
    return reading;
}

void UnfinishedSaves::SetStepHook(StepHook hook) {
    g_stepHook = hook;
}

} // namespace orv
