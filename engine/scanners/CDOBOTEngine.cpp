/*
 * Drives the arm over m_link for the arm scanner. It finds the port by the description in the
 * settings, opens and identifies it, lays the settings over its parameter sets, and turns grid
 * cells and their sub-positions into queued moves at a probe height. Moves go through the arm's
 * command queue and wait for their queue index. m_stopCount, raised by Stop and compared before
 * and after a move, tells a move that a stop came while it ran. Stops and the queue reset after
 * Resume run on m_stopControl's thread. Every move first waits for that control to be idle, so a
 * reset cannot clear the move's commands. Homing either blocks (InitializeArm, Calibrate) or is
 * split into BeginHoming, PollHoming and EndHoming.
 */
#include "engine/scanners/CDOBOTEngine.h"

#include "engine/scanners/DobotCellTables.h"
#include "engine/scanners/LinkStop.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"
#include "platform/registry/SettingsStore.h"
#include "platform/serial/SerialPortSearch.h"
#include "platform/ui/Prompt.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

namespace orv {

namespace {

// The sub-positions per cell side and their pitch for a step word B; {0, 7.5} when B asks for none.
std::pair<uint16_t, float> SubDivision(uint16_t stepWordB) {
    // Step word B is the sub-position count of a cell: n per side with n times n equal to B, at a
    // pitch n times finer than a whole cell's. 64 gives 8 per side at 0.9375. Any other value, 1
    // included, gives 0 sub-positions.
    switch (stepWordB) {
    case 4:
        return {2, 3.75F};
    case 16:
        return {4, 1.875F};
    case 64:
        return {8, 0.9375F};
    case 256:
        return {16, 0.46875F};
    case 1024:
        return {32, 0.234375F};
    case 4096:
        return {64, 0.1171875F};
    case 16384:
        return {128, 0.05859375F};
    default:
        return {0, CDOBOTEngine::kCellPitch};
    }
}

// The arm's settings: a missing value leaves the arm's own. A DWORD counts when it is not 0; a text
// counts when it is a number in the C locale (anything else is logged and left out).
class ArmSettings {
public:
    // The key is opened read-only once per ArmSettings. When it fails to open, every lookup is
    // empty.
    ArmSettings() {
        m_open = SettingsStore::Instance().OpenKey(SettingsRoot::LocalMachine, CDOBOTEngine::kSettingsKey,
                                                   SettingsAccess::Read, m_key) == SettingsStatus::kSuccess;
    }

    // Empty when the key is not open or the value cannot be read. An empty text is returned as is;
    // Connect treats it as no setting.
    std::optional<std::string> Text(const char* name) const {
        std::string text;
        if (!m_open || m_key.GetString(name, text) != SettingsStatus::kSuccess) {
            return std::nullopt;
        }
        return text;
    }

    std::optional<float> Number(const char* name) const {
        SettingsValue value;
        if (!m_open || m_key.QueryValue(name, value) != SettingsStatus::kSuccess) {
            return std::nullopt;
        }
        // A DWORD of 0 counts as missing, so only a text such as "0" can set a field to zero.
        if (value.type == SettingsValueType::Dword) {
            const uint32_t number = value.AsDword();
            return number != 0 ? std::optional<float>(static_cast<float>(number)) : std::nullopt;
        }
        if (value.type == SettingsValueType::String) {
            if (const std::optional<float> number = ParseFloatC(value.data);
                number && std::isfinite(*number)) {
                return number;
            }
        }
        // Reached for other value types and for text that is not a finite number in the C locale.
        AddInformationMessage(
            1, FormatC("Dobot setting %s is not a number; the arm keeps its own value.", name));
        return std::nullopt;
    }

