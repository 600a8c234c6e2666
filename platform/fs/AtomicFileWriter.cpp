#include "platform/fs/AtomicFileWriter.h"

#include "platform/fs/CreationRefusal.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/KeptCopy.h"
#include "platform/fs/UnfinishedSaves.h"
#include "platform/fs/WriteRight.h"
#include "platform/fs/WritesInFlight.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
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
    case Refusal::kBeingRead:
        return " The file is being read elsewhere.";
    case Refusal::kNone:
    case Refusal::kOther:
        break;
    }
    return {};
}

std::string AtomicFileWriter::DescribeOpenFailure() const {
    if (m_refusal == Refusal::kNone) {
        return {};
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
    UnfinishedSaves::SettleBeside(target);
    if (kept.existing && kept.info.st_nlink > 1) {
        // Another program writing the file in place now, or reading it: this write waits for it.
        const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        const bool free = fd < 0 || FileLock::Wait(fd, false);
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!free) {
            m_refusal = error == ETXTBSY ? Refusal::kBeingRead : Refusal::kBeingSaved;
            errno = error;
            return false;
        }
    }
    m_record = WritesInFlight::Record(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = WriterProcess::UniqueName(folder, kTempPrefix);
        // A replacement starts closed to others and is given the old file's rights once it is ours.
        // Read and write: a caller may map the file to fill it.
        const int fd =
            ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kept.existing ? 0600 : 0644);
        if (fd >= 0) {
            m_inPlace = kept.existing && kept.info.st_nlink > 1;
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
    const std::string folder = FolderOf(m_path);
    int target = -1;
    bool written = false;
    bool keptLeft = false;
    int error = 0;
    struct stat info {};
    // The file's lock first, then the old bytes whole on disk in their kept copy: from then on the file
    // can always be put back as it was, by this process on a failure or by the sweep after a crash, and
    // no other writer or reader comes between. (The new bytes need not be on disk before the file is
    // written: a write cut short goes back to the old ones.)
    if ((target = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)) < 0 ||
        !FileLock::Wait(target, true) || ::fstat(target, &info) != 0) {
        error = errno;
    } else {
        const uint64_t size = SizeOf(temp);
        std::vector<uint64_t> digests;
        if (m_newBytes && m_newBytes->OldSize() == static_cast<uint64_t>(info.st_size) &&
            m_newBytes->Size() == size) {
            digests = m_newBytes->Finish();
        }
        std::string keptPath;
        uint64_t offset = 0;
        const int kept = KeptCopy::Make(target, info, m_path, temp, std::move(digests), &keptPath, &offset);
        if (kept < 0) {
            error = errno;
        } else {
            written = CopyRange(temp, 0, target, 0, size,
                                [](uint64_t done) { InPlaceSteps::Notify(InPlaceStep::kWriting, done); });
            bool settled = written;
            if (written) {
                InPlaceSteps::Notify(InPlaceStep::kWritten, size);
            } else {
                error = errno;
                settled = CopyRange(kept, offset, target, 0, static_cast<uint64_t>(info.st_size));
            }
            // A copy that could not be put back stays, with the file's mark and this write's record,
            // for the sweep of the program's next start or opening of the file.
            if (settled && ::unlink(keptPath.c_str()) == 0) {
                SyncFolder(folder);
                KeptCopy::RemoveMark(target, NameOf(keptPath));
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
    m_newBytes.reset();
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
    m_newBytes.reset();
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
        ::unlink(m_tempPath.c_str());
    }
    DropRecord();
}

} // namespace orv
