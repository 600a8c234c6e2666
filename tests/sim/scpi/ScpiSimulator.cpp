/*
 * Serves simulated SCPI instruments on loopback TCP and is driven by control lines read from
 * stdin, with answers written to stdout. Each named resource owns a listener, scripted replies, an
 * error queue, a command log and, optionally, a command set with analyser state. Run processes
 * control lines, then polls stdin, the listeners and the clients with a timeout set by the
 * earliest due reply or WAIT deadline. It reads newline-ended commands into HandleCommand, lets
 * SendPending write queued replies once due, and removes closed clients. HandleCommand chooses a
 * reply from the script, the common queries or the command set, and then shapes its timing.
 */
#include "tests/sim/scpi/ScpiSimulator.h"

#include "tests/sim/scpi/ControlText.h"
#include "tests/sim/scpi/ScpiHeader.h"
#include "tests/sim/scpi/SimulatedAnalyzerState.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::sim {

namespace {

// The canonical form of a trailing completion query.
constexpr std::string_view kOpcSuffix = ";*OPC?";
// An instrument's error queue holds this many errors; the last place then tells of the overflow.
constexpr size_t kErrorQueueLength = 10;
const char* const kQueueOverflow = "-350,\"Queue overflow\"\n";

// The error query, alone or followed by "*WAI" (`canonical`: the message in canonical form).
bool IsErrorQuery(std::string_view canonical) {
    // Only these exact canonical messages count as error queries; anything appended beyond "*WAI"
    // is handled elsewhere.
    return canonical == "SYST:ERR?" || canonical == "SYST:ERR?;*WAI" || canonical == "SYST:ERR:NEXT?";
}

// The queue never grows past 10 entries, and once full each new error overwrites the last entry.
// For example, "ERRORS 12" leaves nine command errors followed by the overflow entry.
void QueueError(std::deque<std::string>& queue, std::string error) {
    if (queue.size() < kErrorQueueLength) {
        queue.push_back(std::move(error));
    } else {
        queue.back() = kQueueOverflow;
    }
}

// Maps the command set's pendingError to reply text; any other code, including 0, gives -113.
std::string ErrorText(int code) {
    switch (code) {
    case -104:
        return "-104,\"Data type error\"\n";
    case -131:
        return "-131,\"Invalid suffix\"\n";
    case -222:
        return "-222,\"Data out of range\"\n";
    case -224:
        return "-224,\"Illegal parameter value\"\n";
    default:
        return "-113,\"Undefined header\"\n";
    }
}

// Strips trailing whitespace and semicolons, leading whitespace and one leading colon, then
// upper-cases everything, parameters and quoted strings included. For example, " :freq:span
// 1e6;\r" becomes "FREQ:SPAN 1E6". Scripted reply keys pass through the same function, so they
// match regardless of case.
std::string PlainForm(std::string_view command) {
    while (!command.empty() &&
           (std::isspace(static_cast<unsigned char>(command.back())) != 0 || command.back() == ';')) {
        command.remove_suffix(1);
    }
    while (!command.empty() && std::isspace(static_cast<unsigned char>(command.front())) != 0) {
        command.remove_prefix(1);
    }
    if (!command.empty() && command.front() == ':') {
        command.remove_prefix(1);
    }
    std::string plain(command);
    for (char& c : plain) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return plain;
}

// The whole text must be a base-10 integer within [low, high]: "12x", "" and "+5" are rejected.
bool ReadCount(const std::string& text, long long low, long long high, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

} // namespace

ScpiSimulator::~ScpiSimulator() {
    for (Client& client : m_clients) {
        CloseClient(client);
    }
    for (auto& [name, resource] : m_resources) {
        close(resource.listener);
    }
}

// A repeatable pattern that stays below 251: byte 0 is 3, byte 1 is 10, and byte 36 is 255 % 251 =
// 4.
std::string ScpiSimulator::BlockPattern(size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    }
    return bytes;
}

