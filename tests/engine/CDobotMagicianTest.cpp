/*
 * Runs the arm driver against a simulator process on a serial port and checks the exact packets it
 * sends and how it reads answers. ArmPacket builds the expected bytes from an id, a control byte
 * and little-endian parameters. The first test collects one expected packet per command and
 * compares the whole list with the simulator's record. Other tests inject faults into the
 * simulator's answers and check four things: the receive hunt ends and succeeds or fails as
 * listed, queued waits poll on a fake clock, a wait gives up after five seconds, and a lost or
 * closed port stops every command without hanging.
 */
#include "engine/scanners/CDobotMagician.h"
#include "platform/clock/FakeClock.h"
#include "tests/engine/support/ArmPackets.h"
#include "tests/engine/support/DobotSimulatorProcess.h"
#include "tests/platform/support/HangGuard.h"

#include <functional>
#include <gtest/gtest.h>

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::ArmPacket;
using test::Bytes;
using test::Concat;
using test::DobotSimulatorProcess;
using test::LittleEndianFloats;
using test::LittleEndianUInt32;

// Control byte of a plain write in the expected packets; reads use 0.
constexpr uint8_t kWrite = 1;
// Control byte of a write that joins the arm's command queue and yields a queue index.
constexpr uint8_t kWriteQueued = 3;

class ArmOnSimulator : public ::testing::Test {
protected:
    // The port must open before any test body runs; 115200 is the speed handed to the driver.
    void SetUp() override { ASSERT_TRUE(m_arm.Open(m_simulator.PortName(), 115200)); }

    DobotSimulatorProcess m_simulator;
    CDobotMagician m_arm;
};

