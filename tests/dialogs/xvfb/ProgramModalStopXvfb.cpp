// The real program under a desktop's window manager (openbox), its keys typed on the X server's
// keyboard (XTest), which delivers them to the window that has the input focus: during a continuous
// run, Shift+F5 typed in a modal window (a node's settings sheet opened by Alt+Return, the About box,
// the description dialog, the box a close raises while the run goes on) ends the run, which never
// ends by itself, as stopped, with no sweep measured after it, and the box keeps its own answer; F5 and
// Ctrl+F5 typed there, and with the File menu open, start nothing. During a scan of the robot arm (its
// simulator on a pseudo-terminal), a click on the arm's STOP window under such a window force-stops the
// arm, and no move reaches it after that.

#include "analyzers/CInstrumentInfo.h"
#include "app/CDlgScanDataDescription.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CMainToolBar.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "core/TypeIds.h"
#include "core/WriteRegistryString.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CScanDataDescriptionDialog.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "dialogs/CStopScanWindow.h"
#include "engine/scanners/CDOBOTEngine.h"
#include "engine/scanners/CScannerBot.h"
#include "platform/log/InformationLog.h"
#include "platform/registry/SettingsStore.h"
#include "platform/serial/SerialPortSearch.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "protocol/QUIBBStateController.h"
#include "tests/app/support/ProgramUnderWindowManager.h"
#include "tests/dialogs/support/ScannedMap.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/engine/support/DobotSimulatorProcess.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/platform/support/RunsAsked.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Run = QUIBBStateController;
constexpr int kSheetTries = 10;

class ProgramModalStopXvfb : public testing::ProgramUnderWindowManagerTest {
protected:
    void SetUp() override {
        ProgramUnderWindowManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        CSettingsSheetMaker::Install();
        m_previousDescription = CDlgScanDataDescription::InstallMaker({});
        CScanDataDescriptionDialog::Install();
    }
    void TearDown() override {
        CDlgScanDataDescription::InstallMaker(m_previousDescription);
        CFormViewFactory::SetSettingsMaker({});
        ProgramUnderWindowManagerTest::TearDown();
    }

    // The program with a scanned Spectral node, selected in the tree.
    bool StartWithSpectralNode() {
        m_program.emplace(WithRealBoxes());
        if (!m_program->IsUp()) {
            return false;
        }
        m_frame = &m_program->Frame();
        m_engine = m_frame->GetScanEngineLink();
        m_program->Tree().SelectTreeNode(m_program->Tree().GetRootItem());
        EXPECT_TRUE(testing::WithModalSheet(
            [&] { m_node = m_program->AddNodeAndScan(TreeCommand::kAddSpectral, kTypeSpectralScanNode); },
            [](CNodeOptionsSheet& sheet) { sheet.accept(); }));
        // Its first scan has ended its steps too: a run key typed before then is refused.
        return m_engine != nullptr && m_node != nullptr &&
               testing::ProcessEventsUntil([&] { return IsReady(); });
    }
    bool IsReady() const {
        return m_engine->GetWorkflowState() == Run::kReady && !m_node->IsScanning() &&
               !m_node->IsScanInProgress();
    }
    // The tree of the main window has the keyboard, its node selected.
    bool KeyboardInTree() { return KeyboardOnNode(*m_frame, m_program->Tree(), m_node); }
    // A continuous run of the node started with Ctrl+F5 in the tree, sweeping (a sweep listed).
    bool ContinuousRunSweeping() {
        if (!testing::ProcessEventsUntil([&] { return IsReady(); }) || !KeyboardInTree()) {
            return false;
        }
        const size_t scans = m_node->GetScanDataCount();
        m_keys.Chord({XK_Control_L, XK_F5});
        return testing::ProcessEventsUntil([&] {
            return m_engine->GetWorkflowState() == Run::kScanning && m_node->IsContinuousRun() &&
                   m_node->GetScanDataCount() > scans;
        });
    }