// Retries partial writes and EINTR; any other failure, or a zero-byte write, sets m_quit so that
// Run stops.
void ScpiSimulator::Answer(const std::string& line) {
    std::string text = line + "\n";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t done = write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            m_quit = true;
            return;
        }
        written += static_cast<size_t>(done);
    }
}

std::string ScpiSimulator::Add(const std::string& name, bool ipv6) {
    // The name must be non-empty and not yet used.
    if (name.empty() || m_resources.count(name) != 0) {
        return "ERR\tresource name empty or in use";
    }
    // The listener is non-blocking, so Accept can loop until no connection is pending.
    const int listener = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return "ERR\tsocket";
    }
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Loopback only; the system chooses the port.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (ipv6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        // IPV6_V6ONLY keeps the IPv6 listener from also taking IPv4 connections.
        setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    // The port was left at 0, so getsockname reads back the one the system chose.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return "ERR\tbind";
    }
    // The resource entry is created only after bind and listen succeed.
    Resource& resource = m_resources[name];
    resource.listener = listener;
    resource.port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                               : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return "OK\t" + std::to_string(resource.port);
}

// Answers "OK" or "ERR\t…", or an empty string when the answer comes later (WAIT). Every verb
// except QUIT needs a resource name. A wrong field count or an unreadable number falls through to
// the final malformed-line error.
std::string ScpiSimulator::Control(const std::vector<std::string>& fields) {
    const std::string& verb = fields[0];
    if (verb == "QUIT") {
        m_quit = true;
        return "OK";
    }
    if (fields.size() < 2) {
        return "ERR\tmissing resource";
    }
    if (verb == "ADD" || verb == "ADD6") {
        return Add(fields[1], verb == "ADD6");
    }
    const auto found = m_resources.find(fields[1]);
    if (found == m_resources.end()) {
        return "ERR\tno such resource";
    }
    Resource& resource = found->second;
    const size_t count = fields.size();
    long long number = 0;
    if (verb == "IDN" && count == 3) {
        resource.identity = fields[2];
    } else if (verb == "MODE" && count == 3) {
        resource.mode = fields[2];
    } else if (verb == "REPLY" && count == 4) {
        // The bytes are sent exactly as given, with no line feed added.
        resource.replies[fields[2]].bytes = fields[3];
        resource.replies[fields[2]].drop = false;
    } else if (verb == "BLOCK" && count == 4 && ReadCount(fields[3], 0, 999999999, number)) {
        const std::string length = std::to_string(number);
        resource.replies[fields[2]].bytes =
            "#" + std::to_string(length.size()) + length + BlockPattern(static_cast<size_t>(number)) + "\n";
        resource.replies[fields[2]].drop = false;
    } else if (verb == "FILL" && count == 4 && ReadCount(fields[3], 0, 1LL << 30, number)) {
        // FILL sends no line feed.
        resource.replies[fields[2]].bytes = std::string(static_cast<size_t>(number), 'A');
        resource.replies[fields[2]].drop = false;
    } else if (verb == "DROP" && count == 3) {
        resource.replies[fields[2]].drop = true;
    } else if (verb == "SEQUENCE" && count >= 4) {
        // Each matching command takes the next entry, and the last entry repeats once the sequence
        // is used up.
        Reply& reply = resource.replies[fields[2]];
        reply.sequence.assign(fields.begin() + 3, fields.end());
        reply.next = 0;
        reply.drop = false;
    } else if (verb == "COMMANDSET" && count == 3 && IsCommandSet(fields[2])) {
        resource.commandSet = fields[2];
        // A new command set starts from a fresh state, discarding earlier settings including the
        // LATE tag flag.
        resource.state = SimulatedAnalyzerState();
        // The X-series send network order until told to swap.
        resource.state.swapped = fields[2] != "xseries";
        resource.state.defaultSwapped = resource.state.swapped;
        if (fields[2] == "n9320b" || fields[2] == "n9324c") {
            resource.state.points = 461; // the basic analysers' fixed sweep
        }
    } else if (verb == "PIECES" && count == 4 && ReadCount(fields[3], 1, 600000, number)) {
        resource.replies[fields[2]].pieceGapMs = static_cast<int>(number);
    } else if (verb == "TRICKLE" && count == 4 && ReadCount(fields[3], 1, 600000, number)) {
        resource.replies[fields[2]].trickleGapMs = static_cast<int>(number);
    } else if (verb == "DROPAFTER" && count == 3) {
        resource.replies[fields[2]].dropAfter = true;
    } else if (verb == "REFUSE" && count == 3) {
        resource.replies[fields[2]].refuse = true;
    } else if (verb == "DELAY" && count == 4 && ReadCount(fields[3], 0, 600000, number)) {
        resource.replies[fields[2]].delayMs = static_cast<int>(number);
    } else if (verb == "HOLD" && count == 3) {
        resource.replies[fields[2]].hold = true;
    } else if (verb == "RELEASE" && count == 2) {
        // Clears HOLD on every scripted reply, and also unholds the replies already queued for
        // this resource's clients.
        for (auto& [command, reply] : resource.replies) {
            reply.hold = false;
        }
        for (Client& client : m_clients) {
            if (client.resource == fields[1]) {
                for (Outgoing& outgoing : client.queued) {
                    outgoing.held = false;
                }
            }
        }
    } else if (verb == "ERRORS" && count == 3 && ReadCount(fields[2], 0, 1000000, number)) {
        // Refills the queue through QueueError, so more than 10 errors end in the overflow entry.
        resource.errorQueue.clear();
        for (long long i = 0; i < number; ++i) {
            QueueError(resource.errorQueue, "-100,\"Command error\"\n");
        }
    } else if (verb == "LATE" && count == 5 && ReadCount(fields[2], 0, 1LL << 31, number)) {
        long long percent = 0;
        long long ms = 0;
        if (!ReadCount(fields[3], 0, 100, percent) || !ReadCount(fields[4], 0, 600000, ms)) {
            return "ERR\tbad chance or time";
        }
        // Seeding makes the late choices repeatable for a given seed and order of commands.
        resource.lateChoice.seed(static_cast<std::mt19937::result_type>(number));
        resource.latePercent = static_cast<int>(percent);
        resource.lateMs = static_cast<int>(ms);
        resource.state.tagTraces = true;
    } else if (verb == "OPC" && count == 3 && ReadCount(fields[2], 0, 1LL << 30, number)) {
        resource.operationMs = static_cast<int>(number);
    } else if (verb == "SWEEP" && count == 4 && ReadCount(fields[2], 0, 1LL << 30, number)) {
        long long head = 0;
        if (!ReadCount(fields[3], 0, 1LL << 30, head)) {
            return "ERR\tbad head";
        }
        // After an INITiate, the sweep ends sweepMs − headMs later; see FollowSweep.
        resource.sweepMs = static_cast<int>(number);
        resource.sweepHeadMs = static_cast<int>(head);
        if (resource.sweepMs > 0) {
            resource.state.sweepSeconds = resource.sweepMs / 1000.0;
        }
    } else if (verb == "DONE" && count == 2) {
        EndOperationNow(fields[1]);
    } else if (verb == "LOG" && count == 2) {
        std::string line = "OK";
        // The log holds every received line in order, each escaped and joined by tabs.
        for (const std::string& command : resource.log) {
            line += "\t" + EscapeField(command);
        }
        return line;
    } else if (verb == "WAIT" && count == 4 && ReadCount(fields[2], 0, 1000000, number)) {
        long long ms = 0;
        if (!ReadCount(fields[3], 0, 600000, ms)) {
            return "ERR\tbad time";
        }
        // Answered when the log reaches `number` lines or `ms` passes; meanwhile Run reads no
        // further control lines.
        m_waiting.push_back(
            {fields[1], static_cast<size_t>(number), Clock::now() + std::chrono::milliseconds(ms)});
        return {}; // answered by AnswerWaitIfDone
    } else if (verb == "CLEAR" && count == 2) {
        resource.log.clear();
    } else if (verb == "KICK" && count == 2) {
        for (Client& client : m_clients) {
            if (client.resource == fields[1]) {
                // Closed clients stay in m_clients with socket -1 until Run removes them.
                CloseClient(client);
            }
        }
    } else {
        return "ERR\tunknown or malformed control line";
    }
    return "OK";
}

