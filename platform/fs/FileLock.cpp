#include "platform/fs/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <thread>

namespace orv {

namespace {

// A file system that keeps no locks answers so: there is nothing to keep apart with.
bool KeepsNoLocks(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

bool Set(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 || KeepsNoLocks(errno);
}

int ErrorFor(FileLock::Holder holder) {
    return holder == FileLock::Holder::kReading ? ETXTBSY : EWOULDBLOCK;
}

// Asks again and again until `done` or the wait is over.
template <typename Done> bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + FileLock::kWait;
    for (;;) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

bool FileLock::Try(int fd) {
    return Set(fd, F_WRLCK);
}

FileLock::Holder FileLock::HeldBy(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) {
        return Holder::kNone;
    }
    return lock.l_type == F_RDLCK ? Holder::kReading : Holder::kSave;
}

bool FileLock::Wait(int fd, bool take) {
    Holder holder = Holder::kNone;
    if (WaitFor([&] {
            holder = HeldBy(fd);
            return take ? Try(fd) : holder == Holder::kNone;
        })) {
        return true;
    }
    // A lock taken between the two questions is a save's: readers come and go, and a reader would
    // have been seen.
    errno = ErrorFor(holder == Holder::kNone ? HeldBy(fd) : holder);
    return false;
}

bool FileLock::WaitToRead(int fd, bool* waited) {
    *waited = false;
    if (WaitFor([&] {
            if (Set(fd, F_RDLCK)) {
                return true;
            }
            *waited = true;
            return false;
        })) {
        return true;
    }
    errno = EWOULDBLOCK;
    return false;
}

} // namespace orv
