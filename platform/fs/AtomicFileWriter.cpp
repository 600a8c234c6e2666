#include "platform/fs/AtomicFileWriter.h"

#include "platform/fs/FileIo.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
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
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 20U)) + 1);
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

// What a kept copy says of itself, in the header before the old bytes (little-endian fields):
// "ORVKEPT1", the boot id (36 bytes), the writer's start time (64 bits), the file's inode (64 bits),
// whether its generation is known (8 bits) and that generation (64 bits), the old bytes' count (64
// bits), the length of the file's name in its folder (32 bits) and the name. An inode number is used
// again for a new file once the old one is deleted; its generation (where the file system keeps one)
// is new.
struct KeptHeader {
    static constexpr char kMagic[9] = "ORVKEPT1";
    static constexpr size_t kFixedBytes = 8 + kBootIdBytes + 8 + 8 + 1 + 8 + 8 + 4;

    std::string bootId;
    uint64_t startTime = 0;
    uint64_t inode = 0;
    std::optional<uint64_t> generation;
    uint64_t size = 0;
    std::string name;

    uint64_t Bytes() const { return kFixedBytes + name.size(); }

    std::string Encode() const {
        std::string bytes(kMagic, 8);
        bytes += bootId;
        PutLE(bytes, startTime, 8);
        PutLE(bytes, inode, 8);
        PutLE(bytes, generation ? 1 : 0, 1);
        PutLE(bytes, generation.value_or(0), 8);
        PutLE(bytes, size, 8);
        PutLE(bytes, name.size(), 4);
        return bytes + name;
    }

    // The header of a kept copy of `fileSize` bytes; none when the file is not a whole kept copy.
    static std::optional<KeptHeader> Read(int fd, uint64_t fileSize) {
        char fixed[kFixedBytes];
        if (fileSize < kFixedBytes ||
            ::pread(fd, fixed, kFixedBytes, 0) != static_cast<ssize_t>(kFixedBytes) ||
            std::memcmp(fixed, kMagic, 8) != 0) {
            return std::nullopt;
        }
        KeptHeader header;
        header.bootId.assign(fixed + 8, kBootIdBytes);
        const char* field = fixed + 8 + kBootIdBytes;
        header.startTime = GetLE(field, 8);
        header.inode = GetLE(field + 8, 8);
        if (field[16] != 0) {
            header.generation = GetLE(field + 17, 8);
        }
        header.size = GetLE(field + 25, 8);
        const uint64_t nameLength = GetLE(field + 33, 4);
        if (nameLength == 0 || nameLength > 255 || fileSize - kFixedBytes < nameLength ||
            fileSize - kFixedBytes - nameLength != header.size) {
            return std::nullopt;
        }
        header.name.resize(static_cast<size_t>(nameLength));
        if (::pread(fd, header.name.data(), header.name.size(), kFixedBytes) !=
                static_cast<ssize_t>(header.name.size()) ||
            header.name.find('/') != std::string::npos || header.name == "." || header.name == "..") {
            return std::nullopt;
        }
        return header;
    }

    // Whether the process that wrote it may still be writing.
    bool WriterRuns(pid_t pid) const {
        if (bootId != BootId()) {
            return false;
        }
        return startTime == 0 ? IsProcessRunning(pid) : StartTimeOf(pid) == startTime;
    }
};

