#include "platform/fs/AtomicFileWriter.h"

#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <endian.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orv {

namespace {

std::atomic<uint64_t> g_tempSequence{0};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::atomic<AtomicFileWriter::InPlaceHook> g_inPlaceHook{nullptr};

void Notify(AtomicFileWriter::InPlaceStep step, uint64_t done) {
    if (const AtomicFileWriter::InPlaceHook hook = g_inPlaceHook.load()) {
        hook(step, done);
    }
}

// The process id in a temporary or kept name (`prefix`) of this host, or 0 when the name is not one
// of ours or was made on another host (or by a program that did not name its host).
pid_t WriterOf(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    name.remove_prefix(prefix.size());
    const std::string& host = AtomicFileWriter::HostTag();
    if (name.size() <= host.size() || name.substr(0, host.size()) != host || name[host.size()] != '-') {
        return 0;
    }
    name.remove_prefix(host.size() + 1);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '-' ||
        pid <= 0) {
        return 0;
    }
    return pid;
}

// A small file of /proc or /sys, whole; empty when it cannot be read.
std::string ReadSystemFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[1024];
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || text.size() > 65536) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

constexpr size_t kBootIdBytes = 36;

// This boot of the machine, as the kernel names it: a kept copy of an earlier boot has no writer.
const std::string& BootId() {
    static const std::string id = [] {
        std::string text = ReadSystemFile("/proc/sys/kernel/random/boot_id");
        text = text.substr(0, text.find('\n'));
        text.resize(kBootIdBytes, '\0');
        return text;
    }();
    return id;
}

// When the process started, in clock ticks since boot; 0 when it does not run or cannot be read.
uint64_t StartTimeOf(pid_t pid) {
    const std::string stat = ReadSystemFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold blanks and parentheses: the fields are counted from the last
    // ')'; the state is the third field, the start time the twenty-second.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    size_t at = close + 1;
    for (int field = 3; field <= 22; ++field) {
        at = stat.find_first_not_of(' ', at);
        if (at == std::string::npos) {
            return 0;
        }
        if (field == 22) {
            uint64_t ticks = 0;
            const auto [end, error] = std::from_chars(stat.data() + at, stat.data() + stat.size(), ticks);
            return error == std::errc() ? ticks : 0;
        }
        at = stat.find(' ', at);
        if (at == std::string::npos) {
            return 0;
        }
    }
    return 0;
}

// The file a write of `path` lands on: symbolic links are followed to the file they name, so that a
// link (to a shared drive, say) stays a link and its target gets the new content. Empty (errno
// ELOOP) for a loop of links.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec || target.empty()) {
            return current;
        }
        // Relative to the link's own folder; never normalised, as ".." after a linked folder is
        // the parent of where that link leads.
        current = target.is_absolute() ? target.string() : FolderOf(current) + "/" + target.string();
    }
    errno = ELOOP;
    return {};
}

// What the user set on the file being replaced, carried over to its new copy.
struct KeptAttributes {
    bool existing = false;
    struct stat info {};
};

// Whether this user may change the file, by its mode bits. A file made read-only is the user's word
// that it must not change, whatever the folder allows; root would pass every access check, so it
// is judged as the file's owner is (the owner's write bit).
AtomicFileWriter::Refusal JudgeWrite(const std::string& target, const struct stat& info) {
    if (::geteuid() == 0) {
        if ((info.st_mode & S_IWUSR) == 0) {
            errno = EACCES;
            return AtomicFileWriter::Refusal::kReadOnlyFile;
        }
        // Root's writes pass the mode, not a read-only mount.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EROFS) {
            return AtomicFileWriter::Refusal::kReadOnlyDisk;
        }
        return AtomicFileWriter::Refusal::kNone;
    }
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) {
        return AtomicFileWriter::Refusal::kNone;
    }
    if (errno == EROFS) {
        return AtomicFileWriter::Refusal::kReadOnlyDisk;
    }
    const int error = errno;
    const bool ownerMayNot = (info.st_mode & S_IWUSR) == 0;
    const bool noneMay = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    errno = error;
    return noneMay || (info.st_uid == ::geteuid() && ownerMayNot) ? AtomicFileWriter::Refusal::kReadOnlyFile
                                                                  : AtomicFileWriter::Refusal::kNotThisUsers;
}