// Only the first waiter is checked, and answering it clears the list. The answer gives the log
// size at that moment, which may fall short of the count on timeout.
void ScpiSimulator::AnswerWaitIfDone(bool timedOut) {
    if (m_waiting.empty()) {
        return;
    }
    const Waiting& waiting = m_waiting.front();
    const size_t have = m_resources[waiting.resource].log.size();
    if (have >= waiting.count || timedOut || Clock::now() >= waiting.until) {
        m_waiting.clear();
        Answer("OK\t" + std::to_string(have));
    }
}

void ScpiSimulator::Accept(Resource& resource, const std::string& name) {
    while (true) {
        // Loops until accept4 fails, normally because no connection is pending on the non-blocking
        // listener.
        const int socket = accept4(resource.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            return;
        }
        const int on = 1;
        // TCP_NODELAY sends short replies at once instead of letting Nagle's algorithm hold them
        // back.
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Client client;
        client.socket = socket;
        client.resource = name;
        m_clients.push_back(std::move(client));
    }
}

void ScpiSimulator::CloseClient(Client& client) {
    if (client.socket >= 0) {
        close(client.socket);
        client.socket = -1;
    }
    // Pending replies are discarded, so nothing more goes to this client.
    client.queued.clear();
    client.output.clear();
}

// Ends the sweep now if it would end later, releases replies held by *WAI, and makes every queued
// item waiting for the operation due now. Items held by HOLD stay held.
void ScpiSimulator::EndOperationNow(const std::string& name) {
    Resource& resource = m_resources[name];
    const Clock::time_point now = Clock::now();
    resource.sweepEnds = std::min(resource.sweepEnds, now);
    resource.repliesHeld = false;
    for (Client& client : m_clients) {
        if (client.resource != name) {
            continue;
        }
        for (Outgoing& outgoing : client.queued) {
            if (outgoing.waitsForOperation) {
                outgoing.due = std::min(outgoing.due, now);
                outgoing.waitsForOperation = false;
            }
        }
    }
}

