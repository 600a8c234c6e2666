#include "analyzers/CInstrumentInfo.h"
#include "app/CMainFrame.h"
#include "app/CommandButtonsPastModal.h"
#include "dialogs/CStopScanWindow.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineObjects.h"
#include "engine/SetupScan.h"
#include "engine/scanners/CDOBOTEngine.h"
#include "engine/scanners/CScannerBot.h"
#include "support/ProjectFrameFixture.h"
#include "tests/engine/support/ArmPackets.h"
#include "tests/engine/support/ArmSettingsFixture.h"
#include "tests/engine/support/DobotSimulatorProcess.h"
#include "tests/platform/support/HangGuard.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

using test::ArmPacket;
using test::Bytes;
using testing::ProjectFrameFixture;

constexpr uint8_t kWrite = 1;

// The frame's own engine drives the arm simulator on its pseudo-terminal; the engine link records the
// runs, so whatever reaches the simulator came from the command itself.
class MainFrameArmResetThreadedTest : public ProjectFrameFixture {
protected:
    void SetUp() override {
        m_simulator.SetMotionMs(0);
        {
            const test::ArmSettingsFixture armSettings(m_simulator.PortName());
            // The calibration the connect offers is declined: the arm stays where it is.
            m_environment.GetPrompt().Script(PromptAnswer::Cancel);
            ASSERT_TRUE(Manager().ConnectScanner(eProbeType::RobotArm));
        }
        ASSERT_NE(dynamic_cast<CScannerBot*>(Manager().GetScanner()), nullptr);
        GetInstrumentInfo().SetProbeType(eProbeType::RobotArm);

        CChildFrame* frame = NewProject();
        ASSERT_NE(frame, nullptr);
        CViewTreeWidget& tree = Tree(*frame);
        tree.SelectTreeNode(tree.GetRootItem());
        ASSERT_TRUE(m_frame->OnCommand(32809));
        m_engine.state = 2;
        m_engine.onRun = [this] { m_atRun.push_back(m_simulator.Packets()); };
        m_simulator.ClearRecord();
    }

    void TearDown() override {
        // The arm's port is closed while the simulator still answers it.
        if (dynamic_cast<CScannerBot*>(Manager().GetScanner()) != nullptr) {
            ReplaceArmWithNoScanner();
        }
        GetInstrumentInfo().SetProbeType(eProbeType::NoScanner);
    }

    CDeviceManager& Manager() { return *m_frame->GetEngineObjects()->GetSetupScan().GetDeviceManager(); }

    void ReplaceArmWithNoScanner() {
        for (const eProbeType type :
             {eProbeType::UsbScannerBoard, eProbeType::RobotArm, eProbeType::ExternalAdapter}) {
            Manager().SetScannerMaker(type, nullptr);
        }
        Manager().SetNoScannerFallbackSource([] { return true; });
        ASSERT_TRUE(Manager().ConnectScanner(eProbeType::NoScanner));
        ASSERT_EQ(dynamic_cast<CScannerBot*>(Manager().GetScanner()), nullptr);
    }

    // The simulator's record once it holds `count` packets (bounded), else as it is then.
    std::vector<Bytes> RecordOf(size_t count) {
        std::vector<Bytes> packets;
        testing::ProcessEventsUntil([&] {
            packets = m_simulator.Packets();
            return packets.size() >= count;
        });
        return packets;
    }

    // The scan thread holding the devices for its cell, on a thread of its own, until Release. What the
    // window does meanwhile is judged by order: a call that waited for the devices would return only
    // after the holder gave them up, which it does on its own only after a minute, far past any load.
    class DeviceHolder {
    public:
        explicit DeviceHolder(CDeviceManager& manager) {
            std::promise<void> held;
            m_thread = std::thread([this, &manager, &held, released = m_release.get_future()] {
                const auto devices = manager.LockDevices();
                held.set_value();
                if (released.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
                    m_gaveUp = true;
                }
            });
            held.get_future().wait();
        }
        ~DeviceHolder() { Release(); }
        DeviceHolder(const DeviceHolder&) = delete;
        DeviceHolder& operator=(const DeviceHolder&) = delete;

        // Whether the devices are still held as the holder was told (not given up on its own).
        bool StillHeld() const { return m_thread.joinable() && !m_gaveUp.load(); }
        void Release() {
            if (m_thread.joinable()) {
                m_release.set_value();
                m_thread.join();
            }
        }

    private:
        std::promise<void> m_release;
        std::atomic<bool> m_gaveUp{false};
        std::thread m_thread;
    };

    test::DobotSimulatorProcess m_simulator;
    // The simulator's record at each run the engine link was asked for.
    std::vector<std::vector<Bytes>> m_atRun;
};

// Alarms cleared, the queue emptied and started again: the arm takes the run's moves from a clean queue.
const std::vector<Bytes> kQueueReset = {ArmPacket(20, kWrite), ArmPacket(245, kWrite),
                                        ArmPacket(240, kWrite)};