    // Replaces each field whose setting is present; true when any was.
    bool Replace(std::initializer_list<std::pair<const char*, float*>> fields) const {
        // Every listed field is looked up, with no early exit, and each present one is
        // overwritten.
        bool changed = false;
        for (const auto& [name, field] : fields) {
            if (const std::optional<float> number = Number(name)) {
                *field = *number;
                changed = true;
            }
        }
        return changed;
    }

private:
    SettingsKey m_key;
    bool m_open = false;
};

// One parameter set: read from the arm, the settings laid over it, written back only when a setting
// changed it. A set the arm did not give is never written: the arm keeps its own.
template <class Params, class Read, class Write, class Fields>
void ApplyParameterSet(const char* what, Read read, Write write, Fields fields) {
    // Value-initialized, then filled by the read. On a failed read the set is neither changed nor
    // written.
    Params params{};
    if (!read(params)) {
        AddInformationMessage(1, FormatC("Dobot: could not read the %s; the arm keeps its own.", what));
        return;
    }
    // Written only when a field changed. A fields function that always returns false, such as
    // noSettings, never writes.
    if (fields(params) && !write(params)) {
        AddInformationMessage(1, FormatC("Dobot: could not write the %s.", what));
    }
}

// Not a number or infinite gives 0. Otherwise the height is truncated toward zero and clamped to
// 16 bits: 12.9 gives 12, -0.5 gives 0, 40000 gives 32767.
int16_t ClampHeight(float height) {
    if (!std::isfinite(height)) {
        return 0;
    }
    return static_cast<int16_t>(std::clamp(std::trunc(height), -32768.0F, 32767.0F));
}

} // namespace

// The argument is inverted: a nonzero argument leaves m_calibrated 0, which makes InitializeArm
// offer the calibration. The stop control's force stop goes through m_link and its reset through
// ResetQueue, both on the control's thread.
CDOBOTEngine::CDOBOTEngine(uint8_t calibrated)
    : m_calibrated(static_cast<uint8_t>(1 - (calibrated != 0 ? 1 : 0))),
      m_stopControl([this] { return m_link.ForceStopQueue(); }, [this] { ResetQueue(); }, kStopAttempts) {}

CDOBOTEngine::~CDOBOTEngine() {
    // Closed first, so the stop control's exchange under way ends at once.
    m_link.Close();
    m_stopControl.Shutdown();
}

// Only ports whose description equals the PortDescription setting are tried. The first that opens,
// clears and starts its queue and answers its serial number is kept by name. The port is closed
// either way, so InitializeArm opens it again. With no setting it fails at once.
bool CDOBOTEngine::Connect() {
    const std::optional<std::string> wanted = ArmSettings().Text("PortDescription");
    if (wanted && !wanted->empty()) {
        for (const SerialPortInfo& port : SearchSerialPorts()) {
            if (port.description != *wanted) {
                continue;
            }
            std::string serialNumber;
            const bool answered = m_link.Open(port.portName, kLinkSpeed) && m_link.ClearQueue() &&
                                  m_link.StartQueue() && m_link.ReadSerialNumber(serialNumber);
            m_link.Close();
            if (answered) {
                m_portName = port.portName;
                AddInformationMessage(
                    1, FormatC(
                           "Dobot Port path: %s, Port friendly name: %s, Port description: %s, Port name: %s",
                           port.devicePath.c_str(), port.friendlyName.c_str(), port.description.c_str(),
                           port.portName.c_str()));
                return true;
            }
        }
    }
    AddInformationMessage(1, "Connection to Dobot failed.");
    return false;
}

bool CDOBOTEngine::Initialize() {
    return InitializeArm(true);
}

bool CDOBOTEngine::Reinitialize() {
    return InitializeArm(false);
}

// Initialize offers the calibration and Reinitialize does not. The results of the queue clear and
// start are not checked; only the identification reads decide, and their failure closes the port.
bool CDOBOTEngine::InitializeArm(bool offerCalibration) {
    if (m_portName.empty() || !m_link.Open(m_portName, kLinkSpeed)) {
        AddInformationMessage(1, FormatC("Dobot: could not open the port \"%s\".", m_portName.c_str()));
        return false;
    }
    m_link.ClearQueue();
    m_link.StartQueue();

    std::string serialNumber;
    std::string name;
    DobotVersion version;
    if (!m_link.ReadSerialNumber(serialNumber) || !m_link.ReadDeviceName(name) ||
        !m_link.ReadVersion(version)) {
        AddInformationMessage(1, "Dobot: the arm does not answer its identification.");
        m_link.Close();
        return false;
    }
    AddInformationMessage(1, FormatC("Dobot SN: %s, Name: %s, Version: V%d.%d.%d", serialNumber.c_str(),
                                     name.c_str(), version.major, version.minor, version.patch));

    ApplySettings();
    ClearAlarms();

    // The homing lifts the probe to z 0 at its place and waits for the lift. It then writes the
    // homing position shifted by the grid's x offset and waits for the homing's queue index.
    // m_calibrated becomes 1 only when that wait succeeds. Alarms are cleared before and after.
    if (offerCalibration && m_calibrated == 0 && AskCalibration()) {
        ClearAlarms();
        DobotPose pose;
        if (m_link.ReadPose(pose)) {
            QueueMoveTo(pose.x, pose.y, 0.0F, true);
        }
        m_link.WriteHomingPosition({m_originRecord.xOffset + kHomingX, 0.0F, 0.0F, 0.0F});
        AddInformationMessage(1, "Dobot homing...");
        uint64_t index = 0;
        if (m_link.StartHoming(index) && m_link.WaitForQueuedCommand(index)) {
            m_calibrated = 1;
        } else {
            AddInformationMessage(1, "Dobot: the homing did not end.");
        }
        ClearAlarms();
    }
    AddInformationMessage(1, "Ready.");
    return true;
}

// Each parameter set is read and written on its own, so a failure only affects its set. The rail
// setting comes last: a failed rail read returns before deviceWithL is looked at and leaves
// m_railFitted as it was.
void CDOBOTEngine::ApplySettings() {
    const ArmSettings settings;
    CDobotMagician& link = m_link;
    ApplyParameterSet<DobotEndEffectorOffsets>(
        "end-effector offsets", [&](auto& p) { return link.ReadEndEffectorOffsets(p); },
        [&](const auto& p) { return link.WriteEndEffectorOffsets(p); },
        [&](auto& p) {
            return settings.Replace({{"xBias", &p.xBias}, {"yBias", &p.yBias}, {"zBias", &p.zBias}});
        });
    // The jog parameters have no settings of their own; they are read so a silent arm shows in the log.
    const auto noSettings = [](auto& /*params*/) { return false; };
    ApplyParameterSet<DobotAxisParams>(
        "jog joint parameters", [&](auto& p) { return link.ReadJogJointParams(p); },
        [&](const auto& p) { return link.WriteJogJointParams(p); }, noSettings);
    ApplyParameterSet<DobotAxisParams>(
        "jog coordinate parameters", [&](auto& p) { return link.ReadJogCoordinateParams(p); },
        [&](const auto& p) { return link.WriteJogCoordinateParams(p); }, noSettings);
    ApplyParameterSet<DobotVelocityAcceleration>(
        "jog common parameters", [&](auto& p) { return link.ReadJogCommonParams(p); },
        [&](const auto& p) { return link.WriteJogCommonParams(p); }, noSettings);
    ApplyParameterSet<DobotVelocityAcceleration>(
        "jog rail parameters", [&](auto& p) { return link.ReadJogRailParams(p); },
        [&](const auto& p) { return link.WriteJogRailParams(p); },
        [&](auto& p) {
            return settings.Replace({{"jogLVelocity", &p.velocity}, {"jogLAcceleration", &p.acceleration}});
        });
    ApplyParameterSet<DobotAxisParams>(
        "point-to-point joint parameters", [&](auto& p) { return link.ReadPtpJointParams(p); },
        [&](const auto& p) { return link.WritePtpJointParams(p); },
        [&](auto& p) {
            return settings.Replace({{"Joint1Velocity", &p.velocity[0]},
                                     {"Joint2Velocity", &p.velocity[1]},
                                     {"Joint3Velocity", &p.velocity[2]},
                                     {"Joint4Velocity", &p.velocity[3]},
                                     {"Joint1Acceleration", &p.acceleration[0]},
                                     {"Joint2Acceleration", &p.acceleration[1]},
                                     {"Joint3Acceleration", &p.acceleration[2]},
                                     {"Joint4Acceleration", &p.acceleration[3]}});
        });
    ApplyParameterSet<DobotPtpCoordinateParams>(
        "point-to-point coordinate parameters", [&](auto& p) { return link.ReadPtpCoordinateParams(p); },
        [&](const auto& p) { return link.WritePtpCoordinateParams(p); },
        [&](auto& p) {
            return settings.Replace({{"xyzVelocity", &p.xyzVelocity},
                                     {"rVelocity", &p.rVelocity},
                                     {"xyzAcceleration", &p.xyzAcceleration},
                                     {"rAcceleration", &p.rAcceleration}});
        });
    ApplyParameterSet<DobotJumpParams>(
        "point-to-point jump parameters", [&](auto& p) { return link.ReadPtpJumpParams(p); },
        [&](const auto& p) { return link.WritePtpJumpParams(p); },
        [&](auto& p) {
            return settings.Replace({{"jumpHeight", &p.jumpHeight}, {"zLimit", &p.zLimit}});
        });
    ApplyParameterSet<DobotVelocityAcceleration>(
        "rail point-to-point parameters", [&](auto& p) { return link.ReadPtpRailParams(p); },
        [&](const auto& p) { return link.WritePtpRailParams(p); },
        [&](auto& p) {
            return settings.Replace({{"ptpLVelocity", &p.velocity}, {"ptpLAcceleration", &p.acceleration}});
        });

    uint8_t fitted = 0;
    if (!m_link.ReadRailFitted(fitted)) {
        AddInformationMessage(1, "Dobot: could not read the linear rail setting; the arm keeps its own.");
        return;
    }
    m_railFitted = fitted;
    if (const std::optional<float> withRail = settings.Number("deviceWithL")) {
        // Any nonzero number means a rail is fitted. m_railFitted follows the setting only when
        // the write succeeded; otherwise it keeps the value read from the arm.
        const uint8_t wanted = *withRail != 0.0F ? 1 : 0;
        if (m_link.WriteRailFitted(wanted)) {
            m_railFitted = wanted;
        } else {
            AddInformationMessage(1, "Dobot: could not write the linear rail setting.");
        }
    }
}

PromptRequest CDOBOTEngine::CalibrationPrompt() {
    PromptRequest request;
    request.text = kCalibrationText;
    request.caption = kCalibrationCaption;
    request.buttons = PromptButtons::OkCancel;
    return request;
}

// Without m_stopTokenSource the prompt gets a token that never stops. Only an Ok answer counts as
// agreement.
bool CDOBOTEngine::AskCalibration() const {
    const std::stop_token stop = m_stopTokenSource ? m_stopTokenSource() : std::stop_token{};
    return ShowPrompt(CalibrationPrompt(), stop, PromptAnswer::Cancel) == PromptAnswer::Ok;
}

void CDOBOTEngine::Disconnect() {
    ClearAlarms();
    m_link.Close();
}

// Unlike the homing in InitializeArm, it writes no homing position and lifts the probe only when
// it is below z 0. The queue is cleared before and after, whether or not the homing ended.
void CDOBOTEngine::Calibrate() {
    if (!AskCalibration() || !AwaitStopControl()) {
        return;
    }
    m_link.ClearQueue();
    DobotPose pose;
    if (m_link.ReadPose(pose) && pose.z < 0.0F) {
        QueueMoveTo(pose.x, pose.y, 0.0F, true);
    }
    AddInformationMessage(1, "Dobot homing...");
    uint64_t index = 0;
    if (!m_link.StartHoming(index) || !m_link.WaitForQueuedCommand(index)) {
        AddInformationMessage(1, "Dobot: the homing did not end.");
    }
    m_link.ClearQueue();
}

// The stop count is taken before the wait for the control, so a stop during that wait also makes
// PollHoming report Failed.
std::optional<ArmHoming> CDOBOTEngine::BeginHoming() {
    ArmHoming homing;
    homing.stopsAtStart = m_stopCount.load();
    if (!AwaitStopControl()) {
        return std::nullopt;
    }
    m_link.ClearQueue();
    DobotPose pose;
    // The lift is queued ahead of the homing: the queue runs them in that order with no wait here.
    if (m_link.ReadPose(pose) && pose.z < 0.0F && !QueueMoveTo(pose.x, pose.y, 0.0F, false)) {
        return std::nullopt;
    }
    AddInformationMessage(1, "Dobot homing...");
    if (!m_link.StartHoming(homing.queueIndex)) {
        return std::nullopt;
    }
    return homing;
}

// A failed index read with the link still up stays Moving, so the caller polls again.
ArmHomingState CDOBOTEngine::PollHoming(const ArmHoming& homing) {
    uint64_t current = 0;
    const bool read = m_link.ReadQueueIndex(current);
    // Tested after the read: the resume after a stop clears the queue, which moves its index past
    // the homing as if it were done.
    if (m_stopCount.load() != homing.stopsAtStart) {
        return ArmHomingState::Failed;
    }
    if (read && current >= homing.queueIndex) {
        return ArmHomingState::Done;
    }
    return m_link.IsLinkUp() ? ArmHomingState::Moving : ArmHomingState::Failed;
}

// The queue is cleared in every state. Abandoned and Done are not logged.
void CDOBOTEngine::EndHoming(ArmHomingState last) {
    if (last == ArmHomingState::Moving || last == ArmHomingState::Failed) {
        AddInformationMessage(1, "Dobot: the homing did not end.");
    }
    m_link.ClearQueue();
}

void CDOBOTEngine::SetGridSize(int32_t rows, int32_t columns) {
    m_gridRows = rows;
    m_gridColumns = columns;
}

// With wait false it returns once the move is queued; the arm runs queued moves in order.
bool CDOBOTEngine::QueueMoveTo(float x, float y, float z, bool wait) {
    uint64_t index = 0;
    if (!m_link.QueueMove(1, x, y, z, 0.0F, index)) {
        return false;
    }
    return !wait || m_link.WaitForQueuedCommand(index);
}

// True only when the read succeeds and every byte of m_alarms is 0; the count read is not used.
bool CDOBOTEngine::ReadAlarmsClear() {
    std::size_t count = 0;
    if (!m_link.ReadAlarms(m_alarms, count)) {
        return false;
    }
    return std::all_of(m_alarms.begin(), m_alarms.end(), [](uint8_t byte) { return byte == 0; });
}

// A position before the grid gives row or column 65535, which GetMaxHeightForCell logs as out of
// range and answers with the z offset plus 220.
int32_t CDOBOTEngine::MaxHeightAt(float x, float y) const {
    uint16_t row = 0;
    uint16_t column = 0;
    GetCellAtPosition(x, y, row, column);
    return GetMaxHeightForCell(row, column);
}

bool CDOBOTEngine::ExecuteMove(float height, int32_t row, int32_t column, uint16_t stepWordA,
                               uint16_t stepWordB) {
    // The stop count is taken first, so a stop at any later point in the call shows as a changed
    // count. m_lastMoveStopped is cleared here, which ends the "cut short" state of the previous
    // move.
    const uint32_t stopsBefore = m_stopCount.load();
    m_lastMoveStopped.store(false);
    if (IsFrozen()) {
        m_lastMoveStopped.store(true);
        return false;
    }
    if (!AwaitStopControl()) {
        return false;
    }
    if (std::isnan(height)) {
        AddInformationMessage(1, "Dobot: a move without a height is not sent.");
        return false;
    }
    // The height is raised to kLowestHeight when lower.
    const float h = std::max(height, kLowestHeight);
    ClearAlarms();

    const auto [subCells, pitch] = SubDivision(stepWordB);
    m_subCells = subCells;
    m_subPositions = stepWordB;
    m_pitch = pitch;
    int64_t subRow = row;
    int64_t subColumn = column;
    // Sub-position A runs in a snake: q = A / n is the sub-row and m = A % n the sub-column,
    // reversed on odd sub-rows. With B 16 (n 4), A 6 at row 3, column 5: q 1, m 2 reversed to 1,
    // giving sub-row 13 and sub-column 21. A of 16 or more is refused.
    if (subCells > 0 && stepWordB > 1) {
        if (stepWordA >= static_cast<uint32_t>(subCells) * subCells) {
            AddInformationMessage(1, FormatC("Dobot: sub-position %u lies outside a cell of %u.", stepWordA,
                                             static_cast<unsigned>(stepWordB)));
            return false;
        }
        const int64_t q = stepWordA / subCells;
        int64_t m = stepWordA % subCells;
        if (q % 2 == 1) {
            m = subCells - 1 - m;
        }
        subRow = int64_t{subCells} * row + q;
        subColumn = int64_t{subCells} * column + m;
    }
    const float xOffset = m_originRecord.xOffset;
    // The target is the middle of the sub-cell: X follows rows and Y columns, and only X gets the
    // record's offset. For a whole cell of pitch 7.5 at row 2, X is 18.75 plus the origin and
    // offset.
    const float targetX = static_cast<float>(subRow) * pitch + pitch / 2 + m_originX + xOffset;
    const float targetY = static_cast<float>(subColumn) * pitch + pitch / 2 + m_originY;
    const int32_t targetMax = GetMaxHeightForCell(row, column);

    const bool reachable = IsCellReachable(row, column) != 0;
    // A lift is needed only when the move goes to a later row and is not the first since
    // SetProbeHeight. The last row and column are kept even for an unreachable cell.
    const bool lift = row > m_lastRow && m_firstMove == 0;
    m_firstMove = 0;
    m_lastRow = static_cast<int16_t>(std::clamp<int32_t>(row, -32768, 32767));
    m_lastColumn = static_cast<int16_t>(std::clamp<int32_t>(column, -32768, 32767));
    if (!reachable) {
        // Not even the way there: the travel towards the cell would carry the probe over it.
        AddInformationMessage(
            1, FormatC("Dobot: cell row %d, column %d is out of the arm's reach; no move.", row, column));
        // No move is made; the result is the alarm check, so it can be true.
        return ReadAlarmsClear();
    }

    if (lift) {
        // Lifted straight up first, so the probe clears the cells of the rows it crosses.
        DobotPose pose;
        if (m_link.ReadPose(pose)) {
            const float z0 = pose.z - m_zOffset;
            const float probeHeight = m_probeHeight;
            // The lift goes to the lowest of the probe height, the target cell's maximum and the
            // maximum at the current position. Probe 30, target 150 and here 140 lift to 30.
            if (z0 != probeHeight && z0 < probeHeight) {
                const float liftTo = std::min({probeHeight, static_cast<float>(targetMax),
                                               static_cast<float>(MaxHeightAt(pose.x, pose.y))});
                if (!QueueMoveTo(pose.x, pose.y, m_zOffset + liftTo, true)) {
                    AddInformationMessage(1, "Dobot: the lift before the move did not end.");
                    return false;
                }
            }
        }
    }

    DobotPose pose;
    if (!m_link.ReadPose(pose)) {
        // Without the pose neither the way nor the probe's place is known: the cell is not reached.
        AddInformationMessage(1, "Dobot: could not read the pose before the move.");
        return false;
    }
    const float z0 = pose.z - m_zOffset;
    // One preparatory move, not waited for. It rises in place when climbing to h is allowed where
    // the probe is; otherwise it travels at the current z when that is within the target's
    // maximum; otherwise it sinks in place to that maximum. The final move below then reaches the
    // target at h.
    if (z0 != h) {
        const int32_t currentMax = MaxHeightAt(pose.x, pose.y);
        if (h > z0 && static_cast<float>(currentMax) >= h) {
            QueueMoveTo(pose.x, pose.y, h + m_zOffset, false);
        } else if (z0 <= static_cast<float>(targetMax)) {
            QueueMoveTo(targetX, targetY, pose.z, false);
        } else {
            QueueMoveTo(pose.x, pose.y, static_cast<float>(targetMax) + m_zOffset, false);
        }
    }

    uint64_t index = 0;
    bool queued = false;
    // With a rail, the arm's x carries the row without the half-pitch and y stays 0, while the
    // rail carries the column. With 9 columns, middle column 4 and pitch 7.5, column 6 gives a
    // rail coordinate of 15 and column 0 gives -30.
    if (m_railFitted != 0) {
        const float rowCoordinate = static_cast<float>(subRow) * pitch + m_originX + xOffset;
        // The rail's zero lies under the middle column (the lower one for an even count).
        const int64_t middleColumn = m_gridColumns / 2;
        const float railCoordinate = static_cast<float>(subColumn - middleColumn) * pitch;
        queued = m_link.QueueMoveWithRail(1, rowCoordinate, 0.0F, h + m_zOffset, 0.0F, railCoordinate, index);
    } else {
        queued = m_link.QueueMove(1, targetX, targetY, h + m_zOffset, 0.0F, index);
    }
    // A timeout alone is not a stop: the move is marked stopped only when the count changed or the
    // arm is frozen.
    if (!queued || !m_link.WaitForQueuedCommand(index)) {
        AddInformationMessage(1, LinkStop::Requested() ? "Dobot: the move ended on the scan's stop."
                                                       : "Dobot: the move did not end in time.");
        if (m_stopCount.load() != stopsBefore || IsFrozen()) {
            m_lastMoveStopped.store(true);
        }
        return false;
    }
    if (m_stopCount.load() != stopsBefore || IsFrozen()) {
        // A stop (and perhaps a resume) came while the arm moved: the probe is not where asked.
        m_lastMoveStopped.store(true);
        return false;
    }
    return ReadAlarmsClear();
}

uint8_t CDOBOTEngine::IsCellReachable(int32_t row, int32_t column) const {
    return DobotReachableCell(row, column);
}

// Out of range, the answer is the z offset plus 220. In range, it is the table value plus 120 plus
// the z offset, truncated.
int32_t CDOBOTEngine::GetMaxHeightForCell(int32_t row, int32_t column) const {
    if (row < 0 || row >= kGridRows || column < 0 || column >= kGridColumns) {
        AddInformationMessage(1,
                              FormatC("GetMaxHeightForCell: Out of range row %d, column %d.", row, column));
        return static_cast<int32_t>(m_zOffset + 220.0F);
    }
    return static_cast<int32_t>(static_cast<float>(DobotMaxHeightTableValue(row, column)) + 120.0F +
                                m_zOffset);
}

// Each axis is divided by kCellPitch and truncated. With a pitch of 7.5 and origins 0, x 20 gives
// row 2. Negative or not-a-number values give kNoCell; values past the grid give its last row or
// column.
void CDOBOTEngine::GetCellAtPosition(float x, float y, uint16_t& row, uint16_t& column) const {
    const auto toIndex = [](double value, uint16_t last) -> uint16_t {
        if (std::isnan(value) || value < 0.0) {
            return kNoCell;
        }
        if (value > last) {
            return last;
        }
        return static_cast<uint16_t>(value);
    };
    row = toIndex((static_cast<double>(x) - m_originX - m_originRecord.xOffset) / kCellPitch, kGridRows - 1);
    column = toIndex((static_cast<double>(y) - m_originY) / kCellPitch, kGridColumns - 1);
}

bool CDOBOTEngine::GetPose(ArmPose& pose) {
    DobotPose read;
    if (!m_link.ReadPose(read)) {
        return false;
    }
    pose.x = read.x;
    pose.y = read.y;
    pose.z = read.z;
    pose.r = read.r;
    std::copy(read.jointAngle.begin(), read.jointAngle.end(), pose.jointAngle);
    return true;
}

bool CDOBOTEngine::MoveToPose(float x, float y, float z, float r) {
    if (IsFrozen() || !AwaitStopControl()) {
        return false;
    }
    uint64_t index = 0;
    if (!m_link.QueueMove(1, x, y, z, r, index) || !m_link.WaitForQueuedCommand(index)) {
        return false;
    }
    return ReadAlarmsClear();
}

float CDOBOTEngine::GetSafeHeight() const {
    return kSafeHeight;
}

bool CDOBOTEngine::EnableTrigger() {
    return m_link.WriteTriggerMode(0) && m_link.WriteTriggerOutputEnable(1);
}

bool CDOBOTEngine::DisableTrigger() {
    return m_link.WriteTriggerOutputEnable(0);
}

bool CDOBOTEngine::GetTriggeredPose(ArmPose& pose) {
    uint8_t output = 0;
    // The pose is only read when the trigger output reads nonzero.
    if (!m_link.ReadTriggerOutput(output) || output == 0) {
        return false;
    }
    return GetPose(pose);
}

// Clearing the last row and column and setting m_firstMove means the next move is not lifted
// first.
void CDOBOTEngine::SetProbeHeight(float height) {
    m_probeHeight = ClampHeight(height);
    m_lastRow = -1;
    m_lastColumn = -1;
    ClearAlarms();
    m_firstMove = 1;
}

// It does not wait for the arm: the force stop and its report run on the control's thread.
void CDOBOTEngine::Stop(ArmStopReport report) {
    // Frozen before the force stop goes, so a move waiting on the queue learns of it whatever it reads.
    m_stopCount.fetch_add(1);
    m_stopControl.RequestStop(std::move(report));
}

bool CDOBOTEngine::IsStopped() const {
    return IsFrozen() || m_lastMoveStopped.load();
}

// m_resumedAt takes the current stop count, and the queue reset is asked of the control. Moves
// wait for that reset to end through AwaitStopControl.
void CDOBOTEngine::Resume() {
    m_resumedAt.store(m_stopCount.load());
    m_lastMoveStopped.store(false);
    m_stopControl.RequestReset();
}

// Runs on the control's thread under the reset's LinkStop, so a stop asked meanwhile cuts these
// exchanges.
void CDOBOTEngine::ResetQueue() {
    ClearAlarms();
    m_link.ClearQueue();
    m_link.StartQueue();
}

// The wait is bounded by kControlWait and by the caller's LinkStop. Either ending the wait refuses
// the move with a log line.
bool CDOBOTEngine::AwaitStopControl() {
    if (m_stopControl.WaitUntilIdle(kControlWait)) {
        return true;
    }
    AddInformationMessage(1, "Dobot: the arm's stop or queue reset has not ended; no move.");
    return false;
}

void CDOBOTEngine::ClearAlarms() {
    m_link.ClearAlarms();
}

const ArmOriginRecord* CDOBOTEngine::GetOriginRecord() const {
    return &m_originRecord;
}

} // namespace orv
