// The real program on an X server of its own (Xvfb) with the simulated SCPI analyser (an R&S FSV on
// loopback) as its analyser, found the way the program finds one: its VISA resource, no "-NoSA", the
// shipped Orvilant.ini beside the program. A scan stopped during a sweep that has not ended leaves the
// analyser owing the sweep's "*OPC?" reply; the next scan waits for that reply before it sends
// anything, runs to its end, and keeps (and draws, see the screenshots) the levels the instrument sent.
// An analyser that cannot be brought back in step is reported in the status bar and the log, and
// connected again.

#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CSpectrumAnalyzer.h"
#include "app/CConnectionThread.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CMainToolBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CInformationMessages.h"
#include "app/panes/CMessageWnd.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "core/TypeIds.h"
#include "engine/runners/ScanPackets.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/XTestKeys.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/platform/support/RunsAsked.h"
#include "tests/sim/scpi/SimulatedAnalyzerState.h"
#include "tests/sim/scpi/support/LoopbackRelay.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"
#include "tests/views/support/SimulatedAnalyzerModels.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;
using testing::kDsa815Model;
using testing::kFsvModel;
using testing::kN9010AModel;
using testing::MachineSettingsWith;
using testing::ShippedIni;
using testing::SimulatedModel;

constexpr uint32_t kAddSpectral = TreeCommand::kAddSpectral;
constexpr uint32_t kScanOnce = CMainFrame::kScanCommand;
constexpr const char* kResource = "A";
constexpr const char* kSweepDone = "*OPC?;";
constexpr const char* kInStepMarker = "*IDN?;*ESE?";

// Whether a command starts a sweep of the analyser (":INIT; *WAI;", ":INIT;", "INIT").
bool StartsSweep(std::string command) {
    std::transform(command.begin(), command.end(), command.begin(), ::toupper);
    return command.rfind(":INIT;", 0) == 0 || command.rfind("INIT;", 0) == 0 || command == "INIT" ||
           command == ":INIT";
}

// The count a hand run asks for in `variable` (1 to 20), else `usual`: the suite runs each real-time
// case once, a demonstration repeats it.
int RunsAsked(const char* variable, int usual) {
    const char* asked = std::getenv(variable);
    return asked != nullptr ? static_cast<int>(std::clamp(std::strtol(asked, nullptr, 10), 1L, 20L)) : usual;
}

class ProgramScanOnSimulatedAnalyzer : public testing::ProgramOnXServerTest {
protected:
    void SetUp() override {
        // The view frames as the program's start installs them: the node's view shows each scan.
        testing::ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_simPort = m_sim.AddResource(kResource);
        UseModel(kFsvModel, true);
    }

    // The simulator answers as `model`, which the program's device lists hold; `detectingPeaks`:
    // the shipped settings, whose scans detect peaks after their sweep (else one sweep per scan).
    void UseModel(const SimulatedModel& model, bool detectingPeaks) {
        m_model = &model;
        m_sim.SetIdentity(kResource, model.identity);
        m_sim.SetCommandSet(kResource, model.commandSet);
        std::string ini = ShippedIni();
        const std::string detecting = "Spectrum Analyzer Detecting=1";
        const size_t at = ini.find(detecting);
        ASSERT_NE(at, std::string::npos) << ini;
        if (!detectingPeaks) {
            ini.replace(at, detecting.size(), "Spectrum Analyzer Detecting=0");
        }
        m_driver.GetEnvironment().WriteIni(ini);
        m_driver.GetEnvironment().WriteMachineSettings(MachineSettingsWith(model));
    }

    // The program started without "-NoSA", as it is installed: the analyser's resource given (the
    // simulator's, unless another is named), lost devices looked for. Its FSV identified and Ready, a
    // spectral node selected.
    QNodeMediator* Start(const std::string& resource = {}) {
        m_program = std::make_unique<testing::ProgramRun>(
            m_driver.Options(), testing::ProgramRun::Layout::AsOpened, std::vector<std::string>{},
            testing::ProgramEnvironment{
                {"ORV_VISA_RESOURCES", (resource.empty() ? m_sim.ResourceName(kResource) : resource) + ";"}});
        if (!m_program->IsUp()) {
            return nullptr;
        }
        m_project = m_program->Project();
        m_frame = &m_program->Frame();
        m_frame->GetMainStatusBar()->SetPaneTextWatcher([this](int pane, const QString& text) {
            if (pane == 0 && (m_paneZero.empty() || m_paneZero.back() != text.toStdString())) {
                m_paneZero.push_back(text.toStdString());
            }
        });
        CViewTreeWidget& tree = *m_project->GetProjectPane()->GetTree();
        tree.SelectTreeNode(tree.GetRootItem());
        EXPECT_TRUE(m_frame->OnCommand(kAddSpectral));
        CTreeItem* node = tree.GetSelectedTreeNode();
        if (node == nullptr || node->m_kind != kTypeSpectralScanNode) {
            ADD_FAILURE() << "no spectral node";
            return nullptr;
        }
        EXPECT_TRUE(Ready());
        EXPECT_EQ(GetInstrumentInfo().GetSelectedAnalyzerID(), m_model->analyzerId);
        return node->m_mediator;
    }
    void TearDown() override {
        if (m_frame != nullptr) {
            m_frame->GetMainStatusBar()->SetPaneTextWatcher(nullptr);
        }
        if (m_program != nullptr) {
            EXPECT_EQ(m_program->Close(), 0);
        }
        m_program.reset();
        // The resource was the program's only: a later test of this process finds none.
        const char* resources = std::getenv("ORV_VISA_RESOURCES");
        EXPECT_EQ(resources != nullptr ? std::string(resources) : std::string("(unset)"), "");
        testing::ProgramOnXServerTest::TearDown();
    }

    // The analyser connected and identified, and Scan offered.
    bool Ready(std::chrono::milliseconds bound = orv::test::kHangGuard) const {
        return testing::ProcessEventsUntil(
            [&] {
                return GetInstrumentInfo().IsAnalyzerDriverSet() &&
                       m_frame->GetCommandTable().IsEnabled(kScanOnce) &&
                       m_project->GetRunState() != CChildFrame::kScanning;
            },
            bound);
    }