    // F5 and Ctrl+F5 typed where the keyboard is now, the program Ready: nothing starts, sampled
    // every 5 ms for a second, and the log has no run's first line.
    void TypeRunKeysAndExpectNothing(const char* where) {
        SCOPED_TRACE(where);
        // The run before (the node's first scan, or a stopped one) has ended its steps.
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return IsReady(); }, orv::test::kHangGuard));
        const uint64_t mark = InformationLog::Instance().GetLineCount();
        const size_t scans = m_node->GetScanDataCount();
        std::vector<int32_t> states;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] { states.push_back(m_engine->GetWorkflowState()); });
        sample.start(5);
        ASSERT_TRUE(m_keys.Press(XK_F5));
        ASSERT_TRUE(m_keys.Chord({XK_Control_L, XK_F5}));
        // A second of samples in which no run may start (a bound for what must not happen: load can only make
        // it pass).
        testing::ProcessEventsUntil([] { return false; }, 1s);
        sample.stop();
        EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](int32_t state) {
            return state == Run::kReady;
        })) << ::testing::PrintToString(states);
        EXPECT_EQ(InformationLog::Instance().FindLastLineSince(mark, "Trying to run"), std::nullopt);
        EXPECT_EQ(m_node->GetScanDataCount(), scans);
        std::cout << where << ": F5 and Ctrl+F5 started nothing (" << states.size() << " samples)\n";
    }

    // Shift+F5 typed where the keyboard is now, during the continuous run: the run, which never ends by
    // itself, ends, as stopped, and no sweep is listed after it ended (at most the one in hand at the
    // key). How long it took is printed, not judged: a loaded machine can stretch it.
    struct Stopped {
        bool ended = false;
        std::chrono::milliseconds took{0};
        size_t listedAfterTheKey = 0;
    };
    Stopped StopWithTheKey(const char* where) {
        SCOPED_TRACE(where);
        Stopped stopped;
        EXPECT_EQ(m_engine->GetWorkflowState(), Run::kScanning) << "still running as the key is typed";
        const uint64_t mark = InformationLog::Instance().GetLineCount();
        const size_t scans = m_node->GetScanDataCount();
        const auto pressed = std::chrono::steady_clock::now();
        EXPECT_TRUE(m_keys.Chord({XK_Shift_L, XK_F5}));
        stopped.ended = testing::ProcessEventsUntil([&] { return IsReady(); });
        stopped.took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
        EXPECT_TRUE(stopped.ended);
        EXPECT_EQ(m_frame->GetMainStatusBar()->GetPaneText(1).toStdString(), "Scan ...... Terminated");
        EXPECT_EQ(InformationLog::Instance().FindLastLineSince(mark, "Get the terminator packet"),
                  std::optional<std::string>("Get the terminator packet(0). The scan was stopped."));
        const size_t atEnd = m_node->GetScanDataCount();
        stopped.listedAfterTheKey = atEnd - scans;
        EXPECT_LE(stopped.listedAfterTheKey, 1U) << "only the sweep in hand at the key";
        // No sweep is listed in the second after the end (a bound for what must not happen: load can only
        // make it pass).
        EXPECT_FALSE(testing::ProcessEventsUntil([&] { return m_node->GetScanDataCount() != atEnd; }, 1s))
            << "a sweep after the run ended";
        std::cout << where << ": Shift+F5 ended the run after " << stopped.took.count() << " ms, "
                  << stopped.listedAfterTheKey << " sweep(s) listed after the key\n";
        return stopped;
    }

    std::optional<testing::ProgramRun> m_program;
    CMainFrame* m_frame = nullptr;
    QScanEngineLink* m_engine = nullptr;
    QNodeMediator* m_node = nullptr;
    CDlgScanDataDescription::Maker m_previousDescription;
};