bool WriteAllAt(int fd, const std::string& bytes, uint64_t offset) {
    return WriteAllAt(fd, bytes.data(), bytes.size(), offset);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies the file's bytes into a new kept copy beside it: written and flushed under a partial name,
// then given its kept name and the folder flushed, so that a kept copy is only ever seen whole.
// Answers the copy's descriptor with its path and the old bytes' offset in it; -1 (errno kept,
// nothing left behind) on failure.
int MakeKeptCopy(int target, const struct stat& info, const std::string& path, std::string* keptPath,
                 uint64_t* offset) {
    const std::string folder = FolderOf(path);
    std::string partial;
    const int fd = CreateUnique(folder, AtomicFileWriter::kTempPrefix, &partial);
    if (fd < 0) {
        return -1;
    }
    KeptHeader header;
    header.bootId = BootId();
    header.startTime = StartTimeOf(::getpid());
    header.inode = static_cast<uint64_t>(info.st_ino);
    header.generation = GenerationOf(target);
    header.size = static_cast<uint64_t>(info.st_size);
    header.name = NameOf(path);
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

// The file of the folder a kept copy was taken from: its name there when that is still the same
// file, else another name of the same file in the folder; empty when the file is no longer there.
// The same file: its inode and generation, and still more than one name (as it had: a new file that
// got the number of a deleted one has one name, where the file system keeps no generation).
std::string FindKeptTarget(const std::string& folder, const KeptHeader& header, dev_t device) {
    const auto same = [&](const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != device ||
            static_cast<uint64_t>(info.st_ino) != header.inode || info.st_nlink < 2) {
            return false;
        }
        if (!header.generation) {
            return true;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        const std::optional<uint64_t> generation = fd >= 0 ? GenerationOf(fd) : std::nullopt;
        if (fd >= 0) {
            ::close(fd);
        }
        return generation == header.generation;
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

// A kept copy that cannot be put back is named in the information window once a run, not at every
// write into its folder.
void TellOnce(const std::string& keptPath, const std::string& text) {
    static std::mutex toldMutex;
    static std::set<std::string> told;
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(toldMutex);
        first = told.insert(keptPath).second;
    }
    if (first) {
        AddInformationMessage(1, text);
    }
}

// Puts a kept copy whose writer ended back over the file it was taken from, in place, and removes
// it; says so in the information window. A kept copy this program cannot read (of an earlier kind)
// is left as it is.
void RestoreKeptCopy(const std::string& folder, const std::string& keptPath, pid_t writer) {
    const int kept = ::open(keptPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (kept < 0) {
        return;
    }
    struct stat keptInfo {};
    // Two processes sweeping the folder at once: one puts it back.
    if (::flock(kept, LOCK_EX | LOCK_NB) != 0 || ::fstat(kept, &keptInfo) != 0 ||
        !S_ISREG(keptInfo.st_mode)) {
        ::close(kept);
        return;
    }
    const std::optional<KeptHeader> header = KeptHeader::Read(kept, static_cast<uint64_t>(keptInfo.st_size));
    if (!header && !IsProcessRunning(writer)) {
        // Written by an earlier version, which did not say whose bytes they are: not put back over
        // anything, not removed either (they may be the only whole copy of a file), but named.
        TellOnce(keptPath, "\"" + keptPath +
                               "\" holds a file's content from before a save that did not finish; " +
                               "it does not name its file and was not put back.");
    }
    if (!header || header->WriterRuns(writer)) {
        ::close(kept);
        return;
    }
    const std::string targetPath = FindKeptTarget(folder, *header, keptInfo.st_dev);
    const std::string cut = " as it was before a save that did not finish";
    if (targetPath.empty()) {
        TellOnce(keptPath, "The file \"" + folder + "/" + header->name + "\" could not be put back" + cut +
                               ": it is gone. Its earlier content is kept in \"" + keptPath + "\".");
        ::close(kept);
        return;
    }
    const int target = ::open(targetPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    struct stat targetInfo {};
    const bool restored = target >= 0 && ::fstat(target, &targetInfo) == 0 &&
                          static_cast<uint64_t>(targetInfo.st_ino) == header->inode &&
                          CopyRange(kept, header->Bytes(), target, 0, header->size);
    const std::string reason = restored ? std::string() : DescribeWriteError(errno);
    if (target >= 0) {
        ::close(target);
    }
    if (restored) {
        ::unlink(keptPath.c_str());
        SyncFolder(folder);
        AddInformationMessage(0, "The file \"" + targetPath + "\" was put back" + cut + ".");
    } else {
        TellOnce(keptPath, "The file \"" + targetPath + "\" could not be put back" + cut + "." + reason +
                               " Its earlier content is kept in \"" + keptPath + "\".");
    }
    ::close(kept);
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
        if (const pid_t keeper = WriterOf(name, kKeptPrefix); keeper != 0) {
            kept.emplace_back(it->path().string(), keeper);
            continue;
        }
        const pid_t writer = WriterOf(name, kTempPrefix);
        if (writer == 0 || writer == self || IsProcessRunning(writer)) {
            continue;
        }
        std::filesystem::remove(it->path(), ignored);
    }
    // After the partial files: a kept copy is only ever put back over a file no one writes.
    for (const auto& [path, writer] : kept) {
        RestoreKeptCopy(folder, path, writer);
    }
}

void AtomicFileWriter::RemoveStaleTempFilesBeside(const std::string& path) {
    const std::string target = FollowLinks(path);
    if (!target.empty()) {
        RemoveStaleTempFiles(FolderOf(target));
    }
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
    RemoveStaleTempFiles(folder);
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
            return false;
        }
    }
    return false;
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
        errno = error; // the caller tells the user why
        return false;
    }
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
    int error = 0;
    struct stat info {};
    // The new bytes are whole on disk before the file is touched, and the old ones in their kept
    // copy: from then on the file can always be put back as it was, by this process on a failure or
    // by the sweep after a crash.
    if (::fsync(temp) != 0 || (target = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)) < 0 ||
        ::fstat(target, &info) != 0) {
        error = errno;
    } else {
        std::string keptPath;
        uint64_t offset = 0;
        const int kept = MakeKeptCopy(target, info, m_path, &keptPath, &offset);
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
            // A copy that could not be put back stays for the sweep of the program's next start.
            if (settled) {
                ::unlink(keptPath.c_str());
                SyncFolder(folder);
            }
            ::close(kept);
        }
    }
    if (target >= 0) {
        ::close(target);
    }
    ::close(temp);
    ::unlink(m_tempPath.c_str());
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
}

} // namespace orv
