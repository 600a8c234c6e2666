#include "platform/fs/AtomicFileWriter.h"

#include "platform/fs/CreationRefusal.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/KeptCopy.h"
#include "platform/fs/SaveJournal.h"
#include "platform/fs/WriteRight.h"
#include "platform/fs/WritesInFlight.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace orv {

namespace {

// What the user set on the file being replaced, carried over to its new copy.
struct KeptAttributes {
    bool existing = false;
    struct stat info {};
};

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

} // namespace

const std::string& AtomicFileWriter::HostTag() {
    return WriterProcess::HostTag();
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
    case Refusal::kLockedByOther:
        return " The file is locked by another program.";
    case Refusal::kNone:
    case Refusal::kNoJournal: // names the folder: DescribeOpenFailure
    case Refusal::kOther:
        break;
    }
    return {};
}

std::string AtomicFileWriter::DescribeOpenFailure() const {
    if (m_refusal == Refusal::kNone) {
        return {};
    }
    if (m_refusal == Refusal::kNoJournal) {
        return " Its earlier content cannot be kept while it is saved in place: the program's own folder \"" +
               m_failedPath + "\" cannot be made or written." + DescribeWriteError(m_openError);
    }
    if (m_refusal != Refusal::kOther) {
        return DescribeRefusal(m_refusal);
    }
    return DescribeCreationError(m_openError, m_failedPath);
}

struct AtomicFileWriter::NewBytes : KeptCopy::NewBytes {
    using KeptCopy::NewBytes::NewBytes;
};

AtomicFileWriter::AtomicFileWriter() = default;

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

int AtomicFileWriter::GetDescriptor() const {
    m_newBytes.reset(); // what is put there is read back at Commit
    return m_file;
}

