#pragma once

// A TCP relay on a loopback port of its own in front of another loopback port (the simulated
// analyser): what arrives on either side is passed to the other. Cut() ends every relayed connection
// and refuses new ones, as a pulled network cable or a switched-off analyser would; Restore() takes
// connections again on the same port. HoldRepliesAfter(command) lets the instrument's replies wait in
// the relay from the moment the program sends `command` (an instrument stalled in the middle of a
// reply); ReleaseReplies() passes on what waited, in order. Runs on one thread of its own, joined when
// the relay goes. CloseConnections() and ResetConnections() end every relayed connection, with a FIN
// or a RST to the program, and go on taking new ones (an analyser whose connection was closed, or
// reset, that listens again at once). ResetAt(command, occurrence) resets every relayed connection,
// in place of passing it on, when the program sends `command` for the `occurrence`-th time from then
// on (an analyser rebooting as it is asked), once; CloseAt closes them so (with a FIN).
// ResetAtAndRefuse(command, occurrence) also refuses connections from then on, until Restore() (an
// analyser that reboots as it is asked, and takes a while to listen again).
// Log() is what the program sent through the relay, command by command (one line each, as the
// instrument reads them), with the moment the relay took it, in order: what reached the instrument
// and when, read without the simulator.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

class LoopbackRelay {
public:
    struct LoggedCommand {
        std::chrono::steady_clock::time_point at;
        std::string command;
    };

    // Relays 127.0.0.1:<Port()> to 127.0.0.1:`target`. Throws std::runtime_error when no port can be
    // had.
    explicit LoopbackRelay(uint16_t target);
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    uint16_t Port() const { return m_port; }
    // "TCPIP0::127.0.0.1::<port>::SOCKET".
    std::string ResourceName() const;

    // Each waits until the relay's thread has done it.
    void Cut();
    void Restore();
    void CloseConnections();
    void ResetConnections();
    void HoldRepliesAfter(const std::string& command);
    void ReleaseReplies();
    void ResetAt(const std::string& command, int occurrence) { EndAt(command, occurrence, true); }
    void CloseAt(const std::string& command, int occurrence) { EndAt(command, occurrence, false); }
    void ResetAtAndRefuse(const std::string& command, int occurrence) {
        EndAt(command, occurrence, true, true);
    }
    // How many connections the relay has taken.
    int AcceptedCount();
    // Whether replies are held now (the command was seen).
    bool IsHolding();
    // How many ends asked by ResetAt or CloseAt the relay has made.
    int EndsMade();
    // Every command the program sent so far, in order; one the relay ended a connection at in place
    // of passing it on is not among them.
    std::vector<LoggedCommand> Log();

private:
    struct Pair {
        int client = -1;
        int server = -1;
        // What came from the program after its last line end: the start of a command still coming.
        std::string partial;
    };
    void Run();
    void Listen();
    void CloseAll();
    // Ends every relayed connection, the program's side with a RST when `reset`, else a FIN.
    void EndPairs(bool reset);
    void Request(char what);
    void EndAt(const std::string& command, int occurrence, bool reset, bool refuseAfter = false);
    // Whether `sent` (from the program) brings the reset asked by ResetAt: its command's occurrence.
    bool CountsToReset(const std::string& sent);
    // Logs each whole command in `sent`, passed on from `pair`'s program side.
    void LogSent(Pair& pair, const std::string& sent);

    uint16_t m_target;
    uint16_t m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::vector<Pair> m_pairs;
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_applied = 0;
    int m_requested = 0;
    // Guarded by m_lock.
    std::string m_holdAfter;
    bool m_holding = false;
    std::string m_resetAt;
    int m_resetCountdown = 0;
    bool m_endWithReset = true;
    bool m_refuseAfterEnd = false;
    int m_endsMade = 0;
    int m_accepted = 0;
    std::vector<LoggedCommand> m_log;
    std::thread m_thread;
};

} // namespace orv::test