// Gives the new copy the old file's owner (where allowed), group and mode. A group that cannot be
// kept (this user is not in it) takes the group's rights along: they were granted to that group,
// not to whichever group the new copy gets.
void ApplyAttributes(int fd, const KeptAttributes& kept) {
    if (!kept.existing) {
        return;
    }
    mode_t mode = kept.info.st_mode & 07777;
    if (::fchown(fd, kept.info.st_uid, kept.info.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), kept.info.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    ::fchmod(fd, mode);
}

bool IsProcessRunning(pid_t pid) {
    // EPERM: it runs, under another user.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Writes all `size` bytes at `offset`, however the writes are cut short. False (errno kept, ENOSPC
// for a write that put nothing) on any failure.
bool WriteAllAt(int fd, const char* data, size_t size, uint64_t offset) {
    size_t put = 0;
    while (put < size) {
        const ssize_t n = ::pwrite(fd, data + put, size - put, static_cast<off_t>(offset + put));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        put += static_cast<size_t>(n);
    }
    return true;
}

// Copies `size` bytes from `fromOffset` of one file over the destination from `toOffset`, cuts the
// destination after them and flushes it. With a step, the hook hears of every piece copied. False
// (errno kept) on any failure.
bool CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t size,
               std::optional<AtomicFileWriter::InPlaceStep> step = std::nullopt) {
    // Pieces of a whole number of pages: a copy cut short leaves each page of the destination whole,
    // new or old, which is what the sweep recognises.
    std::vector<char> buffer(
        static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(size, uint64_t{1} << 20U))));
    uint64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(from, buffer.data(), std::min<uint64_t>(buffer.size(), size - done),
                                    static_cast<off_t>(fromOffset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = EIO; // the source is shorter than it was
            }
            return false;
        }
        if (!WriteAllAt(to, buffer.data(), static_cast<size_t>(got), toOffset + done)) {
            return false;
        }
        done += static_cast<uint64_t>(got);
        if (step) {
            Notify(*step, done);
        }
    }
    return ::ftruncate(to, static_cast<off_t>(toOffset + size)) == 0 && ::fsync(to) == 0;
}

uint64_t SizeOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

std::string UniqueName(const std::string& folder, const char* prefix) {
    return folder + "/" + prefix + AtomicFileWriter::HostTag() + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_tempSequence.fetch_add(1));
}

// Creates a file of a new unique name (`prefix`) in the folder, read and write for its owner only.
int CreateUnique(const std::string& folder, const char* prefix, std::string* path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = UniqueName(folder, prefix);
        const int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

void PutLE(std::string& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

uint64_t GetLE(const char* bytes, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8U) | static_cast<uint8_t>(bytes[i]);
    }
    return value;
}

// The file's inode generation, where its file system keeps one.
std::optional<uint64_t> GenerationOf(int fd) {
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(static_cast<unsigned long>(generation));
}

// A 64-bit digest of a block, read as little-endian words so that it is the same on every machine.
// Each step is a one-to-one mix of the state and the next word: two blocks of one length that differ in
// a single word never share a digest, and other different blocks only by chance.
uint64_t Digest(const char* data, size_t size) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    constexpr uint64_t kFinal = 0xBF58476D1CE4E5B9ULL;
    uint64_t hash = 0xCBF29CE484222325ULL ^ (static_cast<uint64_t>(size) * kMultiplier);
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + at, 8);
        hash = (hash ^ le64toh(word)) * kMultiplier;
        hash ^= hash >> 32U;
    }
    if (at < size) {
        hash = (hash ^ GetLE(data + at, static_cast<int>(size - at)) ^ 0xFFU) * kMultiplier;
    }
    hash ^= hash >> 31U;
    hash *= kFinal;
    return hash ^ (hash >> 29U);
}

// Reads all `size` bytes at `offset`; false (errno kept, EIO when the file is shorter) otherwise.
bool ReadAllAt(int fd, char* data, size_t size, uint64_t offset) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// What a kept copy says of itself, in the header before the old bytes (fixed-width little-endian
// fields): "ORVKEPT2", the boot id (36 bytes), the writer's start time (64 bits), the file's inode (64
// bits), whether its generation is known (8 bits) and that generation (64 bits), the old bytes' count
// (64 bits), the new bytes' count (64 bits), the block size (32 bits), the length of the file's name in
// its folder (32 bits) and the name, then the digest of each block of the new bytes (64 bits each, the
// last block short when the count is no multiple of the size). An inode number is used again for a new
// file once the old one is deleted; its generation (where the file system keeps one) is new.
//
// The new bytes' digests tell what the writer was going to leave: a file whose every block is the old
// one's or the new one's is one the write could have left (torn between the two), and only such a file
// gets its old bytes back. A file that is neither was written since by something else.
//
// The earlier kind, "ORVKEPT1", has the same fields up to the old bytes' count, then the name's length
// and the name; it says nothing of the new bytes, so a file that is not its old bytes whole is never
// written over from it.
struct KeptHeader {
    static constexpr char kMagic[9] = "ORVKEPT2";
    static constexpr char kEarlierMagic[9] = "ORVKEPT1";
    static constexpr size_t kFixedBytes = 8 + kBootIdBytes + 8 + 8 + 1 + 8 + 8 + 8 + 4 + 4;
    static constexpr size_t kEarlierFixedBytes = 8 + kBootIdBytes + 8 + 8 + 1 + 8 + 8 + 4;
    // A page: the unit in which a write cut short by a kill or a crash reaches the file.
    static constexpr uint32_t kBlockBytes = 4096;

    bool knowsNew = true; // false for the earlier kind
    std::string bootId;
    uint64_t startTime = 0;
    uint64_t inode = 0;
    std::optional<uint64_t> generation;
    uint64_t size = 0; // the old bytes
    uint64_t newSize = 0;
    uint32_t blockBytes = kBlockBytes;
    std::vector<uint64_t> digests; // of the new bytes, by block
    std::string name;