// A node's settings sheet opened by Alt+Return in the tree: F5 and Ctrl+F5 typed in it start nothing;
// during a continuous run Shift+F5 typed in it ends the run, ten times.
TEST_F(ProgramModalStopXvfb, ShiftF5InANodesSettingsSheetEndsTheRun) {
    ASSERT_TRUE(StartWithSpectralNode());
    const auto inSheet = [&](const std::function<void(CNodeOptionsSheet&)>& script) {
        ASSERT_TRUE(KeyboardInTree());
        bool done = false;
        EXPECT_TRUE(testing::WithModalSheet(
            [&] {
                m_keys.Chord({XK_Alt_L, XK_Return});
                testing::ProcessEventsUntil([&] { return done; });
            },
            [&](CNodeOptionsSheet& sheet) {
                EXPECT_TRUE(Managed(sheet));
                EXPECT_TRUE(MadeActive(sheet));
                script(sheet);
                sheet.reject();
                done = true;
            }))
            << "Alt+Return opened the sheet";
    };
    inSheet([&](CNodeOptionsSheet&) { TypeRunKeysAndExpectNothing("the settings sheet"); });
    int stopped = 0;
    for (int attempt = 1; attempt <= kSheetTries; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ASSERT_TRUE(ContinuousRunSweeping());
        inSheet([&](CNodeOptionsSheet&) {
            if (attempt == 1) {
                std::cout << "screenshot: "
                          << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-modal-stop-sheet-running.png")
                          << "\n";
            }
            const Stopped result = StopWithTheKey("the settings sheet");
            stopped += result.ended && IsReady() ? 1 : 0;
        });
    }
    std::cout << "Shift+F5 in the settings sheet ended the run: " << stopped << " of " << kSheetTries << "\n";
    EXPECT_EQ(stopped, kSheetTries);
    EXPECT_EQ(m_program->Close(), 0);
}

// The About box (Help, About by its keys) and the description dialog of the node's scan: F5 and
// Ctrl+F5 typed there start nothing; during a continuous run Shift+F5 there ends it.
TEST_F(ProgramModalStopXvfb, ShiftF5InTheAboutBoxAndTheDescriptionDialogEndsTheRun) {
    ASSERT_TRUE(StartWithSpectralNode());
    const std::vector<int32_t> scanIds = m_node->GetScanIDs(m_node->GetKind());
    ASSERT_FALSE(scanIds.empty());
    struct Window {
        const char* name;
        std::function<void()> open;
    };
    const Window windows[] = {
        {"the About box",
         [&] {
             m_keys.Chord({XK_Alt_L, XK_h});
             m_keys.Press(XK_a);
         }},
        {"the description dialog",
         [&] { CDlgScanDataDescription::Run(*m_node, scanIds.front(), 0, m_frame); }},
    };
    const auto inDialog = [&](const Window& window, const std::function<void()>& script) {
        ASSERT_TRUE(KeyboardInTree());
        bool done = false;
        QDialog* seen = nullptr;
        EXPECT_TRUE(testing::WithModalWidget(
            [&] {
                window.open();
                testing::ProcessEventsUntil([&] { return done; });
            },
            [](QWidget* modal) {
                return qobject_cast<QDialog*>(modal) != nullptr &&
                       qobject_cast<QMessageBox*>(modal) == nullptr;
            },
            [&](QWidget& dialog) {
                seen = static_cast<QDialog*>(&dialog);
                EXPECT_TRUE(Managed(dialog));
                EXPECT_TRUE(MadeActive(dialog));
                script();
                seen->reject();
                done = true;
            }))
            << window.name << " opened";
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        inDialog(window, [&] { TypeRunKeysAndExpectNothing(window.name); });
        ASSERT_TRUE(ContinuousRunSweeping());
        inDialog(window, [&] { StopWithTheKey(window.name); });
    }
    EXPECT_EQ(m_program->Close(), 0);
}