// Walks the semicolon-separated parts of the canonical message. With sweepMs 500 and head 100, an
// INITiate at time t sets the end to t + 400 ms, and a later *WAI before then holds replies.
// Returns whether any part was ABORt.
bool ScpiSimulator::FollowSweep(Resource& resource, const std::string& canonical) {
    bool aborted = false;
    const Clock::time_point now = Clock::now();
    // Any earlier *WAI hold expires once the sweep is over.
    if (now >= resource.sweepEnds) {
        resource.repliesHeld = false;
    }
    size_t start = 0;
    // The `<=` bound lets a trailing or empty part be visited once.
    while (start <= canonical.size()) {
        size_t end = canonical.find(';', start);
        if (end == std::string::npos) {
            end = canonical.size();
        }
        const std::string_view part = std::string_view(canonical).substr(start, end - start);
        if (IsCommand(part, "INITiate") || IsCommand(part, "INITiate:IMMediate") ||
            IsCommand(part, "INITiate1")) {
            resource.sweepEnds =
                now + std::chrono::milliseconds(std::max(resource.sweepMs - resource.sweepHeadMs, 0));
        } else if (IsCommand(part, "ABORt")) {
            aborted = true;
        } else if (part == "*WAI" && now < resource.sweepEnds) {
            resource.repliesHeld = true;
        }
        start = end + 1;
    }
    return aborted;
}

