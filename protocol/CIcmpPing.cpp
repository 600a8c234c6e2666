/*
 * Sends one ICMP echo to a host and waits for its answer, over the kernel's unprivileged datagram
 * ICMP sockets for IPv4 or IPv6. Ping first turns the host into a HostAddress: a dotted IPv4 form,
 * then a numeric address (IPv6 with its zone), then the resolver, which is ResolveWithSystem by
 * default. ResolveWithSystem runs getaddrinfo_a and keeps checking the caller's stop token;
 * look-ups a stop leaves running go into a global list, which the next resolve reaps. Initialize
 * checks once whether either socket family can be opened at all. Each Ping opens its own socket,
 * sends an echo with a fresh sequence number, and polls until a matching reply, a queued ICMP
 * error, the deadline or a stop; a failure's status goes into m_lastError.
 */
#include "protocol/CIcmpPing.h"

#include "platform/log/InformationLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace orv {

namespace {

// ICMPv4 message types as the ICMP standard numbers them. Every header is 8 bytes: type, code,
// checksum, identifier, sequence.
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kDestinationUnreachable = 3;
constexpr uint8_t kSourceQuenchType = 4;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kParameterProblemType = 12;
constexpr size_t kIcmpHeaderSize = 8;
// How often the wait looks at the caller's stop token.
constexpr int kStopPollMs = 50;

// Closes the descriptor on every return path of Ping; a failed open (negative descriptor) is never
// closed.
class OwnedSocket {
public:
    explicit OwnedSocket(int fd) : m_fd(fd) {}
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
    ~OwnedSocket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// ICMPv6 types: errors lie below 128, and the echo request and reply are 128 and 129.
constexpr uint8_t kEchoReplyV6 = 129;
constexpr uint8_t kEchoRequestV6 = 128;
constexpr uint8_t kDestinationUnreachableV6 = 1;
constexpr uint8_t kPacketTooBigV6 = 2;
constexpr uint8_t kTimeExceededV6 = 3;
constexpr uint8_t kParameterProblemV6 = 4;

// Non-blocking, so recvfrom and recvmsg return at once; all waiting is done by poll.
int OpenEchoSocket(bool ipv6 = false) {
    return ipv6 ? ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMPV6)
                : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
}

// The system does not let this user send an echo of that kind at all (as opposed to a failure of
// the echo itself).
bool IsEchoRefusedBySystem(int error) {
    // These errors from socket or sendto make Ping report success with a round trip of 0 rather
    // than a failure.
    return error == EACCES || error == EPERM || error == EAFNOSUPPORT || error == EPROTONOSUPPORT;
}

// Maps an ICMPv6 error to a CIcmpPing status. Destination-unreachable code 0 (no route) gives net
// unreachable, 4 gives port unreachable, and any other code gives host unreachable; time-exceeded
// code 0 means the hop limit ran out in transit.
int32_t StatusOfIcmpv6Error(uint8_t type, uint8_t code) {
    switch (type) {
    case kDestinationUnreachableV6:
        switch (code) {
        case 0:
            return CIcmpPing::kDestinationNetUnreachable;
        case 4:
            return CIcmpPing::kDestinationPortUnreachable;
        default:
            return CIcmpPing::kDestinationHostUnreachable;
        }
    case kTimeExceededV6:
        return code == 0 ? CIcmpPing::kTimeToLiveExpiredTransit : CIcmpPing::kTimeToLiveExpiredReassembly;
    case kParameterProblemV6:
        return CIcmpPing::kParameterProblem;
    case kPacketTooBigV6:
    default:
        return CIcmpPing::kGeneralFailure;
    }
}

// ICMPv4 unreachable codes 0 to 3 map to net, host, protocol and port; any higher code folds into
// host unreachable.
int32_t StatusOfIcmpError(uint8_t type, uint8_t code) {
    switch (type) {
    case kDestinationUnreachable:
        switch (code) {
        case 0:
            return CIcmpPing::kDestinationNetUnreachable;
        case 1:
            return CIcmpPing::kDestinationHostUnreachable;
        case 2:
            return CIcmpPing::kDestinationProtocolUnreachable;
        case 3:
            return CIcmpPing::kDestinationPortUnreachable;
        default:
            return CIcmpPing::kDestinationHostUnreachable;
        }
    case kTimeExceeded:
        return code == 0 ? CIcmpPing::kTimeToLiveExpiredTransit : CIcmpPing::kTimeToLiveExpiredReassembly;
    case kParameterProblemType:
        return CIcmpPing::kParameterProblem;
    case kSourceQuenchType:
        return CIcmpPing::kSourceQuench;
    default:
        return CIcmpPing::kGeneralFailure;
    }
}

// Also used for queued errors that did not come from an ICMP message, through their ee_errno.
int32_t StatusOfSendError(int error) {
    switch (error) {
    case ENETUNREACH:
        return CIcmpPing::kDestinationNetUnreachable;
    case EHOSTUNREACH:
        return CIcmpPing::kDestinationHostUnreachable;
    default:
        return CIcmpPing::kGeneralFailure;
    }
}

// Takes one ICMP error that answered our echo off the socket's error queue; its status, or nullopt
// when the queued error came from elsewhere.
std::optional<int32_t> TakeQueuedError(int fd) {
    // The data buffer takes part of the packet that caused the error, which goes unread; the
    // control buffer carries the sock_extended_err.
    std::array<uint8_t, 256> data{};
    std::array<uint8_t, 512> control{};
    iovec part{data.data(), data.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // Called only after poll reported POLLERR; an empty queue gives nullopt and the wait goes on.
    if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
        return std::nullopt;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        const bool v4 = header->cmsg_level == SOL_IP && header->cmsg_type == IP_RECVERR;
        const bool v6 = header->cmsg_level == SOL_IPV6 && header->cmsg_type == IPV6_RECVERR;
        if (v4 || v6) {
            sock_extended_err error{};
            // Copied out because CMSG_DATA need not be aligned for the struct.
            std::memcpy(&error, CMSG_DATA(header), sizeof error);
            if (error.ee_origin == SO_EE_ORIGIN_ICMP) {
                return StatusOfIcmpError(error.ee_type, error.ee_code);
            }
            if (error.ee_origin == SO_EE_ORIGIN_ICMP6) {
                return StatusOfIcmpv6Error(error.ee_type, error.ee_code);
            }
            // Local or other origins: the errno is mapped as a send failure would be.
            return StatusOfSendError(static_cast<int>(error.ee_errno));
        }
    }
    return std::nullopt;
}

} // namespace

