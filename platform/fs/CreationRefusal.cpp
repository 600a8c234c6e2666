#include "platform/fs/CreationRefusal.h"

#include "platform/fs/FileIo.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace orv {

namespace {

namespace fs = std::filesystem;

bool IsFolder(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

// The nearest folder on the way to `folder` that exists (itself when it does): where the next
// folder or the file was to be made.
fs::path NearestExisting(const fs::path& folder) {
    fs::path at = folder.empty() ? fs::path(".") : folder;
    while (!IsFolder(at) && at.has_relative_path() && at.has_parent_path()) {
        at = at.parent_path();
    }
    return at;
}

// The first folder on the way to `folder` that is not there (`folder` itself when all above it are).
fs::path FirstMissing(const fs::path& folder) {
    fs::path missing = folder;
    for (fs::path at = folder; !at.empty() && !IsFolder(at) && at.has_relative_path();
         at = at.parent_path()) {
        missing = at;
        if (!at.has_parent_path()) {
            break;
        }
    }
    return missing;
}

// Why a folder that is not one cannot be written into: a file in its place, or nothing there.
int NotAFolderError(const fs::path& folder) {
    std::error_code ignored;
    return fs::exists(folder, ignored) ? ENOTDIR : ENOENT;
}

std::string Quoted(const fs::path& folder) {
    return "\"" + folder.string() + "\"";
}

} // namespace

std::string DescribeCreationError(int error, const std::string& path) {
    const fs::path folder = FolderOf(path);
    switch (error) {
    case EACCES:
    case EPERM:
        return " The folder " + Quoted(NearestExisting(folder)) + " may not be written by this user.";
    case ENOENT:
    case ENOTDIR: {
        // With every folder on the way there, the path itself is the folder that is not (a folder
        // being made, a file in its place).
        const fs::path missing = IsFolder(folder) ? fs::path(path) : FirstMissing(folder);
        std::error_code ignored;
        return fs::exists(missing, ignored) ? " " + Quoted(missing) + " is a file, not a folder."
                                            : " The folder " + Quoted(missing) + " does not exist.";
    }
    case ENAMETOOLONG:
        return " The name is too long.";
    case EINVAL:
    case EILSEQ:
    case EISDIR:
        return NameOf(path).empty() ? std::string(" The name is empty.")
                                    : " The name \"" + NameOf(path) + "\" is not allowed.";
    default:
        // A full or read-only disk, a file being saved elsewhere: said as a failed write says it.
        return DescribeWriteError(error);
    }
}

int CheckNewFileName(const std::string& path) {
    const std::string name = NameOf(path);
    if (path.find('\0') != std::string::npos || name.empty() || name == "." || name == "..") {
        return EINVAL;
    }
    if (path.size() >= PATH_MAX) {
        return ENAMETOOLONG;
    }
    // The folder's own file system says how long a name may be (a shared drive may take fewer).
    long longest = ::pathconf(NearestExisting(FolderOf(path)).c_str(), _PC_NAME_MAX);
    if (longest <= 0) {
        longest = NAME_MAX;
    }
    return name.size() > static_cast<size_t>(longest) ? ENAMETOOLONG : 0;
}

int CheckNewFilePath(const std::string& path) {
    if (const int refused = CheckNewFileName(path); refused != 0) {
        return refused;
    }
    const fs::path folder = FolderOf(path);
    return IsFolder(folder) ? 0 : NotAFolderError(folder);
}

int FolderWriteError(const std::string& folder) {
    if (!IsFolder(folder)) {
        return NotAFolderError(folder);
    }
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int MakeFolders(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec) {
        return 0;
    }
    // A file where a folder should be.
    return ec.value() == EEXIST ? ENOTDIR : ec.value();
}

} // namespace orv
