#include "tests/platform/support/ReadLockHolder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::test {

ReadLockHolder::ReadLockHolder(const std::string& path) {
    int locked[2];
    int release[2];
    if (::pipe(locked) != 0) {
        return;
    }
    if (::pipe(release) != 0) {
        ::close(locked[0]);
        ::close(locked[1]);
        return;
    }
    m_reader = ::fork();
    if (m_reader == 0) {
        ::close(locked[0]);
        ::close(release[1]);
        const int fd = ::open(path.c_str(), O_RDONLY);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        char byte = 0;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0 || ::write(locked[1], "l", 1) != 1) {
            ::_exit(1);
        }
        // Held until the test gives the word, or goes (the pipe then reads its end).
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(locked[1]);
    ::close(release[0]);
    m_release = release[1];
    char byte = 0;
    // A child that could not lock ends and closes its end: the read then answers 0.
    m_held = m_reader > 0 && ::read(locked[0], &byte, 1) == 1;
    ::close(locked[0]);
}

ReadLockHolder::~ReadLockHolder() {
    if (m_release >= 0) {
        (void)!::write(m_release, "r", 1);
        ::close(m_release);
    }
    if (m_reader > 0) {
        ::waitpid(m_reader, nullptr, 0);
    }
}

} // namespace orv::test