// The second constructor takes another resolver; an empty one means any non-numeric name ends as
// kHostNotFound.
CIcmpPing::CIcmpPing() : CIcmpPing(&CIcmpPing::ResolveWithSystem) {}

CIcmpPing::CIcmpPing(HostResolver resolver) : m_resolver(std::move(resolver)) {}

CIcmpPing::HostAddress::HostAddress(uint32_t ipv4) : m_ipv4(ipv4) {}

// The scope id is the zone index, which a link-local IPv6 address needs to pick its interface.
CIcmpPing::HostAddress CIcmpPing::HostAddress::Ipv6(const std::array<uint8_t, 16>& bytes, uint32_t scopeId) {
    HostAddress address;
    address.m_ipv6 = true;
    address.m_ipv6Bytes = bytes;
    address.m_scopeId = scopeId;
    return address;
}

namespace {

// The first address of a getaddrinfo answer, in whichever family it comes.
std::optional<CIcmpPing::HostAddress> AddressOf(const addrinfo* found) {
    std::optional<CIcmpPing::HostAddress> address;
    // Stops at the first entry of either family, in the order getaddrinfo returned them. An entry
    // whose length is shorter than its sockaddr is skipped.
    for (const addrinfo* entry = found; entry != nullptr && !address; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in v4{};
            std::memcpy(&v4, entry->ai_addr, sizeof v4);
            // s_addr stays in network byte order, the same order Ping later writes into sin_addr.
            address = CIcmpPing::HostAddress(v4.sin_addr.s_addr);
        } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
            sockaddr_in6 v6{};
            std::memcpy(&v6, entry->ai_addr, sizeof v6);
            std::array<uint8_t, 16> bytes{};
            std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
            address = CIcmpPing::HostAddress::Ipv6(bytes, v6.sin6_scope_id);
        }
    }
    return address;
}

