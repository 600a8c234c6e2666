/*
 * Sends scan frames to the client over the data channel and, on its own thread, reads and drops
 * what the client writes there. Send and TrySend share m_sendLock and the kept rest of a cut frame
 * (its bytes, how much went, and the session its front went to); WriteUnfinished writes that rest
 * ahead of the next frame so frames never interleave. The waits in Send and WaitUntilClientTookAll
 * end on either the engine's shutdown or the caller's scan stop, merged into one stop_source.
 * Start runs ReceiveLoop until Shutdown fires m_shutdown and joins it.
 */
#include "engine/CSocketDataEngine.h"

#include <algorithm>

#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

namespace orv {

namespace {
// The receive loop's sleep while disabled or without a channel, and its longest wait for client
// bytes.
constexpr std::chrono::milliseconds kPollInterval{10};
}

CSocketDataEngine::CSocketDataEngine() = default;

CSocketDataEngine::~CSocketDataEngine() {
    Shutdown();
}

bool CSocketDataEngine::Start() {
    // A second Start keeps the running thread and the bytes it has buffered.
    if (m_thread.joinable()) {
        return true;
    }
    m_received.Clear();
    // Receiving from the start on, not from whenever the new thread first runs: callers ask right
    // after starting it.
    m_receiving.store(true);
    m_thread = std::jthread([this]() { ReceiveLoop(m_shutdown.get_token()); });
    return true;
}

void CSocketDataEngine::Shutdown() {
    // The stop goes first so that the loop's sleeps and waits, which take this token, end before
    // the join.
    m_shutdown.request_stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool CSocketDataEngine::Send(const uint8_t* bytes, std::size_t length, const std::stop_token& scanStop,
                             DataFramePieces pieces) {
    const std::lock_guard guard(m_sendLock);
    if (m_channel == nullptr) {
        AddInformationMessage(1, "sending packet failed.");
        return false;
    }
    const std::stop_token shutdown = m_shutdown.get_token();
    // Every wait ends on either token: one source fired by both.
    std::stop_source either;
    // A stop_callback on a token already stopped runs at once, so `either` is stopped from the
    // start when either source fired before the call.
    const std::stop_callback onShutdown(shutdown, [&either] { either.request_stop(); });
    const std::stop_callback onStop(scanStop, [&either] { either.request_stop(); });
    // Only a shutdown drops the kept rest and logs; a scan stop fails silently and keeps any rest
    // for the next Send.
    const auto failed = [&] {
        if (shutdown.stop_requested()) {
            // No client reads any more: nothing is owed to one.
            DropUnfinished();
            AddInformationMessage(1, "sending packet failed.");
        }
        return false;
    };
    if (!WriteUnfinished(either.get_token())) {
        return failed();
    }
    // A piece waits for room for all of it, so that a stop before the frame began leaves nothing of it.
    const std::size_t unit =
        std::min(pieces.bytes == 0 ? length : pieces.bytes, m_channel->ClientBoundCapacity());
    std::size_t sent = 0;
    uint64_t session = 0;
    while (sent < length) {
        // The pause comes before every piece but the first; `going` is false when ClockSleep
        // returns false.
        bool going = sent == 0 || pieces.pause.count() == 0 || ClockSleep(pieces.pause, either.get_token());
        const std::size_t piece = std::min(unit, length - sent);
        for (;;) {
            if (sent == 0) {
                // Until its first byte goes, the frame belongs to whichever session the client is in.
                session = m_channel->ClientSession();
            }
            // A full queue falls through to the checks below and a wait for the client to read.
            if (!going || m_channel->WriteWholeToClient(bytes + sent, piece, session)) {
                break;
            }
            // Checked only after the first byte, because until then the session is read again on
            // each try.
            if (sent > 0 && m_channel->ClientSession() != session) {
                // The client connected anew: the rest of this frame is no one's.
                AddInformationMessage(1, "a data frame was dropped: the client connected anew.");
                return false;
            }
            going = !either.stop_requested();
            if (going) {
                m_channel->WaitForClientRead(kFullQueueWait, either.get_token());
            }
        }
        if (!going) {
            if (sent > 0) {
                // Example: length 10000 with 4096 sent keeps the last 5904 bytes.
                m_unfinished.assign(bytes + sent, bytes + length);
                m_unfinishedSent = 0;
                m_unfinishedSession = session;
            }
            return failed();
        }
        sent += piece;
    }
    return true;
}

void CSocketDataEngine::DropUnfinished() {
    m_unfinished.clear();
    m_unfinishedSent = 0;
}

bool CSocketDataEngine::UnfinishedOwed() const {
    // False for an empty rest (0 < 0), and for a rest whose session has ended.
    return m_unfinishedSent < m_unfinished.size() && m_channel->ClientSession() == m_unfinishedSession;
}

bool CSocketDataEngine::WriteUnfinished(const std::stop_token& stop) {
    while (UnfinishedOwed()) {
        // WriteToClient may take only part, so the count grows until all of it has gone.
        m_unfinishedSent +=
            m_channel->WriteToClient(m_unfinished.data() + m_unfinishedSent,
                                     m_unfinished.size() - m_unfinishedSent, m_unfinishedSession);
        if (m_unfinishedSent == m_unfinished.size()) {
            break;
        }
        if (stop.stop_requested()) {
            return false;
        }
        m_channel->WaitForClientRead(kFullQueueWait, stop);
    }
    // Reached when all went and when the session ended, so the rest is dropped in both cases.
    DropUnfinished();
    return true;
}

bool CSocketDataEngine::WaitUntilClientTookAll(const std::stop_token& scanStop) {
    CEngineChannel* channel = m_channel;
    if (channel == nullptr) {
        return true;
    }
    // An empty queue returns without counting a wait.
    if (channel->ClientBoundFill() == 0) {
        return true;
    }
    m_clientWaits.fetch_add(1);
    std::stop_source either;
    const std::stop_callback onShutdown(m_shutdown.get_token(), [&either] { either.request_stop(); });
    const std::stop_callback onStop(scanStop, [&either] { either.request_stop(); });
    m_waitingForClient.store(true);
    // The client's every read signals; the bounded wait only guards against a signal taken by a send.
    bool took = true;
    while (channel->ClientBoundFill() > 0) {
        if (either.stop_requested()) {
            took = false;
            break;
        }
        channel->WaitForClientRead(kFullQueueWait, either.get_token());
    }
    m_waitingForClient.store(false);
    return took;
}

bool CSocketDataEngine::TrySend(const uint8_t* bytes, std::size_t length) {
    const std::unique_lock guard(m_sendLock, std::try_to_lock);
    if (!guard.owns_lock() || m_channel == nullptr) {
        return false;
    }
    // If the rest cannot go whole, it stays kept and nothing of the frame is sent.
    if (UnfinishedOwed()) {
        // The rest goes first, whole or not at all; the frame only after it.
        if (!m_channel->WriteWholeToClient(m_unfinished.data() + m_unfinishedSent,
                                           m_unfinished.size() - m_unfinishedSent, m_unfinishedSession)) {
            return false;
        }
    }
    DropUnfinished();
    return m_channel->WriteWholeToClient(bytes, length);
}

std::size_t CSocketDataEngine::GetUnfinishedBytes() const {
    const std::lock_guard guard(m_sendLock);
    return m_channel != nullptr && UnfinishedOwed() ? m_unfinished.size() - m_unfinishedSent : 0;
}

void CSocketDataEngine::ReceiveLoop(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        if (!m_enabled.load() || m_channel == nullptr) {
            ClockSleep(kPollInterval, stop);
            continue;
        }
        uint8_t* target = m_received.PrepareAppend();
        // The read never exceeds the accumulator's free space.
        const std::size_t room = std::min(kReadBytes, m_received.FreeSpace());
        const std::size_t read = m_channel->ReadFromClient(target, room);
        m_received.Commit(read);
        for (;;) {
            // Steps other than NeedMore and Frame only loop again until more bytes are needed.
            const CFrameAccumulator::Step step = m_received.Next();
            if (step == CFrameAccumulator::Step::NeedMore) {
                break;
            }
            if (step == CFrameAccumulator::Step::Frame) {
                m_received.ConsumeFrame();
                m_droppedFrames.fetch_add(1);
            }
        }
        // The loop waits only after an empty read, so a client that keeps writing is drained
        // without pause.
        if (read == 0) {
            m_channel->WaitForClientBytes(kPollInterval, stop);
        }
    }
    m_receiving.store(false);
}

} // namespace orv
