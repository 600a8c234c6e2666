#include "platform/fs/AtomicFileWriter.h"

#include "platform/fs/FileIo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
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

// The process id in a temporary name of this host, or 0 when the name is not one of ours or was
// made on another host (or by a program that did not name its host).
pid_t WriterOf(std::string_view name) {
    const std::string_view prefix = AtomicFileWriter::kTempPrefix;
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

// Copies `size` bytes from the start of one file over the start of the other and cuts the
// destination there, then flushes it. False (errno kept) on any failure.
bool CopyOver(int from, int to, uint64_t size) {
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 20U)) + 1);
    uint64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(from, buffer.data(), std::min<uint64_t>(buffer.size(), size - done),
                                    static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = EIO; // the source is shorter than it was
            }
            return false;
        }
        size_t put = 0;
        while (put < static_cast<size_t>(got)) {
            const ssize_t n = ::pwrite(to, buffer.data() + put, static_cast<size_t>(got) - put,
                                       static_cast<off_t>(done + put));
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
        done += static_cast<uint64_t>(got);
    }
    return ::ftruncate(to, static_cast<off_t>(size)) == 0 && ::fsync(to) == 0;
}

uint64_t SizeOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

std::string UniqueName(const std::string& folder, const char* prefix) {
    return folder + "/" + prefix + AtomicFileWriter::HostTag() + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_tempSequence.fetch_add(1));
}

} // namespace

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
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t writer = WriterOf(name);
        if (writer == 0 || writer == self || IsProcessRunning(writer)) {
            continue;
        }
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::remove(it->path(), ignored);
        }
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
    const int fd = m_file;
    m_file = -1;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed || ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        ::unlink(m_tempPath.c_str());
        return false;
    }
    // The new name lives in the folder: until the folder is on disk, a power loss can bring back
    // the old file (or none).
    return SyncFolder(FolderOf(m_path));
}

bool AtomicFileWriter::CommitInPlace() {
    const int temp = m_file;
    m_file = -1;
    int target = -1;
    int kept = -1;
    std::string keptPath;
    bool written = false;
    int error = 0;
    // The new bytes are whole on disk before the file is touched, and the old ones in their kept
    // copy: a failure from here on can always put the file back as it was.
    if (::fsync(temp) == 0) {
        target = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (target >= 0) {
        for (int attempt = 0; attempt < 100 && kept < 0; ++attempt) {
            keptPath = UniqueName(FolderOf(m_path), kKeptPrefix);
            kept = ::open(keptPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (kept < 0 && errno != EEXIST) {
                break;
            }
        }
    }
    if (kept >= 0) {
        const uint64_t oldSize = SizeOf(target);
        if (CopyOver(target, kept, oldSize) && SyncFolder(FolderOf(m_path))) {
            written = CopyOver(temp, target, SizeOf(temp));
            if (!written) {
                error = errno;
                CopyOver(kept, target, oldSize);
            }
        } else {
            error = errno;
        }
        ::close(kept);
        ::unlink(keptPath.c_str());
    } else {
        error = errno;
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