    // F5 on the main window, as the user presses it.
    void PressF5() const {
        m_frame->activateWindow();
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return m_frame->isActiveWindow(); }));
        QTest::keyClick(m_frame, Qt::Key_F5);
    }

    // The project tool bar's Stop button, as the user clicks it.
    void ClickStop() const {
        m_project->GetToolBar()->UpdateCommandUI();
        QAction* stop = m_project->GetToolBar()->FindCommandButton(ProjectCommand::kStop);
        ASSERT_NE(stop, nullptr);
        ASSERT_TRUE(stop->isEnabled());
        stop->trigger();
    }

    // The simulator has received `command` beyond the first `from` commands; answers where.
    std::optional<size_t> Received(const std::string& command, size_t from,
                                   std::chrono::milliseconds bound = orv::test::kHangGuard) {
        std::optional<size_t> at;
        testing::ProcessEventsUntil(
            [&] {
                const std::vector<std::string> commands = m_sim.Commands(kResource);
                for (size_t i = from; i < commands.size(); ++i) {
                    if (commands[i] == command) {
                        at = i;
                        return true;
                    }
                }
                return false;
            },
            bound);
        return at;
    }

    // A scan started with F5 and held in its sweep (its "*OPC?" unanswered), then stopped with the
    // tool bar's Stop: the program is Ready again while the sweep still runs on the instrument.
    void StopDuringSweep(QNodeMediator& node) {
        m_sim.SetOperationTime(kResource, test::ScpiSimulatorProcess::kNeverDoneMs);
        const size_t before = m_sim.Commands(kResource).size();
        const size_t scans = node.GetScanDataCount();
        PressF5();
        ASSERT_TRUE(Received(kSweepDone, before).has_value())
            << "the sweep was never asked to finish: " << ::testing::PrintToString(m_sim.Commands(kResource))
            << "\n"
            << m_driver.GetEnvironment().LogText() << "\n"
            << ::testing::PrintToString(m_driver.GetEnvironment().GetPrompt().Texts());
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return m_project->IsCommandEnabled(ProjectCommand::kStop) == std::optional<bool>(true); }));
        Screenshot("program-sim-sweeping.png");
        ClickStop();
        ASSERT_TRUE(Ready());
        EXPECT_EQ(node.GetScanDataCount(), scans) << "a stopped sweep is no scan";
        EXPECT_NE(m_driver.GetEnvironment().LogText().find(
                      "Spectrum analyzer: the reply to '*OPC?;' is still owed."),
                  std::string::npos);
    }

    // The node's newest scan holds the simulator's levels, point by point (in tenths of a dB).
    static void ExpectInstrumentLevels(const QNodeMediator& node) {
        const CSpectralScanData* scan = node.GetCurrentSpectralScanData();
        ASSERT_NE(scan, nullptr);
        const std::vector<QSpectralPoint>& points = scan->GetMirtPoints();
        ASSERT_GT(points.size(), 100U);
        size_t mismatches = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const int16_t sent = ToTenthsDb(sim::SimulatedAnalyzerState::TraceValue(static_cast<int>(i)));
            if (points[i].m_Amplitude != sent && ++mismatches <= 5) {
                ADD_FAILURE() << "point " << i << ": " << points[i].m_Amplitude << ", the instrument sent "
                              << sent;
            }
        }
        EXPECT_EQ(mismatches, 0U) << "of " << points.size();
    }

    // The trace query the analyser was sent by a scan that ran: the first command that asks a trace.
    static std::optional<std::string> TraceQuery(const std::vector<std::string>& commands) {
        const auto trace = std::find_if(commands.begin(), commands.end(), [](std::string command) {
            std::transform(command.begin(), command.end(), command.begin(), ::toupper);
            return command.find("TRACE? ") != std::string::npos ||
                   command.find("TRAC:DATA?") != std::string::npos;
        });
        return trace != commands.end() ? std::optional<std::string>(*trace) : std::nullopt;
    }

    // Whether the status pane has shown `text` since its `from`th text.
    bool PaneZeroShowed(const std::string& text, size_t from) const {
        return std::find(m_paneZero.begin() + static_cast<std::ptrdiff_t>(from), m_paneZero.end(), text) !=
               m_paneZero.end();
    }

    bool ScanCompleted(const QNodeMediator& node, size_t scans,
                       std::chrono::milliseconds bound = orv::test::kHangGuard) const {
        return testing::ProcessEventsUntil(
            [&] {
                return node.GetScanDataCount() == scans &&
                       m_frame->GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed" &&
                       m_frame->GetCommandTable().IsEnabled(kScanOnce);
            },
            bound);
    }

    // How many still-scanning questions were asked so far.
    size_t StillScanningQuestions() {
        const std::vector<std::string> boxes = m_driver.GetEnvironment().GetPrompt().Texts();
        return static_cast<size_t>(std::count_if(boxes.begin(), boxes.end(), [](const std::string& text) {
            return text.find("The Spectrum Analyzer is still scanning") != std::string::npos;
        }));
    }

    // What the simulator received, the log and the boxes, for a failure's message.
    std::string Diagnostics() {
        return "\ncommands: " + ::testing::PrintToString(m_sim.Commands(kResource)) + "\nlog:\n" +
               m_driver.GetEnvironment().LogText() +
               "\nboxes: " + ::testing::PrintToString(m_driver.GetEnvironment().GetPrompt().Texts());
    }

    static void Screenshot(const std::string& name) {
        std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, name) << "\n";
    }

    // After the analyser closed its connection (the simulator had received `before` commands then):
    // the program connects again by itself, sending nothing to find the loss (the first command after
    // it is the new connection's identity), the next Scan runs with the instrument's levels, and the
    // loss was told in one box.
    void ExpectReconnectedThenScans(QNodeMediator& node, size_t before, const std::string& shot) {
        ASSERT_TRUE(Ready(90s)) << ::testing::PrintToString(m_paneZero) << Diagnostics();
        EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
        const std::vector<std::string> after = m_sim.Commands(kResource);
        ASSERT_GT(after.size(), before);
        EXPECT_EQ(after[before], "*IDN?");

        PressF5();
        ASSERT_TRUE(ScanCompleted(node, 1))
            << node.GetScanDataCount() << " scans, "
            << m_frame->GetMainStatusBar()->GetPaneText(1).toStdString() << Diagnostics();
        ExpectInstrumentLevels(node);
        Screenshot(shot);
        EXPECT_EQ(
            m_driver.GetEnvironment().GetPrompt().Texts(),
            std::vector<std::string>{CConnectionThread::AnalyzerLostBoxText(AnalyzerLoss::ConnectionClosed)});
    }

    size_t LostBoxes() {
        const std::vector<std::string> texts = m_driver.GetEnvironment().GetPrompt().Texts();
        return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.rfind(CConnectionThread::kAnalyzerLostText, 0) == 0;
        }));
    }

    test::ScpiSimulatorProcess m_sim;
    const SimulatedModel* m_model = nullptr;
    uint16_t m_simPort = 0;
    std::unique_ptr<testing::ProgramRun> m_program;
    CMainFrame* m_frame = nullptr;
    CChildFrame* m_project = nullptr;
    std::vector<std::string> m_paneZero;
};

