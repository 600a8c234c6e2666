/*
 * Relays TCP between its own loopback listener and a target loopback port, with all socket work
 * done on one worker thread in Run's poll loop. Public calls set shared fields under m_lock, then
 * post a one-byte request code on the wake pipe; Request blocks on m_done until the worker has
 * counted that byte as applied, so each call returns only after its effect is in place. The worker
 * alone touches m_listener and m_pairs after construction. Each round handles a wake request first
 * and starts over, or else accepts, relays each pair's two directions, closes pairs that failed,
 * and ends every pair when a countdown set by EndAt was reached.
 */
#include "tests/sim/scpi/support/LoopbackRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orv::test {

namespace {

int ConnectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE. Returns false on an error or a zero-byte send, without saying
// how much went out.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

// The pipe comes first because its read end is the worker's wake source. A constructor that throws
// gets no destructor, so the pipe is closed here before throwing. The thread starts last, once
// m_listener and m_port are set.
LoopbackRelay::LoopbackRelay(uint16_t target) : m_target(target) {
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("relay: no pipe");
    }
    Listen();
    if (m_listener < 0) {
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        throw std::runtime_error("relay: no loopback port");
    }
    m_thread = std::thread([this] { Run(); });
}

// 'Q' makes the worker close the listener and every pair and then return from Run; Request waits
// until it is applied, so join does not block on a live loop. The pipe is closed only once no
// thread can use it.
LoopbackRelay::~LoopbackRelay() {
    Request('Q');
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

// m_port stays the same after construction, because Restore's Listen binds m_port again.
std::string LoopbackRelay::ResourceName() const {
    return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET";
}

void LoopbackRelay::Cut() {
    Request('C');
}

void LoopbackRelay::Restore() {
    Request('R');
}

void LoopbackRelay::CloseConnections() {
    Request('F');
}

void LoopbackRelay::ResetConnections() {
    Request('X');
}

// 'W' matches no branch in Run and is only counted, so the call returns once the worker has woken
// and will see the new m_holdAfter. For ReleaseReplies, that wake also makes the next round watch
// the instrument sides for POLLIN again.
void LoopbackRelay::HoldRepliesAfter(const std::string& command) {
    {
        const std::lock_guard lock(m_lock);
        m_holdAfter = command;
    }
    Request('W');
}

void LoopbackRelay::ReleaseReplies() {
    {
        const std::lock_guard lock(m_lock);
        m_holdAfter.clear();
        m_holding = false;
    }
    Request('W');
}

// The countdown starts over from `occurrence`: with 2, the first match leaves 1 and the second
// reaches 0 and ends the connections.
void LoopbackRelay::EndAt(const std::string& command, int occurrence, bool reset, bool refuseAfter) {
    {
        const std::lock_guard lock(m_lock);
        m_resetAt = command;
        m_resetCountdown = occurrence;
        m_endWithReset = reset;
        m_refuseAfterEnd = refuseAfter;
    }
    Request('W');
}

int LoopbackRelay::AcceptedCount() {
    const std::lock_guard lock(m_lock);
    return m_accepted;
}

int LoopbackRelay::EndsMade() {
    const std::lock_guard lock(m_lock);
    return m_endsMade;
}

std::vector<LoopbackRelay::LoggedCommand> LoopbackRelay::Log() {
    const std::lock_guard lock(m_lock);
    return m_log;
}

bool LoopbackRelay::IsHolding() {
    const std::lock_guard lock(m_lock);
    return m_holding;
}

// Each call takes the next sequence number under the lock, and wait releases the lock while it
// sleeps. The worker reads bytes in order and counts each one, so m_applied >= request means this
// request and every earlier one are done. Throws when the byte cannot be written.
void LoopbackRelay::Request(char what) {
    std::unique_lock lock(m_lock);
    const int request = ++m_requested;
    if (::write(m_wake[1], &what, 1) != 1) {
        throw std::runtime_error("relay: request not sent");
    }
    m_done.wait(lock, [&] { return m_applied >= request; });
}

// With m_port 0, the first time, the system chooses a port; after Restore the same port is bound
// again, and SO_REUSEADDR lets that bind succeed while earlier connections linger. On failure
// m_listener stays -1.
void LoopbackRelay::Listen() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listener = fd;
}

