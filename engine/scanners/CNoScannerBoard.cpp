/*
 * Answers every operation locally, with no transport at all. Connect sets m_answering and clears
 * the base class's reconnect flag, which starts set. From then on the trigger, switch-and-trigger
 * and size calls succeed, and the identity reads fill the reply buffer with fixed bytes. Before
 * Connect those calls fail, while Disconnect, BeginScan, EndScan and the cell switches succeed
 * regardless.
 */
#include "engine/scanners/CNoScannerBoard.h"

#include "platform/log/InformationLog.h"

#include <array>
#include <string>

namespace orv {

CNoScannerBoard::CNoScannerBoard() : CScanner(eProbeType::NoScanner) {}

CNoScannerBoard::~CNoScannerBoard() = default;

bool CNoScannerBoard::Connect() {
    SetReconnectNeeded(false);
    // Only Connect sets this, and no method here clears it, so every later check of m_answering
    // passes.
    m_answering = 1;
    return true;
}

bool CNoScannerBoard::Disconnect() {
    return true;
}

bool CNoScannerBoard::Reconnect() {
    // Nothing can fail without a transport, so there is never a link to restore.
    return true;
}

bool CNoScannerBoard::BeginScan() {
    return true;
}

bool CNoScannerBoard::EndScan() {
    return true;
}

bool CNoScannerBoard::SwitchToCellTimed(int32_t /*value*/) {
    // The timed value plays no part; the result is SwitchToCell's, which is always true.
    return SwitchToCell();
}

bool CNoScannerBoard::SwitchToCell() {
    return true;
}

bool CNoScannerBoard::ReadScannerType() {
    if (m_answering == 0) {
        return false;
    }
    // The type reply is read little-endian, so 255 in the low byte and three zeros make
    // TakeScannerIdFromReply set the ID to 255.
    constexpr std::array<uint8_t, 4> kReply{kNoScannerID, 0, 0, 0};
    StoreReply(kReply);
    TakeScannerIdFromReply();
    AddInformationMessage(1, "Scanner ID = " + std::to_string(GetScannerID()));
    return true;
}

bool CNoScannerBoard::WriteScannerType() {
    // Always fails, whatever the reply buffer holds.
    return false;
}

bool CNoScannerBoard::Trigger(int16_t /*a*/, uint8_t /*b*/, uint8_t /*c*/, int16_t /*d*/) {
    return m_answering != 0;
}

bool CNoScannerBoard::StartingSwitch(int32_t /*x*/) {
    return m_answering != 0;
}

bool CNoScannerBoard::FullSwitchAndTrigger(int32_t /*a*/, int32_t /*b*/, bool /*sendPattern*/) {
    return m_answering != 0;
}

bool CNoScannerBoard::PartialSwitchAndTrigger(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/,
                                              bool /*sendPattern*/) {
    return m_answering != 0;
}

bool CNoScannerBoard::TriggerAndSwitches() {
    return m_answering != 0;
}

bool CNoScannerBoard::WriteScannerSize() {
    return m_answering != 0;
}

bool CNoScannerBoard::ReadAdaptorEID() {
    if (m_answering == 0) {
        return false;
    }
    // Two bytes, the same length CScannerBoard::ReadAdaptorEID stores.
    constexpr std::array<uint8_t, 2> kReply{0, 0};
    StoreReply(kReply);
    return true;
}

bool CNoScannerBoard::ReadFirmwareVersion() {
    if (m_answering == 0) {
        return false;
    }
    // Three bytes, the same length CScannerBoard::ReadFirmwareVersion stores.
    constexpr std::array<uint8_t, 3> kReply{0, 0, 0};
    StoreReply(kReply);
    return true;
}

} // namespace orv
