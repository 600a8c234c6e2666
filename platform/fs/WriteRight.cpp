/*
 * Judges through faccessat, with the effective ids and without following a link of the name,
 * whether this user may write a file. When access is refused, it tells a read-only mount apart
 * from a file whose mode bars writing and from a file that others may write. Root passes any mode
 * check, so root is first held to the owner's write bit.
 */
#include "platform/fs/WriteRight.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orv {

WriteRight::Verdict WriteRight::Judge(int folder, const std::string& name, const struct stat& info) {
    const int flags = AT_EACCESS | AT_SYMLINK_NOFOLLOW;
    if (::geteuid() == 0) {
        if ((info.st_mode & S_IWUSR) == 0) {
            errno = EACCES;
            return Verdict::kReadOnlyFile;
        }
        // Root's writes pass the mode, not a read-only mount.
        if (::faccessat(folder, name.c_str(), W_OK, flags) != 0 && errno == EROFS) {
            return Verdict::kReadOnlyDisk;
        }
        return Verdict::kMay;
    }
    if (::faccessat(folder, name.c_str(), W_OK, flags) == 0) {
        return Verdict::kMay;
    }
    if (errno == EROFS) {
        return Verdict::kReadOnlyDisk;
    }
    const int error = errno;
    const bool ownerMayNot = (info.st_mode & S_IWUSR) == 0;
    const bool noneMay = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    errno = error;
    // Example: mode 0444 gives kReadOnlyFile for anyone; mode 0464 gives kReadOnlyFile when this
    // user owns the file and kNotThisUsers when another user does.
    return noneMay || (info.st_uid == ::geteuid() && ownerMayNot) ? Verdict::kReadOnlyFile
                                                                  : Verdict::kNotThisUsers;
}

} // namespace orv
