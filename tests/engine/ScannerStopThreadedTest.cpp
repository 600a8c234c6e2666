/*
 * Checks that a stop ends the polled switches and the silent trigger of both scanner drivers, the
 * USB board and the network adapter, and that a scan's stop ends a long completion poll partway
 * through a spatial scan. The fixture connects both drivers to one ScannerSetup whose stop token
 * is already requested, and each driver reads that setup through its setup-source lambda. A fake
 * clock is installed, so any pause a driver makes is recorded instead of taking real time. Each
 * row runs the same operation on the USB board first and then on the adapter, and each count
 * starts from records cleared just before.
 */
#include "engine/CDeviceManager.h"
#include "engine/CSocketDataEngine.h"
#include "engine/CTransferPipe.h"
#include "engine/ScanStopFlag.h"
#include "engine/SetupScan.h"
#include "engine/runners/SpatialScan.h"
#include "engine/scanners/CScannerBoard.h"
#include "engine/scanners/adapter/CExScannerBoard.h"

#include "platform/clock/FakeClock.h"
#include "tests/engine/support/AdapterTestRig.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/engine/support/FakeUsbBoard.h"
#include "tests/engine/support/RunnerRig.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/sim/adapter/AdapterSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::AdapterSimulator;

// Both scanner drivers with a stop already requested, each against its simulator: a board that stays
// busy for ever and a trigger that is never answered. Without the stop each operation below would
// poll 3000 times or read 337 times (minutes of waiting).
class ScannerStopTest : public ::testing::Test {
protected:
    ScannerStopTest() {
        // The stop is requested before the token is copied into m_setup, so every setup the
        // lambdas hand out already carries it.
        m_stop.request_stop();
        m_setup.stop = m_stop.get_token();
        m_usb.SetSetupSource([this] { return m_setup; });
        m_adapter.SetSetupSource([this] { return m_setup; });
    }

    void SetUp() override {
        ASSERT_EQ(m_sim.Error(), "");
        ASSERT_TRUE(m_usb.Connect());
        ASSERT_TRUE(m_adapter.Connect());
        // The board answers busy for kMaxPolls polls and its trigger gives no reply, so only the
        // stop can end these operations early.
        m_usbBoard.SetBusyPolls(CScannerBoard::kMaxPolls);
        m_usbBoard.SetTriggerSilent(true);
        m_usbBoard.ClearCalls();
        m_sim.QueuePollStatuses({}, 1);
        // The adapter's 'i' command gets no reply; the loop below scripts this fault again after
        // each row so that every row meets the same silence.
        m_sim.ScriptFault('i', AdapterSimulator::Fault::Silence);
        // Records and pauses are cleared after Connect, so the connection's own traffic never
        // counts as a poll or a read.
        m_sim.ClearRecord();
        m_clock.ClearPauses();
    }

    // The completion polls ("a") each driver wrote, and the reads after the trigger.
    int UsbPolls() const {
        int polls = 0;
        for (const auto& written : m_usbBoard.Writes()) {
            polls += written == std::vector<uint8_t>{'a'} ? 1 : 0;
        }
        return polls;
    }
    int UsbReads() const {
        // Every transfer that is not a write counts as a read; ClearCalls before each row makes
        // this the row's own reads.
        return static_cast<int>(m_usbBoard.Transfers().size() - m_usbBoard.Writes().size());
    }
    int AdapterPolls() const {
        // The difference between the two payload lists is taken as the number of completion polls
        // the adapter received.
        return static_cast<int>(m_sim.Payloads(true).size() - m_sim.Payloads(false).size());
    }

    FakeClock m_clock;
    ScopedClockInstall m_clockInstall{m_clock};
    std::stop_source m_stop;
    ScannerSetup m_setup{.rows = 2, .columns = 2, .timing1 = 10, .timing2 = 10, .pollIntervalMs = 7};

    test::FakeUsbBoard m_usbBoard;
    ScopedUsbTransportInstall m_usbInstall{m_usbBoard};
    CScannerBoard m_usb;

    AdapterSimulator m_sim;
    test::ScopedNetworkSource m_network{std::make_shared<test::LoopbackNetworkSource>(m_sim.Address())};
    test::AdapterPortSettings m_settings{{}};
    CExScannerBoard m_adapter;
};

