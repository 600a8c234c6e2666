/*
 * Carries framed command messages over a serial port to the arm: each request is written, then its
 * answer is hunted out of the incoming bytes, and the typed readers and writers below all funnel
 * through Exchange. Hold and Release form a gate that lets one exchange use the port at a time.
 * Urgent exchanges, used by the force stop, are counted in m_urgentWaiting; ordinary exchanges
 * wait for that count to drop before taking the gate, and an ordinary receive under way gives up
 * so the urgent one gets the port sooner. A force stop that has not yet been answered stays owed,
 * and the next Open sends it before anything else.
 */
#include "engine/scanners/CDobotMagician.h"

#include "engine/scanners/LinkStop.h"
#include "platform/clock/Clock.h"

#include <algorithm>
#include <chrono>

namespace orv {

namespace {

constexpr uint8_t kRead = 0;
constexpr uint8_t kWrite = CCommandMessage::kCtrlWrite;
// Queued writes go into the arm's command queue, and their answer carries the queue index they
// were given (see ReadQueuedIndex), which WaitForQueuedCommand then waits for.
constexpr uint8_t kWriteQueued = CCommandMessage::kCtrlWrite | CCommandMessage::kCtrlQueued;

// Copies at most N values into a zero-filled array: Floats<4>({1, 2}) gives {1, 2, 0, 0}, and any
// values past N are dropped.
template <std::size_t N> std::array<float, N> Floats(std::initializer_list<float> values) {
    std::array<float, N> out{};
    std::copy_n(values.begin(), std::min(N, values.size()), out.begin());
    return out;
}

// Velocities go to slots 0 to 3 and accelerations to slots 4 to 7, the same layout FromAxisFloats
// reads back.
std::array<float, 8> AxisFloats(const DobotAxisParams& params) {
    std::array<float, 8> out{};
    std::copy(params.velocity.begin(), params.velocity.end(), out.begin());
    std::copy(params.acceleration.begin(), params.acceleration.end(), out.begin() + 4);
    return out;
}

void FromAxisFloats(const std::array<float, 8>& values, DobotAxisParams& params) {
    std::copy_n(values.begin(), 4, params.velocity.begin());
    std::copy_n(values.begin() + 4, 4, params.acceleration.begin());
}

} // namespace

// Holds the link for a scope (or, `taken`, releases at its end a hold already taken).
class CDobotMagician::Held {
public:
    // With `taken` true the object only adopts a hold already won by Hold(true), so Release still
    // runs on every return path.
    explicit Held(CDobotMagician& link, bool taken = false) : m_link(link) {
        if (!taken) {
            m_link.Hold(false);
        }
    }
    ~Held() { m_link.Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    CDobotMagician& m_link;
};

// Waits in slices of LinkStop::kPollMs, so a stop request is noticed even if no Release ever
// notifies. With watchStop false it waits until the gate is free however long that takes; false is
// returned only when watching and a stop was requested while another exchange held the gate.
bool CDobotMagician::Hold(bool watchStop) {
    std::unique_lock lock(m_gate);
    while (m_linkHeld) {
        if (watchStop && LinkStop::Requested()) {
            return false;
        }
        m_gateFree.wait_for(lock, std::chrono::milliseconds(LinkStop::kPollMs));
    }
    m_linkHeld = true;
    return true;
}

// The flag is cleared under the mutex, but waiters are notified after unlocking so they do not
// wake only to block on it again; notify_all wakes every waiter, since they re-check the flag in
// their loop.
void CDobotMagician::Release() {
    {
        const std::lock_guard lock(m_gate);
        m_linkHeld = false;
    }
    m_gateFree.notify_all();
}

CDobotMagician::~CDobotMagician() {
    Close();
}

// The hold keeps any exchange from writing or reading while the port is swapped, and clearing
// m_carried, which Hunt is given with each receive, keeps bytes from the previous opening out of
// the new one's answers.
bool CDobotMagician::Open(const std::string& portName, uint32_t speed) {
    const Held held(*this);
    m_carried.clear();
    if (!m_serial.Open(portName, speed, 0, 1, 8)) {
        return false;
    }
    // Answers the arm sent to an earlier opening (a reconnect's) would answer this one's requests.
    m_serial.Purge();
    m_serial.SetState(CSerialComm::kStateReady);
    // exchange clears the owed flag in the same step as reading it; the locked send is used
    // because this scope already holds the link.
    if (m_forceStopOwed.exchange(false)) {
        // A stop came while the link was closed (a reconnect reopens it): it goes before anything else.
        SendAndAwaitLocked(CCommandMessage(kQueueForceStop, kWrite), true);
    }
    return true;
}

void CDobotMagician::Close() {
    // Not under the link's lock: closing wakes an exchange that waits for its answer.
    m_serial.Close();
    // The hold is taken only after closing, so m_carried is cleared once no exchange is still
    // reading into it.
    const Held held(*this);
    m_carried.clear();
}

// Each byte is read through LinkStop::Wait in slices. A non-urgent receive fails as soon as an
// urgent exchange is waiting, which frees the gate for it. A port that left the ready state, was
// lost or reached the end of its input fails at once instead of waiting out the read timeout.
std::optional<CCommandMessage> CDobotMagician::Receive(bool urgent) {
    return CCommandMessage::Hunt(
        [this, urgent](uint8_t& byte) {
            return LinkStop::Wait(CSerialComm::kReadByteTimeoutMs, [&](uint32_t sliceMs) {
                if (!urgent && m_urgentWaiting.load() > 0) {
                    return LinkStop::Poll::kFailed;
                }
                uint32_t got = 0;
                m_serial.Read(&byte, 1, got, sliceMs);
                if (got == 1) {
                    return LinkStop::Poll::kDone;
                }
                const bool ended = m_serial.GetState() != CSerialComm::kStateReady || m_serial.IsLost() ||
                                   m_serial.HasInputEnded();
                return ended ? LinkStop::Poll::kFailed : LinkStop::Poll::kPending;
            });
        },
        kHuntLimit, m_carried, kReceiveDeadlineMs);
}

std::optional<CCommandMessage> CDobotMagician::SendAndAwait(const CCommandMessage& request) {
    return SendAndAwait(request, false);
}

std::optional<CCommandMessage> CDobotMagician::SendAndAwaitUrgently(const CCommandMessage& request) {
    return SendAndAwait(request, true);
}

// Urgent callers raise m_urgentWaiting before contending for the gate. Ordinary callers block on
// the atomic until it reads zero; wait(waiting) returns once the value changes from what was seen,
// and the loop reads it again, so a second urgent caller arriving meanwhile is also let through
// first.
std::optional<CCommandMessage> CDobotMagician::SendAndAwait(const CCommandMessage& request, bool urgent) {
    if (LinkStop::Requested()) {
        // The operation this exchange belongs to was stopped: its later commands are not sent (a queue
        // reset cut by the arm's stop must not start the queue again after the stop).
        return std::nullopt;
    }
    if (urgent) {
        m_urgentWaiting.fetch_add(1);
    } else {
        // An urgent exchange waiting for the link goes first: the lock alone is not fair to it.
        for (int waiting = m_urgentWaiting.load(); waiting > 0; waiting = m_urgentWaiting.load()) {
            m_urgentWaiting.wait(waiting);
        }
    }
    // Fails only when a stop is requested while the gate is busy; the urgent count is dropped
    // either way, so ordinary callers are never left blocked on it.
    const bool held = Hold(true);
    if (urgent) {
        m_urgentWaiting.fetch_sub(1);
        // Wakes the ordinary callers blocked in m_urgentWaiting.wait so they re-read the count.
        m_urgentWaiting.notify_all();
    }
    if (!held) {
        return std::nullopt;
    }
    const Held release(*this, true);
    return SendAndAwaitLocked(request, urgent);
}

// The write timeout grows with the message: a 12-byte request gets 12 * kWriteTimeoutPerByteMs. An
// answer with another command's id gets exactly one more receive, whose result is returned
// whatever its id; Exchange does the checking.
std::optional<CCommandMessage> CDobotMagician::SendAndAwaitLocked(const CCommandMessage& request,
                                                                  bool urgent) {
    if (m_serial.GetState() != CSerialComm::kStateReady) {
        return std::nullopt;
    }
    const std::vector<uint8_t> bytes = request.Serialize();
    const auto count = static_cast<uint32_t>(bytes.size());
    uint32_t written = 0;
    if (!m_serial.Write(bytes.data(), count, written, count * kWriteTimeoutPerByteMs)) {
        return std::nullopt;
    }
    std::optional<CCommandMessage> reply = Receive(urgent);
    if (!reply || reply->GetId() == request.GetId()) {
        return reply;
    }
    return Receive(urgent);
}

// answerBytes is the least parameter length the answer must carry: ReadFloats<8> asks for 8 * 4 =
// 32 bytes, so a short answer yields nullopt rather than a partial read.
std::optional<CCommandMessage> CDobotMagician::Exchange(const CCommandMessage& request,
                                                        std::size_t answerBytes, bool urgent) {
    std::optional<CCommandMessage> reply = SendAndAwait(request, urgent);
    // The packet after a foreign one is taken whatever its id; when that id is foreign too, its bytes
    // answer another command and must not be read as this one's answer.
    if (!reply || reply->GetId() != request.GetId() || reply->GetParameters().size() < answerBytes) {
        return std::nullopt;
    }
    return reply;
}

// Sends the command with no parameters and only needs a matching answer, with no payload required.
bool CDobotMagician::WriteOnly(CommandId id, uint8_t ctrl) {
    return Exchange(CCommandMessage(id, ctrl), 0).has_value();
}

// Exchange has already required N floats' worth of bytes, so each ReadFloat has data; values are
// taken in the order the arm sent them.
template <std::size_t N> bool CDobotMagician::ReadFloats(CommandId id, std::array<float, N>& values) {
    const auto reply = Exchange(CCommandMessage(id, kRead), N * sizeof(float));
    if (!reply) {
        return false;
    }
    CommandParameterReader reader(*reply);
    for (float& value : values) {
        reader.ReadFloat(value);
    }
    return true;
}

template <std::size_t N> bool CDobotMagician::WriteFloats(CommandId id, const std::array<float, N>& values) {
    CCommandMessage request(id, kWrite);
    for (const float value : values) {
        request.AddFloat(value);
    }
    return Exchange(request, 0).has_value();
}

// No least length is asked for, so an answer with no parameters gives an empty string and still
// returns true.
bool CDobotMagician::ReadText(CommandId id, std::string& text) {
    const auto reply = Exchange(CCommandMessage(id, kRead), 0);
    if (!reply) {
        return false;
    }
    CommandParameterReader reader(*reply);
    text = reader.ReadRemainingText();
    return true;
}

// Indexing byte 0 relies on Exchange having required at least one parameter byte.
bool CDobotMagician::ReadByteValue(CommandId id, uint8_t& value) {
    const auto reply = Exchange(CCommandMessage(id, kRead), 1);
    if (!reply) {
        return false;
    }
    value = reply->GetParameters()[0];
    return true;
}

bool CDobotMagician::WriteByteValue(CommandId id, uint8_t value) {
    CCommandMessage request(id, kWrite);
    request.AddUInt8(value);
    return Exchange(request, 0).has_value();
}

// Used both for the index a queued command was given and for the index the queue has reached; the
// answer must carry at least eight bytes.
bool CDobotMagician::ReadQueuedIndex(const CCommandMessage& request, uint64_t& queuedIndex) {
    const auto reply = Exchange(request, sizeof(uint64_t));
    if (!reply) {
        return false;
    }
    CommandParameterReader reader(*reply);
    return reader.ReadUInt64(queuedIndex);
}

bool CDobotMagician::ReadSerialNumber(std::string& serialNumber) {
    return ReadText(kSerialNumber, serialNumber);
}

bool CDobotMagician::ReadDeviceName(std::string& name) {
    return ReadText(kDeviceName, name);
}

// The first three parameter bytes of the answer fill the three version fields in order.
bool CDobotMagician::ReadVersion(DobotVersion& version) {
    const auto reply = Exchange(CCommandMessage(kVersion, kRead), 3);
    if (!reply) {
        return false;
    }
    const std::vector<uint8_t>& bytes = reply->GetParameters();
    version = DobotVersion{bytes[0], bytes[1], bytes[2]};
    return true;
}

bool CDobotMagician::ReadRailFitted(uint8_t& fitted) {
    return ReadByteValue(kRailFitted, fitted);
}

bool CDobotMagician::WriteRailFitted(uint8_t fitted) {
    return WriteByteValue(kRailFitted, fitted);
}

// The eight floats are x, y, z and r, then the four joint angles.
bool CDobotMagician::ReadPose(DobotPose& pose) {
    std::array<float, 8> values{};
    if (!ReadFloats(kPose, values)) {
        return false;
    }
    pose.x = values[0];
    pose.y = values[1];
    pose.z = values[2];
    pose.r = values[3];
    std::copy_n(values.begin() + 4, 4, pose.jointAngle.begin());
    return true;
}

// Takes an answer of any length: a shorter one leaves the rest of `alarms` zero with count at its
// length, and a longer one is cut to kAlarmBytes.
bool CDobotMagician::ReadAlarms(std::array<uint8_t, kAlarmBytes>& alarms, std::size_t& count) {
    const auto reply = Exchange(CCommandMessage(kAlarms, kRead), 0);
    if (!reply) {
        return false;
    }
    const std::vector<uint8_t>& bytes = reply->GetParameters();
    count = std::min(bytes.size(), kAlarmBytes);
    alarms.fill(0);
    std::copy_n(bytes.begin(), count, alarms.begin());
    return true;
}

// A write with no parameters to the alarm command, the write form of the command ReadAlarms reads.
bool CDobotMagician::ClearAlarms() {
    return WriteOnly(kAlarms, kWrite);
}

bool CDobotMagician::WriteHomingPosition(const DobotHomingPosition& position) {
    return WriteFloats(kHomingPosition, Floats<4>({position.x, position.y, position.z, position.r}));
}

// A queued write with one 32-bit zero parameter; the returned index lets WaitForQueuedCommand tell
// when the homing has been reached.
bool CDobotMagician::StartHoming(uint64_t& queuedIndex) {
    CCommandMessage request(kHoming, kWriteQueued);
    request.AddUInt32(0);
    return ReadQueuedIndex(request, queuedIndex);
}

bool CDobotMagician::WriteTriggerMode(uint8_t mode) {
    return WriteByteValue(kTriggerMode, mode);
}

bool CDobotMagician::WriteTriggerOutputEnable(uint8_t enable) {
    return WriteByteValue(kTriggerOutputEnable, enable);
}

bool CDobotMagician::ReadTriggerOutput(uint8_t& output) {
    return ReadByteValue(kTriggerOutput, output);
}

bool CDobotMagician::ReadEndEffectorOffsets(DobotEndEffectorOffsets& offsets) {
    std::array<float, 3> values{};
    if (!ReadFloats(kEndEffectorOffsets, values)) {
        return false;
    }
    offsets = DobotEndEffectorOffsets{values[0], values[1], values[2]};
    return true;
}

bool CDobotMagician::WriteEndEffectorOffsets(const DobotEndEffectorOffsets& offsets) {
    return WriteFloats(kEndEffectorOffsets, Floats<3>({offsets.xBias, offsets.yBias, offsets.zBias}));
}

namespace {

// Passes `ok` through and leaves params untouched when the read failed.
bool ReadAxis(bool ok, const std::array<float, 8>& values, DobotAxisParams& params) {
    if (ok) {
        FromAxisFloats(values, params);
    }
    return ok;
}

} // namespace

bool CDobotMagician::ReadJogJointParams(DobotAxisParams& params) {
    std::array<float, 8> values{};
    return ReadAxis(ReadFloats(kJogJointParams, values), values, params);
}

bool CDobotMagician::WriteJogJointParams(const DobotAxisParams& params) {
    return WriteFloats(kJogJointParams, AxisFloats(params));
}

bool CDobotMagician::ReadJogCoordinateParams(DobotAxisParams& params) {
    std::array<float, 8> values{};
    return ReadAxis(ReadFloats(kJogCoordinateParams, values), values, params);
}

bool CDobotMagician::WriteJogCoordinateParams(const DobotAxisParams& params) {
    return WriteFloats(kJogCoordinateParams, AxisFloats(params));
}

bool CDobotMagician::ReadPtpJointParams(DobotAxisParams& params) {
    std::array<float, 8> values{};
    return ReadAxis(ReadFloats(kPtpJointParams, values), values, params);
}

bool CDobotMagician::WritePtpJointParams(const DobotAxisParams& params) {
    return WriteFloats(kPtpJointParams, AxisFloats(params));
}

namespace {

// Like ReadAxis: both outputs stay untouched when the read failed.
bool ReadPair(bool ok, const std::array<float, 2>& values, float& first, float& second) {
    if (ok) {
        first = values[0];
        second = values[1];
    }
    return ok;
}

} // namespace

bool CDobotMagician::ReadJogCommonParams(DobotVelocityAcceleration& ratios) {
    std::array<float, 2> values{};
    return ReadPair(ReadFloats(kJogCommonParams, values), values, ratios.velocity, ratios.acceleration);
}

bool CDobotMagician::WriteJogCommonParams(const DobotVelocityAcceleration& ratios) {
    return WriteFloats(kJogCommonParams, Floats<2>({ratios.velocity, ratios.acceleration}));
}

bool CDobotMagician::ReadJogRailParams(DobotVelocityAcceleration& params) {
    std::array<float, 2> values{};
    return ReadPair(ReadFloats(kJogRailParams, values), values, params.velocity, params.acceleration);
}

bool CDobotMagician::WriteJogRailParams(const DobotVelocityAcceleration& params) {
    return WriteFloats(kJogRailParams, Floats<2>({params.velocity, params.acceleration}));
}

bool CDobotMagician::ReadPtpCoordinateParams(DobotPtpCoordinateParams& params) {
    std::array<float, 4> values{};
    if (!ReadFloats(kPtpCoordinateParams, values)) {
        return false;
    }
    params = DobotPtpCoordinateParams{values[0], values[1], values[2], values[3]};
    return true;
}

bool CDobotMagician::WritePtpCoordinateParams(const DobotPtpCoordinateParams& params) {
    return WriteFloats(kPtpCoordinateParams, Floats<4>({params.xyzVelocity, params.rVelocity,
                                                        params.xyzAcceleration, params.rAcceleration}));
}

bool CDobotMagician::ReadPtpJumpParams(DobotJumpParams& params) {
    std::array<float, 2> values{};
    return ReadPair(ReadFloats(kPtpJumpParams, values), values, params.jumpHeight, params.zLimit);
}

bool CDobotMagician::WritePtpJumpParams(const DobotJumpParams& params) {
    return WriteFloats(kPtpJumpParams, Floats<2>({params.jumpHeight, params.zLimit}));
}

bool CDobotMagician::ReadPtpRailParams(DobotVelocityAcceleration& params) {
    std::array<float, 2> values{};
    return ReadPair(ReadFloats(kPtpRailParams, values), values, params.velocity, params.acceleration);
}

bool CDobotMagician::WritePtpRailParams(const DobotVelocityAcceleration& params) {
    return WriteFloats(kPtpRailParams, Floats<2>({params.velocity, params.acceleration}));
}

// The mode byte is followed by x, y, z and r; the answer's queue index is what a caller waits on
// for the move's end.
bool CDobotMagician::QueueMove(uint8_t mode, float x, float y, float z, float r, uint64_t& queuedIndex) {
    CCommandMessage request(kPtpMove, kWriteQueued);
    request.AddUInt8(mode);
    for (const float value : {x, y, z, r}) {
        request.AddFloat(value);
    }
    return ReadQueuedIndex(request, queuedIndex);
}

// The same move request as QueueMove with the rail position appended as a fifth float.
bool CDobotMagician::QueueMoveWithRail(uint8_t mode, float x, float y, float z, float r, float rail,
                                       uint64_t& queuedIndex) {
    CCommandMessage request(kPtpMoveWithRail, kWriteQueued);
    request.AddUInt8(mode);
    for (const float value : {x, y, z, r, rail}) {
        request.AddFloat(value);
    }
    return ReadQueuedIndex(request, queuedIndex);
}

bool CDobotMagician::StartQueue() {
    return WriteOnly(kQueueStart, kWrite);
}

// The owed flag is set before the exchange, so a close during it, or a failed answer, leaves the
// stop to be sent first by the next Open. This is the one exchange here sent urgently, ahead of
// ordinary ones.
bool CDobotMagician::ForceStopQueue() {
    // Owed until it went: when the link is closed for a reconnect, its reopening sends it first.
    m_forceStopOwed.store(true);
    const bool stopped = Exchange(CCommandMessage(kQueueForceStop, kWrite), 0, true).has_value();
    if (stopped) {
        m_forceStopOwed.store(false);
    }
    return stopped;
}

bool CDobotMagician::ClearQueue() {
    return WriteOnly(kQueueClear, kWrite);
}

bool CDobotMagician::ReadQueueIndex(uint64_t& currentIndex) {
    return ReadQueuedIndex(CCommandMessage(kQueueCurrentIndex, kRead), currentIndex);
}

// Ready state alone is not enough: a port flagged lost counts as down.
bool CDobotMagician::IsLinkUp() const {
    return m_serial.GetState() == CSerialComm::kStateReady && !m_serial.IsLost();
}

// Polls the queue index about every millisecond until it reaches queuedIndex. A failed read does
// not end the wait by itself; only a link that went down, a stop request or the timeout does. The
// read comes before the checks, so a read that succeeds past the timeout still returns true.
bool CDobotMagician::WaitForQueuedCommand(uint64_t queuedIndex, uint32_t timeoutMs) {
    const Clock::TimePoint start = ClockNow();
    for (;;) {
        uint64_t current = 0;
        if (ReadQueueIndex(current) && current >= queuedIndex) {
            return true;
        }
        if (!IsLinkUp() || LinkStop::Requested() ||
            ElapsedMilliseconds(start) >= static_cast<int64_t>(timeoutMs)) {
            return false;
        }
        ClockSleep(std::chrono::milliseconds(1));
    }
}

} // namespace orv
