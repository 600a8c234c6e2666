/*
 * Provides test helpers for two local users and for memory growth. MakeUserDatabaseEntries creates
 * the groups and users through groupadd and useradd. RunAsSecondUser runs a command through
 * setpriv. RunAsOwner forks a child that becomes the owner and runs the body, linked to the parent
 * by three pipes: the result, step requests and step replies. The parent serves step requests
 * until the result pipe closes. Stop, called in the child, sends a step through the globals below
 * and blocks until the parent has run atStep. PeakGrowth compares resident memory with its reset
 * peak.
 */
#include "tests/platform/support/SecondUser.h"

#include "tests/platform/support/ChildProcess.h"

#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::test {

namespace {

// How long the owner's process may take, in seconds.
constexpr unsigned kOwnersBound = 60;

// The owner's side of the channel to the test's process.
int g_stepRequest = -1;
// The globals stay -1 in the test's own process, so Stop does nothing there.
int g_stepDone = -1;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
uint64_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            // Lines read like "VmRSS:   1234 kB"; stoull skips the spaces and stops before "kB",
            // so this answers 1234 × 1024 = 1263616.
            return std::stoull(line.substr(field.size() + 1)) * 1024;
        }
    }
    // A missing field answers 0.
    return 0;
}

} // namespace

bool MakeUserDatabaseEntries() {
    // The mutex only serialises threads of this process; other processes are handled by checking
    // each entry again after its command.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    if (::geteuid() != 0) {
        return false;
    }
    // Another test process may make them at the same moment: each command may fail as long as the entry
    // is there afterwards.
    const auto group = [](gid_t id, const std::string& name) {
        if (::getgrgid(id) == nullptr) {
            std::system(("groupadd -g " + std::to_string(id) + " " + name + " >/dev/null 2>&1").c_str());
        }
        // The command's exit status is ignored; success means the group exists afterwards, whoever
        // made it.
        return ::getgrgid(id) != nullptr;
    };
    const auto user = [](uid_t id, const std::string& name) {
        if (::getpwuid(id) == nullptr) {
            // -M makes no home folder, -N creates no private group (the matching one was made
            // above), and -G adds the shared group.
            std::system(("useradd -M -N -d /nonexistent -s /usr/sbin/nologin -u " + std::to_string(id) +
                         " -g " + std::to_string(id) + " -G " + std::to_string(kSharedGroup) + " " + name +
                         " >/dev/null 2>&1")
                            .c_str());
        }
        return ::getpwuid(id) != nullptr;
    };
    // Groups come first because useradd's -g and -G need them to exist; && stops at the first
    // entry that is still missing.
    return group(kSharedGroup, "orvtestshared") && group(kOwner, "orvtestowner") &&
           group(kSecondUser, "orvtestsecond") && user(kOwner, "orvtestowner") &&
           user(kSecondUser, "orvtestsecond");
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Each single quote becomes '\'' (close, escaped quote, reopen), so it's turns into
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

bool RunAsSecondUser(const std::string& command) {
    const std::string id = std::to_string(kSecondUser);
    const std::string line = "setpriv --reuid=" + id + " --regid=" + id +
                             " --groups=" + std::to_string(kSharedGroup) + " -- sh -c " +
                             ShellQuoted(command);
    // system answers the shell's wait status, which is 0 only for a normal exit with code 0.
    return std::system(line.c_str()) == 0;
}

std::string RunAsOwner(const std::function<std::string()>& body,
                       const std::function<void(int step)>& atStep) {
    int result[2];
    int request[2];
    int done[2];
    if (::pipe(result) != 0 || ::pipe(request) != 0 || ::pipe(done) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        ::close(request[0]);
        ::close(done[1]);
        // The child keeps the write end of the request pipe and the read end of the reply pipe;
        // Stop reaches the parent through them.
        g_stepRequest = request[1];
        g_stepDone = done[0];
        std::string text;
        if (!BecomeUser(kOwner, kSharedGroup)) {
            text = "the child could not become the owner";
        } else {
            // Its own /proc files stay its own (a change of user would give them to root).
            ::prctl(PR_SET_DUMPABLE, 1);
            // A body that hangs (an open blocked on a FIFO) ends with the signal, named as the answer.
            ::alarm(kOwnersBound);
            text = body();
        }
        const ssize_t ignored = ::write(result[1], text.data(), text.size());
        static_cast<void>(ignored);
        ::_exit(0);
    }
    ::close(result[1]);
    ::close(request[1]);
    ::close(done[0]);
    std::string text;
    bool open[2] = {true, true};
    // Runs until the result pipe reaches end of file, which happens when the child exits.
    while (open[0]) {
        pollfd fds[2] = {{result[0], POLLIN, 0}, {request[0], POLLIN, 0}};
        // Once the request pipe has closed, only the result pipe is polled; -1 waits without a
        // time limit.
        if (::poll(fds, open[1] ? 2 : 1, -1) < 0) {
            break;
        }
        if (open[1] && fds[1].revents != 0) {
            int step = 0;
            // A short read or end of file means the child closed its request end, so that pipe is
            // no longer watched.
            if (::read(request[0], &step, sizeof step) == sizeof step) {
                if (atStep) {
                    atStep(step);
                }
                // The reply is sent only after atStep returns, so the child resumes after the
                // parent's action is done.
                const ssize_t ignored = ::write(done[1], "d", 1);
                static_cast<void>(ignored);
            } else {
                open[1] = false;
            }
        }
        if (fds[0].revents != 0) {
            char buffer[512];
            const ssize_t got = ::read(result[0], buffer, sizeof buffer);
            if (got <= 0) {
                open[0] = false;
            } else {
                text.append(buffer, static_cast<size_t>(got));
            }
        }
    }
    for (const int fd : {result[0], request[0], done[1]}) {
        ::close(fd);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, such as SIGALRM after kOwnersBound seconds, is reported by that
    // signal instead of by any text it wrote.
    return WIFSIGNALED(status)
               ? "the owner's process was killed by signal " + std::to_string(WTERMSIG(status))
               : text;
}

void Stop(int step) {
    char byte = 0;
    // Sends the step as a raw int, then blocks until the parent's one-byte reply.
    if (g_stepRequest >= 0 && ::write(g_stepRequest, &step, sizeof step) == sizeof step) {
        const ssize_t ignored = ::read(g_stepDone, &byte, 1);
        static_cast<void>(ignored);
    }
}

uint64_t PeakGrowth(const std::function<void()>& body) {
    // The peak is set back to what the process holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = StatusBytes("VmRSS");
    body();
    const uint64_t peak = StatusBytes("VmHWM");
    // With 100 MB before and a 130 MB peak the answer is 30 MB; a peak at or below the baseline
    // answers 0.
    return peak > before ? peak - before : 0;
}

} // namespace orv::test