TEST_F(ProgramScanOnSimulatedAnalyzer,
       AScanStoppedDuringALongSweepThenANewScanThatRunsWithTheInstrumentsLevels) {
    QNodeMediator* node = Start();
    ASSERT_NE(node, nullptr);
    StopDuringSweep(*node);

    // The next scan, while the instrument still sweeps: its first exchange waits for the owed reply,
    // and nothing but the Stop's abort (which this simulated instrument does not honour) and the marker
    // query is sent before it comes (the stopped scan may have sent the marker query already).
    m_sim.SetOperationTime(kResource, 0);
    const std::vector<std::string> stopped = m_sim.Commands(kResource);
    const auto owed = std::find(stopped.rbegin(), stopped.rend(), std::string(kSweepDone));
    ASSERT_NE(owed, stopped.rend());
    const auto afterOwed = static_cast<size_t>(stopped.rend() - owed);
    PressF5();
    ASSERT_TRUE(Received(kInStepMarker, afterOwed).has_value());
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !m_frame->GetCommandTable().IsEnabled(kScanOnce); }))
        << "the scan runs";
    const std::vector<std::string> held = m_sim.Commands(kResource);
    EXPECT_EQ(std::vector<std::string>(held.begin() + static_cast<std::ptrdiff_t>(afterOwed), held.end()),
              (std::vector<std::string>{"ABOR", kInStepMarker}));

    // The sweep comes to its end: "1" and then the marker's reply; the scan runs to its end.
    m_sim.EndOperation(kResource);
    ASSERT_TRUE(ScanCompleted(*node, 1))
        << m_frame->GetMainStatusBar()->GetPaneText(1).toStdString() << Diagnostics();
    ExpectInstrumentLevels(*node);
    Screenshot("program-sim-scanned-after-stop.png");
    EXPECT_EQ(LostBoxes(), 0U);
    EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());

    // And once more, with nothing owed.
    PressF5();
    ASSERT_TRUE(ScanCompleted(*node, 2))
        << node->GetScanDataCount() << " scans, " << m_frame->GetMainStatusBar()->GetPaneText(1).toStdString()
        << Diagnostics();
    ExpectInstrumentLevels(*node);
    EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts(), std::vector<std::string>{});
}