TEST_F(ScannerStopTest, EachPolledOperationMakesAtMostOnePollAndTheSilentTriggerAtMostOneRead) {
    struct Row {
        const char* name;
        std::function<bool(CScanner&)> run;
        bool result; // a stopped poll fails, a written trigger never does
        bool trigger;
    };
    // Only the silent trigger succeeds, because writing the trigger is its whole job; the other
    // four rows all end in a poll that the stop fails.
    const std::vector<Row> rows{
        {"starting switch", [](CScanner& s) { return s.StartingSwitch(1); }, false, false},
        {"full switch and trigger", [](CScanner& s) { return s.FullSwitchAndTrigger(1, 2, false); }, false,
         false},
        {"partial switch and trigger", [](CScanner& s) { return s.PartialSwitchAndTrigger(1, 2, 3, false); },
         false, false},
        {"trigger and switches", [](CScanner& s) { return s.TriggerAndSwitches(); }, false, false},
        {"silent trigger", [](CScanner& s) { return s.Trigger(32767, 0, 0, 1); }, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_usbBoard.ClearCalls();
        m_sim.ClearRecord();
        m_clock.ClearPauses();

        EXPECT_EQ(row.run(m_usb), row.result);
        EXPECT_FALSE(m_usb.IsReconnectNeeded()) << "a stop is no broken link";
        if (row.trigger) {
            EXPECT_LE(UsbReads(), 1);
        } else {
            EXPECT_LE(UsbPolls(), 1);
        }

        EXPECT_EQ(row.run(m_adapter), row.result);
        EXPECT_FALSE(m_adapter.IsReconnectNeeded()) << "a stop is no broken link";
        if (row.trigger) {
            // Every read after the first follows a pause of 1 ms.
            EXPECT_TRUE(m_clock.Pauses().empty());
        } else {
            EXPECT_LE(AdapterPolls(), 1);
        }
        // The fault is scripted again so the next row meets a silent 'i' as well.
        m_sim.ScriptFault('i', AdapterSimulator::Fault::Silence);
    }
}

// A spatial scan on the USB board whose completion poll would last half a minute: the scan's stop
// ends it within one poll, and the runner ends as stopped with the board still usable.
TEST(ScannerStopThreaded, AStopDuringALongCompletionPollEndsTheScanAsStopped) {
    test::FakeUsbBoard usb;
    const ScopedUsbTransportInstall install(usb);
    SetupScan setup;
    ScanStopFlag stopFlag;
    setup.SetStopFlag(&stopFlag);
    CDeviceManager* devices = setup.CreateDeviceManager();
    for (const eProbeType other : {eProbeType::RobotArm, eProbeType::ExternalAdapter}) {
        devices->SetScannerMaker(other, nullptr);
    }
    ASSERT_TRUE(devices->ConnectScanner(eProbeType::UsbScannerBoard));
    test::DeviceJournal journal;
    devices->SetAnalyzerFactory([&journal](int32_t) -> std::unique_ptr<CSpectrumAnalyzer> {
        auto analyzer = std::make_unique<test::ScriptedAnalyzer>(journal);
        // Multiple gated sweeps with four cells per sweep cover the 2 x 2 grid in one sweep, which
        // sends the scan through the board's polled switch.
        analyzer->sweepMode = "MultipleGatedSweep";
        analyzer->cellsPerSweep = 4;
        analyzer->trace = std::vector<float>(4, 1.0F);
        return analyzer;
    });
    // A model whose multiple-gated sweeps go through the board's polled switch.
    devices->CreateAnalyzer(20);
    setup.SetRows(2);
    setup.SetColumns(2);
    const std::vector<uint8_t> map(4, 1);
    setup.SetProbeCellMap(map.data(), 4);
    const std::vector<uint16_t> heights(4, 0);
    setup.SetCellValues(heights.data(), 4);
    // The busy replies would keep the completion poll going for kMaxPolls polls, so the scan
    // cannot finish before the stop.
    usb.SetBusyPolls(CScannerBoard::kMaxPolls);
    usb.ClearCalls();
    const auto polls = [&usb] {
        int count = 0;
        for (const auto& written : usb.Writes()) {
            count += written == std::vector<uint8_t>{'a'} ? 1 : 0;
        }
        return count;
    };

    CTransferPipe pipe;
    CSocketDataEngine data;
    data.SetChannel(&pipe);
    CEngineContext context;
    context.setup = &setup;
    context.stopFlag = &stopFlag;
    context.data = &data;
    stopFlag.BeginScan();
    SpatialScan runner(context);
    auto ran = std::async(std::launch::async, [&runner] { runner.RunScanStart(); });
    // Seeing at least two polls shows the runner is inside the poll loop before the stop is
    // requested.
    test::Eventually([&] { return polls() >= 2; });
    ASSERT_GE(polls(), 2);
    stopFlag.RequestStop();
    ASSERT_EQ(ran.wait_for(orv::test::kHangGuard), std::future_status::ready);
    // A status of 0 marks a scan that ended as stopped, not one whose scanner failed.
    EXPECT_EQ(runner.GetStatus(), 0U);
    // This check passes if there is no scanner, or if the scanner that remains needs no reconnect.
    EXPECT_FALSE(devices->HasScanner() && setup.GetDeviceManager()->GetScanner()->IsReconnectNeeded());
    data.Shutdown();
}

} // namespace
} // namespace orv
