#include "engine/CDeviceManager.h"

#include "engine/scanners/CDOBOTEngine.h"
#include "engine/scanners/CScannerBot.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/engine/support/ArmSettingsFixture.h"
#include "tests/engine/support/DobotSimulatorProcess.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace orv {
namespace {

class CDeviceManagerArmThreadedTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_simulator.SetMotionMs(0);
        ASSERT_TRUE(m_manager.ConnectScanner(eProbeType::RobotArm));
        ASSERT_NE(dynamic_cast<CScannerBot*>(m_manager.GetScanner()), nullptr);
    }

    // Whether the simulator has received a queued move to `x`.
    bool MoveQueuedTo(float x) {
        for (const std::vector<uint8_t>& packet : m_simulator.Packets()) {
            float value = 0;
            if (packet[3] == 84 && packet.size() >= 10) {
                std::memcpy(&value, packet.data() + 6, sizeof value);
                if (value == x) {
                    return true;
                }
            }
        }
        return false;
    }

    test::DobotSimulatorProcess m_simulator;
    test::ArmSettingsFixture m_settings{m_simulator.PortName()};
    ScopedPromptInstall m_promptInstall{std::make_shared<ScriptedPrompt>(PromptAnswer::Cancel)};
    test::LogCapture m_log;
    CDeviceManager m_manager;
};

TEST_F(CDeviceManagerArmThreadedTest, TheEmergencyStopReachesTheArmInTheMiddleOfAMove) {
    // The move never ends by itself: only the stop can end the wait.
    m_simulator.SetMotionMs(1000000);
    m_manager.SetScanRunning(true);
    auto switched = std::async(std::launch::async, [this] { return m_manager.SwitchToCell(6, 9); });
    const float targetX = 6 * 7.5F + 3.75F + 64.0F;
    for (int look = 0; look < 100000 && !MoveQueuedTo(targetX); ++look) {
    }
    ASSERT_TRUE(MoveQueuedTo(targetX));
    ASSERT_TRUE(m_manager.StopArm());
    EXPECT_FALSE(switched.get()) << "the probe never reached the cell";
    EXPECT_FALSE(m_manager.GetScanner()->IsReconnectNeeded());
    m_manager.SetScanRunning(false);

    // The moves from outside are refused while another thread holds the devices.
    m_simulator.SetMotionMs(0);
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        const auto lock = m_manager.LockDevices();
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    EXPECT_FALSE(m_manager.MoveArmTo(200.0F, 0.0F, 40.0F, 0.0F));
    EXPECT_TRUE(m_log.Has("Moving the arm refused: the devices are busy."));
    float x = 0;
    float y = 0;
    float z = 0;
    float r = 0;
    EXPECT_TRUE(m_manager.GetArmPose(x, y, z, r)) << "the pose needs only the link";
    release.set_value();
    holder.join();
    EXPECT_TRUE(m_manager.MoveArmTo(200.0F, 0.0F, 40.0F, 0.0F));
}

TEST_F(CDeviceManagerArmThreadedTest, APosePollerMeetsMovesReconnectsAndAReplacedScannerWithWholePackets) {
    std::atomic<bool> polling{true};
    std::atomic<int> poses{0};
    std::thread poller([&] {
        while (polling.load()) {
            float x = 0;
            float y = 0;
            float z = 0;
            float r = 0;
            if (m_manager.GetArmPose(x, y, z, r)) {
                ++poses;
                poses.notify_all();
            }
            uint16_t row = 0;
            uint16_t column = 0;
            m_manager.GetCellAtPosition(x, y, row, column);
        }
    });
    poses.wait(0);
    for (int cell = 0; cell < 10; ++cell) {
        EXPECT_TRUE(m_manager.SwitchToCell(static_cast<uint16_t>(cell), static_cast<uint16_t>(cell + 1)));
    }
    // An alarm fails a move; the reconnect before the next command reopens the link under the poller.
    m_simulator.Control("movealarm 1 1");
    EXPECT_FALSE(m_manager.SwitchToCell(12, 12));
    ASSERT_TRUE(m_manager.GetScanner()->IsReconnectNeeded());
    m_manager.ReconnectScannerIfNeeded();
    EXPECT_FALSE(m_manager.GetScanner()->IsReconnectNeeded());
    EXPECT_TRUE(m_manager.SwitchToCell(13, 13)) << ::testing::PrintToString(m_log.Lines());
    // Replaced twice while the poller runs: the driver it uses is never freed under it.
    ASSERT_TRUE(m_manager.ConnectScanner(eProbeType::RobotArm));
    ASSERT_TRUE(m_manager.ConnectScanner(eProbeType::RobotArm));
    EXPECT_TRUE(m_manager.SwitchToCell(14, 14));
    polling.store(false);
    poller.join();
    EXPECT_GT(poses.load(), 0);
    EXPECT_EQ(m_simulator.Junk(), 0U);
}