// Closed between 0 and 500 ms after a scan's end, while its scan-end sound starts, the program's
// process ends, every time. Each run is a process of its own, judged by its exit; ctest's time-out
// is the only bound.
TEST_F(ProgramScanOnSimulatedAnalyzer, ClosedWithinHalfASecondOfAScansEndItsProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 0, 100, ... 400 ms: each run starts the program, connects and scans, some 2.5 s.
    // ORV_EARLY_CLOSE_RUNS=20 closes at every 25 ms of the half second, as the hand-run demonstration
    // does.
    const int runs = test::RunsAsked("ORV_EARLY_CLOSE_RUNS", 5);
    for (int run = 0; run < runs; ++run) {
        const auto delay = std::chrono::milliseconds(run * 500 / runs);
        SCOPED_TRACE(std::to_string(delay.count()) + " ms after the scan's end");
        EXPECT_EXIT(
            {
                UseModel(kFsvModel, false);
                QNodeMediator* node = Start();
                if (node == nullptr) {
                    std::exit(2);
                }
                PressF5();
                if (!ScanCompleted(*node, 1)) {
                    std::exit(3);
                }
                const auto closeAt = std::chrono::steady_clock::now() + delay;
                testing::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() >= closeAt; });
                const int code = m_program->Close();
                m_program.reset();
                std::exit(code);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The user's Stop while the next scan's set-up waits for the reply the stopped sweep still owes: the
// tool bar offers Stop, the run ends on it (while the instrument still owes the reply, so never at the
// wait's own bound) as an aborted set-up with no box, nothing more sent to the instrument, and once
// the instrument is done the next scan runs with its levels.
TEST_F(ProgramScanOnSimulatedAnalyzer, AStopWhileTheSetUpWaitsForTheAnalyserEndsTheRunAtOnce) {
    QNodeMediator* node = Start();
    ASSERT_NE(node, nullptr);
    StopDuringSweep(*node);
    const std::vector<std::string> stopped = m_sim.Commands(kResource);
    const auto owed = std::find(stopped.rbegin(), stopped.rend(), std::string(kSweepDone));
    ASSERT_NE(owed, stopped.rend());
    const auto afterOwed = static_cast<size_t>(stopped.rend() - owed);

    // The sweep goes on: the set-up's first exchange waits for the owed reply.
    PressF5();
    ASSERT_TRUE(Received(kInStepMarker, afterOwed).has_value()) << Diagnostics();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        return m_project->IsCommandEnabled(ProjectCommand::kStop) == std::optional<bool>(true);
    })) << "Stop is offered while the analyser is set up";
    // As the user sees it: the tool bar's own refresh enables its Stop.
    QAction* stop = m_project->GetToolBar()->FindCommandButton(ProjectCommand::kStop);
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return stop->isEnabled(); }));
    Screenshot("program-sim-setting-up.png");
    ClickStop();
    ASSERT_TRUE(Ready()) << ::testing::PrintToString(m_paneZero) << Diagnostics();
    // The set-up's wait ended on the Stop, not at its own bound: that bound's end would have taken the
    // analyser as out of step, logged it and connected again (an identity query after the marker).
    EXPECT_EQ(m_driver.GetEnvironment().LogText().find(CConnectionThread::kAnalyzerOutOfStepLogLine),
              std::string::npos)
        << "the set-up's wait ran to its bound";
    // The run's end is the last the pane shows: no progress of the set-up it cut short comes after.
    const auto paneOne = [&] { return m_frame->GetMainStatusBar()->GetPaneText(1).toStdString(); };
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return paneOne() == "Setting SA ...... Aborted"; }))
        << paneOne();
    testing::FlushEvents();
    EXPECT_EQ(paneOne(), "Setting SA ...... Aborted");
    EXPECT_EQ(node->GetScanDataCount(), 0U);
    EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts(), std::vector<std::string>{});
    // Nothing but the Stop's abort went to the instrument behind the reply it still owes.
    const std::vector<std::string> held = m_sim.Commands(kResource);
    EXPECT_EQ(std::vector<std::string>(held.begin() + static_cast<std::ptrdiff_t>(afterOwed), held.end()),
              (std::vector<std::string>{"ABOR", kInStepMarker}));
    Screenshot("program-sim-setup-stopped.png");

    m_sim.SetOperationTime(kResource, 0);
    m_sim.EndOperation(kResource);
    PressF5();
    ASSERT_TRUE(ScanCompleted(*node, 1))
        << node->GetScanDataCount() << " scans, " << m_frame->GetMainStatusBar()->GetPaneText(1).toStdString()
        << Diagnostics();
    ExpectInstrumentLevels(*node);
    EXPECT_EQ(LostBoxes(), 0U);
    EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
}

// The analyser is switched off and on (its connections closed) while it still owes the reply of a
// sweep a Stop cut short: the program notices it at once, while idle, without sending anything and
// without a Scan pressed; the loss is told once, in one box; it connects again by itself, and the next
// Scan runs with the instrument's levels at the first press.
TEST_F(ProgramScanOnSimulatedAnalyzer,
       AnAnalyserThatClosesItsConnectionWhileAReplyIsOwedIsToldAtOnceAndTheNextScanRuns) {
    QNodeMediator* node = Start();
    ASSERT_NE(node, nullptr);
    const size_t texts = m_paneZero.size();
    StopDuringSweep(*node);
    const size_t before = m_sim.Commands(kResource).size();
    m_sim.SetOperationTime(kResource, 0);
    m_sim.DropConnections(kResource);
    // Told with no Scan pressed and nothing sent (the first command after the loss is the new
    // connection's identity, see ExpectReconnectedThenScans): the connection thread's own pass notices.
    const std::string lost = CConnectionThread::ComposeResultText(true, false);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return PaneZeroShowed(lost, texts); }))
        << ::testing::PrintToString(m_paneZero) << Diagnostics();
    Screenshot("program-sim-closed-while-owed.png");
    const std::string log = m_driver.GetEnvironment().LogText();
    EXPECT_NE(log.find(CConnectionThread::kAnalyzerClosedLogLine), std::string::npos) << log;
    EXPECT_EQ(log.find(CConnectionThread::kAnalyzerOutOfStepLogLine), std::string::npos) << log;
    ExpectReconnectedThenScans(*node, before, "program-sim-scanned-after-owed-loss.png");
}

// The analyser stalls in the middle of a trace (its reply held in a relay in front of it): past the
// driver's bound the user is asked whether to keep waiting, and their Cancel ends the run as their
// Stop does ("Terminated"), with no error box, then or later. The trace's reply is still owed: the
// next Scan's set-up waits for it and says so in the status pane and the log; once the analyser sends
// it, that scan runs with the instrument's levels.
TEST_F(ProgramScanOnSimulatedAnalyzer, ACancelAtTheStillScanningQuestionEndsTheRunAsAStopWithNoBox) {
    test::LoopbackRelay relay(m_simPort);
    QNodeMediator* node = Start(relay.ResourceName());
    ASSERT_NE(node, nullptr);
    PressF5();
    ASSERT_TRUE(ScanCompleted(*node, 1)) << Diagnostics();
    const std::optional<std::string> traceQuery = TraceQuery(m_sim.Commands(kResource));
    ASSERT_TRUE(traceQuery.has_value()) << Diagnostics();

    relay.HoldRepliesAfter(*traceQuery);
    m_driver.GetEnvironment().GetPrompt().Script(PromptAnswer::Cancel);
    PressF5();
    const auto stillScanning = [&] {
        const std::vector<std::string> boxes = m_driver.GetEnvironment().GetPrompt().Texts();
        return std::count_if(boxes.begin(), boxes.end(), [](const std::string& text) {
            return text.find("The Spectrum Analyzer is still scanning") != std::string::npos;
        });
    };
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return stillScanning() == 1; }, 90s)) << Diagnostics();
    EXPECT_TRUE(relay.IsHolding());
    const auto paneOne = [&] { return m_frame->GetMainStatusBar()->GetPaneText(1).toStdString(); };
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return paneOne() == "Scan ...... Terminated"; }))
        << paneOne() << Diagnostics();
    ASSERT_TRUE(Ready()) << Diagnostics();
    Screenshot("program-sim-cancelled-at-question.png");
    EXPECT_EQ(node->GetScanDataCount(), 1U);

    // The next scan's set-up waits for the trace's reply, and the status pane says why.
    const size_t texts = m_paneZero.size();
    PressF5();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        return std::any_of(m_paneZero.begin() + static_cast<std::ptrdiff_t>(texts), m_paneZero.end(),
                           [](const std::string& text) {
                               // And how long it waits at most.
                               return text.rfind(CSpectrumAnalyzer::kWaitingForOwedReplyText, 0) == 0 &&
                                      text.find(" (at most ") != std::string::npos && text.back() == ')';
                           });
    })) << ::testing::PrintToString(m_paneZero)
        << Diagnostics();
    // The information window says it too.
    EXPECT_TRUE(testing::ProcessEventsUntil([&] {
        return m_frame->GetInformationWindow()->GetMessageWnd().GetContentText().find(
                   "Spectrum analyzer: waiting up to ") != std::string::npos;
    })) << Diagnostics();
    Screenshot("program-sim-waiting-for-owed-sweep.png");
    relay.ReleaseReplies();
    ASSERT_TRUE(ScanCompleted(*node, 2))
        << node->GetScanDataCount() << " scans, " << paneOne() << Diagnostics();
    ExpectInstrumentLevels(*node);
    Screenshot("program-sim-scanned-after-cancel.png");
    // One question, and no box after it: neither the run's error nor a loss.
    EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts().size(), 1U) << Diagnostics();
    EXPECT_EQ(LostBoxes(), 0U);
}

