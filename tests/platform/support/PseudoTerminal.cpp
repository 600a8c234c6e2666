/*
 * Gives tests a pseudo-terminal whose controlling side they drive by hand. The constructor opens,
 * grants and unlocks the master, records the terminal's path and makes the master non-blocking.
 * Write and Read loop around poll, so they wait without ever blocking in write or read. Hangup
 * closes the master, after which both loops stop at once. The destructor hangs up as well.
 */
#include "tests/platform/support/PseudoTerminal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace orv::test {

PseudoTerminal::PseudoTerminal() {
    // O_NOCTTY keeps the test process from gaining this terminal as its controlling terminal;
    // O_CLOEXEC keeps forked and executed children from inheriting the master.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    char name[128] = {};
    // ptsname_r fills the caller's buffer, unlike ptsname, which returns shared static storage.
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        throw std::runtime_error("no pseudo-terminal name");
    }
    // After this the master is set non-blocking, so a full or empty queue shows up as EAGAIN and
    // the loops below wait in poll instead.
    m_path = name;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    Hangup();
}

void PseudoTerminal::Hangup() {
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void PseudoTerminal::Write(const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    // The m_master check ends the loop once Hangup has run, even in the middle of the bytes.
    while (done < bytes.size() && m_master >= 0) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Waits up to a second for room and then retries; the poll result is not checked, so
            // the next write decides.
            pollfd wait{m_master, POLLOUT, 0};
            ::poll(&wait, 1, 1000);
        } else {
            // Any other error, or a write of zero bytes, abandons the rest silently.
            return;
        }
    }
}

std::vector<uint8_t> PseudoTerminal::Read(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (bytes.size() < count && m_master >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd wait{m_master, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            // A poll timeout or failure loops back, and the deadline check above then ends the
            // read.
            continue;
        }
        uint8_t block[4096];
        // Never asks for more than is still missing: with count 10000 and 6000 already read, at
        // most 4000 bytes are requested.
        const ssize_t n = ::read(m_master, block, std::min(sizeof block, count - bytes.size()));
        if (n > 0) {
            bytes.insert(bytes.end(), block, block + n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return bytes;
}

} // namespace orv::test
