/*
 * Small file helpers the rest of the fs code builds on: opening and reading a regular file under a
 * size cap with a reason for any refusal, splitting and resolving paths, positional reads and
 * writes that loop until done, a range copy with progress, flushing a folder, and whole-file
 * writes and copies that go through AtomicFileWriter. Reads report a FileRefusal that
 * DescribeFileRefusal turns into text; writes leave errno for DescribeWriteError. The functions
 * keep no shared state; only IgnoreFileSizeLimitSignal changes anything process-wide (the SIGXFSZ
 * disposition).
 */
#include "platform/fs/FileIo.h"

#include "platform/fs/AtomicFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orv {

// Gives back the descriptor only for a regular file of at most maxBytes, else -1 with the reason
// in *refusal. *size is set before the size check, so a caller can still name the size of a file
// refused as too large.
int OpenRegularFileForReading(const std::string& path, uint64_t maxBytes, uint64_t* size,
                              FileRefusal* refusal) {
    FileRefusal ignored = FileRefusal::kNone;
    // A null refusal is written into a local, so every exit below can set `why` without a null
    // check.
    FileRefusal& why = refusal != nullptr ? *refusal : ignored;
    why = FileRefusal::kNone;
    // Non-blocking only for the open itself: opening a FIFO with no writer would wait for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = errno == ENOENT ? FileRefusal::kMissing : FileRefusal::kCannotOpen;
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        why = FileRefusal::kCannotOpen;
        return -1;
    }
    // Checked on the opened descriptor, so FIFOs, devices and folders are refused by what was
    // actually opened, not by a name that may have changed since.
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        why = FileRefusal::kNotARegularFile;
        return -1;
    }
    const auto bytes = static_cast<uint64_t>(status.st_size);
    if (size != nullptr) {
        *size = bytes;
    }
    if (bytes > maxBytes) {
        ::close(fd);
        why = FileRefusal::kTooLarge;
        return -1;
    }
    // Drops O_NONBLOCK so later reads block as usual; if F_GETFL fails the flag simply stays.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

// Phrases without a leading space or final stop, unlike DescribeWriteError; empty for kNone.
std::string DescribeFileRefusal(FileRefusal refusal, const std::string& path) {
    switch (refusal) {
    case FileRefusal::kNone:
        break;
    case FileRefusal::kMissing:
        return path + " does not exist";
    case FileRefusal::kCannotOpen:
        return "cannot open " + path;
    case FileRefusal::kNotARegularFile:
        return path + " is not a regular file";
    case FileRefusal::kTooLarge:
        return path + " is too large";
    }
    return {};
}

// Buffers are reserved from the fstat size, but the cap is checked on every chunk: with maxBytes
// 100 and a file that grows from 90 to 120 bytes while it is read, the chunk that passes 100 gives
// nullopt with kTooLarge.
std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t maxBytes, FileRefusal* refusal) {
    uint64_t size = 0;
    const int fd = OpenRegularFileForReading(path, maxBytes, &size, refusal);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    content.reserve(static_cast<size_t>(size));
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            if (refusal != nullptr) {
                *refusal = FileRefusal::kCannotOpen;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        // The file may grow while it is read.
        if (content.size() + static_cast<size_t>(got) > maxBytes) {
            ::close(fd);
            if (refusal != nullptr) {
                *refusal = FileRefusal::kTooLarge;
            }
            return std::nullopt;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

// "a/b/c" gives "a/b", "/c" gives "/", "c" gives "." and "a/" gives "a".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Everything after the last '/', so "a/b/" gives an empty name.
std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Falls back to the path unchanged when the working folder cannot be read.
std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

// Resolves one link per hop and stops at the first path that is not a link, including one that
// does not exist (lstat fails), so a dangling link yields its missing target. A relative target
// joins the link's folder: "d/l" pointing to "x" becomes "d/x". After 40 hops, empty with errno
// ELOOP.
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

// Also 0 when fstat fails, which cannot be told apart from an empty file.
uint64_t SizeOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// End of file before `size` bytes counts as a failure, with errno EIO.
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

// A write that puts nothing is taken as a full disk (ENOSPC).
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

bool WriteAllAt(int fd, const std::string& bytes, uint64_t offset) {
    return WriteAllAt(fd, bytes.data(), bytes.size(), offset);
}

// The buffer is min(size, 1 MiB) bytes and at least 1, so a 3 MiB copy goes in three 1 MiB pieces
// and a copy of 0 bytes still has a buffer.
bool CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t size,
               const std::function<void(uint64_t done)>& progress) {
    // Pieces of a whole number of pages: a copy cut short leaves each page of the destination whole,
    // new or old, which is what the settling of a kept copy recognises.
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
        if (progress) {
            progress(done);
        }
    }
    // Truncating at toOffset + size drops any longer old tail of the destination, and the fsync
    // makes the copy durable before true is returned.
    return ::ftruncate(to, static_cast<off_t>(toOffset + size)) == 0 && ::fsync(to) == 0;
}

// True when the folder cannot even be opened for lack of read right (EACCES); any other open
// failure is false.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder this user may write but not read cannot be opened to be flushed: the names made in it
        // stand, as far as this user can make them stand.
        return errno == EACCES;
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// An existing SIG_IGN is left alone; otherwise any handler is replaced by SIG_IGN, so a write past
// the file-size limit fails with EFBIG instead of ending the process.
void IgnoreFileSizeLimitSignal() {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// Each sentence starts with a space, to follow the caller's message; errors the user cannot act on
// give empty.
std::string DescribeWriteError(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return " The disk is full.";
    case EROFS:
        return " The disk is read-only.";
    case EWOULDBLOCK: // another writer holds the file's lock: never a write's own error on a file
        return " The file is being saved elsewhere.";
    case ETXTBSY: // another program holds the file's lock (FileLock), not a save of it
        return " The file is locked by another program.";
    default:
        return {};
    }
}

// On an Open failure the reason is the writer's own description; after a failed Write or Commit it
// is read from errno, which both leave set.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* reason) {
    AtomicFileWriter writer;
    if (!writer.Open(path, /*createFolders=*/true)) {
        if (reason != nullptr) {
            *reason = writer.DescribeOpenFailure();
        }
        return false;
    }
    if (writer.Write(bytes.data(), bytes.size()) && writer.Commit()) {
        return true;
    }
    if (reason != nullptr) {
        *reason = DescribeWriteError(errno);
    }
    return false;
}

// The source is read with no size cap. When Open fails the buffer stays empty and the loop is
// skipped.
bool CopyFileAtomically(const std::string& source, const std::string& destination) {
    const int fd = OpenRegularFileForReading(source, UINT64_MAX, nullptr, nullptr);
    if (fd < 0) {
        return false;
    }
    AtomicFileWriter writer;
    bool copied = writer.Open(destination, /*createFolders=*/true);
    std::vector<char> buffer(copied ? 1u << 20 : 0);
    while (copied) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Only end of file commits; a read error leaves the writer uncommitted, and its
            // destructor removes the temporary file.
            copied = got == 0 && writer.Commit();
            break;
        }
        copied = writer.Write(buffer.data(), static_cast<size_t>(got));
    }
    ::close(fd);
    return copied;
}

} // namespace orv
