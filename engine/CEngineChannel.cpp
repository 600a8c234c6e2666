/*
 * Loops the channel's partial writes until a whole buffer is sent, pinned to the client session
 * current when its first byte goes out.
 */
#include "engine/CEngineChannel.h"

#include <algorithm>

namespace orv {

CEngineChannel::~CEngineChannel() = default;

bool CEngineChannel::WriteAllToClient(const uint8_t* bytes, std::size_t length,
                                      std::chrono::milliseconds fullWait, const std::stop_token& stop) {
    std::size_t sent = 0;
    uint64_t session = kAnySession;
    while (sent < length) {
        if (sent == 0) {
            session = ClientSession();
        }
        sent += WriteToClient(bytes + sent, length - sent, session);
        if (sent == length) {
            break;
        }
        // Bytes already sent under a changed session would put a frame tail into the new stream,
        // so the write ends here.
        if (stop.stop_requested() || (sent > 0 && ClientSession() != session)) {
            return false;
        }
        WaitForClientRead(fullWait, stop);
    }
    return true;
}

} // namespace orv