// Closing with SO_LINGER {1, 0} sends a RST. Only the program's side is set so; the instrument's
// side is closed normally.
void LoopbackRelay::EndPairs(bool reset) {
    for (const Pair& pair : m_pairs) {
        if (reset) {
            // Closed with nothing to linger for: the program's side gets a RST, not a FIN.
            const linger abort{1, 0};
            ::setsockopt(pair.client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(pair.client);
        ::close(pair.server);
    }
    m_pairs.clear();
}

// With no listener, the program's connects to m_port are refused until Restore listens again.
void LoopbackRelay::CloseAll() {
    EndPairs(false);
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
}

// `watched` is built in a fixed order: the wake pipe at 0, the listener at 1 when open, then two
// entries per pair, client before server. The relay loop below walks it with `next` in that same
// order.
void LoopbackRelay::Run() {
    for (;;) {
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}};
        if (m_listener >= 0) {
            watched.push_back({m_listener, POLLIN, 0});
        }
        bool holding = false;
        {
            const std::lock_guard lock(m_lock);
            holding = m_holding;
        }
        for (const Pair& pair : m_pairs) {
            watched.push_back({pair.client, POLLIN, 0});
            // Held replies stay in the instrument's socket until they are released.
            watched.push_back({pair.server, static_cast<short>(holding ? 0 : POLLIN), 0});
        }
        // A failed poll, such as one interrupted by a signal, just retries the round.
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            continue;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            char what = 0;
            if (::read(m_wake[0], &what, 1) == 1) {
                // 'R' with a listener already open does nothing; 'W' matches no branch and is only
                // counted.
                if (what == 'C' || what == 'Q') {
                    CloseAll();
                } else if (what == 'R' && m_listener < 0) {
                    Listen();
                } else if (what == 'F' || what == 'X') {
                    EndPairs(what == 'X');
                }
                {
                    const std::lock_guard lock(m_lock);
                    ++m_applied;
                }
                m_done.notify_all();
                if (what == 'Q') {
                    return;
                }
            }
            // What else was ready belongs to connections that may be gone now.
            continue;
        }
        size_t next = 1;
        // A pair accepted now joins after this round: `watched` has no entries for it yet.
        std::vector<Pair> accepted;
        if (m_listener >= 0) {
            if ((watched[next].revents & POLLIN) != 0) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    // Each program connection gets its own connection to the target. If the target
                    // refuses, the program's connection is closed at once and m_accepted does not
                    // count it.
                    const int server = ConnectTo(m_target);
                    if (server >= 0) {
                        accepted.push_back({client, server, {}});
                        const std::lock_guard lock(m_lock);
                        ++m_accepted;
                    } else {
                        ::close(client);
                    }
                }
            }
            ++next;
        }
        std::vector<Pair> kept;
        bool resetAll = false;
        // Once resetAll is set, the remaining pairs are kept unread; EndPairs closes them right
        // after this loop.
        for (size_t index = 0; index < m_pairs.size(); ++index) {
            Pair& pair = m_pairs[index];
            if (resetAll) {
                kept.push_back(pair);
                continue;
            }
            bool open = true;
            // The two directions come in the order of their `watched` entries, so `next` advances
            // twice per pair even when a direction is skipped.
            for (const auto& [from, to] :
                 {std::pair{pair.client, pair.server}, std::pair{pair.server, pair.client}}) {
                const pollfd& state = watched[next++];
                // POLLHUP and POLLERR are read too, so that recv returns 0 or -1 and the pair is
                // closed. `holding` can turn true earlier in this round, so the instrument side is
                // skipped even though it was watched.
                if (!open || resetAll || (state.revents & (POLLIN | POLLHUP | POLLERR)) == 0 ||
                    (holding && from == pair.server)) {
                    continue;
                }
                char buffer[4096];
                // At most 4096 bytes per direction per round; the rest waits for the next round.
                const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
                // The whole chunk is dropped, together with any other commands it holds.
                if (got > 0 && from == pair.client &&
                    CountsToReset(std::string(buffer, static_cast<size_t>(got)))) {
                    // Not passed on: the instrument never sees it.
                    resetAll = true;
                    continue;
                }
                // A closed peer (0), a recv error or a failed send closes the pair.
                open = got > 0 && SendAll(to, buffer, static_cast<size_t>(got));
                if (open && from == pair.client) {
                    // Only data that reached the instrument is logged and checked for the hold
                    // command. The check looks at this chunk alone, so a command split over two
                    // reads does not match.
                    LogSent(pair, std::string(buffer, static_cast<size_t>(got)));
                    const std::lock_guard lock(m_lock);
                    if (!m_holdAfter.empty() &&
                        std::string(buffer, static_cast<size_t>(got)).find(m_holdAfter) !=
                            std::string::npos) {
                        m_holdAfter.clear();
                        m_holding = true;
                        holding = true;
                    }
                }
            }
            if (open) {
                kept.push_back(pair);
            } else {
                ::close(pair.client);
                ::close(pair.server);
            }
        }
        // New pairs go after the old ones, matching the order of the next round's `watched`.
        kept.insert(kept.end(), accepted.begin(), accepted.end());
        m_pairs = std::move(kept);
        // m_pairs now includes the pairs accepted this round, so they are ended too.
        if (resetAll) {
            bool reset = true;
            bool refuse = false;
            {
                const std::lock_guard lock(m_lock);
                reset = m_endWithReset;
                refuse = m_refuseAfterEnd;
            }
            EndPairs(reset);
            if (refuse && m_listener >= 0) {
                // Before the program's next connection is taken: it is refused.
                ::close(m_listener);
                m_listener = -1;
            }
        }
    }
}

// The time is taken once per chunk, so every command this chunk completes gets the same time. With
// partial "FREQ?" and sent "\r\n*IDN?\nMEAS", "FREQ?" and "*IDN?" are logged and "MEAS" is kept.
// Empty lines are not logged.
void LoopbackRelay::LogSent(Pair& pair, const std::string& sent) {
    const auto at = std::chrono::steady_clock::now();
    pair.partial += sent;
    const std::lock_guard lock(m_lock);
    for (size_t end = pair.partial.find('\n'); end != std::string::npos; end = pair.partial.find('\n')) {
        std::string command = pair.partial.substr(0, end);
        pair.partial.erase(0, end + 1);
        if (!command.empty() && command.back() == '\r') {
            command.pop_back();
        }
        if (!command.empty()) {
            m_log.push_back({at, std::move(command)});
        }
    }
}

// Every match in the chunk counts, and searching from at + 1 counts overlapping ones too: with
// countdown 2, "X;X" triggers on its second X. Clearing m_resetAt makes the end happen once.
bool LoopbackRelay::CountsToReset(const std::string& sent) {
    const std::lock_guard lock(m_lock);
    if (m_resetAt.empty()) {
        return false;
    }
    for (size_t at = sent.find(m_resetAt); at != std::string::npos; at = sent.find(m_resetAt, at + 1)) {
        if (--m_resetCountdown == 0) {
            m_resetAt.clear();
            ++m_endsMade;
            return true;
        }
    }
    return false;
}

} // namespace orv::test