    uint64_t Bytes() const {
        return knowsNew ? kFixedBytes + name.size() + 8 * digests.size() : kEarlierFixedBytes + name.size();
    }

    std::string Encode() const {
        std::string bytes(kMagic, 8);
        bytes += bootId;
        PutLE(bytes, startTime, 8);
        PutLE(bytes, inode, 8);
        PutLE(bytes, generation ? 1 : 0, 1);
        PutLE(bytes, generation.value_or(0), 8);
        PutLE(bytes, size, 8);
        PutLE(bytes, newSize, 8);
        PutLE(bytes, blockBytes, 4);
        PutLE(bytes, name.size(), 4);
        bytes += name;
        for (const uint64_t digest : digests) {
            PutLE(bytes, digest, 8);
        }
        return bytes;
    }

    // The header of a kept copy of `fileSize` bytes; none when the file is not a whole kept copy.
    static std::optional<KeptHeader> Read(int fd, uint64_t fileSize) {
        char fixed[kFixedBytes] = {};
        if (fileSize < kEarlierFixedBytes ||
            !ReadAllAt(fd, fixed, static_cast<size_t>(std::min<uint64_t>(kFixedBytes, fileSize)), 0)) {
            return std::nullopt;
        }
        KeptHeader header;
        header.knowsNew = std::memcmp(fixed, kMagic, 8) == 0;
        if (!header.knowsNew && std::memcmp(fixed, kEarlierMagic, 8) != 0) {
            return std::nullopt;
        }
        header.bootId.assign(fixed + 8, kBootIdBytes);
        const char* field = fixed + 8 + kBootIdBytes;
        header.startTime = GetLE(field, 8);
        header.inode = GetLE(field + 8, 8);
        if (field[16] != 0) {
            header.generation = GetLE(field + 17, 8);
        }
        header.size = GetLE(field + 25, 8);
        uint64_t nameLength = 0;
        uint64_t blocks = 0;
        if (header.knowsNew) {
            if (fileSize < kFixedBytes) {
                return std::nullopt;
            }
            header.newSize = GetLE(field + 33, 8);
            header.blockBytes = static_cast<uint32_t>(GetLE(field + 41, 4));
            nameLength = GetLE(field + 45, 4);
            if (header.blockBytes < 512 || header.blockBytes > (uint32_t{1} << 24U)) {
                return std::nullopt;
            }
            blocks = header.newSize / header.blockBytes + (header.newSize % header.blockBytes != 0 ? 1 : 0);
        } else {
            nameLength = GetLE(field + 33, 4);
        }
        const uint64_t fixedBytes = header.knowsNew ? kFixedBytes : kEarlierFixedBytes;
        // Every count is checked against the file's size before it sizes anything.
        if (nameLength == 0 || nameLength > 255 || blocks > fileSize / 8 ||
            fileSize - fixedBytes < nameLength + 8 * blocks ||
            fileSize - fixedBytes - nameLength - 8 * blocks != header.size) {
            return std::nullopt;
        }
        header.name.resize(static_cast<size_t>(nameLength));
        if (!ReadAllAt(fd, header.name.data(), header.name.size(), fixedBytes) ||
            header.name.find('/') != std::string::npos || header.name == "." || header.name == "..") {
            return std::nullopt;
        }
        std::string digestBytes(static_cast<size_t>(8 * blocks), '\0');
        if (!ReadAllAt(fd, digestBytes.data(), digestBytes.size(), fixedBytes + nameLength)) {
            return std::nullopt;
        }
        header.digests.resize(static_cast<size_t>(blocks));
        for (size_t block = 0; block < header.digests.size(); ++block) {
            header.digests[block] = GetLE(digestBytes.data() + 8 * block, 8);
        }
        return header;
    }

    // Whether the process that wrote it may still be writing, by its name and boot. (A writer of this
    // kind also holds its file's lock; that is asked of the file.)
    bool WriterRuns(pid_t pid) const {
        if (bootId != BootId()) {
            return false;
        }
        return startTime == 0 ? IsProcessRunning(pid) : StartTimeOf(pid) == startTime;
    }
};

// The lock an in-place write holds on its file from before its kept copy is made until that copy is
// removed: an open file description lock on the whole file, so it holds through every name of the file,
// between processes and between two writers of one process, and goes with the writer however it ends.
// Over NFS the server keeps it for every machine; a share mounted without locks (NFS "nolock", some
// SMB mounts) keeps none, and two machines writing there are kept apart only by the check of the file's
// content before any put-back.
constexpr std::chrono::milliseconds kLockWait{2000};

bool TryLockFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        return true;
    }
    // A file system without locks: nothing to keep apart with.
    return errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP;
}

