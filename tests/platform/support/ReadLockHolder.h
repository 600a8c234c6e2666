#pragma once

#include <string>
#include <sys/types.h>

namespace orv::test {

// Another process holding a read lock (fcntl) on a file: taken when the object is made, given up and
// the process reaped when it goes. Held() says whether the lock was really taken.
class ReadLockHolder {
public:
    explicit ReadLockHolder(const std::string& path);
    ~ReadLockHolder();
    ReadLockHolder(const ReadLockHolder&) = delete;
    ReadLockHolder& operator=(const ReadLockHolder&) = delete;

    bool Held() const { return m_held; }

private:
    pid_t m_reader = -1;
    int m_release = -1;
    bool m_held = false;
};

} // namespace orv::test