TEST_F(CDeviceManagerArmThreadedTest, TheStopReachesTheArmAtOnceWhileTheDevicesAreHeldAndTheScannerReplaced) {
    // Held until released, or a minute at most: a stop that waited for the devices would return only
    // once the holder gave them up on its own, which the flag then tells.
    std::promise<void> held;
    std::promise<void> release;
    std::atomic<bool> gaveUp{false};
    std::thread holder([&] {
        const auto devices = m_manager.LockDevices();
        held.set_value();
        if (release.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
            gaveUp = true;
        }
    });
    held.get_future().wait();
    // A connect waits for the devices, then replaces the arm while the stops go on.
    auto replaced =
        std::async(std::launch::async, [this] { return m_manager.ConnectScanner(eProbeType::RobotArm); });
    m_simulator.ClearRecord();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_manager.StopArm());
    std::vector<std::vector<uint8_t>> packets;
    while (packets.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        packets = m_simulator.Packets();
    }
    EXPECT_FALSE(gaveUp.load()) << "the stop reached the arm only once the devices were given up";
    release.set_value();
    holder.join();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets[0][3], 242) << "the queue's force stop";
    while (replaced.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        m_manager.StopArm();
    }
    EXPECT_TRUE(replaced.get());
    EXPECT_TRUE(m_manager.StopArm());
    EXPECT_EQ(m_simulator.Junk(), 0U);
}

// The arm leaves one exchange of a reconnect unanswered (the reconnect waits a second for it): the
// emergency stop still reaches the arm while that exchange waits. The reconnect holds no lock
// the stop takes, and the link lets the stop's force stop go ahead of the exchange that waits.
TEST_F(CDeviceManagerArmThreadedTest, TheEmergencyStopReachesTheArmWhileAReconnectWaitsForASilentArm) {
    const auto sawPacket = [this](uint8_t id) {
        const std::vector<std::vector<uint8_t>> packets = m_simulator.Packets();
        return std::any_of(packets.begin(), packets.end(), [id](const std::vector<uint8_t>& packet) {
            return packet.size() > 3 && packet[3] == id;
        });
    };
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // An alarm fails a move: the next command reconnects first.
        m_simulator.Control("movealarm 1 1");
        EXPECT_FALSE(m_manager.SwitchToCell(12, 12));
        ASSERT_TRUE(m_manager.GetScanner()->IsReconnectNeeded());
        m_simulator.ClearRecord();
        m_simulator.Fault("silence");
        auto reconnected = std::async(std::launch::async, [this] { m_manager.ReconnectScannerIfNeeded(); });
        // The reconnect's first exchange is at the arm, which does not answer it.
        const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
        while (m_simulator.Packets().empty() && std::chrono::steady_clock::now() < deadline) {
        }
        ASSERT_FALSE(m_simulator.Packets().empty());

        // The click: the stop has gone out and been answered when it returns, while the reconnect
        // still waits its second for the silent arm.
        EXPECT_TRUE(m_manager.StopArm());
        EXPECT_NE(reconnected.wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << "the stop waited for the reconnect's exchange";
        while (!sawPacket(242) && std::chrono::steady_clock::now() < deadline) {
        }
        EXPECT_TRUE(sawPacket(242)) << "the queue's force stop reached the arm";
        reconnected.get();
        EXPECT_FALSE(m_manager.GetScanner()->IsReconnectNeeded());
    }
    EXPECT_EQ(m_simulator.Junk(), 0U);
}