// Whether some writer holds the file's lock (asked through a descriptor of any access).
bool LockedElsewhere(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Waits a moment for another writer's lock to go (a sweep holds it briefly); false (errno
// EWOULDBLOCK) when it is still held. With `take`, the lock is this descriptor's after true.
bool WaitForLock(int fd, bool take) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (take ? TryLockFile(fd) : !LockedElsewhere(fd)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The mark a write in place leaves on the file itself while its kept copy exists: the copy's path, in
// an extended attribute. It is seen through every name of the file and by every user who may read it,
// so that whichever name is opened next finds the copy, wherever that lies.
constexpr const char* kKeptMark = "user.orv.kept";

std::string ReadKeptMark(const std::string& path) {
    char value[4096];
    const ssize_t got = ::getxattr(path.c_str(), kKeptMark, value, sizeof value);
    return got > 0 ? std::string(value, static_cast<size_t>(got)) : std::string();
}

void RemoveKeptMark(int fd, const std::string& keptPath) {
    char value[4096];
    const ssize_t got = ::fgetxattr(fd, kKeptMark, value, sizeof value);
    if (got >= 0 && std::string_view(value, static_cast<size_t>(got)) == keptPath) {
        ::fremovexattr(fd, kKeptMark);
    }
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

bool WriteAllAt(int fd, const std::string& bytes, uint64_t offset) {
    return WriteAllAt(fd, bytes.data(), bytes.size(), offset);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives a copy of the file's bytes the file's group and mode, so that whoever may read the file may
// read the copy; without the group (this user is not in it) the group's rights are not given.
void ShareLikeFile(int fd, const struct stat& info) {
    mode_t mode = info.st_mode & 0777;
    if (::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    ::fchmod(fd, mode | S_IRUSR | S_IWUSR);
}

// The writers of this user whose files may be left behind, recorded in the user's data folder: one
// small file per write going on, named after the host and process, holding the folder the write
// uses. A write killed leaves its record, and the next sweep of the records (at every writer's Open
// and every project's opening) sweeps that folder, wherever it is.
std::string RecordsFolder() {
    const std::string data = GetUserDataFolder();
    return data.empty() ? std::string() : data + "/writes in flight";
}

std::string RecordWrite(const std::string& folder) {
    const std::string records = RecordsFolder();
    if (records.empty()) {
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(records, ec);
    std::string path = UniqueName(records, "");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {};
    }
    const std::string text = AbsolutePath(folder) + "\n";
    const bool written = WriteAllAt(fd, text, 0);
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

// Copies a kept copy's old bytes into a plain file of the folder beside the file they were taken from,
// named after it ("Board (before an unfinished save).ovp"), with the kept copy's group and mode: a
// project that opens. Answers its path, empty (errno kept) when it could not be made.
std::string MakePlainCopy(int kept, const struct stat& keptInfo, const KeptHeader& header,
                          const std::string& folder) {
    std::string partial;
    const int fd = CreateUnique(folder, AtomicFileWriter::kTempPrefix, &partial);
    if (fd < 0) {
        return {};
    }
    ShareLikeFile(fd, keptInfo);
    bool done = CopyRange(kept, header.Bytes(), fd, 0, header.size);
    const size_t dot = header.name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? header.name : header.name.substr(0, dot);
    const std::string extension = stem.size() == header.name.size() ? std::string() : header.name.substr(dot);
    std::string plain;
    bool named = false;
    for (int number = 1; done && !named && number <= 100; ++number) {
        plain = folder + "/" + stem + " (before an unfinished save" +
                (number == 1 ? std::string() : " " + std::to_string(number)) + ")" + extension;
        named = ::link(partial.c_str(), plain.c_str()) == 0;
        done = named || errno == EEXIST;
    }
    const int error = errno;
    ::close(fd);
    ::unlink(partial.c_str());
    if (!done || !named) {
        errno = error;
        return {};
    }
    SyncFolder(folder);
    return plain;
}

// Copies the file's bytes into a new kept copy beside it, behind a header that also says what the
// write will leave (`newBytes`, read from the new bytes' descriptor): written and flushed under a
// partial name, then given its kept name, the folder flushed and the file marked, so that a kept copy is
// only ever seen whole. Answers the copy's descriptor with its path and the old bytes' offset in it; -1
// (errno kept, nothing left behind) on failure.
int MakeKeptCopy(int target, const struct stat& info, const std::string& path, int newBytes,
                 std::string* keptPath, uint64_t* offset) {
    const std::string folder = FolderOf(path);
    KeptHeader header;
    header.bootId = BootId();
    header.startTime = StartTimeOf(::getpid());
    header.inode = static_cast<uint64_t>(info.st_ino);
    header.generation = GenerationOf(target);
    header.size = static_cast<uint64_t>(info.st_size);
    header.newSize = SizeOf(newBytes);
    header.name = NameOf(path);
    std::vector<char> block(header.blockBytes);
    for (uint64_t at = 0; at < header.newSize; at += header.blockBytes) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(header.blockBytes, header.newSize - at));
        if (!ReadAllAt(newBytes, block.data(), count, at)) {
            return -1;
        }
        header.digests.push_back(Digest(block.data(), count));
    }
    std::string partial;
    const int fd = CreateUnique(folder, AtomicFileWriter::kTempPrefix, &partial);
    if (fd < 0) {
        return -1;
    }
    ShareLikeFile(fd, info);
    bool named = false;
    bool done = WriteAllAt(fd, header.Encode(), 0) && CopyRange(target, 0, fd, header.Bytes(), header.size,
                                                                AtomicFileWriter::InPlaceStep::kKeeping);
    // A link never replaces a name that exists: the kept name is new, whatever else runs.
    for (int attempt = 0; done && !named && attempt < 100; ++attempt) {
        *keptPath = UniqueName(folder, AtomicFileWriter::kKeptPrefix);
        named = ::link(partial.c_str(), keptPath->c_str()) == 0;
        done = named || errno == EEXIST;
    }
    done = done && named && ::unlink(partial.c_str()) == 0 && SyncFolder(folder);
    if (done) {
        // A file system without extended attributes keeps no mark: the copy is then found from its own
        // folder (and the writer's record) only.
        const std::string mark = AbsolutePath(*keptPath);
        ::fsetxattr(target, kKeptMark, mark.data(), mark.size(), 0);
    }
    if (!done) {
        const int error = errno;
        ::close(fd);
        ::unlink(partial.c_str());
        if (named) {
            ::unlink(keptPath->c_str());
        }
        errno = error;
        return -1;
    }
    *offset = header.Bytes();
    Notify(AtomicFileWriter::InPlaceStep::kKept, header.size);
    return fd;
}

// Whether the file at `path` is the one a kept copy was taken from: its inode and generation, and
// still more than one name (as it had: a new file that got the number of a deleted one has one name,
// where the file system keeps no generation).
bool IsKeptTarget(const std::string& path, const KeptHeader& header, dev_t device) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != device ||
        static_cast<uint64_t>(info.st_ino) != header.inode || info.st_nlink < 2) {
        return false;
    }
    if (!header.generation) {
        return true;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const std::optional<uint64_t> generation = fd >= 0 ? GenerationOf(fd) : std::nullopt;
    if (fd >= 0) {
        ::close(fd);
    }
    return generation == header.generation;
}

// The file of the folder a kept copy was taken from: its name there when that is still the same
// file, else another name of the same file in the folder; empty when no name of it is left there.
std::string FindKeptTarget(const std::string& folder, const KeptHeader& header, dev_t device) {
    const auto same = [&](const std::string& path) {
        struct stat link {};
        return ::lstat(path.c_str(), &link) == 0 && S_ISREG(link.st_mode) &&
               IsKeptTarget(path, header, device);
    };
    if (same(folder + "/" + header.name)) {
        return folder + "/" + header.name;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(AtomicFileWriter::kKeptPrefix, 0) != 0 &&
            name.rfind(AtomicFileWriter::kTempPrefix, 0) != 0 && same(it->path().string())) {
            return it->path().string();
        }
    }
    return {};
}

// A kept copy that cannot be settled is named in the information window once a run, not at every
// write into its folder.
void TellOnce(const std::string& keptPath, uint8_t kind, const std::string& text) {
    static std::mutex toldMutex;
    static std::set<std::string> told;
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(toldMutex);
        first = told.insert(keptPath).second;
    }
    if (first) {
        AddInformationMessage(kind, text);
    }
}

// What a file is, next to what its kept copy says of the write that was cut short.
enum class FileState {
    kOld,     // its old bytes whole: the write never touched it, or it was put back
    kNew,     // the new bytes whole: the write was done but for the copy's removal
    kTorn,    // each block the old or the new one, its size one the write passed through
    kChanged, // anything else: written since, by someone else
};

FileState CompareWithKept(int kept, const KeptHeader& header, uint64_t oldOffset, int target) {
    const uint64_t size = SizeOf(target);
    const uint64_t block = header.knowsNew ? header.blockBytes : uint64_t{1} << 20U;
    bool old = size == header.size;
    bool fresh = header.knowsNew && size == header.newSize;
    // The copy over the file grows it from the old size to the new one, or cuts it from the old to the
    // new at its end; a put-back goes the other way.
    bool torn = header.knowsNew && size >= std::min(header.size, header.newSize) &&
                size <= std::max(header.size, header.newSize);
    std::vector<char> fileBlock(static_cast<size_t>(block));
    std::vector<char> oldBlock(static_cast<size_t>(block));
    for (uint64_t at = 0; at < size && (old || fresh || torn); at += block) {
        const size_t count = static_cast<size_t>(std::min(block, size - at));
        if (!ReadAllAt(target, fileBlock.data(), count, at)) {
            return FileState::kChanged;
        }
        bool isOld = false;
        if ((old || torn) && at < header.size && count == std::min(block, header.size - at)) {
            isOld = ReadAllAt(kept, oldBlock.data(), count, oldOffset + at) &&
                    std::memcmp(fileBlock.data(), oldBlock.data(), count) == 0;
        }
        const uint64_t index = at / block;
        const bool isNew = (fresh || torn) && index < header.digests.size() &&
                           count == std::min(block, header.newSize - at) &&
                           Digest(fileBlock.data(), count) == header.digests[static_cast<size_t>(index)];
        old = old && isOld;
        fresh = fresh && isNew;
        torn = torn && (isOld || isNew);
    }
    return old ? FileState::kOld : fresh ? FileState::kNew : torn ? FileState::kTorn : FileState::kChanged;
}

// Removes the partial files of this host's ended writers from the folder; answers its kept copies of
// this host's writers, with their process ids.
std::vector<std::pair<std::string, pid_t>> RemoveStalePartialFiles(const std::string& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    const pid_t self = ::getpid();
    std::vector<std::pair<std::string, pid_t>> kept;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) {
            continue;
        }
        if (const pid_t keeper = WriterOf(name, AtomicFileWriter::kKeptPrefix); keeper != 0) {
            kept.emplace_back(it->path().string(), keeper);
            continue;
        }
        const pid_t writer = WriterOf(name, AtomicFileWriter::kTempPrefix);
        if (writer == 0 || writer == self || IsProcessRunning(writer)) {
            continue;
        }
        std::filesystem::remove(it->path(), ignored);
    }
    return kept;
}

