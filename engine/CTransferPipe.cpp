/*
 * Carries bytes both ways between the client side and the engine through two ring-buffer queues of
 * kQueueBytes each. In each queue, head marks the oldest byte and fill counts the bytes held, so
 * the next write goes at (head + fill) modulo capacity. Both change only under the queue's lock,
 * while fill is also read lock-free for empty tests. Writers signal arrived and readers signal
 * taken, and the wait methods block on those signals. BeginClientSession empties the client-bound
 * queue and bumps its session in one locked step, so writes for the old session are refused from
 * then on.
 */
#include "engine/CTransferPipe.h"

#include "platform/clock/Clock.h"

#include <algorithm>
#include <cstring>

namespace orv {

CTransferPipe::Queue::Queue() : bytes(new uint8_t[kQueueBytes]) {}

// Takes as much as fits and may split the copy at the ring's end. For example, with head 307000
// and 100 held, tail is 307100, so a 300-byte write puts 100 bytes at the end and 200 at index 0,
// and fill becomes 400.
std::size_t CTransferPipe::Queue::Write(const uint8_t* source, std::size_t n, uint64_t forSession) {
    std::size_t taken = 0;
    {
        const std::lock_guard guard(lock);
        // The session is checked under the same lock BeginSession takes, so no write can land
        // after a session change it did not see.
        if (forSession != kAnySession && forSession != session.load(std::memory_order_relaxed)) {
            return 0;
        }
        const std::size_t held = fill.load(std::memory_order_relaxed);
        taken = std::min(n, kQueueBytes - held);
        if (taken == 0) {
            return 0;
        }
        const std::size_t tail = (head + held) % kQueueBytes;
        const std::size_t first = std::min(taken, kQueueBytes - tail);
        std::memcpy(bytes.get() + tail, source, first);
        if (taken > first) {
            std::memcpy(bytes.get(), source + first, taken - first);
        }
        // The release store pairs with the acquire loads of fill outside the lock, so a reader
        // that sees the new count also sees the copied bytes.
        fill.store(held + taken, std::memory_order_release);
    }
    arrived.Set();
    return taken;
}

bool CTransferPipe::Queue::WriteWhole(const uint8_t* source, std::size_t n, uint64_t forSession) {
    {
        const std::lock_guard guard(lock);
        if (forSession != kAnySession && forSession != session.load(std::memory_order_relaxed)) {
            return false;
        }
        const std::size_t held = fill.load(std::memory_order_relaxed);
        if (n > kQueueBytes - held) {
            return false;
        }
        // A zero-byte write for the current session succeeds without waking the reader.
        if (n == 0) {
            return true;
        }
        const std::size_t tail = (head + held) % kQueueBytes;
        const std::size_t first = std::min(n, kQueueBytes - tail);
        std::memcpy(bytes.get() + tail, source, first);
        if (n > first) {
            std::memcpy(bytes.get(), source + first, n - first);
        }
        fill.store(held + n, std::memory_order_release);
    }
    arrived.Set();
    return true;
}

std::size_t CTransferPipe::Queue::Read(uint8_t* target, std::size_t n) {
    // Lock-free test, so no lock is taken when nothing is held.
    if (n == 0 || fill.load(std::memory_order_acquire) == 0) {
        return 0; // empty: the reader simply tries again later
    }
    std::size_t count = 0;
    {
        const std::lock_guard guard(lock);
        // Fill is reloaded under the lock, since a BeginSession between the test and the lock may
        // have emptied the queue.
        const std::size_t held = fill.load(std::memory_order_relaxed);
        count = std::min(n, held);
        const std::size_t first = std::min(count, kQueueBytes - head);
        std::memcpy(target, bytes.get() + head, first);
        if (count > first) {
            std::memcpy(target + first, bytes.get(), count - first);
        }
        // For example, with head 307100, reading 150 bytes copies 100 from the end and 50 from
        // index 0, leaving head at 50.
        head = (head + count) % kQueueBytes;
        fill.store(held - count, std::memory_order_release);
    }
    taken.Set();
    return count;
}

uint64_t CTransferPipe::Queue::BeginSession() {
    uint64_t begun = 0;
    {
        const std::lock_guard guard(lock);
        // Resetting head does no harm because fill is 0 at the same time. The first session
        // returned is 1.
        head = 0;
        fill.store(0, std::memory_order_release);
        begun = session.load(std::memory_order_relaxed) + 1;
        session.store(begun, std::memory_order_release);
    }
    // A writer waiting for room learns that its session is over.
    taken.Set();
    return begun;
}

CTransferPipe::CTransferPipe() = default;
CTransferPipe::~CTransferPipe() = default;

std::size_t CTransferPipe::WriteToEngine(const uint8_t* bytes, std::size_t n) {
    return m_toEngine.Write(bytes, n);
}

std::size_t CTransferPipe::ReadFromEngine(uint8_t* buffer, std::size_t n) {
    return m_toClient.Read(buffer, n);
}

bool CTransferPipe::WaitForEngineBytes(std::chrono::milliseconds timeout, std::stop_token stop) {
    if (ClientBoundFill() > 0) {
        return true;
    }
    // Fill is tested before waiting because an auto-reset signal may already have been consumed.
    // It is tested again after, so a timeout that raced an arrival still reports the bytes.
    return ClockWaitFor(m_toClient.arrived, timeout, std::move(stop)) || ClientBoundFill() > 0;
}

bool CTransferPipe::WaitForEngineRead(std::chrono::milliseconds timeout, std::stop_token stop) {
    return ClockWaitFor(m_toEngine.taken, timeout, std::move(stop));
}

uint64_t CTransferPipe::BeginClientSession() {
    return m_toClient.BeginSession();
}

std::size_t CTransferPipe::WriteToClient(const uint8_t* bytes, std::size_t n, uint64_t session) {
    return m_toClient.Write(bytes, n, session);
}

bool CTransferPipe::WriteWholeToClient(const uint8_t* bytes, std::size_t n, uint64_t session) {
    return m_toClient.WriteWhole(bytes, n, session);
}

std::size_t CTransferPipe::ReadFromClient(uint8_t* buffer, std::size_t n) {
    return m_toEngine.Read(buffer, n);
}

bool CTransferPipe::WaitForClientRead(std::chrono::milliseconds timeout, std::stop_token stop) {
    return ClockWaitFor(m_toClient.taken, timeout, std::move(stop));
}

bool CTransferPipe::WaitForClientBytes(std::chrono::milliseconds timeout, std::stop_token stop) {
    if (EngineBoundFill() > 0) {
        return true;
    }
    return ClockWaitFor(m_toEngine.arrived, timeout, std::move(stop)) || EngineBoundFill() > 0;
}

} // namespace orv