TEST_F(MainFrameArmResetThreadedTest, BothScanCommandsResetTheArmQueueBeforeTheRun) {
    for (const uint32_t command : {CMainFrame::kScanCommand, CMainFrame::kScanContinuouslyCommand}) {
        SCOPED_TRACE(command);
        m_atRun.clear();
        m_engine.runs.clear();
        m_simulator.ClearRecord();
        ASSERT_TRUE(m_frame->OnCommand(command));
        ASSERT_EQ(m_engine.runs.size(), 1U);
        EXPECT_EQ(m_engine.runs[0].second, command == CMainFrame::kScanContinuouslyCommand);
        // The reset goes on the arm's own thread; the run's first move waits for it (engine tests).
        EXPECT_EQ(RecordOf(kQueueReset.size()), kQueueReset) << "the reset alone reaches the arm";
    }
    EXPECT_EQ(m_simulator.Junk(), 0U);
}

// The arm answers nothing at all. The window never waits for it: the STOP window's stop and the scan
// commands' queue reset return while the arm's stop is still unanswered, the force stop reaches the
// arm, and once the arm has not confirmed the stop after every attempt, the window says so.
TEST_F(MainFrameArmResetThreadedTest, AFrozenArmNeverHoldsTheWindowAndItsUnconfirmedStopIsShown) {
    m_simulator.Freeze(true);
    m_frame->ShowScanStatus(-2);
    auto* window = dynamic_cast<CStopScanWindow*>(m_frame->GetStopScanFrame());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), static_cast<QWidget*>(&*m_frame))
        << "owned by the main window, above it";
    window->SetStoppedPause(std::chrono::milliseconds(0));
    window->EmergencyStop();
    // Returned before the arm's stop was settled either way: nothing waited for the arm.
    EXPECT_EQ(window->GetArmStop(), CStopScanWindow::ArmStop::kWaiting);
    const std::vector<Bytes> record = RecordOf(1);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record[0], ArmPacket(242, kWrite));

    ASSERT_TRUE(m_frame->OnCommand(CMainFrame::kScanCommand));
    EXPECT_EQ(window->GetArmStop(), CStopScanWindow::ArmStop::kWaiting)
        << "the scan command's queue reset waited for the frozen arm";

    const auto texts = [this] { return m_environment.GetPrompt().Texts(); };
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] { return window->GetArmStop() != CStopScanWindow::ArmStop::kWaiting; }, orv::test::kHangGuard));
    EXPECT_EQ(window->GetArmStop(), CStopScanWindow::ArmStop::kNotConfirmed);
    const std::vector<std::string> shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), CStopScanWindow::kArmNotConfirmedText), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), CStopScanWindow::kStoppedText), shown.end());
    const std::vector<Bytes> packets = m_simulator.Packets();
    EXPECT_EQ(std::count(packets.begin(), packets.end(), ArmPacket(242, kWrite)),
              CDOBOTEngine::kStopAttempts);
    m_simulator.Freeze(false);
}

TEST_F(MainFrameArmResetThreadedTest, NoResetForAnotherProbeTypeOrAnotherScanner) {
    // The arm is attached but the probe type is the scanner board's: the queue is left alone. The pose
    // query after the command is answered only once everything sent before it was.
    GetInstrumentInfo().SetProbeType(eProbeType::UsbScannerBoard);
    ASSERT_TRUE(m_frame->OnCommand(CMainFrame::kScanCommand));
    ASSERT_EQ(m_engine.runs.size(), 1U);
    float x = 0;
    float y = 0;
    float z = 0;
    float r = 0;
    ASSERT_TRUE(Manager().GetArmPose(x, y, z, r));
    EXPECT_EQ(RecordOf(1), std::vector<Bytes>{ArmPacket(10, 0)});
    ASSERT_EQ(m_atRun.size(), 1U);
    EXPECT_TRUE(m_atRun[0].empty());

    // Probe type 2 with another scanner attached: the run goes ahead without any reset.
    ReplaceArmWithNoScanner();
    GetInstrumentInfo().SetProbeType(eProbeType::RobotArm);
    m_simulator.ClearRecord();
    ASSERT_TRUE(m_frame->OnCommand(CMainFrame::kScanCommand));
    ASSERT_EQ(m_engine.runs.size(), 2U);
    EXPECT_TRUE(m_simulator.Packets().empty());
}

