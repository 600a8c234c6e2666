/*
 * Builds the data channel's endpoint on the shared receive loop, reading the engine's bytes in
 * 307200-byte chunks with a 5 ms idle wait and cutting them with the scan-data cutter. Each whole
 * frame becomes a packet from this endpoint's own factory and goes to the owning layer. Before
 * each read and each frame, the loop waits for intake room in the layer.
 */
#include "protocol/channels/thrdDataSocketThread.h"

#include "engine/CTransferPipe.h"
#include "platform/clock/Clock.h"
#include "platform/debug/DebugOutput.h"
#include "platform/log/InformationLog.h"
#include "protocol/QCommLayer.h"
#include "protocol/channels/DataPacketFromFrame.h"

#include <exception>

namespace orv {

thrdDataSocketThread::thrdDataSocketThread(QCommLayer* owner)
    : QChannelThread("thrdDataSocketThread", QFrameCutter::ForScanData(), kReceiveBytes, kIdleWait),
      m_owner(owner) {}

// The join has no time limit, and it runs before m_factory and m_owner go, because HandleFrame on
// the thread still uses them.
thrdDataSocketThread::~thrdDataSocketThread() {
    OutputDebugString("Deleting thrdDataSocketThread object: Begin\n");
    DeleteEndpoint();
    OutputDebugString("Deleting thrdDataSocketThread object: End\n");
}

// When called on the receive thread itself, this only requests the stop. The thread leaves once
// the current handler returns.
void thrdDataSocketThread::Stop() {
    OutputDebugString("thrdDataSocketThread:: CloseSocket()\n");
    CloseEndpoint();
    OutputDebugString("thrdDataSocketThread:: shutdown the recv thread.\n");
}

void thrdDataSocketThread::WaitForRoom(const std::stop_token& stop) {
    m_owner->WaitForIntakeRoom(stop);
}

void thrdDataSocketThread::HandleFrame(std::span<const uint8_t> frame, const std::stop_token& stop) {
    std::unique_ptr<QDataPacket> packet = DataPacketFromFrame(m_factory, frame, "thrdDataSocketThread");
    // A frame that builds no packet is dropped here, and the loop goes on with the next frame.
    if (packet == nullptr) {
        return;
    }
    // A packet that handed its data over has been consumed.
    if (!packet->DeliverToHandler(m_owner)) {
        // The packet is moved, so from here the layer owns it.
        m_owner->HandleDataPacket(std::move(packet), stop);
    }
}

} // namespace orv