// The Stop buttons of the tool bars, the project window's and the main window's, clicked with the X
// server's pointer while a modal window holds the program (a node's settings sheet, the About box):
// the run ends, as stopped, as by the key.
TEST_F(ProgramModalStopXvfb, TheToolBarsStopClickedUnderAModalWindowEndsTheRun) {
    ASSERT_TRUE(StartWithSpectralNode());
    CChildFrame* project = m_program->Project();
    struct Button {
        const char* name;
        CMainToolBar* bar;
        std::function<void()> openModal;
    };
    CMainToolBar* frameBar = nullptr;
    for (CMainToolBar* bar : m_frame->GetToolBars()) {
        if (bar->FindCommandButton(ProjectCommand::kStop) != nullptr) {
            frameBar = bar;
        }
    }
    ASSERT_NE(frameBar, nullptr);
    const Button buttons[] = {
        {"the project window's Stop under the settings sheet", project->GetToolBar(),
         [&] {
             m_keys.Chord({XK_Alt_L, XK_Return});
         }},
        {"the main window's Stop under the About box", frameBar,
         [&] {
             m_keys.Chord({XK_Alt_L, XK_h});
             m_keys.Press(XK_a);
         }},
    };
    for (const Button& button : buttons) {
        SCOPED_TRACE(button.name);
        ASSERT_TRUE(ContinuousRunSweeping());
        bool done = false;
        EXPECT_TRUE(testing::WithModalWidget(
            [&] {
                button.openModal();
                testing::ProcessEventsUntil([&] { return done; });
            },
            [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) == nullptr; },
            [&](QWidget& modal) {
                EXPECT_TRUE(Managed(modal));
                EXPECT_TRUE(MadeActive(modal));
                QWidget* stop =
                    button.bar->widgetForAction(button.bar->FindCommandButton(ProjectCommand::kStop));
                ASSERT_NE(stop, nullptr);
                const auto placed = Manager().PlacementOf(Id(*m_frame));
                QPoint at = QPoint(placed.x, placed.y) + stop->mapTo(m_frame, stop->rect().center());
                if (Manager().PlacementOf(Id(modal)).Contains(at.x(), at.y())) {
                    // Out of the way of the button, as the user would drag it.
                    modal.move(modal.x(), m_frame->geometry().bottom() - modal.height() - 40);
                    testing::ProcessEventsUntil(
                        [&] { return !Manager().PlacementOf(Id(modal)).Contains(at.x(), at.y()); });
                }
                ASSERT_FALSE(Manager().PlacementOf(Id(modal)).Contains(at.x(), at.y()));
                ASSERT_EQ(m_engine->GetWorkflowState(), Run::kScanning);
                const auto pressed = std::chrono::steady_clock::now();
                ClickAt(*stop, stop->rect().center(),
                        [&] { return m_engine->GetWorkflowState() != Run::kScanning; });
                const bool ended = testing::ProcessEventsUntil([&] { return IsReady(); });
                const auto took = std::chrono::steady_clock::now() - pressed;
                std::cout << button.name << ": the run ended "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                          << " ms after the click\n";
                EXPECT_TRUE(ended);
                EXPECT_EQ(m_frame->GetMainStatusBar()->GetPaneText(1).toStdString(),
                          "Scan ...... Terminated");
                EXPECT_TRUE(modal.isVisible()) << "the modal window stays";
                if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
                    dialog->reject();
                } else {
                    modal.close();
                }
                done = true;
            }));
    }
    EXPECT_EQ(m_program->Close(), 0);
}

// The arm's simulator answers on a pseudo-terminal that the program's settings name as the arm's port;
// the program finds the arm there itself as it starts. Its log holds every packet the program sent.
class ProgramArmStopXvfb : public ProgramModalStopXvfb {
protected:
    static constexpr uint8_t kForceStopQueue = 242;
    static bool IsMove(const std::vector<uint8_t>& packet) {
        constexpr uint8_t kHome = 31;
        constexpr uint8_t kPointToPoint = 84;
        constexpr uint8_t kPointToPointWithRail = 86;
        return packet.size() > 4 &&
               (packet[3] == kHome || packet[3] == kPointToPoint || packet[3] == kPointToPointWithRail);
    }
    static std::optional<size_t> FirstForceStop(const std::vector<std::vector<uint8_t>>& packets) {
        const auto found =
            std::find_if(packets.begin(), packets.end(), [](const std::vector<uint8_t>& packet) {
                return packet.size() > 4 && packet[3] == kForceStopQueue && (packet[4] & 1) != 0;
            });
        return found != packets.end() ? std::optional<size_t>(found - packets.begin()) : std::nullopt;
    }