bool AtomicFileWriter::Open(const std::string& path, bool createFolders) {
    Discard();
    IgnoreFileSizeLimitSignal();
    m_refusal = Refusal::kOther;
    m_inPlace = false;
    m_failedPath = path;
    m_openError = 0;
    std::string target = FollowLinks(path);
    if (target.empty()) {
        m_openError = errno;
        return false;
    }
    // A name no file may have is refused before anything is made for it (the temporary file's own
    // name would pass, and only the rename at the end would fail).
    m_failedPath = target;
    if (const int refused = CheckNewFileName(target); refused != 0) {
        m_openError = errno = refused;
        return false;
    }
    KeptAttributes kept;
    if (::stat(target.c_str(), &kept.info) == 0 && S_ISREG(kept.info.st_mode)) {
        kept.existing = true;
        switch (WriteRight::Judge(AT_FDCWD, target, kept.info)) {
        case WriteRight::Verdict::kMay:
            break;
        case WriteRight::Verdict::kReadOnlyFile:
            m_refusal = Refusal::kReadOnlyFile;
            return false;
        case WriteRight::Verdict::kNotThisUsers:
            m_refusal = Refusal::kNotThisUsers;
            return false;
        case WriteRight::Verdict::kReadOnlyDisk:
            m_refusal = Refusal::kReadOnlyDisk;
            return false;
        }
    }
    const std::string folder = FolderOf(target);
    if (createFolders) {
        if (const int error = MakeFolders(folder); error != 0) {
            m_failedPath = folder;
            m_openError = errno = error;
            return false;
        }
    }
    SaveJournal::SettleFile(target);
    const bool inPlace = kept.existing && kept.info.st_nlink > 1;
    if (inPlace) {
        // Another program writing the file in place now, or holding its lock: this write waits for it.
        const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        const bool free = fd < 0 || FileLock::Wait(fd, false);
        const bool saving = !free && SaveJournal::IsBeingSaved(fd);
        if (fd >= 0) {
            ::close(fd);
        }
        if (!free) {
            m_refusal = saving ? Refusal::kBeingSaved : Refusal::kLockedByOther;
            errno = saving ? EWOULDBLOCK : ETXTBSY;
            return false;
        }
    }
    // The new bytes of a write in place wait in the user's own folder, where its journal goes; nothing but
    // the file itself is written beside it.
    std::string tempFolder = folder;
    if (inPlace) {
        tempFolder = SaveJournal::Folder();
        struct statvfs space {};
        const uint64_t needed = 2 * static_cast<uint64_t>(kept.info.st_size);
        if (tempFolder.empty() || ::statvfs(tempFolder.c_str(), &space) != 0 ||
            static_cast<uint64_t>(space.f_bavail) * space.f_frsize < needed) {
            m_openError = tempFolder.empty() ? errno : ENOSPC;
            m_failedPath = SaveJournal::FolderPath();
            m_refusal = Refusal::kNoJournal;
            errno = m_openError;
            return false;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = WriterProcess::UniqueName(tempFolder, kTempPrefix);
        if (!inPlace) {
            m_record = WritesInFlight::Record(temp);
        }
        // A replacement starts closed to others and is given the old file's rights once it is ours.
        // Read and write: a caller may map the file to fill it.
        const int fd =
            ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kept.existing ? 0600 : 0644);
        if (fd >= 0) {
            m_inPlace = inPlace;
            if (!m_inPlace) {
                ApplyAttributes(fd, kept);
            } else {
                m_newBytes = std::make_unique<NewBytes>(static_cast<uint64_t>(kept.info.st_size));
            }
            m_file = fd;
            m_path = std::move(target);
            m_tempPath = std::move(temp);
            m_refusal = Refusal::kNone;
            return true;
        }
        const int error = errno;
        DropRecord();
        errno = error;
        if (errno == EROFS) {
            m_refusal = Refusal::kReadOnlyDisk;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    m_openError = error;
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
        if (m_newBytes) {
            m_newBytes->Add(bytes, static_cast<size_t>(written));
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
    int target = -1;
    bool written = false;
    int error = 0;
    struct stat info {};
    // The file's lock first, then the old bytes whole on disk in this user's journal: from then on the
    // file can always be put back as it was, by this process on a failure or by this user's next start,
    // and no other save or reading of this program comes between. (The new bytes need not be on disk
    // before the file is written: a write cut short goes back to the old ones.)
    SaveJournal journal;
    target = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    const bool locked = target >= 0 && FileLock::Wait(target, true);
    if (target >= 0 && !locked) {
        // Only a live save's mark says the lock is a save's: any other holder is "another program".
        error = SaveJournal::IsBeingSaved(target) ? EWOULDBLOCK : ETXTBSY;
    } else if (!locked || ::fstat(target, &info) != 0) {
        error = errno;
    } else {
        KeptCopy::NewBytes* taken = m_newBytes.get();
        if (!journal.Keep(target, info, m_path, temp, taken)) {
            error = errno;
        } else {
            const uint64_t size = SizeOf(temp);
            written = CopyRange(temp, 0, target, 0, size,
                                [](uint64_t done) { InPlaceSteps::Notify(InPlaceStep::kWriting, done); });
            bool settled = written;
            if (written) {
                InPlaceSteps::Notify(InPlaceStep::kWritten, size);
            } else {
                error = errno;
                settled = CopyRange(journal.OldBytes(), journal.OldBytesAt(), target, 0,
                                    static_cast<uint64_t>(info.st_size));
            }
            // A journal whose file could not be put back stays, with the file's mark, for this user's
            // next start or opening of the file.
            if (settled) {
                journal.Finish(target);
            }
        }
    }
    if (target >= 0) {
        ::close(target); // and with it the lock
    }
    ::close(temp);
    ::unlink(m_tempPath.c_str());
    m_newBytes.reset();
    DropRecord();
    if (!written) {
        errno = error;
    }
    return written;
}

void AtomicFileWriter::Discard() {
    m_newBytes.reset();
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
        ::unlink(m_tempPath.c_str());
    }
    DropRecord();
}

} // namespace orv
