/*
 * Copies, moves and deletes files and folder trees, acting on links themselves rather than on what
 * they point to. CopyFileRaw streams one file through the caller's buffer into a new file and
 * unlinks that file on any failure. MoveFolderTree and DeleteFilesInTree walk folders recursively
 * in name order, renaming or removing plain files and leaving the folders in place.
 * DeleteFolderTree removes a whole tree, and DeleteOrphanScanFiles drops scan files that have no
 * node file.
 */
#include "project/storage/FolderTree.h"

#include "core/QDataWriter.h"
#include "core/QException.h"
#include "platform/fs/CreationRefusal.h"
#include "platform/fs/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orv {

namespace fs = std::filesystem;

namespace {

// "dir/" would name the target of a link called "dir"; the operations here act on the link itself.
fs::path WithoutTrailingSlash(const std::string& folder) {
    std::string text = folder;
    // Stops at one character so "/" stays the root instead of becoming empty; "a//" becomes "a".
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

bool IsFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    // A link to a folder counts as a file, so the walks never follow it into another tree.
    return entry.symlink_status(ec).type() == fs::file_type::directory;
}

// The entries of a folder in name order; none when it cannot be listed.
std::vector<fs::directory_entry> ListFolder(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A listing error midway ends the walk and keeps the entries read so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        entries.push_back(*it);
    }
    // The order of moves and deletions, and so where a failure stops, is the same on every run.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    return entries;
}

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    // Closes now and reports whether the close succeeded.
    bool Close() {
        // m_fd is cleared first so the destructor never closes the descriptor again, even when
        // this close fails.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes is taken as a failure, since retrying it could loop forever.
        if (n <= 0) {
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void CopyFileRaw(const std::string& sourcePath, const std::string& destinationPath, QStorageBuffer& buffer) {
    // A zero-byte read returns 0, which the loop would take as end of file, producing an empty
    // copy.
    if (buffer.GetCapacity() == 0) {
        throw std::invalid_argument("CopyFileRaw needs a buffer of at least one byte");
    }
    FileHandle source(
        OpenRegularFileForReading(sourcePath, std::numeric_limits<uint64_t>::max(), nullptr, nullptr));
    if (source.Get() < 0) {
        throw QStorageLayerException("Error#311: Error opening file: " + sourcePath + ".");
    }
    const fs::path destination(destinationPath);
    if (destination.has_parent_path()) {
        if (const int error = MakeFolders(destination.parent_path().string()); error != 0) {
            throw QStorageLayerException(
                CreateFileErrorText(destinationPath, error, destination.parent_path().string()));
        }
    }
    IgnoreFileSizeLimitSignal();
    // O_EXCL: an existing destination is never replaced.
    FileHandle target(::open(destinationPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (target.Get() < 0) {
        throw QStorageLayerException(CreateFileErrorText(destinationPath, errno));
    }
    // From here on the destination is ours: a failed copy must not leave a truncated file behind.
    auto fail = [&](bool reading) {
        // errno is saved before close and unlink can overwrite it.
        const int error = errno;
        target.Close();
        ::unlink(destinationPath.c_str());
        throw QStorageLayerException(reading ? "Error#334: Error reading from file: " + sourcePath + "."
                                             : WriteFileErrorText(destinationPath, error));
    };
    for (;;) {
        const ssize_t n = ::read(source.Get(), buffer.GetBytes(), buffer.GetCapacity());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail(true);
        }
        if (n == 0) {
            break;
        }
        if (!WriteAll(target.Get(), buffer.GetBytes(), static_cast<size_t>(n))) {
            fail(false);
        }
    }
    // Flushing before the close makes a write the disk could not hold fail here, so no short file
    // is left looking complete.
    if (::fsync(target.Get()) != 0) {
        fail(false);
    }
    if (!target.Close()) {
        const int error = errno;
        ::unlink(destinationPath.c_str());
        throw QStorageLayerException(WriteFileErrorText(destinationPath, error));
    }
}

bool DeleteFilesInTree(const std::string& folder) {
    bool allDeleted = true;
    for (const fs::directory_entry& entry : ListFolder(WithoutTrailingSlash(folder))) {
        if (IsFolder(entry)) {
            // The recursive call comes before && so that an earlier failure does not skip this
            // subtree.
            allDeleted = DeleteFilesInTree(entry.path().string()) && allDeleted;
        } else {
            std::error_code ec;
            fs::remove(entry.path(), ec);
            allDeleted = allDeleted && !ec;
        }
    }
    return allDeleted;
}

void MoveFolderTree(const std::string& sourceFolder, const std::string& destinationFolder) {
    const fs::path source = WithoutTrailingSlash(sourceFolder);
    const fs::path destination = WithoutTrailingSlash(destinationFolder);
    std::error_code ec;
    fs::create_directories(destination, ec); // a failure shows at the first move
    for (const fs::directory_entry& entry : ListFolder(source)) {
        const fs::path target = destination / entry.path().filename();
        if (IsFolder(entry)) {
            // Subfolders merge into same-named destination folders; the emptied source folders
            // remain.
            MoveFolderTree(entry.path().string(), target.string());
            continue;
        }
        // rename() replaces the namesake in one step: the destination never lacks the file.
        fs::rename(entry.path(), target, ec);
        // The first failed rename stops the move, and files already moved stay at the destination;
        // rename also fails across file systems.
        if (ec) {
            throw QStorageLayerException("Error#323: Unable to copy file: " + entry.path().string() + " -> " +
                                         target.string() + ".");
        }
    }
}

bool DeleteFolderTree(const std::string& folder) {
    const fs::path path = WithoutTrailingSlash(folder);
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        return false;
    }
    // Success means nothing of that name is left afterwards, not only that remove_all reported no
    // error.
    return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

void DeleteOrphanScanFiles(const std::string& copyFolder) {
    const fs::path copy = WithoutTrailingSlash(copyFolder);
    const fs::path nodes = copy / "nodes";
    for (const fs::directory_entry& entry : ListFolder(copy / "scans")) {
        if (IsFolder(entry)) {
            continue;
        }
        fs::path nodeFile = nodes / entry.path().filename();
        // For example, scans/12.dat or scans/12 is kept only while nodes/12.nod exists.
        nodeFile.replace_extension(".nod");
        std::error_code ec;
        // A dangling link named like the node file still counts as present; a failed removal is
        // ignored.
        if (!fs::exists(fs::symlink_status(nodeFile, ec))) {
            fs::remove(entry.path(), ec);
        }
    }
}

} // namespace orv