    // The program started with the arm named in its settings, and a Spectral/Spatial node scanned once
    // (its settings sheet taken with OK), selected in the tree. The calibration the arm offers as it
    // is connected is declined with Escape, as a user keeps the arm where it is.
    bool StartWithArmAndMap() {
        // As an installation with an arm has them: the arm's scan head beside the shipped one, and the
        // arm's port description.
        std::ifstream shipped(testing::MainFrameTestEnvironment::ShippedMachineSettingsPath());
        std::string machine((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
        const std::string heads = "[Software\\QZV Technologies\\Scan Heads]\n";
        const std::string headsInfo = "[Software\\QZV Technologies\\Scan Heads Info]\n";
        const std::string armHead = std::to_string(CScannerBot::kBotScannerID);
        if (machine.find(heads) == std::string::npos || machine.find(headsInfo) == std::string::npos) {
            ADD_FAILURE() << "the shipped settings list no scan heads";
            return false;
        }
        machine.insert(machine.find(heads) + heads.size(),
                       "\"" + armHead + "\"=sz:\"Quorlyn Arm,1MHz,20000MHz,4,4,0,0,0\"\n");
        machine.insert(machine.find(headsInfo) + headsInfo.size(),
                       "\"" + armHead +
                           "\"=sz:\"2,Quorlyn Arm,The robot arm holds the probe over each cell.\"\n");
        machine += std::string("\n[") + CDOBOTEngine::kSettingsKey + "]\n\"PortDescription\"=sz:\"" +
                   kArmDescription + "\"\n";
        m_driver.GetEnvironment().WriteMachineSettings(machine);
        const std::string portKey = std::string(kSerialPortPathsKey) + "\\Arm";
        EXPECT_EQ(
            WriteRegistryString(SettingsRoot::CurrentUser, portKey, kSerialPortPathValue, m_arm.PortName()),
            0);
        EXPECT_EQ(WriteRegistryString(SettingsRoot::CurrentUser, portKey, kSerialPortDescriptionValue,
                                      kArmDescription),
                  0);
        m_arm.SetMotionMs(0);
        QTimer calibration;
        QObject::connect(&calibration, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->text().toStdString() == CDOBOTEngine::kCalibrationText &&
                QApplication::activeWindow() == box) {
                m_keys.Press(XK_Escape);
            }
        });
        calibration.start(500);
        m_program.emplace(WithRealBoxes());
        calibration.stop();
        if (!m_program->IsUp()) {
            return false;
        }
        m_frame = &m_program->Frame();
        m_engine = m_frame->GetScanEngineLink();
        EXPECT_EQ(GetInstrumentInfo().GetProbeType(), eProbeType::RobotArm) << "the program found the arm";
        m_node = testing::AddScannedMap(*m_program);
        if (m_engine == nullptr || m_node == nullptr ||
            !testing::ProcessEventsUntil([&] { return IsReady(); })) {
            return false;
        }
        const std::vector<std::vector<uint8_t>> packets = m_arm.Packets();
        const auto moves = std::count_if(packets.begin(), packets.end(), IsMove);
        std::cout << "the map's first scan moved the arm " << moves << " times\n";
        return moves > 0;
    }