TEST_F(MainFrameArmResetThreadedTest, TheStopWindowForceStopsTheArmWhileAnotherThreadHoldsTheDevices) {
    // The scan thread holds the devices for its cell; the emergency stop must not wait for it: it
    // returns, and its force stop reaches the arm, while the devices are still held.
    std::optional<DeviceHolder> holder(std::in_place, Manager());
    m_frame->ShowScanStatus(-2);
    auto* window = dynamic_cast<CStopScanWindow*>(m_frame->GetStopScanFrame());
    ASSERT_NE(window, nullptr);
    window->SetStoppedPause(std::chrono::milliseconds(0));
    m_simulator.ClearRecord();
    window->EmergencyStop();
    EXPECT_TRUE(holder->StillHeld()) << "the stop returned only once the devices were given up";
    const std::vector<Bytes> record = RecordOf(1);
    EXPECT_TRUE(holder->StillHeld()) << "the force stop reached the arm only once the devices were given up";
    holder.reset();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record[0], ArmPacket(242, kWrite)) << "the queue's force stop first";
    // Then, on the arm's own thread, the reset that ends the stop.
    std::vector<Bytes> stopped{ArmPacket(242, kWrite)};
    stopped.insert(stopped.end(), kQueueReset.begin(), kQueueReset.end());
    EXPECT_EQ(RecordOf(stopped.size()), stopped);
    // The queue reset before a run is refused at once while the devices are held, never waited for.
    holder.emplace(Manager());
    m_simulator.ClearRecord();
    ASSERT_TRUE(m_frame->OnCommand(CMainFrame::kScanCommand));
    EXPECT_TRUE(holder->StillHeld()) << "the queue reset waited for the devices";
    holder.reset();
    float x = 0;
    float y = 0;
    float z = 0;
    float r = 0;
    ASSERT_TRUE(Manager().GetArmPose(x, y, z, r));
    EXPECT_EQ(RecordOf(1), std::vector<Bytes>{ArmPacket(10, 0)}) << "no queue reset reached the arm";
}

// A core button event (4 press, 5 release) of the left button as the X server sends it.
std::vector<uint8_t> CoreButtonEvent(uint8_t type, uint32_t window, int16_t x, int16_t y) {
    std::vector<uint8_t> bytes(32, 0);
    bytes[0] = type;
    bytes[1] = 1;
    std::memcpy(bytes.data() + 12, &window, sizeof window);
    std::memcpy(bytes.data() + 24, &x, sizeof x);
    std::memcpy(bytes.data() + 26, &y, sizeof y);
    return bytes;
}

// The STOP window's click under every kind of modal window the user may have open during an arm scan:
// the toolkit drops it as it drops every click on a blocked window, so the window system's own events
// are read; the arm's queue is force-stopped each time.
TEST_F(MainFrameArmResetThreadedTest, AClickOnTheStopWindowStopsTheArmUnderEveryKindOfModalWindow) {
    struct Row {
        const char* what;
        std::function<QDialog*()> open;
    };
    const std::vector<Row> rows = {
        {"a settings sheet, modal to the program",
         [&] {
             auto* sheet = new QDialog(m_frame.get());
             sheet->setWindowModality(Qt::ApplicationModal);
             sheet->show();
             return sheet;
         }},
        {"a dialog, modal to the main window",
         [&] {
             auto* dialog = new QDialog(m_frame.get());
             dialog->open();
             return static_cast<QDialog*>(dialog);
         }},
        {"a box",
         [&] {
             auto* box = new QMessageBox(QMessageBox::Question, "Question", "Go on?",
                                         QMessageBox::Yes | QMessageBox::No, m_frame.get());
             box->setWindowModality(Qt::ApplicationModal);
             box->show();
             return static_cast<QDialog*>(box);
         }},
        {"a window with no owner, modal to the program",
         [&] {
             auto* about = new QDialog(nullptr);
             about->setWindowModality(Qt::ApplicationModal);
             about->show();
             return about;
         }},
    };
    CommandButtonsPastModal* reader = m_frame->GetStopControlsPastModal();
    ASSERT_NE(reader, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_frame->ShowScanStatus(-2);
        auto* window = dynamic_cast<CStopScanWindow*>(m_frame->GetStopScanFrame());
        ASSERT_NE(window, nullptr);
        window->SetStoppedPause(std::chrono::milliseconds(0));
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return window->isVisible(); }));
        std::unique_ptr<QDialog> modal(row.open());
        ASSERT_TRUE(
            testing::ProcessEventsUntil([&] { return QApplication::activeModalWidget() == modal.get(); }));
        m_simulator.ClearRecord();
        const auto id = static_cast<uint32_t>(window->internalWinId());
        ASSERT_NE(id, 0U);
        const QPoint centre = window->rect().center();
        for (const uint8_t type : {uint8_t{4}, uint8_t{5}}) {
            std::vector<uint8_t> event =
                CoreButtonEvent(type, id, static_cast<int16_t>(centre.x()), static_cast<int16_t>(centre.y()));
            reader->nativeEventFilter("xcb_generic_event_t", event.data(), nullptr);
        }
        EXPECT_TRUE(window->IsStopped());
        // The queue's force stop, then the reset that ends it (all of it in, before the next row).
        std::vector<Bytes> stopped{ArmPacket(242, kWrite)};
        stopped.insert(stopped.end(), kQueueReset.begin(), kQueueReset.end());
        EXPECT_EQ(RecordOf(stopped.size()), stopped);
        modal.reset();
    }
}

} // namespace
} // namespace orv