// The analyser closes its connection while the program is idle (its process killed and a new one
// listening on the same port; here the simulator drops every connection and keeps listening): the
// program notices it without sending anything and without a Scan pressed, tells it once, in one box, connects
// again by itself, and the next Scan runs with the instrument's levels, pressed once.
TEST_F(ProgramScanOnSimulatedAnalyzer,
       AnAnalyserThatClosesItsConnectionWhileIdleIsToldOnceAndTheNextScanRuns) {
    QNodeMediator* node = Start();
    ASSERT_NE(node, nullptr);
    const size_t texts = m_paneZero.size();
    const std::string lost = CConnectionThread::ComposeResultText(true, false);
    const size_t before = m_sim.Commands(kResource).size();
    m_sim.DropConnections(kResource);
    // Told with no Scan pressed and nothing sent (the first command after the loss is the new
    // connection's identity, see ExpectReconnectedThenScans): the connection thread's own pass notices.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return PaneZeroShowed(lost, texts); }))
        << ::testing::PrintToString(m_paneZero) << Diagnostics();
    Screenshot("program-sim-closed-while-idle.png");
    EXPECT_NE(m_driver.GetEnvironment().LogText().find(CConnectionThread::kAnalyzerClosedLogLine),
              std::string::npos);
    ExpectReconnectedThenScans(*node, before, "program-sim-scanned-after-reconnect.png");
}

// The connection closed while a trace is on its way: one box for the cut trace (the run's error
// box; the connection thread shows none of its own), the program connects again by itself, and the
// next Scan runs with the instrument's levels.
TEST_F(ProgramScanOnSimulatedAnalyzer, AConnectionClosedDuringATraceIsOneBoxThenTheNextScanRuns) {
    QNodeMediator* node = Start();
    ASSERT_NE(node, nullptr);
    PressF5();
    ASSERT_TRUE(ScanCompleted(*node, 1)) << Diagnostics();
    const std::vector<std::string> first = m_sim.Commands(kResource);
    const auto trace = std::find_if(first.begin(), first.end(), [](std::string command) {
        std::transform(command.begin(), command.end(), command.begin(), ::toupper);
        return command.find("TRACE? ") != std::string::npos ||
               command.find("TRAC:DATA?") != std::string::npos;
    });
    ASSERT_NE(trace, first.end()) << ::testing::PrintToString(first);
    const std::string traceQuery = *trace;

    // The trace's reply held back; the connection closes once the trace was asked for.
    m_sim.HoldReply(kResource, traceQuery);
    const size_t before = m_sim.Commands(kResource).size();
    PressF5();
    ASSERT_TRUE(Received(traceQuery, before).has_value()) << Diagnostics();
    m_sim.DropConnections(kResource);
    m_sim.ReleaseReplies(kResource);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        return !m_driver.GetEnvironment().GetPrompt().Texts().empty();
    })) << Diagnostics();
    // The connection thread takes the analyser as lost (without a box) and connects it again.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !GetInstrumentInfo().IsAnalyzerConnected(); }))
        << Diagnostics();
    ASSERT_TRUE(Ready(90s)) << ::testing::PrintToString(m_paneZero) << Diagnostics();
    Screenshot("program-sim-trace-cut.png");
    const std::vector<std::string> boxes = m_driver.GetEnvironment().GetPrompt().Texts();
    ASSERT_EQ(boxes.size(), 1U) << ::testing::PrintToString(boxes) << Diagnostics();
    EXPECT_NE(boxes[0].rfind(CConnectionThread::kAnalyzerLostText, 0), 0U)
        << "the run's box, not a second one";
    // The run's box names the failed step's reason: the instrument closed the connection.
    EXPECT_NE(boxes[0].find("Error#308"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("\n\nSpectrum analyzer: the instrument closed the connection"), std::string::npos)
        << boxes[0];
    EXPECT_EQ(node->GetScanDataCount(), 1U);

    PressF5();
    ASSERT_TRUE(ScanCompleted(*node, 2))
        << node->GetScanDataCount() << " scans, " << m_frame->GetMainStatusBar()->GetPaneText(1).toStdString()
        << Diagnostics();
    ExpectInstrumentLevels(*node);
    Screenshot("program-sim-scanned-after-cut-trace.png");
    EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts().size(), 1U);
}