    // The node's Scan, by F5 in the tree: under way once the STOP window is shown and the arm has been
    // sent a move of it. The STOP window takes the keyboard as it comes, where any key stops the scan:
    // the user then goes back to the tree.
    bool ArmScanUnderWay(CStopScanWindow*& stopWindow) {
        if (!testing::ProcessEventsUntil([&] { return IsReady(); }) || !KeyboardInTree()) {
            return false;
        }
        m_arm.ClearRecord();
        m_keys.Press(XK_F5);
        return testing::ProcessEventsUntil([&] {
                   stopWindow = dynamic_cast<CStopScanWindow*>(m_frame->GetStopScanFrame());
                   if (m_engine->GetWorkflowState() != Run::kScanning || stopWindow == nullptr ||
                       !stopWindow->isVisible() || stopWindow->IsStopped()) {
                       return false;
                   }
                   const std::vector<std::vector<uint8_t>> packets = m_arm.Packets();
                   return std::any_of(packets.begin(), packets.end(), IsMove);
               }) &&
               Managed(*stopWindow) && KeyboardInTree();
    }

    // The program lets the arm's port go before the simulator ends.
    void TearDown() override {
        m_program.reset();
        ProgramModalStopXvfb::TearDown();
    }

    static constexpr const char* kArmDescription = "Quorlyn Test Arm";
    // Before the program, so that the arm is there for its start and outlives it.
    test::DobotSimulatorProcess m_arm;
};

