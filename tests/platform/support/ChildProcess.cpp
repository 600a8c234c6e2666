/*
 * Runs a function in a forked child and returns the text it produced, sent back through a pipe.
 * When a user is given and the child runs as root, the child first switches to that user and
 * group. The parent reads until the child's end of the pipe closes, then reaps the child and
 * reports a signal death in place of the text.
 */
#include "tests/platform/support/ChildProcess.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::test {

bool BecomeUser(uid_t user, gid_t group) {
    const gid_t groups[] = {group};
    // setgroups and setgid need root, so they must come before setuid gives it up.
    return ::setgroups(1, groups) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

std::string InChild(const std::function<std::string()>& body, std::optional<uid_t> user, gid_t group) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string text;
        // The switch is tried only when effective uid is 0; otherwise the body runs as the current
        // user.
        if (user && ::geteuid() == 0 && !BecomeUser(*user, group)) {
            text = "the child could not become another user";
        }
        if (text.empty()) {
            text = body();
        }
        // _exit follows so the child ends without running the exit handlers and destructors it
        // copied from the test process.
        const ssize_t ignored = ::write(fds[1], text.data(), text.size());
        static_cast<void>(ignored);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal yields this message instead of whatever partial text it wrote.
    return WIFSIGNALED(status) ? "the child was killed by signal " + std::to_string(WTERMSIG(status)) : text;
}

} // namespace orv::test