// The project window's Stop button is the frame's Stop Scan for its project: through a run's set-up,
// its sweep and its end it is offered exactly while the frame's Stop Scan is, from the moment the
// run tells the frame of each phase (not at the tool bar's next refresh), and a click on it in the
// sweep ends the run, as Shift+F5 does.
TEST_F(ProgramScanOnSimulatedAnalyzer, TheProjectWindowsStopIsTheFramesStopScanThroughTheRun) {
    QNodeMediator* node = Start();
    ASSERT_NE(node, nullptr);
    QAction* frameStop = m_frame->GetCommandAction(ProjectCommand::kStop);
    QAction* stop = m_project->GetToolBar()->FindCommandButton(ProjectCommand::kStop);
    ASSERT_NE(frameStop, nullptr);
    ASSERT_NE(stop, nullptr);
    // Every look while events are handled: the two differ at none of them.
    size_t looks = 0;
    std::vector<std::string> differing;
    const auto until = [&](const std::function<bool()>& done, std::chrono::milliseconds bound) {
        return testing::ProcessEventsUntil(
            [&] {
                ++looks;
                if (frameStop->isEnabled() != stop->isEnabled() && differing.size() < 5) {
                    differing.push_back(m_frame->GetMainStatusBar()->GetPaneText(1).toStdString());
                }
                return done();
            },
            bound);
    };
    m_sim.SetOperationTime(kResource, test::ScpiSimulatorProcess::kNeverDoneMs);
    const size_t before = m_sim.Commands(kResource).size();
    PressF5();
    ASSERT_TRUE(until([&] { return frameStop->isEnabled(); }, orv::test::kHangGuard)) << Diagnostics();
    ASSERT_TRUE(until(
        [&] {
            const std::vector<std::string> commands = m_sim.Commands(kResource);
            return std::find(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end(),
                             std::string(kSweepDone)) != commands.end();
        },
        orv::test::kHangGuard))
        << Diagnostics();
    EXPECT_TRUE(stop->isEnabled());
    Screenshot("program-sim-project-stop-in-sweep.png");
    const auto pressed = std::chrono::steady_clock::now();
    QTest::mouseClick(m_project->GetToolBar()->widgetForAction(stop), Qt::LeftButton);
    // The analyser's sweep never ends: the run that ends ended on the Stop, not on the sweep.
    EXPECT_TRUE(
        until([&] { return !frameStop->isEnabled() && m_frame->GetCommandTable().IsEnabled(kScanOnce); },
              orv::test::kHangGuard))
        << Diagnostics();
    const auto took = std::chrono::steady_clock::now() - pressed;
    std::cout << "the project window's Stop ended the run after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, " << looks
              << " looks at both buttons\n";
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(differing, std::vector<std::string>{}) << "the status pane at the looks they differed";
    EXPECT_EQ(node->GetScanDataCount(), 0U) << "a stopped sweep is no scan";
    Screenshot("program-sim-project-stop-stopped.png");
    EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts(), std::vector<std::string>{});
    m_sim.SetOperationTime(kResource, 0);
    m_sim.EndOperation(kResource);
}

// Shift+F5 pressed through the X server 28.5 s into a sweep of the simulated analyser stops the run
// without waiting for the sweep's end (the sweep never ends): in the scan's own sweep, and in a
// sweep of its peak detection (the status pane reads "Detecting Peaks"), as the tool bar's Stop does;
// no sweep is started after the key.
TEST_F(ProgramScanOnSimulatedAnalyzer, ShiftF5LateInALongSweepStopsTheRunAtOnce) {
    testing::XTestKeys keys;
    if (!keys.IsAvailable()) {
        GTEST_SKIP() << "no XTest on this X server";
    }
    QNodeMediator* node = Start();
    ASSERT_NE(node, nullptr);
    m_sim.SetOperationTime(kResource, test::ScpiSimulatorProcess::kNeverDoneMs);
    const auto paneOne = [&] { return m_frame->GetMainStatusBar()->GetPaneText(1).toStdString(); };
    // The sweeps of the run in which the key is pressed: the first is the scan's own.
    for (const size_t sweep : {1U, 2U}) {
        SCOPED_TRACE(sweep == 1 ? "the scan's sweep" : "a sweep of the peak detection");
        const size_t before = m_sim.Commands(kResource).size();
        m_frame->activateWindow();
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return m_frame->isActiveWindow(); }));
        ASSERT_TRUE(keys.Press(XK_F5));
        std::optional<size_t> at = Received(kSweepDone, before);
        ASSERT_TRUE(at.has_value()) << Diagnostics();
        if (sweep == 2) {
            // The scan's own sweep ends; the peak detection's sweep that follows does not.
            m_sim.EndOperation(kResource);
            at = Received(kSweepDone, *at + 1);
            ASSERT_TRUE(at.has_value()) << Diagnostics();
        }
        const auto sweepStart = std::chrono::steady_clock::now();
        testing::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() - sweepStart >= 28500ms; },
                                    40s);
        const std::string pane = paneOne();
        EXPECT_EQ(pane.rfind(sweep == 1 ? "Scanning" : "Detecting Peaks", 0), 0U) << pane;
        Screenshot(sweep == 1 ? "program-sim-shift-f5-late-in-sweep.png"
                              : "program-sim-shift-f5-late-in-peak-sweep.png");
        ASSERT_TRUE(m_frame->GetCommandTable().IsEnabled(ProjectCommand::kStop)) << pane;
        const size_t atPress = m_sim.Commands(kResource).size();
        const auto pressed = std::chrono::steady_clock::now();
        ASSERT_TRUE(keys.Chord({XK_Shift_L, XK_F5}));
        // The stop is taken (Stop is offered no more) and the run ends, though the sweep goes on.
        const bool taken = testing::ProcessEventsUntil(
            [&] { return !m_frame->GetCommandTable().IsEnabled(ProjectCommand::kStop); });
        const auto tookStop = std::chrono::steady_clock::now() - pressed;
        const bool ended = Ready();
        const auto tookEnd = std::chrono::steady_clock::now() - pressed;
        std::cout << pane << ": Shift+F5 taken after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(tookStop).count()
                  << " ms, the run ended after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(tookEnd).count() << " ms, then \""
                  << paneOne() << "\"\n";
        EXPECT_TRUE(taken);
        EXPECT_TRUE(ended) << Diagnostics();
        const std::vector<std::string> after = m_sim.Commands(kResource);
        EXPECT_TRUE(
            std::none_of(after.begin() + static_cast<std::ptrdiff_t>(atPress), after.end(), StartsSweep))
            << "a sweep after the stop: " << ::testing::PrintToString(after);
        Screenshot(sweep == 1 ? "program-sim-shift-f5-stopped.png"
                              : "program-sim-shift-f5-stopped-in-peaks.png");
        // Nothing was asked on the way: no box held the keyboard from the key.
        EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts(), std::vector<std::string>{});
        // The instrument's sweep ends before the next round; its owed reply is taken first.
        m_sim.EndOperation(kResource);
    }
}