// The window's arm operations return at once whatever the arm does; the force stop reaches the link
// before the stop's outcome, also while a reset waits for the arm's answer (the stop cuts it and goes first),
// is tried again while the arm does not confirm it, and the caller is told the outcome on the arm's own
// thread. The reset that follows the stop reaches the arm, and a move asked after a reset waits until the
// reset is on the link, so the reset never clears the move from the arm's queue.
TEST_F(CDeviceManagerArmThreadedTest, TheStopAndTheResetNeverWaitForTheArmAndTellWhetherTheStopWasConfirmed) {
    const auto count = [this](uint8_t id) {
        const std::vector<std::vector<uint8_t>> packets = m_simulator.Packets();
        return std::count_if(packets.begin(), packets.end(), [id](const std::vector<uint8_t>& packet) {
            return packet.size() > 3 && packet[3] == id;
        });
    };
    const auto waitFor = [](const std::function<bool()>& condition) {
        return test::Eventually(condition, orv::test::kHangGuard);
    };
    struct Case {
        bool frozen;
        bool confirmed;
        long forceStops;
    };
    for (const Case& arm : {Case{false, true, 1}, Case{true, false, CDOBOTEngine::kStopAttempts}}) {
        SCOPED_TRACE(arm.frozen ? "a frozen arm" : "an answering arm");
        m_simulator.Freeze(arm.frozen);
        m_simulator.ClearRecord();
        // A reset asked just before is talking to the arm (on a frozen arm: waiting for its answer).
        ASSERT_TRUE(m_manager.ResetArmQueue());
        ASSERT_TRUE(waitFor([&] { return count(20) > 0; }));
        std::promise<bool> told;
        std::atomic<std::thread::id> toldOn{};
        std::future<bool> answer = told.get_future();
        ASSERT_TRUE(m_manager.StopArm([&](bool confirmed) {
            toldOn.store(std::this_thread::get_id());
            told.set_value(confirmed);
        }));
        // A frozen arm's outcome comes only after every attempt: the call returned before it.
        if (arm.frozen) {
            EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready)
                << "the stop waited";
        }
        EXPECT_TRUE(waitFor([&] { return count(242) > 0; }));
        // A second window operation meanwhile does not wait either.
        EXPECT_TRUE(m_manager.ResetArmQueue());
        if (arm.frozen) {
            EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready)
                << "the force stop or the reset waited for the frozen arm";
        }

        ASSERT_EQ(answer.wait_for(orv::test::kHangGuard), std::future_status::ready);
        EXPECT_EQ(answer.get(), arm.confirmed);
        EXPECT_NE(toldOn.load(), std::this_thread::get_id());
        EXPECT_EQ(count(242), arm.forceStops);
        // The resets (the stop's own and the one asked after it) reach the arm after the stop, and
        // before the next move, which then ends.
        m_simulator.Freeze(false);
        EXPECT_TRUE(m_manager.MoveArmTo(200.0F, 0.0F, 40.0F, 0.0F));
        EXPECT_GT(count(240), 0);
    }

    // A reset, then at once a move: the move's commands reach the arm after the reset's, and it ends.
    m_simulator.ClearRecord();
    ASSERT_TRUE(m_manager.ResetArmQueue());
    EXPECT_TRUE(m_manager.MoveArmTo(200.0F, 0.0F, 40.0F, 0.0F));
    std::vector<uint8_t> ids;
    for (const std::vector<uint8_t>& packet : m_simulator.Packets()) {
        if (packet[3] == 20 || packet[3] == 245 || packet[3] == 240 || packet[3] == 84) {
            ids.push_back(packet[3]);
        }
    }
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(std::vector<uint8_t>(ids.begin(), ids.begin() + std::min<std::ptrdiff_t>(4, std::ssize(ids))),
              (std::vector<uint8_t>{20, 245, 240, 84}));
    EXPECT_EQ(m_simulator.Junk(), 0U);
}

} // namespace
} // namespace orv
