/*
 * Drives the robot-arm scanner: every movement goes to the arm engine (m_engine, a CDOBOTEngine
 * unless a test passes its own), while triggers, the EID and the pattern data go to an inner
 * CNoScannerBoard. A switch first writes the setup's grid size into the engine and then moves to
 * the current cell. The switch-and-trigger operations copy the probe cell map into m_pattern and
 * walk its set bits in order, moving, waiting and triggering at each cell, and may add closing
 * triggers at the end. A stop (the setup's token, the arm's stopped state or LinkStop) ends a move
 * or a walk without asking for a reconnect. Any other failed move sets reconnect needed.
 */
#include "engine/scanners/CScannerBot.h"

#include "engine/scanners/CDOBOTEngine.h"
#include "engine/scanners/LinkStop.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>

namespace orv {

namespace {

// Saturates into a byte for the trigger's dwell fields: 250 stays 250, 3000 becomes 255 and -5
// becomes 0.
uint8_t ClampByte(int64_t value) {
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

// Saturates into the trigger's signed word: 40000 becomes 32767.
int16_t ClampWord(int64_t value) {
    return static_cast<int16_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Bit n counts from the most significant bit of each byte: n = 10 tests byte 1 with mask 0x20.
// Bits past the end of the pattern read as clear, so a short map ends the walk early.
bool BitSet(const std::vector<uint8_t>& pattern, int64_t n) {
    const auto byte = static_cast<std::size_t>(n / 8);
    return byte < pattern.size() && (pattern[byte] & (0x80U >> (n % 8))) != 0;
}

} // namespace

CScannerBot::CScannerBot(uint8_t prompting) : CScannerBot(std::make_unique<CDOBOTEngine>(prompting)) {}

// The ID is set here so that ReadScannerType reports kBotScannerID until another ID is selected.
// The board is connected at once and never fails, so its triggers work before the arm is
// connected.
CScannerBot::CScannerBot(std::unique_ptr<CBOTEngine> engine)
    : CScanner(eProbeType::RobotArm), m_board(std::make_unique<CNoScannerBoard>()),
      m_engine(std::move(engine)) {
    CScanner::SetSelectedScannerID(kBotScannerID);
    m_board->Connect();
    // The arm's own waits end on the scan's stop as the walks do; the set-up is asked at each wait.
    if (auto* dobot = dynamic_cast<CDOBOTEngine*>(m_engine.get())) {
        // The lambda reads CurrentSetup() at each call, so every wait uses the stop token of the
        // scan that is running at that moment.
        dobot->SetStopTokenSource([this] { return CurrentSetup().stop; });
    }
}

CScannerBot::~CScannerBot() {
    m_board->Disconnect();
    if (m_engine != nullptr) {
        m_engine->Disconnect();
    }
}

// The board is connected on every call. The engine is touched only while a reconnect is needed,
// and a failed connect or initialisation leaves that flag set, so the next call tries again.
bool CScannerBot::Connect() {
    m_board->Connect();
    if (!IsReconnectNeeded()) {
        return true;
    }
    AddInformationMessage(1, "Start to create connection to Bot Scanner.");
    if (!m_engine->Connect()) {
        AddInformationMessage(1, "Failed in initializing BOT engine in Setup Connection().");
        m_board->Disconnect();
        return false;
    }
    if (!m_engine->Initialize()) {
        AddInformationMessage(1, "Failed connection to BOT.");
        m_board->Disconnect();
        return false;
    }
    AddInformationMessage(1, "Completed creating connection to Bot Scanner.");
    SetReconnectNeeded(false);
    return true;
}

bool CScannerBot::Disconnect() {
    m_board->Disconnect();
    m_engine->Disconnect();
    return true;
}

// The reconnect flag is cleared whatever Reinitialize returns, so only the returned value reports
// a failed reinitialisation.
bool CScannerBot::Reconnect() {
    m_board->Reconnect();
    if (!IsReconnectNeeded()) {
        return true;
    }
    m_engine->Disconnect();
    // The reconnect runs under the device lock: no prompt, no homing. A Stop Scan during it ends the
    // parameter reads at their next poll, and an emergency stop goes ahead of them on the link.
    const LinkStop stop(CurrentSetup().stop);
    const bool initialized = m_engine->Reinitialize();
    SetReconnectNeeded(false);
    return initialized;
}

bool CScannerBot::BeginScan() {
    return true;
}

bool CScannerBot::EndScan() {
    return true;
}

uint8_t CScannerBot::GetSwitchMode() const {
    return m_switchMode;
}

void CScannerBot::SetSwitchMode(uint8_t mode) {
    m_switchMode = mode;
}

// The two step words from the base class go with each move.
bool CScannerBot::MoveProbe(float height, int32_t row, int32_t column) {
    // A Stop Scan during the move ends the exchange the arm's link is waiting in at its next poll.
    const LinkStop stop(CurrentSetup().stop);
    if (m_engine->ExecuteMove(height, row, column, GetStepWordA(), GetStepWordB())) {
        return true;
    }
    if (m_engine->IsStopped() || LinkStop::Requested()) {
        // Stopped, not broken: the link is fine, but the probe is not over the cell.
        AddInformationMessage(1, "Probe move stopped.");
        SetReconnectNeeded(false);
        return false;
    }
    SetReconnectNeeded(true);
    AddInformationMessage(1, "Failed to move probe.");
    return false;
}

// WriteScannerSize's result is ignored here; it returns true in every case.
bool CScannerBot::SwitchToCell() {
    WriteScannerSize();
    return MoveProbe(GetCellHeight(), GetCellRow(), GetCellColumn());
}

// In dwell mode the wait is handed to the board in tenths, so a value of 250 sends 25. Otherwise
// the host sleeps `value` ms itself and then sends a plain trigger.
bool CScannerBot::SwitchToCellTimed(int32_t value) {
    if (!SwitchToCell()) {
        return false;
    }
    if (m_triggerWithDwell != 0) {
        return Trigger(40, ClampByte(value / 10), 0, 1);
    }
    Pause(value, CurrentSetup());
    return Trigger(40, 0, 0, 0);
}

bool CScannerBot::ReadScannerType() {
    if (!m_board->ReadScannerType()) {
        return false;
    }
    // Holds the selected ID as four little-endian bytes: 513 gives {1, 2, 0, 0} and the default
    // gives {200, 0, 0, 0}. The bytes are stored as the reply before TakeScannerIdFromReply runs.
    std::array<uint8_t, 4> reply{static_cast<uint8_t>(kBotScannerID), 0, 0, 0};
    const int32_t selected = GetSelectedScannerID();
    if (selected != kBotScannerID) {
        for (std::size_t i = 0; i < reply.size(); ++i) {
            reply[i] = static_cast<uint8_t>(static_cast<uint32_t>(selected) >> (8 * i));
        }
        AddInformationMessage(1, FormatC("Selected Bot Probe ID = %d", selected));
    } else {
        AddInformationMessage(1, FormatC("Default Bot Probe ID = %d", kBotScannerID));
    }
    StoreReply(reply);
    TakeScannerIdFromReply();
    return true;
}

bool CScannerBot::WriteScannerType() {
    return false;
}

bool CScannerBot::Trigger(int16_t a, uint8_t b, uint8_t c, int16_t d) {
    return m_board->Trigger(a, b, c, d);
}

// Zero or negative durations skip the sleep. A stop ends the sleep early.
void CScannerBot::Pause(int64_t milliseconds, const ScannerSetup& setup) const {
    if (milliseconds > 0) {
        ClockSleep(std::chrono::milliseconds(milliseconds), setup.stop);
    }
}

// Clearing the reconnect flag marks the end of the walk as a stop, not a broken link.
bool CScannerBot::WalkStopped(const ScannerSetup& setup) {
    if (!setup.stop.stop_requested() && !m_engine->IsStopped()) {
        return false;
    }
    SetReconnectNeeded(false);
    return true;
}

// In dwell mode both timings are multiplied by ten and saturated, so timing1 3 sends 30 and
// timing1 30 sends 255. Otherwise the host pauses timing1 ms, triggers, then pauses timing2 ms.
void CScannerBot::TriggerAfterMove(const ScannerSetup& setup) {
    if (m_triggerWithDwell != 0) {
        Trigger(10, ClampByte(setup.timing1 * 10), ClampByte(setup.timing2 * 10), 1);
        return;
    }
    Pause(setup.timing1, setup);
    Trigger(10, 0, 0, 0);
    Pause(setup.timing2, setup);
}

void CScannerBot::CloseWalk(int32_t x, int32_t count) {
    if (count > x) {
        return;
    }
    // Tops the walk up to x triggers plus kExtraTriggers: x = 5 after 3 moves gives 42, and count
    // == x gives 40. When count exceeds x, no closing triggers are sent.
    const int64_t extra = int64_t{x} - count + kExtraTriggers;
    if (m_triggerWithDwell != 0) {
        Trigger(10, 10, 0, ClampWord(extra));
        return;
    }
    const ScannerSetup setup = CurrentSetup();
    for (int64_t i = 0; i < extra; ++i) {
        // One dwell interval.
        ClockSleep(std::chrono::milliseconds(1), setup.stop);
        Trigger(10, 0, 0, 0);
    }
}

// Looks the height up row-major: with 3 columns, row 1 column 2 reads index 5. Any row or column
// outside the grid, or a table that is too short, falls back to the current cell's height.
float CScannerBot::CellHeight(int32_t row, int32_t column) const {
    const std::span<const int16_t> table = GetCellHeightTable();
    const auto index = static_cast<std::size_t>(row) * m_armColumns + static_cast<std::size_t>(column);
    if (row < m_armRows && column < m_armColumns && index < table.size()) {
        return table[index];
    }
    // No table for this grid: the height of the current cell.
    return GetCellHeight();
}

// The set bits from `first` to `last` are walked. The stop is checked before every move and once
// more after the loop, so a stop during the last trigger returns false instead of sending the
// closing triggers.
bool CScannerBot::WalkPattern(int64_t first, int64_t last, int32_t x, bool closeWithTriggers) {
    const ScannerSetup setup = CurrentSetup();
    const LinkStop stop(setup.stop);
    // The product is taken in 64 bits. A grid with a zero dimension gives 0 cells and an end of
    // -1, so the loop never divides by m_armColumns.
    const int64_t cells = int64_t{m_armRows} * m_armColumns;
    // The end is the smallest of `last`, the last cell and the last pattern bit: a 4×5 grid with a
    // 2-byte pattern ends at bit 15.
    const int64_t end = std::min<int64_t>({last, cells - 1, static_cast<int64_t>(m_pattern.size()) * 8 - 1});
    int32_t count = 0;
    for (int64_t n = std::max<int64_t>(first, 0); n <= end; ++n) {
        if (!BitSet(m_pattern, n)) {
            continue;
        }
        if (WalkStopped(setup)) {
            return false;
        }
        // With 5 columns, bit 12 is row 2, column 2.
        const auto row = static_cast<int32_t>(n / m_armColumns);
        const auto column = static_cast<int32_t>(n % m_armColumns);
        if (!MoveProbe(CellHeight(row, column), row, column)) {
            return false;
        }
        TriggerAfterMove(setup);
        ++count;
    }
    if (WalkStopped(setup)) {
        return false;
    }
    if (closeWithTriggers) {
        CloseWalk(x, count);
    }
    return true;
}

// This walk is the only one that uses x and sends the closing triggers. It also needs the size
// written first.
bool CScannerBot::StartingSwitch(int32_t x) {
    if (!WriteScannerSize()) {
        return false;
    }
    const std::span<const uint8_t> map = GetProbeCellMap();
    m_pattern.assign(map.begin(), map.end());
    return WalkPattern(0, std::numeric_limits<int64_t>::max(), x, true);
}

// When sendPattern is false, the pattern kept from an earlier call is walked again from bit a. b
// is not used.
bool CScannerBot::FullSwitchAndTrigger(int32_t a, int32_t /*b*/, bool sendPattern) {
    WriteScannerSize();
    if (sendPattern) {
        const std::span<const uint8_t> map = GetProbeCellMap();
        m_pattern.assign(map.begin(), map.end());
    }
    return WalkPattern(a, std::numeric_limits<int64_t>::max(), 0, false);
}

// Walks bits a to b inclusive; c is not used.
bool CScannerBot::PartialSwitchAndTrigger(int32_t a, int32_t b, int32_t /*c*/, bool sendPattern) {
    WriteScannerSize();
    if (sendPattern) {
        const std::span<const uint8_t> map = GetProbeCellMap();
        m_pattern.assign(map.begin(), map.end());
    }
    return WalkPattern(a, b, 0, false);
}

bool CScannerBot::TriggerAndSwitches() {
    AddInformationMessage(1, "TriggerAndSwitches not supported by QUORLYN.");
    return false;
}

bool CScannerBot::WriteScannerSize() {
    const ScannerSetup setup = CurrentSetup();
    // Out-of-range sizes saturate: -3 rows becomes 0 and 70000 columns becomes 65535. The method
    // returns true in every case.
    m_armRows = static_cast<uint16_t>(std::clamp<int32_t>(setup.rows, 0, 65535));
    m_armColumns = static_cast<uint16_t>(std::clamp<int32_t>(setup.columns, 0, 65535));
    m_engine->SetGridSize(m_armRows, m_armColumns);
    return true;
}

bool CScannerBot::ReadAdaptorEID() {
    if (!m_board->ReadAdaptorEID()) {
        return false;
    }
    StoreReply(m_board->GetReplyBuffer());
    return true;
}

// Reports a fixed version of three bytes.
bool CScannerBot::ReadFirmwareVersion() {
    constexpr std::array<uint8_t, 3> kReply{0, 0, 1};
    StoreReply(kReply);
    return true;
}

// The board keeps the bytes, and its reply buffer is copied back as this scanner's reply.
bool CScannerBot::StorePatternData(std::span<const uint8_t> bytes) {
    m_board->StorePatternData(bytes);
    StoreReply(m_board->GetReplyBuffer());
    return true;
}

void CScannerBot::SetProbeHeight(uint16_t height) {
    m_engine->SetProbeHeight(static_cast<float>(height));
}

bool CScannerBot::ClearArmAlarms() {
    m_engine->ClearAlarms();
    return true;
}

// Resetting the queue resumes the engine. StopArm stops the engine and then resumes it as well.
bool CScannerBot::ResetArmQueue() {
    m_engine->Resume();
    return true;
}

bool CScannerBot::StopArm(ArmStopReport report) {
    m_engine->Stop(std::move(report));
    m_engine->Resume();
    return true;
}

float CScannerBot::GetGridOriginX() const {
    return m_engine->GetOriginX() + m_engine->GetOriginRecord()->xOffset;
}

float CScannerBot::GetGridOriginY() const {
    return m_engine->GetOriginY() + m_engine->GetOriginRecord()->yOffset;
}

void CScannerBot::GetCellAtPosition(float x, float y, uint16_t& row, uint16_t& column) const {
    m_engine->GetCellAtPosition(x, y, row, column);
}

// z is reported without the engine's z offset, and MoveArmTo adds the offset back. With an offset
// of 50, a pose z of 150 reads as 100.
bool CScannerBot::GetArmPose(float& x, float& y, float& z, float& r) {
    ArmPose pose;
    if (!m_engine->GetPose(pose)) {
        return false;
    }
    x = pose.x;
    y = pose.y;
    z = pose.z - m_engine->GetZOffset();
    r = pose.r;
    return true;
}

float CScannerBot::GetDefaultProbeHeight() const {
    return m_engine->GetSafeHeight();
}

int32_t CScannerBot::GetMaxHeightForCell(int32_t row, int32_t column) const {
    return m_engine->GetMaxHeightForCell(row, column);
}

uint8_t CScannerBot::GetCellMoveFlag(int32_t row, int32_t column) const {
    return m_engine->IsCellReachable(row, column);
}

bool CScannerBot::MoveArmTo(float x, float y, float z, float r) {
    return m_engine->MoveToPose(x, y, z + m_engine->GetZOffset(), r);
}

void CScannerBot::HomeArm() {
    m_engine->Calibrate();
}

std::optional<ArmHoming> CScannerBot::BeginHoming() {
    return m_engine->BeginHoming();
}

ArmHomingState CScannerBot::PollHoming(const ArmHoming& homing) {
    return m_engine->PollHoming(homing);
}

void CScannerBot::EndHoming(ArmHomingState last) {
    m_engine->EndHoming(last);
}

// Only stores the target; MoveToTarget uses it.
void CScannerBot::SetTargetCell(uint16_t row, uint16_t column, float height, uint16_t wordA, uint16_t wordB) {
    m_targetRow = row;
    m_targetColumn = column;
    m_targetHeight = height;
    m_targetWordA = wordA;
    m_targetWordB = wordB;
}

// Unlike MoveProbe, this sets no LinkStop of its own and leaves the reconnect flag as it is after
// a stop. It also refuses to move while a reconnect is needed.
bool CScannerBot::MoveToTarget() {
    if (IsReconnectNeeded()) {
        return false;
    }
    if (m_engine->ExecuteMove(m_targetHeight, m_targetRow, m_targetColumn, m_targetWordA, m_targetWordB)) {
        return true;
    }
    if (m_engine->IsStopped() || LinkStop::Requested()) {
        // The caller's stop (in force on its thread) or the arm's: the link is fine.
        AddInformationMessage(1, "Probe move stopped.");
        return false;
    }
    SetReconnectNeeded(true);
    AddInformationMessage(1, "Failed to move probe.");
    return false;
}

} // namespace orv