addrinfo LookupHints(int flags) {
    addrinfo hints{};
    // AF_UNSPEC asks for both families; SOCK_DGRAM keeps to one entry per address instead of one
    // per socket type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = flags;
    return hints;
}

// A numeric address (no look-up, so no wait).
std::optional<CIcmpPing::HostAddress> NumericAddress(const std::string& name) {
    const addrinfo hints = LookupHints(AI_NUMERICHOST);
    addrinfo* found = nullptr;
    // With AI_NUMERICHOST, a name that would need a look-up fails at once.
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::optional<CIcmpPing::HostAddress> address = AddressOf(found);
    ::freeaddrinfo(found);
    return address;
}

// One asynchronous look-up: the resolver reads the name, the hints and the request block until it
// has finished, so they live on the heap together.
struct PendingLookup {
    // The request's ar_name points into this string, so the block is heap-held and never moved
    // while the look-up runs.
    std::string name;
    addrinfo hints = LookupHints(0);
    gaicb request{};
};

// Look-ups a stop left running; each goes once the resolver has finished it.
std::mutex g_abandonedLock;
// Global because an abandoned look-up can outlive the CIcmpPing that started it.
std::vector<std::unique_ptr<PendingLookup>> g_abandoned;

void ReapAbandonedLookups() {
    std::lock_guard<std::mutex> lock(g_abandonedLock);
    // Frees finished look-ups and their results; those still in progress stay for a later reap.
    std::erase_if(g_abandoned, [](const std::unique_ptr<PendingLookup>& lookup) {
        if (::gai_error(&lookup->request) == EAI_INPROGRESS) {
            return false;
        }
        if (lookup->request.ar_result != nullptr) {
            ::freeaddrinfo(lookup->request.ar_result);
        }
        return true;
    });
}

} // namespace

std::optional<CIcmpPing::HostAddress> CIcmpPing::ResolveWithSystem(const std::string& name,
                                                                   std::stop_token stop) {
    // Reaping happens only here, so abandoned look-ups are freed on the next resolve by any
    // instance.
    ReapAbandonedLookups();
    auto lookup = std::make_unique<PendingLookup>();
    lookup->name = name;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* requests[] = {&lookup->request};
    // GAI_NOWAIT starts the look-up in the background. No notification is requested; completion is
    // polled with gai_error.
    if (::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) {
        return std::nullopt;
    }
    for (;;) {
        const int status = ::gai_error(&lookup->request);
        if (status != EAI_INPROGRESS) {
            std::optional<HostAddress> address;
            // A failure status or an empty result gives nullopt, which Ping reports as
            // kHostNotFound.
            if (status == 0 && lookup->request.ar_result != nullptr) {
                address = AddressOf(lookup->request.ar_result);
            }
            if (lookup->request.ar_result != nullptr) {
                ::freeaddrinfo(lookup->request.ar_result);
            }
            return address;
        }
        if (stop.stop_requested()) {
            // EAI_NOTCANCELED means the resolver still uses the block, so it must outlive this
            // call and moves to g_abandoned. EAI_ALLDONE means it finished meanwhile, so only its
            // result is freed.
            const int cancelled = ::gai_cancel(&lookup->request);
            if (cancelled == EAI_NOTCANCELED) {
                std::lock_guard<std::mutex> lock(g_abandonedLock);
                g_abandoned.push_back(std::move(lookup));
            } else if (cancelled == EAI_ALLDONE && lookup->request.ar_result != nullptr) {
                ::freeaddrinfo(lookup->request.ar_result);
            }
            return std::nullopt;
        }
        const gaicb* waiting[] = {&lookup->request};
        // 50 ms becomes 50,000,000 ns; gai_suspend returns on completion or after that period, and
        // the loop checks again.
        const timespec period{0, static_cast<long>(kStopPollMs) * 1000000L};
        ::gai_suspend(waiting, 1, &period);
    }
}