// During an arm scan of a map, with a node's settings sheet, the About box or a box open: a click of
// the real pointer on the STOP window force-stops the arm's queue, the run ends as stopped, and no move
// reaches the arm after the force stop; the box that says so follows, and the modal window stays.
// ORV_ARM_STOP_RUNS repeats each kind that many times (once by default); the time from the click to
// the force stop in the arm's log is printed, not judged.
TEST_F(ProgramArmStopXvfb, TheStopWindowClickedUnderAModalWindowStopsTheArm) {
    ASSERT_TRUE(StartWithArmAndMap());
    const int runs = test::RunsAsked("ORV_ARM_STOP_RUNS", 1);
    // Each cell's move takes this long on the arm: the scan is still going when the click comes.
    m_arm.SetMotionMs(300);
    struct Modal {
        const char* name;
        std::function<void()> open;
        std::function<bool(QWidget*)> is;
    };
    const Modal modals[] = {
        {"a node's settings sheet",
         [&] {
             m_keys.Chord({XK_Alt_L, XK_Return});
         },
         [](QWidget* modal) { return dynamic_cast<CNodeOptionsSheet*>(modal) != nullptr; }},
        {"the About box",
         [&] {
             m_keys.Chord({XK_Alt_L, XK_h});
             m_keys.Press(XK_a);
         },
         [](QWidget* modal) {
             return qobject_cast<QDialog*>(modal) != nullptr && qobject_cast<QMessageBox*>(modal) == nullptr;
         }},
        {"a box",
         [] {
             QTimer::singleShot(
                 0, [] { ShowPrompt("Go on?", "Question", PromptButtons::YesNo, PromptIcon::Question); });
         },
         [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; }},
    };
    for (const Modal& modal : modals) {
        int stopped = 0;
        for (int run = 1; run <= runs; ++run) {
            SCOPED_TRACE(std::string(modal.name) + ", run " + std::to_string(run));
            CStopScanWindow* stopWindow = nullptr;
            ASSERT_TRUE(ArmScanUnderWay(stopWindow)) << "the arm scan is under way";
            ASSERT_TRUE(Managed(*stopWindow));
            bool done = false;
            EXPECT_TRUE(testing::WithModalWidget(
                [&] {
                    modal.open();
                    testing::ProcessEventsUntil([&] { return done; });
                },
                modal.is,
                [&](QWidget& shown) {
                    EXPECT_TRUE(Managed(shown));
                    EXPECT_TRUE(MadeActive(shown));
                    ASSERT_EQ(m_engine->GetWorkflowState(), Run::kScanning) << "still scanning at the click";
                    if (run == 1) {
                        std::cout << "screenshot: "
                                  << testing::SaveScreen(ORV_SCREENSHOT_DIR,
                                                         std::string("program-arm-stop-") +
                                                             std::to_string(&modal - modals) + ".png")
                                  << "\n";
                    }
                    // The click on the STOP window, where the window manager has it once that agrees
                    // with the program: what reaches the arm from here on came after the click.
                    // The box that follows the stop holds the program in a loop of its own: it is
                    // answered by its key as it comes, with the modal window still up under it.
                    bool toldStopped = false;
                    QTimer answer;
                    QObject::connect(&answer, &QTimer::timeout, [&] {
                        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                        if (!toldStopped && box != nullptr && box != &shown &&
                            box->text().toStdString() == CStopScanWindow::kStoppedText &&
                            QApplication::activeWindow() == box) {
                            toldStopped = true;
                            m_keys.Press(XK_Return);
                        }
                    });
                    answer.start(100);
                    m_arm.ClearRecord();
                    const auto clicked = std::chrono::steady_clock::now();
                    ClickAt(*stopWindow, stopWindow->rect().center(),
                            [&] { return FirstForceStop(m_arm.Packets()).has_value(); });
                    std::optional<size_t> forceStop;
                    testing::ProcessEventsUntil([&] {
                        forceStop = FirstForceStop(m_arm.Packets());
                        return forceStop.has_value();
                    });
                    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - clicked);
                    EXPECT_TRUE(forceStop.has_value()) << "the arm's queue was force-stopped";
                    const bool ended = testing::ProcessEventsUntil([&] { return IsReady(); });
                    EXPECT_TRUE(ended) << "the run ended";
                    EXPECT_EQ(m_frame->GetMainStatusBar()->GetPaneText(1).toStdString(),
                              "Scan ...... Terminated");
                    // The box that says the scan was stopped (answered by its key as it came).
                    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return toldStopped; }))
                        << "the box that says the scan was stopped";
                    // A while longer: a move the stopped scan still sent would come by now (a bound for what
                    // must not happen: load can only make it pass).
                    testing::ProcessEventsUntil([] { return false; }, 1s);
                    const std::vector<std::vector<uint8_t>> packets = m_arm.Packets();
                    const auto stopAt = FirstForceStop(packets);
                    const auto movesAfter =
                        stopAt ? std::count_if(packets.begin() + static_cast<std::ptrdiff_t>(*stopAt),
                                               packets.end(), IsMove)
                               : 0;
                    const auto movesBefore =
                        stopAt ? std::count_if(packets.begin(),
                                               packets.begin() + static_cast<std::ptrdiff_t>(*stopAt), IsMove)
                               : 0;
                    EXPECT_EQ(movesAfter, 0) << "a move reached the arm after its force stop";
                    EXPECT_TRUE(shown.isVisible()) << "the modal window stays";
                    std::cout << modal.name << ": the force stop reached the arm " << took.count()
                              << " ms after the click; moves between the click and it " << movesBefore
                              << ", after it " << movesAfter << "\n";
                    stopped += forceStop && ended && movesAfter == 0 ? 1 : 0;
                    if (auto* dialog = qobject_cast<QDialog*>(&shown)) {
                        dialog->reject();
                    } else {
                        shown.close();
                    }
                    done = true;
                }))
                << modal.name << " opened";
        }
        std::cout << modal.name << ": the STOP window stopped the arm " << stopped << " of " << runs << "\n";
        EXPECT_EQ(stopped, runs);
    }
    EXPECT_EQ(m_program->Close(), 0);
}

