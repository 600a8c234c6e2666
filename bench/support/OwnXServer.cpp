#include "bench/support/OwnXServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::bench {

namespace {

// Xvfb chooses a free display itself and names it (-displayfd) once it accepts clients, as the
// program's X tests start theirs (tests/run-on-own-x-server.sh.in): the number is read to its end
// however slowly it comes under load, within the same minute those tests give.
constexpr int kServerStartMs = 60000;

} // namespace

OwnXServer::OwnXServer(XServerGl gl) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_failure = "no pipe for Xvfb's display number";
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        const int writeEnd = ::dup(fds[1]); // without close-on-exec, for Xvfb
        const std::string fd = std::to_string(writeEnd);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 gl == XServerGl::kGlx ? "+extension" : "-extension", "GLX", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerStartMs);
    while (number.find('\n') == std::string::npos && m_pid > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[16];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            ended = true; // Xvfb ended (or is not installed) before it named a display
            break;
        }
        number.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        m_failure = ended ? "Xvfb could not be started (it ended without naming a display)"
                          : "Xvfb could not be started (no display number within 60 s)";
        return;
    }
    m_display = ":" + number.substr(0, number.find('\n'));
}

OwnXServer::~OwnXServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

} // namespace orv::bench