// A long sweep: the model it is tried on (with the model's session time-out) and how long the
// analyser takes for it.
struct LongSweep {
    const SimulatedModel* model;
    int32_t sweepMs;
};

class ProgramLongSweep : public ProgramScanOnSimulatedAnalyzer,
                         public ::testing::WithParamInterface<LongSweep> {};

// A sweep the analyser takes half a minute or a minute for, and reads back as such, is waited out
// with no question at any moment of it: the scan reads its trace and starts the next cell's sweep
// once the first has ended.
TEST_P(ProgramLongSweep, IsWaitedOutWithNoQuestionAtAnyMomentOfIt) {
    const LongSweep sweep = GetParam();
    UseModel(*sweep.model, false);
    QNodeMediator* node = Start();
    ASSERT_NE(node, nullptr);
    m_sim.SetSweepTime(kResource, sweep.sweepMs);
    const std::chrono::milliseconds sweepTime{sweep.sweepMs};
    const size_t before = m_sim.Commands(kResource).size();
    PressF5();
    // The sweep that starts after `from`, and where.
    const auto nextSweep = [&](size_t from, std::chrono::milliseconds bound) {
        std::optional<size_t> at;
        testing::ProcessEventsUntil(
            [&] {
                const std::vector<std::string> commands = m_sim.Commands(kResource);
                for (size_t i = from; i < commands.size() && !at; ++i) {
                    if (StartsSweep(commands[i])) {
                        at = i;
                    }
                }
                return at.has_value();
            },
            bound);
        return at;
    };
    const std::optional<size_t> first = nextSweep(before, orv::test::kHangGuard);
    ASSERT_TRUE(first.has_value()) << Diagnostics();
    const auto started = std::chrono::steady_clock::now();
    const std::optional<size_t> second = nextSweep(*first + 1, sweepTime + orv::test::kHangGuard);
    ASSERT_TRUE(second.has_value()) << Diagnostics();
    const auto took = std::chrono::steady_clock::now() - started;
    std::cout << sweep.model->name << ": the next sweep started "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after the first, a " << sweep.sweepMs / 1000 << " s one\n";
    EXPECT_GE(took, sweepTime - 1s) << "the sweep was waited out";
    const std::vector<std::string> swept = m_sim.Commands(kResource);
    EXPECT_TRUE(TraceQuery(std::vector<std::string>(swept.begin() + static_cast<std::ptrdiff_t>(*first),
                                                    swept.begin() + static_cast<std::ptrdiff_t>(*second)))
                    .has_value())
        << "the first sweep's trace was read";
    EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts(), std::vector<std::string>{}) << Diagnostics();
    Screenshot(std::string("program-sim-") + std::to_string(sweep.sweepMs / 1000) + "s-sweep-" +
               sweep.model->name + ".png");
    ClickStop();
    ASSERT_TRUE(Ready()) << Diagnostics();
    m_sim.EndOperation(kResource);
    EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts(), std::vector<std::string>{}) << Diagnostics();
    EXPECT_EQ(LostBoxes(), 0U);
}

// Each model and each length once: the N9010A's minute and the DSA815's half minute. ORV_LONG_SWEEPS=all
// tries both lengths on both models (three more minutes), as the hand-run demonstration does.
std::vector<LongSweep> LongSweeps() {
    const char* asked = std::getenv("ORV_LONG_SWEEPS");
    if (asked != nullptr && std::string(asked) == "all") {
        return {LongSweep{&kN9010AModel, 30000}, LongSweep{&kN9010AModel, 60000},
                LongSweep{&kDsa815Model, 30000}, LongSweep{&kDsa815Model, 60000}};
    }
    return {LongSweep{&kN9010AModel, 60000}, LongSweep{&kDsa815Model, 30000}};
}

INSTANTIATE_TEST_SUITE_P(ModelsAndSweeps, ProgramLongSweep, ::testing::ValuesIn(LongSweeps()),
                         [](const ::testing::TestParamInfo<LongSweep>& info) {
                             return std::string(info.param.model->name) + "_" +
                                    std::to_string(info.param.sweepMs / 1000) + "s";
                         });

// The models the late trace is tried on, each with the analyser's session time-out.
class ProgramLateTrace : public ProgramScanOnSimulatedAnalyzer,
                         public ::testing::WithParamInterface<const SimulatedModel*> {};

