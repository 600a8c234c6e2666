/*
 * Builds a pair of Linux network namespaces with `ip` commands: a client and a peer joined by a
 * veth pair, with the peer holding two addresses. `m_refused` ends up holding the first command
 * that failed and stays empty on success. The destructor stops every program still started and
 * deletes only the namespaces that were made. RunIn runs code on a thread inside a namespace, and
 * StartInPeer forks a program into the peer.
 */
#include "tests/engine/support/TestNetworkNamespaces.h"
#include "tests/platform/support/HangGuard.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orv::test {

namespace {

// Runs one command; the command line when it failed, else empty.
std::string Run(const std::string& command) {
    // Output is discarded; only the exit status decides.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0 ? std::string() : command;
}

} // namespace

TestNetworkNamespaces::TestNetworkNamespaces(bool loopbackOnly) {
    static int made = 0;
    // The process id plus a counter keeps names apart across test processes and across instances
    // in one process.
    const std::string stem = "orv-test-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    m_client = stem + "-c";
    m_peer = stem + "-p";
    // Each step stores its outcome in `m_refused` and stops at the first failure; the made flags
    // are set only after an add succeeds.
    if (!(m_refused = Run("ip netns add " + m_client)).empty()) {
        return;
    }
    m_madeClient = true;
    // With `loopbackOnly` the build ends here, with no peer namespace.
    if (!(m_refused = Run("ip -n " + m_client + " link set lo up")).empty() || loopbackOnly) {
        return;
    }
    if (!(m_refused = Run("ip netns add " + m_peer)).empty()) {
        return;
    }
    m_madePeer = true;
    const std::vector<std::string> commands{
        "ip -n " + m_client + " link add vc type veth peer name vp netns " + m_peer,
        "ip -n " + m_client + " addr add 10.201.0.1/24 dev vc",
        "ip -n " + m_client + " link set vc up",
        "ip -n " + m_client + " route add default via 10.201.0.2",
        "ip -n " + m_peer + " link set lo up",
        "ip -n " + m_peer + " addr add 10.201.0.2/24 dev vp",
        "ip -n " + m_peer + " addr add 10.201.0.3/24 dev vp",
        "ip -n " + m_peer + " link set vp up",
    };
    for (const std::string& command : commands) {
        if (!(m_refused = Run(command)).empty()) {
            return;
        }
    }
    // A veth pair reports its carrier a moment after both ends are up; until then what the client
    // sends is dropped, and a loaded machine can stretch that moment past a discovery's window.
    const std::string carrierUp = "ip -n " + m_client + " -o link show vc | grep -q LOWER_UP && ip -n " +
                                  m_peer + " -o link show vp | grep -q LOWER_UP";
    // Polls every 50 ms, giving up after the hang guard.
    const auto giveUp = std::chrono::steady_clock::now() + orv::test::kHangGuard;
    while (!Run(carrierUp).empty()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            m_refused = carrierUp;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TestNetworkNamespaces::~TestNetworkNamespaces() {
    // Iterates over a copy because StopProgram erases the pid from `m_programs`.
    for (const pid_t pid : std::vector<pid_t>(m_programs)) {
        StopProgram(pid);
    }
    if (m_madeClient) {
        Run("ip netns del " + m_client);
    }
    if (m_madePeer) {
        Run("ip netns del " + m_peer);
    }
}

bool TestNetworkNamespaces::RunIn(const std::string& name, const std::function<void()>& body) {
    bool joined = false;
    // setns moves only the calling thread, so a throwaway thread joins the namespace and the
    // caller's thread stays where it was.
    std::thread inside([&] {
        const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        joined = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (joined) {
            body();
        }
    });
    inside.join();
    return joined;
}

pid_t TestNetworkNamespaces::StartInPeer(const std::string& commandLine) {
    // Everything the child needs is ready before the fork: after it, only calls safe in a forked copy
    // of a threaded process.
    const std::string script = "mount -t tmpfs tmpfs /run && exec " + commandLine;
    std::string ip;
    // Resolved before the fork, so the child only needs execl.
    for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(candidate, X_OK) == 0) {
            ip = candidate;
            break;
        }
    }
    if (ip.empty()) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child silences its output and exits with 127 when exec fails.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(ip.c_str(), "ip", "netns", "exec", m_peer.c_str(), "sh", "-c", script.c_str(), nullptr);
        ::_exit(127);
    }
    // Only a successful fork is recorded; a failed one returns -1.
    if (pid > 0) {
        m_programs.push_back(pid);
    }
    return pid;
}

void TestNetworkNamespaces::StopProgram(pid_t pid) {
    // Signals, then waits, so the child is reaped before the namespaces go away.
    std::erase(m_programs, pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace orv::test