// One log line per instance, however many echoes are refused.
void CIcmpPing::LogRefusalOnce() {
    if (!m_refusalLogged) {
        m_refusalLogged = true;
        AddInformationMessage(1, kEchoRefusedLogLine);
    }
}

// Probes only on the first call, and the result is kept for later calls. Either family opening is
// enough to count as available.
bool CIcmpPing::Initialize() {
    if (!m_initialized) {
        m_initialized = true;
        for (const bool ipv6 : {false, true}) {
            const int fd = OpenEchoSocket(ipv6);
            m_available = m_available || fd >= 0;
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (!m_available) {
            LogRefusalOnce();
        }
    }
    return m_available;
}

bool CIcmpPing::Ping(const std::string& host, IcmpEchoReplyRecord& reply, std::string& error,
                     std::stop_token stop) {
    if (!Initialize()) {
        return false;
    }
    HostAddress address;
    in_addr dotted{};
    // inet_aton also takes short forms such as "10.1". It is tried first, so IPv4 text never
    // reaches getaddrinfo.
    if (::inet_aton(host.c_str(), &dotted) != 0) {
        address = HostAddress(dotted.s_addr);
    } else if (const std::optional<HostAddress> numeric = NumericAddress(host)) {
        address = *numeric; // an IPv6 address, with its zone when it has one
    } else if (const std::optional<HostAddress> resolved =
                   m_resolver ? m_resolver(host, stop) : std::nullopt) {
        address = *resolved;
    } else {
        // Its own status: the one of an earlier echo would name a reason this ping never met.
        m_lastError = kHostNotFound;
        error = "Could not resolve the host name.";
        return false;
    }
    const bool ipv6 = address.IsIpv6();

    const OwnedSocket echo(OpenEchoSocket(ipv6));
    if (echo.Get() < 0) {
        // errno here comes from socket(). A refusal counts as success with a round trip of 0, so
        // the host is not reported as down only because echoes cannot be sent.
        if (IsEchoRefusedBySystem(errno)) {
            // No echo of this kind can be sent here: nothing says the host is gone.
            LogRefusalOnce();
            // The record has room only for an IPv4 address, so an IPv6 host gives 0.
            reply.address = ipv6 ? 0 : address.Ipv4();
            reply.roundTripMs = 0;
            return true;
        }
        error = "Could not get a valid ICMP handle";
        return false;
    }
    // Sets the hop limit and asks for ICMP errors on the socket's error queue. The queued errors
    // are what poll reports as POLLERR below.
    const int timeToLive = kTimeToLive;
    const int on = 1;
    if (ipv6) {
        ::setsockopt(echo.Get(), SOL_IPV6, IPV6_UNICAST_HOPS, &timeToLive, sizeof timeToLive);
        ::setsockopt(echo.Get(), SOL_IPV6, IPV6_RECVERR, &on, sizeof on);
    } else {
        ::setsockopt(echo.Get(), SOL_IP, IP_TTL, &timeToLive, sizeof timeToLive);
        ::setsockopt(echo.Get(), SOL_IP, IP_RECVERR, &on, sizeof on);
    }

    // The kernel puts the socket's own identifier into the echo and hands it only replies that carry
    // it; the sequence number tells this echo's reply from a late one of an earlier echo.
    const uint16_t sequence = ++m_sequence;
    // An 8-byte header followed by kEchoDataSize bytes of kEchoDataByte. The checksum and
    // identifier bytes 2 to 5 stay zero in what is sent.
    std::array<uint8_t, kIcmpHeaderSize + kEchoDataSize> request{};
    request[0] = ipv6 ? kEchoRequestV6 : kEchoRequest;
    // The sequence goes big-endian into bytes 6 and 7; for example, 258 becomes 0x01, 0x02. The
    // uint16_t counter wraps from 65535 to 0.
    request[6] = static_cast<uint8_t>(sequence >> 8);
    request[7] = static_cast<uint8_t>(sequence & 0xFF);
    std::memset(request.data() + kIcmpHeaderSize, kEchoDataByte, kEchoDataSize);

    sockaddr_storage target{};
    socklen_t targetSize = 0;
    if (ipv6) {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        std::memcpy(&v6.sin6_addr, address.Ipv6Bytes().data(), address.Ipv6Bytes().size());
        v6.sin6_scope_id = address.ScopeId();
        std::memcpy(&target, &v6, sizeof v6);
        targetSize = sizeof v6;
    } else {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = address.Ipv4();
        std::memcpy(&target, &v4, sizeof v4);
        targetSize = sizeof v4;
    }
    // Timing starts just before sendto, so the round trip includes the send.
    const auto sent = std::chrono::steady_clock::now();
    if (::sendto(echo.Get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                 targetSize) < 0) {
        if (IsEchoRefusedBySystem(errno)) {
            LogRefusalOnce();
            reply.address = ipv6 ? 0 : address.Ipv4();
            reply.roundTripMs = 0;
            return true;
        }
        // Only the status is set here; the error text is left untouched.
        m_lastError = StatusOfSendError(errno);
        return false;
    }

    const auto deadline = sent + kReplyTimeout;
    std::array<uint8_t, 1500> received{};
    for (;;) {
        // Rounded up, so 0.3 ms left counts as 1 and is still waited rather than timed out early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            m_lastError = kRequestTimedOut;
            return false;
        }
        if (stop.stop_requested()) {
            return false;
        }
        pollfd waiting{echo.Get(), POLLIN, 0};
        // Waits at most kStopPollMs so the stop token is seen within 50 ms. A timeout or a failed
        // poll (such as EINTR) loops back to the deadline check.
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<int64_t>(left, kStopPollMs)));
        if (ready <= 0) {
            continue;
        }
        // POLLERR comes back even though only POLLIN was requested. A queued error that answers
        // nothing of ours is dropped, and the wait continues.
        if ((waiting.revents & POLLERR) != 0) {
            if (const std::optional<int32_t> status = TakeQueuedError(echo.Get())) {
                m_lastError = *status;
                return false;
            }
            continue;
        }
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = ::recvfrom(echo.Get(), received.data(), received.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        // Short datagrams and EAGAIN (got is -1) are skipped.
        if (got < static_cast<ssize_t>(kIcmpHeaderSize)) {
            continue;
        }
        const uint16_t replySequence = static_cast<uint16_t>((received[6] << 8) | received[7]);
        if (received[0] != (ipv6 ? kEchoReplyV6 : kEchoReply) || replySequence != sequence) {
            continue; // an answer to another echo
        }
        // The payload must match in both size and every byte. A reply with our sequence but
        // another payload ends the ping with kUnexpectedNetworkError instead of being skipped.
        const size_t dataSize = static_cast<size_t>(got) - kIcmpHeaderSize;
        bool ours = dataSize == kEchoDataSize;
        for (size_t i = 0; ours && i < kEchoDataSize; ++i) {
            ours = received[kIcmpHeaderSize + i] == kEchoDataByte;
        }
        if (!ours) {
            m_lastError = kUnexpectedNetworkError;
            return false;
        }
        // The record holds an IPv4 address; an IPv6 host's reply leaves it 0.
        reply.address = 0;
        // The sender's address is filled in only for IPv4 replies.
        if (from.ss_family == AF_INET) {
            sockaddr_in v4{};
            std::memcpy(&v4, &from, sizeof v4);
            reply.address = v4.sin_addr.s_addr;
        }
        // Truncated to whole milliseconds: a 1.9 ms round trip is recorded as 1.
        reply.roundTripMs = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
                .count());
        return true;
    }
}

} // namespace orv