void ScpiSimulator::HandleCommand(Client& client, const std::string& command) {
    Resource& resource = m_resources[client.resource];
    // Every line is logged before any matching, so LOG and WAIT count unknown commands too.
    resource.log.push_back(command);
    const std::string plain = PlainForm(command);
    const std::string canonical = CanonicalProgram(plain);
    Reply* scripted = nullptr;
    // An exact key match wins; otherwise the first key whose plain form matches is used, in map
    // order.
    if (const auto exact = resource.replies.find(command); exact != resource.replies.end()) {
        scripted = &exact->second;
    } else {
        for (auto& [key, reply] : resource.replies) {
            if (PlainForm(key) == plain) {
                scripted = &reply;
                break;
            }
        }
    }
    if (scripted != nullptr && !scripted->sequence.empty()) {
        scripted->bytes = scripted->sequence[scripted->next];
        // The index sticks at the last entry, so it repeats.
        scripted->next = std::min(scripted->next + 1, scripted->sequence.size() - 1);
    }
    // A refused command still sends any scripted bytes, but it never reaches the command set.
    if (scripted != nullptr && scripted->refuse) {
        QueueError(resource.errorQueue, "-100,\"Command error\"\n");
    }
    Outgoing outgoing;
    outgoing.due = Clock::now() + std::chrono::milliseconds(scripted != nullptr ? scripted->delayMs : 0);
    // The operation a "*OPC?" waits for ends this long after the command, or with the sweep.
    Clock::time_point operationDone = Clock::now() + std::chrono::milliseconds(resource.operationMs);
    if (resource.sweepMs > 0) {
        if (FollowSweep(resource, canonical)) {
            // Aborted: what waited for the sweep is answered now, and so is this.
            EndOperationNow(client.resource);
        }
        // "*OPC?" waits for both the fixed operation time and the sweep.
        operationDone = std::max(operationDone, resource.sweepEnds);
        if (resource.repliesHeld) {
            outgoing.due = std::max(outgoing.due, resource.sweepEnds);
            outgoing.waitsForOperation = true;
        }
    }
    // pendingError is cleared first, so an old code cannot be reported for this command. On
    // failure the error is queued and any partial reply is dropped.
    auto handleInSet = [&](std::string_view program, std::string& bytes) {
        resource.state.pendingError = 0;
        if (!HandleSetCommand(resource.commandSet, resource.state, program, bytes)) {
            QueueError(resource.errorQueue, ErrorText(resource.state.pendingError));
            bytes.clear();
        }
    };
    // A script with DROP set, or with non-empty bytes, overrides every built-in reply.
    if (scripted != nullptr && (scripted->drop || !scripted->bytes.empty())) {
        outgoing.drop = scripted->drop;
        outgoing.bytes = scripted->bytes;
    } else if (canonical == "*IDN?") {
        outgoing.bytes = resource.identity + "\n";
    } else if (canonical == "*IDN?;*ESE?") {
        outgoing.bytes = resource.identity + ";0\n";
    } else if (canonical == "ERR?") {
        // This query answers only the number of queued errors, without removing any.
        outgoing.bytes = std::to_string(resource.errorQueue.size()) + "\n";
    } else if (IsErrorQuery(canonical)) {
        if (resource.errorQueue.empty()) {
            outgoing.bytes = "0,\"No error\"\n";
        } else {
            outgoing.bytes = resource.errorQueue.front();
            resource.errorQueue.pop_front();
        }
    } else if (canonical == "*CLS") {
        resource.errorQueue.clear();
    } else if (canonical == "INST?") {
        outgoing.bytes = resource.mode + "\n";
    } else if (canonical == "ABOR") {
        // Every command set knows the root abort; it answers nothing (the sweep's end is followed above).
    } else if (canonical == "*OPC?") {
        // Answered once, when the operation is done.
        outgoing.bytes = "1\n";
        outgoing.due = std::max(outgoing.due, operationDone);
        outgoing.waitsForOperation = true;
    } else if (canonical.size() > kOpcSuffix.size() && canonical.ends_with(kOpcSuffix)) {
        // A command followed by "*OPC?": the command's own answer and the completion, in one message.
        std::string own;
        if (!resource.commandSet.empty()) {
            handleInSet(std::string_view(canonical).substr(0, canonical.size() - kOpcSuffix.size()), own);
        }
        if (!own.empty() && own.back() == '\n') {
            own.back() = ';';
        }
        outgoing.bytes = own + "1\n";
        outgoing.due = std::max(outgoing.due, operationDone);
        outgoing.waitsForOperation = true;
    } else if (!resource.commandSet.empty() && (scripted == nullptr || !scripted->refuse)) {
        // The whole upper-cased message goes to the command set, not the canonical one.
        handleInSet(plain, outgoing.bytes);
    }
    if (resource.sweepMs > 0) {
        // The instrument's sweep time, whatever was set.
        resource.state.sweepSeconds = resource.sweepMs / 1000.0;
    }
    // Pieces, trickle and drop-after apply only to scripted byte replies.
    const bool scriptedBytes = scripted != nullptr && !scripted->drop && !scripted->bytes.empty();
    // For example, a 10-byte reply sends 5 bytes when due and 5 after the gap; 11 bytes split into
    // 5 and 6.
    if (scriptedBytes && scripted->pieceGapMs > 0 && outgoing.bytes.size() > 1) {
        // The first half now, the rest after the gap.
        Outgoing rest;
        rest.due = outgoing.due + std::chrono::milliseconds(scripted->pieceGapMs);
        rest.bytes = outgoing.bytes.substr(outgoing.bytes.size() / 2);
        outgoing.bytes.resize(outgoing.bytes.size() / 2);
        client.queued.push_back(std::move(outgoing));
        outgoing = std::move(rest);
    }
    // After a split, this trickles only the second half. Four bytes with a 10 ms gap leave at due,
    // +10, +20 and +30 ms.
    if (scriptedBytes && scripted->trickleGapMs > 0 && outgoing.bytes.size() > 1) {
        // One byte at a time: a slow instrument that never lets a read time out empty-handed.
        const std::string bytes = std::move(outgoing.bytes);
        Clock::time_point due = outgoing.due;
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
            Outgoing one;
            one.due = due;
            one.bytes = bytes.substr(i, 1);
            client.queued.push_back(std::move(one));
            due += std::chrono::milliseconds(scripted->trickleGapMs);
        }
        outgoing.due = due;
        outgoing.bytes = bytes.substr(bytes.size() - 1);
    }
    if (scripted != nullptr && scripted->hold) {
        // Only the last queued item is held; earlier pieces or bytes go out when due.
        outgoing.held = true;
    }
    if (resource.latePercent > 0 && !outgoing.bytes.empty() &&
        std::uniform_int_distribution<int>(1, 100)(resource.lateChoice) <= resource.latePercent) {
        outgoing.due += std::chrono::milliseconds(resource.lateMs);
    }
    const bool dropAfter = scriptedBytes && scripted->dropAfter;
    const Clock::time_point due = outgoing.due;
    // An empty reply is queued only when it is a drop.
    if (!outgoing.bytes.empty() || outgoing.drop) {
        client.queued.push_back(std::move(outgoing));
    }
    if (dropAfter) {
        Outgoing drop;
        drop.due = due;
        drop.drop = true;
        // Queued behind the reply at the same due time, so the reply is written before the
        // connection closes.
        client.queued.push_back(std::move(drop));
    }
}