// Settles a kept copy whose writer ended, by what its file now is: a file its write could have left
// torn gets its old bytes back, in place (inode, other names, mode and owner stay), and the user is
// told; a file that holds the old or the new bytes whole only loses the copy; a file written since
// stays as it is and the copy becomes a plain file beside it, and the user is told, naming both. The
// file is found by `knownTarget` (a name that led to the copy) or, when empty, in the copy's folder.
// A copy whose file is locked, or whose process may still run, is live and left alone.
void RestoreKeptCopy(const std::string& folder, const std::string& keptPath, pid_t writer,
                     const std::string& knownTarget = std::string()) {
    const int kept = ::open(keptPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (kept < 0) {
        return;
    }
    struct stat keptInfo {};
    // Two processes sweeping at once: one settles it.
    if (::flock(kept, LOCK_EX | LOCK_NB) != 0 || ::fstat(kept, &keptInfo) != 0 ||
        !S_ISREG(keptInfo.st_mode) || keptInfo.st_nlink == 0) {
        ::close(kept);
        return;
    }
    const std::optional<KeptHeader> header = KeptHeader::Read(kept, static_cast<uint64_t>(keptInfo.st_size));
    if (!header && !IsProcessRunning(writer)) {
        // Not a whole kept copy of a kind this program knows: not put back over anything, not removed
        // either (it may be the only whole copy of a file), but named.
        TellOnce(keptPath, 1,
                 "\"" + keptPath + "\" holds a file's content from before a save that did not finish; " +
                     "it does not name its file and was not put back.");
    }
    if (!header || header->WriterRuns(writer)) {
        ::close(kept);
        return;
    }
    const std::string cut = " as it was before a save that did not finish";
    std::string targetPath;
    if (knownTarget.empty()) {
        targetPath = FindKeptTarget(folder, *header, keptInfo.st_dev);
    } else if (IsKeptTarget(knownTarget, *header, keptInfo.st_dev)) {
        targetPath = knownTarget;
    }
    if (targetPath.empty()) {
        // Its file may still have a name in another folder, whose opening finds the copy through the
        // file's mark: the copy stays.
        if (knownTarget.empty()) {
            TellOnce(keptPath, 1,
                     "No name of the file \"" + folder + "/" + header->name + "\" is left in \"" + folder +
                         "\", so it was not put back" + cut + ". Its earlier content is kept in \"" +
                         keptPath + "\". Opening the file through another of its names settles it.");
        }
        ::close(kept);
        return;
    }
    int target = ::open(targetPath.c_str(), O_RDWR | O_CLOEXEC);
    const bool writable = target >= 0;
    if (!writable) {
        target = ::open(targetPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    struct stat targetInfo {};
    // Held by a live writer (of any host, process or boot): its copy is its own.
    if (target < 0 || ::fstat(target, &targetInfo) != 0 ||
        static_cast<uint64_t>(targetInfo.st_ino) != header->inode ||
        (writable ? !TryLockFile(target) : LockedElsewhere(target))) {
        if (target >= 0) {
            ::close(target);
        }
        ::close(kept);
        return;
    }
    // Once settled, the file no longer names the copy, even one that cannot be removed: the file is
    // whole, and a copy left is only met again by a sweep of its own folder.
    const auto removeKept = [&] {
        const bool removed = ::unlink(keptPath.c_str()) == 0;
        if (removed) {
            SyncFolder(folder);
        }
        RemoveKeptMark(target, AbsolutePath(keptPath));
        return removed;
    };
    const auto keepAsPlainFile = [&](const std::string& said) {
        const std::string plain = MakePlainCopy(kept, keptInfo, *header, folder);
        if (plain.empty()) {
            TellOnce(keptPath, 1,
                     said + " Its earlier content is kept in \"" + keptPath +
                         "\", which could not be made a file" + " of its own." + DescribeWriteError(errno));
            return;
        }
        removeKept();
        TellOnce(keptPath, 1, said + " Its earlier content is in \"" + plain + "\".");
    };
    switch (CompareWithKept(kept, *header, header->Bytes(), target)) {
    case FileState::kOld:
    case FileState::kNew:
        // Whole as it is: the write either never touched it or finished its copy (the user's save is
        // there whole; going back would lose it). Nothing to say; a copy that cannot be removed is left.
        removeKept();
        break;
    case FileState::kTorn: {
        AtomicFileWriter::Refusal refusal = JudgeWrite(targetPath, targetInfo);
        if (refusal == AtomicFileWriter::Refusal::kNone && !writable) {
            refusal = AtomicFileWriter::Refusal::kOther;
        }
        if (refusal != AtomicFileWriter::Refusal::kNone) {
            keepAsPlainFile("The file \"" + targetPath + "\" could not be put back" + cut + "." +
                            AtomicFileWriter::DescribeRefusal(refusal));
            break;
        }
        if (!CopyRange(kept, header->Bytes(), target, 0, header->size)) {
            TellOnce(keptPath, 1,
                     "The file \"" + targetPath + "\" could not be put back" + cut + "." +
                         DescribeWriteError(errno) + " Its earlier content is kept in \"" + keptPath + "\".");
            break;
        }
        // Once put back, the file is its old bytes: a copy that cannot be removed is not put back again.
        const bool removed = removeKept();
        AddInformationMessage(
            0, "The file \"" + targetPath + "\" was put back" + cut + "." +
                   (removed ? std::string()
                            : " The hidden copy \"" + keptPath + "\" of that content could not be removed."));
        break;
    }
    case FileState::kChanged:
        keepAsPlainFile("The file \"" + targetPath + "\" was changed after a save of it did not finish" +
                        ", so it was left as it is.");
        break;
    }
    ::close(target);
    ::close(kept);
}

// Settles the kept copy the file's mark names, wherever it lies.
void RestoreMarkedCopy(const std::string& target) {
    const std::string keptPath = ReadKeptMark(target);
    if (keptPath.empty()) {
        return;
    }
    const pid_t writer = WriterOf(NameOf(keptPath), AtomicFileWriter::kKeptPrefix);
    struct stat info {};
    if (writer != 0 && ::lstat(keptPath.c_str(), &info) == 0) {
        // The write's own partial file lies beside its kept copy.
        RemoveStalePartialFiles(FolderOf(keptPath));
        RestoreKeptCopy(FolderOf(keptPath), keptPath, writer, target);
        return;
    }
    if (writer != 0 && errno == ENOENT) {
        // The copy went (settled by a sweep of its folder): the mark is stale, unless a writer holds it.
        const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            if (TryLockFile(fd)) {
                RemoveKeptMark(fd, keptPath);
            }
            ::close(fd);
        }
    }
}

// Sweeps the folders of this host's ended writes that left their records.
void SweepRecordedWrites() {
    const std::string records = RecordsFolder();
    if (records.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(records, ec);
    std::vector<std::pair<std::string, pid_t>> ended;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const pid_t writer = WriterOf(it->path().filename().string(), "");
        if (writer != 0 && writer != ::getpid() && !IsProcessRunning(writer)) {
            ended.emplace_back(it->path().string(), writer);
        }
    }
    for (const auto& [record, writer] : ended) {
        std::string folder = ReadSystemFile(record);
        folder = folder.substr(0, folder.find('\n'));
        if (!folder.empty()) {
            AtomicFileWriter::RemoveStaleTempFiles(folder);
        }
        // Kept until nothing of that write is left there (a kept copy that is still pending).
        const std::string ours = AtomicFileWriter::HostTag() + "-" + std::to_string(writer) + "-";
        bool left = false;
        std::error_code listed;
        std::filesystem::directory_iterator entry(folder.empty() ? std::string(".") : folder, listed);
        for (; !folder.empty() && !listed && entry != std::filesystem::directory_iterator();
             entry.increment(listed)) {
            const std::string name = entry->path().filename().string();
            left = left || name.rfind(AtomicFileWriter::kTempPrefix + ours, 0) == 0 ||
                   name.rfind(AtomicFileWriter::kKeptPrefix + ours, 0) == 0;
        }
        if (!left) {
            ::unlink(record.c_str());
        }
    }
}

} // namespace

void AtomicFileWriter::SetInPlaceHook(InPlaceHook hook) {
    g_inPlaceHook = hook;
}

const std::string& AtomicFileWriter::HostTag() {
    static const std::string tag = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
            return std::string("localhost");
        }
        std::string text(name);
        for (char& c : text) {
            const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '.' || c == '_';
            if (!kept) {
                c = '_';
            }
        }
        return text;
    }();
    return tag;
}