// A trace the analyser holds (in a relay) past a 2 s sweep brings the question only once the sweep
// and the session's five time-outs of 5 s have passed; its Cancel ends the run as a Stop does, and
// once the trace comes the next scan runs to its end.
TEST_P(ProgramLateTrace, BringsTheQuestionOnlyPastTheSweepAndTheTimeOuts) {
    test::LoopbackRelay relay(m_simPort);
    UseModel(*GetParam(), false);
    QNodeMediator* node = Start(relay.ResourceName());
    ASSERT_NE(node, nullptr);
    // A first scan, its sweep at once, shows the model's trace query.
    m_sim.SetSweepTime(kResource, 0);
    PressF5();
    ASSERT_TRUE(ScanCompleted(*node, 1)) << Diagnostics();

    const std::optional<std::string> traceQuery = TraceQuery(m_sim.Commands(kResource));
    ASSERT_TRUE(traceQuery.has_value()) << Diagnostics();
    m_sim.SetSweepTime(kResource, 2000);
    relay.HoldRepliesAfter(*traceQuery);
    m_driver.GetEnvironment().GetPrompt().Script(PromptAnswer::Cancel);
    const size_t held = m_sim.Commands(kResource).size();
    const size_t scans = node->GetScanDataCount();
    PressF5();
    ASSERT_TRUE(Received(*traceQuery, held).has_value()) << Diagnostics();
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return StillScanningQuestions() == 1; }, 90s))
        << Diagnostics();
    const auto late = std::chrono::steady_clock::now() - asked;
    std::cout << GetParam()->name << ": the held trace was asked about after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(late).count() << " ms\n";
    // Not before the sweep (2 s) and five time-outs of 5 s, less what passed before the trace was seen
    // asked: a loaded machine only makes it later. (It comes at all, while the trace is still held: the
    // wait above bounds only the test's failure.)
    EXPECT_GE(late, 26s);
    EXPECT_TRUE(relay.IsHolding());
    const auto paneOne = [&] { return m_frame->GetMainStatusBar()->GetPaneText(1).toStdString(); };
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return paneOne() == "Scan ...... Terminated"; }))
        << paneOne() << Diagnostics();
    ASSERT_TRUE(Ready()) << Diagnostics();
    EXPECT_EQ(node->GetScanDataCount(), scans);
    relay.ReleaseReplies();
    m_sim.SetSweepTime(kResource, 0);
    PressF5();
    ASSERT_TRUE(ScanCompleted(*node, scans + 1)) << paneOne() << Diagnostics();
    EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts().size(), 1U) << Diagnostics();
    EXPECT_EQ(LostBoxes(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Models, ProgramLateTrace, ::testing::Values(&kN9010AModel, &kDsa815Model),
                         [](const ::testing::TestParamInfo<const SimulatedModel*>& info) {
                             return std::string(info.param->name);
                         });

// Shift+F5 pressed through the X server at 28, 28.5, 29 and 29.5 s into a 30 s sweep of the
// simulated N9010A stops the run though the sweep's operation never ends, and no sweep is started or
// measured after it. Each press comes that long after the sweep command in real time, so that the
// program itself has waited that long for the sweep (where the old rule raised its question at about
// 27 s and the question held the key): two minutes. ORV_LATE_STOP_ROUNDS=3 repeats each offset three
// times (six minutes), as the hand-run demonstration does.
TEST_F(ProgramScanOnSimulatedAnalyzer, ShiftF5LateInA30sSweepOfTheN9010AStopsTheRunBeforeTheSweepEnds) {
    testing::XTestKeys keys;
    if (!keys.IsAvailable()) {
        GTEST_SKIP() << "no XTest on this X server";
    }
    UseModel(kN9010AModel, false);
    QNodeMediator* node = Start();
    ASSERT_NE(node, nullptr);
    // The sweep reads back as 30 s, and its "*OPC?" is answered only by the end of each round: a run
    // that ends ended on the key.
    m_sim.SetOperationTime(kResource, test::ScpiSimulatorProcess::kNeverDoneMs);
    const int rounds = RunsAsked("ORV_LATE_STOP_ROUNDS", 1);
    for (const int offsetMs : {28000, 28500, 29000, 29500}) {
        for (int round = 1; round <= rounds; ++round) {
            SCOPED_TRACE(std::to_string(offsetMs) + " ms into the sweep, round " + std::to_string(round));
            m_sim.SetSweepTime(kResource, 30000);
            const size_t before = m_sim.Commands(kResource).size();
            const size_t scans = node->GetScanDataCount();
            m_frame->activateWindow();
            ASSERT_TRUE(testing::ProcessEventsUntil([&] { return m_frame->isActiveWindow(); }));
            ASSERT_TRUE(keys.Press(XK_F5));
            std::optional<size_t> sweep;
            ASSERT_TRUE(testing::ProcessEventsUntil([&] {
                const std::vector<std::string> commands = m_sim.Commands(kResource);
                for (size_t i = before; i < commands.size() && !sweep; ++i) {
                    if (StartsSweep(commands[i])) {
                        sweep = i;
                    }
                }
                return sweep.has_value();
            })) << Diagnostics();
            const auto sweepStart = std::chrono::steady_clock::now();
            testing::ProcessEventsUntil(
                [&] {
                    return std::chrono::steady_clock::now() - sweepStart >=
                           std::chrono::milliseconds(offsetMs);
                },
                std::chrono::milliseconds(offsetMs) + 10s);
            ASSERT_TRUE(m_frame->GetCommandTable().IsEnabled(ProjectCommand::kStop)) << Diagnostics();
            const size_t atPress = m_sim.Commands(kResource).size();
            const auto pressed = std::chrono::steady_clock::now();
            ASSERT_TRUE(keys.Chord({XK_Shift_L, XK_F5}));
            const bool ended = Ready();
            const auto took = std::chrono::steady_clock::now() - pressed;
            std::cout << offsetMs << " ms into the sweep, round " << round << ": the run ended "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms after Shift+F5\n";
            EXPECT_TRUE(ended) << Diagnostics();
            testing::FlushEvents();
            EXPECT_EQ(node->GetScanDataCount(), scans) << "a stopped sweep is no scan";
            const std::vector<std::string> after = m_sim.Commands(kResource);
            EXPECT_TRUE(
                std::none_of(after.begin() + static_cast<std::ptrdiff_t>(atPress), after.end(), StartsSweep))
                << "a sweep after the stop: " << ::testing::PrintToString(after);
            EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts(), std::vector<std::string>{});
            if (offsetMs == 28000 && round == 1) {
                Screenshot("program-sim-n9010a-stopped-late-in-sweep.png");
            }
            m_sim.EndOperation(kResource);
        }
    }
}

} // namespace
} // namespace orv