TEST_F(ArmOnSimulator, EveryCommandGoesOutByteForByteAndItsAnswerIsRead) {
    std::vector<Bytes> expected;
    // Appends the packet each command is expected to put on the wire, so the final comparison
    // checks order as well as content.
    const auto sent = [&](Bytes packet) { expected.push_back(std::move(packet)); };

    std::string text;
    ASSERT_TRUE(m_arm.ReadSerialNumber(text));
    EXPECT_EQ(text, "DMSIM0042");
    sent(ArmPacket(0, 0));
    ASSERT_TRUE(m_arm.ReadDeviceName(text));
    EXPECT_EQ(text, "QuorlynSim");
    sent(ArmPacket(1, 0));
    DobotVersion version;
    ASSERT_TRUE(m_arm.ReadVersion(version));
    // Packs the three version parts into one number so a single comparison checks them all.
    EXPECT_EQ(version.major * 10000 + version.minor * 100 + version.patch, 30701);
    sent(ArmPacket(2, 0));

    ASSERT_TRUE(m_arm.WriteRailFitted(1));
    sent(ArmPacket(3, kWrite, {1}));
    uint8_t byte = 0;
    ASSERT_TRUE(m_arm.ReadRailFitted(byte));
    EXPECT_EQ(byte, 1);
    sent(ArmPacket(3, 0));

    DobotPose pose;
    ASSERT_TRUE(m_arm.ReadPose(pose));
    EXPECT_EQ(pose.x, 200.0F);
    EXPECT_EQ(pose.z, 50.0F);
    EXPECT_EQ(pose.jointAngle[1], 10.0F);
    EXPECT_EQ(pose.jointAngle[2], 20.0F);
    sent(ArmPacket(10, 0));

    // Has the simulator set alarm byte 3 to 4 before the read.
    m_simulator.Control("alarm 3 4");
    std::array<uint8_t, CDobotMagician::kAlarmBytes> alarms{};
    // Filled with a marker so the test can see the reader overwrite the bytes the arm did not
    // send.
    alarms.fill(0xEE);
    std::size_t alarmCount = 0;
    ASSERT_TRUE(m_arm.ReadAlarms(alarms, alarmCount));
    // The arm reports 32 bytes; the rest of the array, up to index 63, must come back zero.
    EXPECT_EQ(alarmCount, 32U);
    EXPECT_EQ(alarms[3], 4);
    EXPECT_EQ(alarms[63], 0) << "bytes the arm did not send are zero";
    sent(ArmPacket(20, 0));
    ASSERT_TRUE(m_arm.ClearAlarms());
    sent(ArmPacket(20, kWrite));
    ASSERT_TRUE(m_arm.ReadAlarms(alarms, alarmCount));
    EXPECT_EQ(alarms[3], 0);
    sent(ArmPacket(20, 0));

    ASSERT_TRUE(m_arm.WriteHomingPosition({170.5F, -1.0F, 0.0F, 0.0F}));
    sent(ArmPacket(30, kWrite, LittleEndianFloats({170.5F, -1.0F, 0.0F, 0.0F})));
    uint64_t index = 0;
    // Homing is queued: it yields index 1 and sends a four-byte zero parameter.
    ASSERT_TRUE(m_arm.StartHoming(index));
    EXPECT_EQ(index, 1U);
    sent(ArmPacket(31, kWriteQueued, LittleEndianUInt32(0)));

    ASSERT_TRUE(m_arm.WriteTriggerMode(0));
    sent(ArmPacket(40, kWrite, {0}));
    ASSERT_TRUE(m_arm.WriteTriggerOutputEnable(1));
    sent(ArmPacket(41, kWrite, {1}));
    m_simulator.Control("trigger 1");
    ASSERT_TRUE(m_arm.ReadTriggerOutput(byte));
    EXPECT_EQ(byte, 1);
    sent(ArmPacket(42, 0));

    // Each parameter set: written, then read back through the arm.
    DobotEndEffectorOffsets offsets{59.7F, 1.25F, -3.5F};
    ASSERT_TRUE(m_arm.WriteEndEffectorOffsets(offsets));
    sent(ArmPacket(60, kWrite, LittleEndianFloats({59.7F, 1.25F, -3.5F})));
    DobotEndEffectorOffsets offsetsBack;
    ASSERT_TRUE(m_arm.ReadEndEffectorOffsets(offsetsBack));
    EXPECT_EQ(offsetsBack.zBias, -3.5F);
    sent(ArmPacket(60, 0));

    const DobotAxisParams axis{{1, 2, 3, 4}, {5, 6, 7, 8}};
    // Eight floats: the four velocities, then the four accelerations.
    const Bytes axisBytes = LittleEndianFloats({1, 2, 3, 4, 5, 6, 7, 8});
    // Write and read members sharing one layout are paired so one loop can check each set under
    // its own id.
    const std::pair<bool (CDobotMagician::*)(const DobotAxisParams&),
                    bool (CDobotMagician::*)(DobotAxisParams&)>
        axisSets[] = {{&CDobotMagician::WriteJogJointParams, &CDobotMagician::ReadJogJointParams},
                      {&CDobotMagician::WriteJogCoordinateParams, &CDobotMagician::ReadJogCoordinateParams},
                      {&CDobotMagician::WritePtpJointParams, &CDobotMagician::ReadPtpJointParams}};
    const uint8_t axisIds[] = {70, 71, 80};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE((m_arm.*axisSets[i].first)(axis));
        sent(ArmPacket(axisIds[i], kWrite, axisBytes));
        DobotAxisParams back;
        ASSERT_TRUE((m_arm.*axisSets[i].second)(back));
        EXPECT_EQ(back.velocity, axis.velocity);
        EXPECT_EQ(back.acceleration, axis.acceleration);
        sent(ArmPacket(axisIds[i], 0));
    }

    // Two floats, velocity then acceleration, shared by the three pairs below.
    const DobotVelocityAcceleration pair{12.5F, 37.0F};
    const std::pair<bool (CDobotMagician::*)(const DobotVelocityAcceleration&),
                    bool (CDobotMagician::*)(DobotVelocityAcceleration&)>
        pairSets[] = {{&CDobotMagician::WriteJogCommonParams, &CDobotMagician::ReadJogCommonParams},
                      {&CDobotMagician::WriteJogRailParams, &CDobotMagician::ReadJogRailParams},
                      {&CDobotMagician::WritePtpRailParams, &CDobotMagician::ReadPtpRailParams}};
    const uint8_t pairIds[] = {72, 74, 85};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE((m_arm.*pairSets[i].first)(pair));
        sent(ArmPacket(pairIds[i], kWrite, LittleEndianFloats({12.5F, 37.0F})));
        DobotVelocityAcceleration back;
        ASSERT_TRUE((m_arm.*pairSets[i].second)(back));
        EXPECT_EQ(back.velocity, 12.5F);
        EXPECT_EQ(back.acceleration, 37.0F);
        sent(ArmPacket(pairIds[i], 0));
    }

    ASSERT_TRUE(m_arm.WritePtpCoordinateParams({100, 90, 80, 70}));
    sent(ArmPacket(81, kWrite, LittleEndianFloats({100, 90, 80, 70})));
    DobotPtpCoordinateParams coordinates;
    ASSERT_TRUE(m_arm.ReadPtpCoordinateParams(coordinates));
    EXPECT_EQ(coordinates.rAcceleration, 70.0F);
    sent(ArmPacket(81, 0));
    ASSERT_TRUE(m_arm.WritePtpJumpParams({20, 110}));
    sent(ArmPacket(82, kWrite, LittleEndianFloats({20, 110})));
    DobotJumpParams jump;
    ASSERT_TRUE(m_arm.ReadPtpJumpParams(jump));
    EXPECT_EQ(jump.zLimit, 110.0F);
    sent(ArmPacket(82, 0));

    // Queue indices rise by one per queued command: homing took 1, and the two moves take 2 and 3.
    // Each parameter list starts with the byte 1 passed first, followed by the coordinates as
    // floats.
    ASSERT_TRUE(m_arm.QueueMove(1, 10.5F, -20.25F, -60.0F, 0.0F, index));
    EXPECT_EQ(index, 2U);
    sent(ArmPacket(84, kWriteQueued, Concat({{1}, LittleEndianFloats({10.5F, -20.25F, -60.0F, 0.0F})})));
    ASSERT_TRUE(m_arm.QueueMoveWithRail(1, 64.0F, 7.5F, -20.0F, 0.0F, 300.0F, index));
    EXPECT_EQ(index, 3U);
    sent(ArmPacket(86, kWriteQueued, Concat({{1}, LittleEndianFloats({64.0F, 7.5F, -20.0F, 0.0F, 300.0F})})));

    // Force-stop, clear and start each go out as plain writes with no parameters.
    ASSERT_TRUE(m_arm.ForceStopQueue());
    sent(ArmPacket(242, kWrite));
    ASSERT_TRUE(m_arm.ClearQueue());
    sent(ArmPacket(245, kWrite));
    ASSERT_TRUE(m_arm.StartQueue());
    sent(ArmPacket(240, kWrite));
    ASSERT_TRUE(m_arm.ReadQueueIndex(index));
    EXPECT_EQ(index, 3U) << "a cleared queue stands at its last index";
    sent(ArmPacket(246, 0));

    // Every packet, in order, must equal the expected list, and no stray bytes may have reached
    // the simulator.
    EXPECT_EQ(m_simulator.Packets(), expected);
    EXPECT_EQ(m_simulator.Junk(), 0U);
}