std::string AtomicFileWriter::DescribeRefusal(Refusal refusal) {
    switch (refusal) {
    case Refusal::kReadOnlyFile:
        return " The file is read-only.";
    case Refusal::kNotThisUsers:
        return " The file is write-protected for this user.";
    case Refusal::kReadOnlyDisk:
        return " The disk is read-only.";
    case Refusal::kBeingSaved:
        return " The file is being saved elsewhere.";
    case Refusal::kNone:
    case Refusal::kOther:
        break;
    }
    return {};
}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

void AtomicFileWriter::RemoveStaleTempFiles(const std::string& folder) {
    // After the partial files: a kept copy is only ever put back over a file no one writes.
    for (const auto& [path, writer] : RemoveStalePartialFiles(folder)) {
        RestoreKeptCopy(folder, path, writer);
    }
}

void AtomicFileWriter::RemoveStaleTempFilesBeside(const std::string& path) {
    SweepRecordedWrites();
    const std::string target = FollowLinks(path);
    if (!target.empty()) {
        RemoveStaleTempFiles(FolderOf(target));
        RestoreMarkedCopy(target);
    }
}

void AtomicFileWriter::SweepWritesOfEndedProcesses() {
    SweepRecordedWrites();
}

bool AtomicFileWriter::Open(const std::string& path, bool createFolders) {
    Discard();
    IgnoreFileSizeLimitSignal();
    m_refusal = Refusal::kOther;
    m_inPlace = false;
    std::string target = FollowLinks(path);
    if (target.empty()) {
        return false;
    }
    KeptAttributes kept;
    if (::stat(target.c_str(), &kept.info) == 0 && S_ISREG(kept.info.st_mode)) {
        kept.existing = true;
        const Refusal judged = JudgeWrite(target, kept.info);
        if (judged != Refusal::kNone) {
            m_refusal = judged;
            return false;
        }
    }
    const std::string folder = FolderOf(target);
    if (createFolders) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    SweepRecordedWrites();
    RemoveStaleTempFiles(folder);
    if (kept.existing) {
        RestoreMarkedCopy(target);
    }
    if (kept.existing && kept.info.st_nlink > 1) {
        // Another program writing the file in place now: its write is not mixed with this one.
        const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = fd < 0 || WaitForLock(fd, false);
        if (fd >= 0) {
            ::close(fd);
        }
        if (!free) {
            m_refusal = Refusal::kBeingSaved;
            errno = EWOULDBLOCK;
            return false;
        }
    }
    m_record = RecordWrite(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = UniqueName(folder, kTempPrefix);
        // A replacement starts closed to others and is given the old file's rights once it is ours.
        // Read and write: a caller may map the file to fill it.
        const int fd =
            ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kept.existing ? 0600 : 0644);
        if (fd >= 0) {
            m_inPlace = kept.existing && kept.info.st_nlink > 1;
            if (!m_inPlace) {
                ApplyAttributes(fd, kept);
            }
            m_file = fd;
            m_path = std::move(target);
            m_tempPath = std::move(temp);
            m_refusal = Refusal::kNone;
            return true;
        }
        if (errno == EROFS) {
            m_refusal = Refusal::kReadOnlyDisk;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    DropRecord();
    errno = error;
    return false;
}

void AtomicFileWriter::DropRecord() {
    if (!m_record.empty()) {
        ::unlink(m_record.c_str());
        m_record.clear();
    }
}

bool AtomicFileWriter::Write(const void* data, size_t count) {
    if (m_file < 0) {
        return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t written = ::write(m_file, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            Discard();
            errno = error;
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (m_file < 0) {
        return false;
    }
    if (m_inPlace) {
        return CommitInPlace();
    }
    const bool synced = ::fsync(m_file) == 0;
    int error = synced ? 0 : errno;
    const int fd = m_file;
    m_file = -1;
    const bool closed = ::close(fd) == 0;
    if (!closed && error == 0) {
        error = errno;
    }
    if (!synced || !closed || ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        if (error == 0) {
            error = errno;
        }
        ::unlink(m_tempPath.c_str());
        DropRecord();
        errno = error; // the caller tells the user why
        return false;
    }
    DropRecord();
    // The new name lives in the folder: until the folder is on disk, a power loss can bring back
    // the old file (or none).
    return SyncFolder(FolderOf(m_path));
}

bool AtomicFileWriter::CommitInPlace() {
    const int temp = m_file;
    m_file = -1;
    const std::string folder = FolderOf(m_path);
    int target = -1;
    bool written = false;
    bool keptLeft = false;
    int error = 0;
    struct stat info {};
    // The file's lock first, then the new bytes whole on disk and the old ones in their kept copy: from
    // then on the file can always be put back as it was, by this process on a failure or by the sweep
    // after a crash, and no other writer comes between.
    if (::fsync(temp) != 0 || (target = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)) < 0 ||
        !WaitForLock(target, true) || ::fstat(target, &info) != 0) {
        error = errno;
    } else {
        std::string keptPath;
        uint64_t offset = 0;
        const int kept = MakeKeptCopy(target, info, m_path, temp, &keptPath, &offset);
        if (kept < 0) {
            error = errno;
        } else {
            const uint64_t size = SizeOf(temp);
            written = CopyRange(temp, 0, target, 0, size, InPlaceStep::kWriting);
            bool settled = written;
            if (written) {
                Notify(InPlaceStep::kWritten, size);
            } else {
                error = errno;
                settled = CopyRange(kept, offset, target, 0, static_cast<uint64_t>(info.st_size));
            }
            // A copy that could not be put back stays, with the file's mark and this write's record,
            // for the sweep of the program's next start or opening of the file.
            if (settled && ::unlink(keptPath.c_str()) == 0) {
                SyncFolder(folder);
                RemoveKeptMark(target, AbsolutePath(keptPath));
            } else {
                keptLeft = true;
            }
            ::close(kept);
        }
    }
    if (target >= 0) {
        ::close(target); // and with it the lock
    }
    ::close(temp);
    ::unlink(m_tempPath.c_str());
    if (keptLeft) {
        m_record.clear();
    }
    DropRecord();
    if (!written) {
        errno = error;
    }
    return written;
}

void AtomicFileWriter::Discard() {
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
        ::unlink(m_tempPath.c_str());
    }
    DropRecord();
}

} // namespace orv