// The box that closing the program raises while a run goes on: F5 and Ctrl+F5 typed in it change
// nothing of the run; Shift+F5 typed in it ends the run, and the box keeps its own answer (it is
// still up, answered afterwards by its own key). With the program Ready, the same keys typed in the
// question whether to save, with the File menu open (which stays open) and with the menu bar
// keeping the keyboard after Escape closed that menu, start nothing.
TEST_F(ProgramModalStopXvfb, ShiftF5InABoxTheRunRaisesEndsTheRunAndTheBoxKeepsItsAnswer) {
    ASSERT_TRUE(StartWithSpectralNode());
    ASSERT_TRUE(ContinuousRunSweeping());
    bool done = false;
    bool upAfterTheKey = false;
    EXPECT_TRUE(testing::WithModalWindow<QMessageBox>(
        [&] {
            m_keys.Chord({XK_Control_L, XK_q});
            testing::ProcessEventsUntil([&] { return done; });
        },
        [&](QMessageBox& box) {
            EXPECT_EQ(box.text().toStdString(), QUIBBStateController::kScanInProgressText);
            EXPECT_TRUE(Managed(box));
            EXPECT_TRUE(MadeActive(box));
            const uint64_t mark = InformationLog::Instance().GetLineCount();
            m_keys.Press(XK_F5);
            m_keys.Chord({XK_Control_L, XK_F5});
            // Time for the keys to start a run, were they taken (a bound for what must not happen: load can
            // only make it pass).
            testing::ProcessEventsUntil([] { return false; }, 500ms);
            EXPECT_EQ(m_engine->GetWorkflowState(), Run::kScanning) << "the run goes on as it was";
            EXPECT_EQ(InformationLog::Instance().FindLastLineSince(mark, "Trying to run"), std::nullopt);
            std::cout << "screenshot: "
                      << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-modal-stop-box-running.png")
                      << "\n";
            StopWithTheKey("the box a close raised during the run");
            upAfterTheKey = box.isVisible() && box.clickedButton() == nullptr;
            m_keys.Press(XK_Return);
            done = testing::ProcessEventsUntil([&] { return !box.isVisible(); });
        }));
    EXPECT_TRUE(upAfterTheKey) << "the box keeps its own answer";
    EXPECT_TRUE(done) << "its own key answered it";
    EXPECT_TRUE(m_frame->isVisible()) << "the program was not closed";

    // Ready: the question whether to save, raised by the same key.
    m_program->Project()->GetDocument().SetModifiedFlag(true);
    ASSERT_TRUE(KeyboardInTree());
    done = false;
    EXPECT_TRUE(testing::WithModalWindow<QMessageBox>(
        [&] {
            m_keys.Chord({XK_Control_L, XK_q});
            testing::ProcessEventsUntil([&] { return done; });
        },
        [&](QMessageBox& box) {
            EXPECT_TRUE(MadeActive(box));
            TypeRunKeysAndExpectNothing("the question whether to save");
            EXPECT_TRUE(box.isVisible());
            m_keys.Press(XK_Escape);
            done = testing::ProcessEventsUntil([&] { return !box.isVisible(); });
        }));
    ASSERT_TRUE(m_frame->isVisible()) << "Escape kept the program";

    // The File menu, opened by its key: the run keys are not the menu's, and it stays open.
    ASSERT_TRUE(KeyboardInTree());
    m_keys.Chord({XK_Alt_L, XK_f});
    QMenu* file = nullptr;
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return file != nullptr && file->isVisible();
    }));
    EXPECT_EQ(file->title().toStdString(), "&File");
    TypeRunKeysAndExpectNothing("the File menu");
    EXPECT_TRUE(file->isVisible()) << "the menu is still open";
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-modal-stop-file-menu.png")
              << "\n";
    // Escape closes the menu and leaves its title chosen in the menu bar, which keeps the keyboard:
    // the user is still choosing an entry, and the run keys are still the menu bar's.
    m_keys.Press(XK_Escape);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return !file->isVisible(); }, orv::test::kHangGuard));
    QMenuBar* bar = m_frame->menuBar();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return bar->hasFocus(); }, orv::test::kHangGuard))
        << "the menu bar has the keyboard after Escape";
    TypeRunKeysAndExpectNothing("the menu bar, its File title chosen by the keyboard");
    EXPECT_TRUE(bar->hasFocus()) << "the menu bar still has the keyboard";
    m_keys.Press(XK_Escape);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return !bar->hasFocus(); }, orv::test::kHangGuard));
    EXPECT_EQ(m_program->Close(), 0);
}

} // namespace
} // namespace orv