// Each case runs on a simulator of its own: a spoilt answer may leave bytes behind.
TEST(ArmReceiveHunt, FindsTheAnswerBehindNoiseAndFalseStartsAndFailsOnForeignOrShortAnswers) {
    // One fault script for the simulator, and whether ReadPose should still succeed after it.
    struct Case {
        const char* fault;
        bool answered;
    };
    const Case cases[] = {
        {"raw 0102030405FF00", true}, // noise before the header
        {"raw AA", true},             // a lone header byte
        {"raw AAAAAB", true},         // a length of 0xAA or more
        {"raw AAAA01", true},         // a length below 2
        {"raw AAAA0503", true},       // a false start that would swallow the real header
        {"bad-checksum", true},       // a spoilt copy first
        {"foreign", true},            // another id, skipped once
        {"noise 2000", false},        // no packet within the hunt's limit
        {"foreign2", false},          // two other ids: not read as the answer
        {"short", false},             // one parameter byte short
        {"silence", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        DobotSimulatorProcess simulator;
        CDobotMagician arm;
        ASSERT_TRUE(arm.Open(simulator.PortName(), 115200));
        simulator.Fault(c.fault);
        DobotPose pose;
        // Guards the call so a hunt that never ends fails the case instead of hanging the run.
        test::RunsToItsEnd([&] { EXPECT_EQ(arm.ReadPose(pose), c.answered); }, "the hunt did not end");
        // Only an answered read is checked against the simulator's pose.
        if (c.answered) {
            EXPECT_EQ(pose.x, 200.0F);
            EXPECT_EQ(pose.jointAngle[3], 0.0F);
        }
    }
}

TEST_F(ArmOnSimulator, AnAnswerWithTooFewBytesForItsReaderFails) {
    // The fault is set again before the second read so each reader meets a short answer; both
    // reads must fail.
    m_simulator.Fault("short");
    uint64_t index = 0;
    EXPECT_FALSE(m_arm.ReadQueueIndex(index));
    m_simulator.Fault("short");
    DobotVersion version;
    EXPECT_FALSE(m_arm.ReadVersion(version));
}

TEST_F(ArmOnSimulator, QueuedWaitReachesItsIndex) {
    FakeClock clock;
    ScopedClockInstall install(clock);
    // Each queued move takes 20 ms of simulated motion, so the wait has to poll until the index is
    // reached.
    m_simulator.SetMotionMs(20);
    uint64_t first = 0;
    uint64_t second = 0;
    ASSERT_TRUE(m_arm.QueueMove(1, 150, 10, 20, 0, first));
    ASSERT_TRUE(m_arm.QueueMove(1, 160, 10, 20, 0, second));
    EXPECT_EQ(second, first + 1);
    // Waits on the later index; the pose check below shows the last move has run.
    ASSERT_TRUE(m_arm.WaitForQueuedCommand(second));
    EXPECT_LT(clock.TotalPaused(), 5000ms);
    // Every pause in the wait is 1 ms on the fake clock.
    for (const Clock::Duration pause : clock.Pauses()) {
        EXPECT_EQ(pause, 1ms);
    }
    DobotPose pose;
    ASSERT_TRUE(m_arm.ReadPose(pose));
    EXPECT_EQ(pose.x, 160.0F) << "the pose is the last move's";
}

TEST_F(ArmOnSimulator, QueuedWaitTimesOutAfterFiveSecondsOnTheClock) {
    FakeClock clock;
    ScopedClockInstall install(clock);
    // With the queue stopped the move never runs, so the wait can only end by timing out.
    ASSERT_TRUE(m_arm.ForceStopQueue());
    uint64_t index = 0;
    ASSERT_TRUE(m_arm.QueueMove(1, 150, 10, 20, 0, index));
    // Drops earlier packets so only the wait's polls are counted below.
    m_simulator.ClearRecord();
    const auto start = clock.Now();
    EXPECT_FALSE(m_arm.WaitForQueuedCommand(index));
    // On the fake clock the timeout is exact: the paused time adds up to 5000 ms.
    EXPECT_EQ(clock.Now() - start, 5000ms);
    const std::size_t polls = m_simulator.Packets().size();
    EXPECT_EQ(polls, clock.Pauses().size() + 1) << "one poll of id 246 per pause, and the last one";
}

TEST_F(ArmOnSimulator, ALostPortEndsTheQueuedWaitAndEveryCommandAtOnce) {
    FakeClock clock;
    ScopedClockInstall install(clock);
    ASSERT_TRUE(m_arm.ForceStopQueue());
    uint64_t index = 0;
    ASSERT_TRUE(m_arm.QueueMove(1, 150, 10, 20, 0, index));
    // The simulator hangs up while the queued move is pending.
    m_simulator.Fault("hangup");
    EXPECT_FALSE(m_arm.WaitForQueuedCommand(index));
    EXPECT_TRUE(m_arm.GetSerialComm().IsLost());
    // The loss ends the wait almost at once, well before the five-second limit.
    EXPECT_LT(clock.TotalPaused(), 100ms);
    DobotPose pose;
    // After the loss a read must fail and must not block.
    test::RunsToItsEnd([&] { EXPECT_FALSE(m_arm.ReadPose(pose)); }, "the read on the lost port did not end");
}

TEST_F(ArmOnSimulator, NothingIsSentOnAClosedLink) {
    // Closes before any command; each entry point below must fail without writing to the port.
    m_arm.Close();
    DobotPose pose;
    EXPECT_FALSE(m_arm.ReadPose(pose));
    // The raw exchange also returns no answer on a closed link.
    EXPECT_FALSE(m_arm.SendAndAwait(CCommandMessage(10, 0)).has_value());
    EXPECT_FALSE(m_arm.WaitForQueuedCommand(1));
    EXPECT_TRUE(m_simulator.Packets().empty());
}

} // namespace
} // namespace orv
