/*
 * Holds the behaviour every scan runner shares: its status and failure reason, the stop handshake,
 * the rule after a failed acquisition, and the sending of frames to the data endpoint. SetStatus,
 * StopTest and EndsOnReadFailure set the status and reason, which are read back for the terminator
 * that BuildTerminatorFrame serialises. Blocking sends go through SendPacket with the scan's stop
 * token. ReportProgress never blocks; it keeps what it could not send in m_pendingProgress until
 * FlushProgress sends it.
 */
#include "engine/RunScan.h"

#include "analyzers/CSpectrumAnalyzer.h"
#include "engine/CByteCursor.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineDevices.h"
#include "engine/CSocketDataEngine.h"
#include "engine/ScanStopFlag.h"
#include "engine/SetupScan.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>

namespace orv {

namespace {
constexpr uint16_t kTerminatorTypeId = 103;
constexpr std::chrono::milliseconds kPauseBetweenPieces{10};
} // namespace

RunScan::RunScan(const CEngineContext& context) : m_context(context) {}

RunScan::~RunScan() = default;

void RunScan::RunScanStart() {}

void RunScan::SetStatus(uint32_t status) {
    m_status = status;
    // A cell-switch failure always replaces the reason. A plain failure keeps a reason already set
    // and otherwise asks the analyser, then the set-up. Other statuses leave the reason as it is.
    if (status == kStatusCellSwitchFailed) {
        m_failureReason = kCellSwitchFailureReason;
    } else if (status == kStatusFailed && m_failureReason.empty()) {
        // The analyser's failed step says most; else the preparation's step that failed.
        if (m_context.devices != nullptr) {
            m_failureReason = m_context.devices->GetAnalyzerFailureReason();
        }
        if (m_failureReason.empty() && m_context.setup != nullptr) {
            m_failureReason = m_context.setup->GetFailureReason();
        }
    }
}

std::span<const uint8_t> RunScan::BuildResultPacket() {
    return {};
}

CDeviceManager* RunScan::Devices() const {
    return m_context.setup != nullptr ? m_context.setup->GetDeviceManager() : nullptr;
}

void RunScan::RunExtraHook() {
    if (m_context.devices != nullptr) {
        m_context.devices->AnalyzerExtraHook();
        return;
    }
    // Without the context's device set, the hook is called on the set-up's analyser under the
    // device lock. With neither, nothing runs.
    if (CDeviceManager* devices = Devices()) {
        const auto lock = devices->LockDevices();
        if (CSpectrumAnalyzer* analyzer = devices->GetAnalyzer()) {
            analyzer->ExtraHook();
        }
    }
}

bool RunScan::IsStopRequested() const {
    return m_context.stopFlag != nullptr && m_context.stopFlag->GetStopRequest() != 0;
}

bool RunScan::StopTest() {
    ScanStopFlag* flag = m_context.stopFlag;
    // The acknowledgement makes this true once per request: a second call returns false until
    // RequestStop clears the acknowledgement.
    if (flag == nullptr || flag->GetStopRequest() == 0 || flag->GetStopAcknowledged() != 0) {
        return false;
    }
    m_status = kStatusDone;
    flag->SetStopAcknowledged(1);
    RunExtraHook();
    return true;
}

bool RunScan::EndsOnReadFailure(const char* readFailureText) {
    CDeviceManager* devices = Devices();
    if (devices == nullptr) {
        SetStatus(kStatusFailed);
        return true;
    }
    // Each flag read once: one that changed between the stop's check and the status would give an
    // answer neither state had.
    const bool scannerReady = devices->GetScannerReady() != 0;
    const bool analyzerReady = devices->GetAnalyzerReady() != 0;
    const bool readOk = devices->GetReadOk() != 0;
    if (!scannerReady || !analyzerReady || !readOk) {
        // A device that gave up because the scan was being stopped (a switch, a sweep's wait, a
        // trace's read cut short) has not failed: the scan ends as stopped.
        if (IsStopRequested()) {
            // Set directly rather than through SetStatus, so a stopped run carries no failure
            // reason.
            m_status = kStatusDone;
            m_context.stopFlag->SetStopAcknowledged(1);
            return true;
        }
    }
    // The scanner is tested before the analyser and the read, so a run where both the scanner and
    // the analyser are down reports 507, not 700.
    if (!scannerReady) {
        SetStatus(kStatusCellSwitchFailed);
        return true;
    }
    if (!analyzerReady) {
        SetStatus(kStatusFailed);
        return true;
    }
    if (!readOk) {
        AddInformationMessage(1, readFailureText);
        SetStatus(kStatusFailed);
        if (m_failureReason.empty() && readFailureText != nullptr) {
            m_failureReason = readFailureText;
        }
        return true;
    }
    return false;
}

bool RunScan::SendPacket(const uint8_t* bytes, std::size_t length) {
    if (bytes == nullptr || length == 0) {
        // A null or empty frame means the result packet. SendResultPacket comes back here only
        // with a non-empty packet, so the two calls cannot loop.
        return SendResultPacket();
    }
    if (m_context.data == nullptr) {
        return false;
    }
    // The stop ends every wait for room: before the frame began nothing of it goes, and the rest of a
    // frame begun goes ahead of the next one (the data endpoint keeps it).
    return m_context.data->Send(bytes, length, GetStopToken(), {kSendPieceBytes, kPauseBetweenPieces});
}

bool RunScan::SendResultPacket() {
    const std::span<const uint8_t> packet = BuildResultPacket();
    if (packet.empty()) {
        return false;
    }
    return SendPacket(packet.data(), packet.size());
}

bool RunScan::SendProgress(const ScanProgressRecord& progress) {
    BuildProgressFrame(progress, m_progressFrame);
    return SendPacket(m_progressFrame.data(), m_progressFrame.size());
}

bool RunScan::SendProgressAndResult(const ScanProgressRecord& progress) {
    // The result is not built or sent when the progress send fails.
    return SendProgress(progress) && SendResultPacket();
}

bool RunScan::WaitUntilClientTookResults() {
    // Having no data endpoint counts as the client having taken everything.
    return m_context.data == nullptr || m_context.data->WaitUntilClientTookAll(GetStopToken());
}

void RunScan::ReportProgress(uint32_t total, uint32_t done) {
    ScanProgressRecord progress;
    progress.flag = 2;
    // Counts above 65535 keep only their low 16 bits; for example, 70000 becomes 4464.
    progress.activeCount = static_cast<uint16_t>(total);
    progress.cellsDone = static_cast<uint16_t>(done);
    BuildProgressFrame(progress, m_progressFrame);
    // The immediate send is tried only when nothing is kept, so a new frame never overtakes frames
    // already waiting.
    if (m_pendingProgress.empty() && m_context.data != nullptr &&
        m_context.data->TrySend(m_progressFrame.data(), m_progressFrame.size())) {
        return;
    }
    m_pendingProgress.insert(m_pendingProgress.end(), m_progressFrame.begin(), m_progressFrame.end());
}

bool RunScan::FlushProgress() {
    if (m_pendingProgress.empty()) {
        return true;
    }
    const bool sent = SendPacket(m_pendingProgress.data(), m_pendingProgress.size());
    // Kept frames are dropped even when the send fails; they are not retried.
    m_pendingProgress.clear();
    return sent;
}

std::stop_token RunScan::GetStopToken() const {
    // With no stop flag, the default token never fires.
    return m_context.stopFlag != nullptr ? m_context.stopFlag->GetStopToken() : std::stop_token{};
}

std::vector<uint8_t> BuildTerminatorFrame(uint32_t status, std::string_view reason) {
    // The reason is cut to kMostReasonBytes. The body is the 4-byte status plus, with a reason, a
    // 2-byte length and the reason's bytes. For example, a 10-byte reason gives a body of 16 and,
    // after the 9-byte header, a 25-byte frame.
    reason = reason.substr(0, RunScan::kMostReasonBytes);
    const uint32_t body = reason.empty() ? 4 : static_cast<uint32_t>(4 + 2 + reason.size());
    CByteCursor cursor(9 + body);
    cursor.WriteUInt8(0x2A);
    cursor.WriteUInt16(0);
    cursor.WriteUInt16(kTerminatorTypeId);
    cursor.WriteUInt32(body);
    cursor.WriteUInt32(status);
    if (!reason.empty()) {
        cursor.WriteUInt16(static_cast<uint16_t>(reason.size()));
        cursor.WriteBytes(reason.data(), static_cast<uint32_t>(reason.size()));
    }
    return cursor.TakeBytes();
}

} // namespace orv
