#pragma once

// The engine's data side: sends the scan packets (results, progress, terminators) to the client over
// the data channel, and on its own thread reads and drops whatever the client writes there (whole
// frames; stray bytes up to the next frame marker; frames too long for its bounded buffer by their
// length).

#include "engine/CEngineChannel.h"
#include "engine/CFrameAccumulator.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace orv {

// How a long frame goes out: in pieces of at most `bytes` (0: the whole frame, as far as the channel
// holds it), each after a pause of `pause` but the first.
struct DataFramePieces {
    std::size_t bytes = 0;
    std::chrono::milliseconds pause{0};
};

class CSocketDataEngine {
public:
    static constexpr std::size_t kReceiveBufferBytes = 20480;
    static constexpr std::size_t kReadBytes = 5120;
    // The longest single wait for the client to make room.
    static constexpr std::chrono::milliseconds kFullQueueWait{200};

    CSocketDataEngine();
    ~CSocketDataEngine();
    CSocketDataEngine(const CSocketDataEngine&) = delete;
    CSocketDataEngine& operator=(const CSocketDataEngine&) = delete;

    void SetChannel(CEngineChannel* channel) { m_channel = channel; }
    // Starts the receive thread; true.
    bool Start();
    // Ends the receive thread and every wait of Send (which then fails); called by the destructor.
    void Shutdown();

    // Sends the whole frame: each piece waits until the client has made room for all of it. False
    // (logged "sending packet failed.") when there is no channel or the engine shuts down first;
    // false, unlogged, when `scanStop` ends a wait. Before the frame began nothing of it is sent then;
    // once begun, its rest is kept and goes to the client ahead of the next frame, so that a reader
    // that takes bytes again never reads another frame's bytes as this one's. A frame, or a kept rest,
    // whose client session ended (the client connected anew) is dropped: a new connection's stream
    // begins on a frame boundary.
    bool Send(const uint8_t* bytes, std::size_t length, const std::stop_token& scanStop = {},
              DataFramePieces pieces = {});
    // Sends the whole frame only if that needs no wait (the channel has room for a kept rest and for
    // the frame, and no other send is under way); false, sending nothing of the frame, otherwise. For
    // callers holding the device lock.
    bool TrySend(const uint8_t* bytes, std::size_t length);
    // Waits until the client has read every byte sent to it: a producer that repeats its measurement
    // calls it before the next one, so that it never runs more than one result ahead of a client that
    // takes them slower than they come. True at once without a channel; false when `scanStop` or the
    // engine's shutdown came first. Holds no lock while it waits.
    bool WaitUntilClientTookAll(const std::stop_token& scanStop);
    // Bytes of a frame that a stop cut, still to go ahead of the next frame.
    std::size_t GetUnfinishedBytes() const;

    void SetEnabled(bool enabled) { m_enabled.store(enabled); }
    // Frames the receive side has dropped whole (for tests and diagnostics).
    uint64_t DroppedFrames() const { return m_droppedFrames.load(); }
    bool IsReceiving() const { return m_receiving.load(); }
    // How often WaitUntilClientTookAll found bytes unread and waited (for tests and diagnostics).
    uint64_t ClientWaits() const { return m_clientWaits.load(); }
    // Whether a WaitUntilClientTookAll is waiting now (for tests and diagnostics).
    bool IsWaitingForClient() const { return m_waitingForClient.load(); }

private:
    void ReceiveLoop(const std::stop_token& stop);
    // Writes the kept rest of a cut frame as room comes; false when `stop` came first (what is left
    // stays kept). A rest whose session ended is dropped. Under m_sendLock.
    bool WriteUnfinished(const std::stop_token& stop);
    // Drops the kept rest. Under m_sendLock.
    void DropUnfinished();
    // Under m_sendLock: the kept rest is owed to the client's current session.
    bool UnfinishedOwed() const;

    CEngineChannel* m_channel = nullptr;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_receiving{false};
    std::atomic<uint64_t> m_droppedFrames{0};
    std::atomic<uint64_t> m_clientWaits{0};
    std::atomic<bool> m_waitingForClient{false};
    std::stop_source m_shutdown;
    mutable std::mutex m_sendLock;
    std::vector<uint8_t> m_unfinished; // the rest of a cut frame; under m_sendLock
    std::size_t m_unfinishedSent = 0;  // how much of it went since; under m_sendLock
    uint64_t m_unfinishedSession = 0;  // the client session its front went to; under m_sendLock
    CFrameAccumulator m_received{kReceiveBufferBytes};
    std::jthread m_thread;
};

} // namespace orv
