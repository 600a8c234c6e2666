#pragma once

// The engine's side of one byte channel to the client: what the command and data endpoints read and
// write. The in-process transfer pipe implements it.
//
// The client reads in sessions: each time it starts reading afresh (a new connection), it begins a
// new session and whatever was held for the old one is dropped. A frame belongs to the session in
// which its first byte went out; the rest of it is refused once the client has begun another, so a
// new connection never reads the tail of an old frame as the front of its stream.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>

namespace orv {

class CEngineChannel {
public:
    CEngineChannel() = default;
    CEngineChannel(const CEngineChannel&) = delete;
    CEngineChannel& operator=(const CEngineChannel&) = delete;
    virtual ~CEngineChannel();

    // Writes in whatever session the client is in.
    static constexpr uint64_t kAnySession = UINT64_MAX;

    // The client's current session.
    virtual uint64_t ClientSession() const = 0;
    // Takes what fits of `n` bytes for the client; returns the count taken (0 when full, or when the
    // client is no longer in `session`).
    virtual std::size_t WriteToClient(const uint8_t* bytes, std::size_t n,
                                      uint64_t session = kAnySession) = 0;
    // Takes all `n` bytes for the client, or none when they do not fit now or the client is no longer in
    // `session` (false). A frame written so is never cut by a stop, and the client is woken once for it.
    virtual bool WriteWholeToClient(const uint8_t* bytes, std::size_t n, uint64_t session = kAnySession) = 0;
    // The most bytes the client-bound direction can hold.
    virtual std::size_t ClientBoundCapacity() const = 0;
    // The bytes written for the client that it has not read yet.
    virtual std::size_t ClientBoundFill() const = 0;
    // Takes up to `n` bytes the client wrote, from the front; 0 when there are none.
    virtual std::size_t ReadFromClient(uint8_t* buffer, std::size_t n) = 0;
    // Waits until the client has read something (room may have been made), at most `timeout`; false
    // on time-out or stop.
    virtual bool WaitForClientRead(std::chrono::milliseconds timeout, std::stop_token stop) = 0;
    // Waits until the client has written something, at most `timeout`; false on time-out or stop.
    virtual bool WaitForClientBytes(std::chrono::milliseconds timeout, std::stop_token stop) = 0;

    // Hands all `length` bytes to the client, waiting up to `fullWait` at a time for room while the
    // channel is full; false when `stop` comes first (the bytes taken so far stay sent) or when the
    // client begins another session once they began to go (the rest is dropped).
    bool WriteAllToClient(const uint8_t* bytes, std::size_t length, std::chrono::milliseconds fullWait,
                          const std::stop_token& stop);
};

} // namespace orv