// Drains the socket without blocking; end of stream or a hard error closes the client. It then
// hands each complete line to HandleCommand and keeps any unfinished tail for the next read.
void ScpiSimulator::ReceiveFrom(Client& client) {
    char buffer[65536];
    while (client.socket >= 0) {
        const ssize_t got = recv(client.socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            client.input.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            CloseClient(client);
        }
        break;
    }
    size_t start = 0;
    while (true) {
        const size_t end = client.input.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        HandleCommand(client, client.input.substr(start, end - start));
        start = end + 1;
    }
    client.input.erase(0, start);
}

// Due, unheld items move from the queue front into the output in order. A held or not-yet-due item
// at the front blocks everything behind it, which keeps replies in order.
void ScpiSimulator::SendPending(Client& client) {
    const Clock::time_point now = Clock::now();
    while (client.socket >= 0 && !client.queued.empty() && !client.queued.front().held &&
           client.queued.front().due <= now) {
        Outgoing next = std::move(client.queued.front());
        client.queued.pop_front();
        if (next.drop) {
            // What was queued before the drop goes out first.
            while (!client.output.empty()) {
                const ssize_t sent =
                    send(client.socket, client.output.data(), client.output.size(), MSG_NOSIGNAL);
                if (sent <= 0) {
                    break;
                }
                client.output.erase(0, static_cast<size_t>(sent));
            }
            CloseClient(client);
            return;
        }
        client.output += next.bytes;
    }
    while (client.socket >= 0 && !client.output.empty()) {
        const ssize_t sent =
            send(client.socket, client.output.data(), client.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            client.output.erase(0, static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // Whatever the socket would not take stays in the output, and Run then polls for POLLOUT.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        CloseClient(client);
    }
}

// Returns 1 if poll fails, and 0 after QUIT or when stdin closes.
int ScpiSimulator::Run() {
    while (!m_quit) {
        // Control lines are taken one at a time; a WAIT holds the next until it is answered.
        while (m_waiting.empty() && !m_quit) {
            const size_t end = m_controlInput.find('\n');
            if (end == std::string::npos) {
                break;
            }
            const std::string line = m_controlInput.substr(0, end);
            m_controlInput.erase(0, end + 1);
            const std::string answer = Control(SplitControlLine(line));
            if (!answer.empty()) {
                Answer(answer);
            }
        }
        AnswerWaitIfDone(false);
        if (m_quit) {
            break;
        }
        std::vector<pollfd> fds;
        fds.push_back({STDIN_FILENO, POLLIN, 0});
        std::vector<std::string> listenerNames;
        for (const auto& [name, resource] : m_resources) {
            fds.push_back({resource.listener, POLLIN, 0});
            listenerNames.push_back(name);
        }
        const size_t firstClient = fds.size();
        Clock::time_point wake = Clock::time_point::max();
        for (const Client& client : m_clients) {
            short events = POLLIN;
            if (!client.output.empty()) {
                events |= POLLOUT;
            }
            // A held front item sets no wake-up time; the client waits for RELEASE.
            if (!client.queued.empty() && !client.queued.front().held) {
                wake = std::min(wake, client.queued.front().due);
            }
            fds.push_back({client.socket, events, 0});
        }
        if (!m_waiting.empty()) {
            wake = std::min(wake, m_waiting.front().until);
        }
        int timeout = -1;
        if (wake != Clock::time_point::max()) {
            // Rounding up keeps poll from waking just before the due time and spinning. The clamp
            // gives 0 for overdue items and at most a ten-minute wait.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 600000));
        }
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            return 1;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[4096];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0 && !(got < 0 && errno == EINTR)) {
                break; // the test has gone
            }
            if (got > 0) {
                m_controlInput.append(buffer, static_cast<size_t>(got));
            }
        }
        for (size_t i = 0; i < listenerNames.size(); ++i) {
            // The listeners sit at poll entries 1 onwards, in the same order as listenerNames.
            if ((fds[1 + i].revents & POLLIN) != 0) {
                Accept(m_resources[listenerNames[i]], listenerNames[i]);
            }
        }
        // New clients were appended after the polled ones; only the polled ones have events.
        for (size_t i = firstClient; i < fds.size(); ++i) {
            // Clients are only appended before this point and erased only after it, so poll entry
            // i still belongs to client i − firstClient.
            Client& client = m_clients[i - firstClient];
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ReceiveFrom(client);
            }
        }
        for (Client& client : m_clients) {
            // Every client is given a chance to send, including ones accepted in this round.
            SendPending(client);
        }
        // Removes the clients whose sockets CloseClient has closed.
        m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(),
                                       [](const Client& client) { return client.socket < 0; }),
                        m_clients.end());
    }
    return 0;
}

} // namespace orv::sim
