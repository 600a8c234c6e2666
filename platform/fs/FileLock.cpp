#include "platform/fs/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <thread>

namespace orv {

bool FileLock::Try(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        return true;
    }
    // A file system without locks: nothing to keep apart with.
    return errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP;
}

bool FileLock::HeldElsewhere(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool FileLock::Wait(int fd, bool take) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        if (take ? Try(fd) : !HeldElsewhere(fd)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace orv
