// The real program under a desktop's window manager (openbox), with a simulated LAN analyser on
// loopback as its analyser (an R&S FSV, a Keysight N9010A, a Rigol DSA815), its keys typed on the X
// server's keyboard (XTest): a scan started with F5 whose sweep takes 30 s, stopped with Shift+F5 while
// the analyser sweeps, then F5 again. The Stop ends the analyser's own sweep with its abort: the
// simulator receives the abort before anything of the next run, the next run's first exchange finds
// the analyser in step, and its sweep starts. How long the new run's sweep took to reach the analyser
// after the F5 is printed, not judged. The program reaches the simulator through a relay that logs
// every command with the moment it passed: its log shows the abort between the Stop and the next
// run's sweep, and the times from the Stop to the abort and from the F5 to that sweep are printed. One
// round per model; ORV_STOP_SWEEP_RUNS asks for more.

#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CSpectrumAnalyzer.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/ProgramUnderWindowManager.h"
#include "tests/platform/support/RunsAsked.h"
#include "tests/sim/scpi/support/LoopbackRelay.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"
#include "tests/views/support/SimulatedAnalyzerModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::SimulatedModel;
using Lines = std::vector<std::string>;

constexpr const char* kResource = "A";
constexpr int kSweepMs = 30000;
constexpr uint32_t kScanOnce = CMainFrame::kScanCommand;

// Whether a command sets a sweep going (":INIT; *WAI;", ":INIT;", "INIT:IMM"), not the continuous
// switch.
bool StartsSweep(std::string command) {
    std::transform(command.begin(), command.end(), command.begin(), ::toupper);
    return command.find("INIT") != std::string::npos && command.find("INIT:CONT") == std::string::npos &&
           command.find("INITIATE:CONT") == std::string::npos;
}

// The rounds per model: ORV_STOP_SWEEP_RUNS (at least 1), else 1.
int Rounds() {
    return test::RunsAsked("ORV_STOP_SWEEP_RUNS", 1);
}

class ProgramStopEndsSweep : public testing::ProgramUnderWindowManagerTest,
                             public ::testing::WithParamInterface<const SimulatedModel*> {
protected:
    void SetUp() override {
        ProgramUnderWindowManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const SimulatedModel& model = *GetParam();
        m_relay.emplace(m_sim.AddResource(kResource));
        m_sim.SetIdentity(kResource, model.identity);
        m_sim.SetCommandSet(kResource, model.commandSet);
        // The shipped settings, one sweep per scan (no peak detection after it).
        std::string ini = testing::ShippedIni();
        const std::string detecting = "Spectrum Analyzer Detecting=1";
        const size_t at = ini.find(detecting);
        ASSERT_NE(at, std::string::npos) << ini;
        ini.replace(at, detecting.size(), "Spectrum Analyzer Detecting=0");
        m_driver.GetEnvironment().WriteIni(ini);
        m_driver.GetEnvironment().WriteMachineSettings(testing::MachineSettingsWith(model));
    }
    void TearDown() override {
        if (m_program) {
            EXPECT_EQ(m_program->Close(), 0);
        }
        m_program.reset();
        m_relay.reset();
        ProgramUnderWindowManagerTest::TearDown();
    }

    // The program as installed (no "-NoSA", the simulator's resource), its model identified, a
    // spectral node selected; false when it did not come up so.
    bool Start() {
        // Its boxes scripted and recorded: none is expected.
        m_program.emplace(m_driver.Options(), testing::ProgramRun::Layout::AsOpened,
                          std::vector<std::string>{},
                          testing::ProgramEnvironment{{"ORV_VISA_RESOURCES", m_relay->ResourceName() + ";"}});
        if (!m_program->IsUp()) {
            return false;
        }
        m_frame = &m_program->Frame();
        m_project = m_program->Project();
        CViewTreeWidget& tree = m_program->Tree();
        tree.SelectTreeNode(tree.GetRootItem());
        EXPECT_TRUE(m_frame->OnCommand(TreeCommand::kAddSpectral));
        CTreeItem* node = tree.GetSelectedTreeNode();
        if (node == nullptr || node->m_kind != kTypeSpectralScanNode) {
            return false;
        }
        m_node = node->m_mediator;
        return Ready() && GetInstrumentInfo().GetSelectedAnalyzerID() == GetParam()->analyzerId;
    }

    // The analyser identified, Scan offered, no run.
    bool Ready() const {
        return testing::ProcessEventsUntil([&] {
            return GetInstrumentInfo().IsAnalyzerDriverSet() &&
                   m_frame->GetCommandTable().IsEnabled(kScanOnce) &&
                   m_project->GetRunState() != CChildFrame::kScanning;
        });
    }

    // The keyboard in the main window's tree, the node selected, as the user's click there would leave
    // it.
    bool KeyboardOnTheNode() { return KeyboardOnNode(*m_frame, m_program->Tree(), m_node); }

    // Where the first command that sets a sweep going lies at or after `from`, once the simulator has
    // it.
    std::optional<size_t> SweepFrom(size_t from) {
        std::optional<size_t> at;
        testing::ProcessEventsUntil([&] {
            const Lines commands = m_sim.Commands(kResource);
            for (size_t i = from; i < commands.size() && !at; ++i) {
                if (StartsSweep(commands[i])) {
                    at = i;
                }
            }
            return at.has_value();
        });
        return at;
    }

    std::string Diagnostics() {
        return "\ncommands: " + ::testing::PrintToString(m_sim.Commands(kResource)) + "\nlog:\n" +
               m_driver.GetEnvironment().LogText() +
               "\nboxes: " + ::testing::PrintToString(m_driver.GetEnvironment().GetPrompt().Texts());
    }

    test::ScpiSimulatorProcess m_sim;
    std::optional<test::LoopbackRelay> m_relay;
    std::optional<testing::ProgramRun> m_program;
    CMainFrame* m_frame = nullptr;
    CChildFrame* m_project = nullptr;
    QNodeMediator* m_node = nullptr;
};

// F5, Shift+F5 as the 30 s sweep runs, then F5: the abort reaches the analyser at the Stop, before
// anything of the next run (the query that finds the session in step, then its sweep), and the next
// run's sweep starts.
TEST_P(ProgramStopEndsSweep, TheStopsAbortReachesTheAnalyserBeforeTheNextRunWhoseSweepStarts) {
    const SimulatedModel& model = *GetParam();
    ASSERT_TRUE(Start()) << Diagnostics();
    m_sim.SetSweepTime(kResource, kSweepMs);
    const int rounds = Rounds();
    std::vector<long long> tookMs;
    std::vector<long long> stopToAbortMs;
    std::vector<long long> f5ToSweepMs;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(std::string(model.name) + ", round " + std::to_string(round));
        ASSERT_TRUE(KeyboardOnTheNode());
        const size_t before = m_sim.Commands(kResource).size();
        ASSERT_TRUE(m_keys.Press(XK_F5));
        const std::optional<size_t> sweep = SweepFrom(before);
        ASSERT_TRUE(sweep.has_value()) << Diagnostics();
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return m_frame->GetCommandTable().IsEnabled(ProjectCommand::kStop); }));
        const size_t atStop = m_sim.Commands(kResource).size();
        const auto stopPressed = Clock::now();
        ASSERT_TRUE(m_keys.Chord({XK_Shift_L, XK_F5}));
        ASSERT_TRUE(Ready()) << "the run did not end on the Stop" << Diagnostics();
        // The abort goes at the Stop, not with the next run: it reaches the analyser while the program
        // is Ready and nothing is pressed (a rule that sent it with the next run's first exchange
        // would never send it here).
        EXPECT_TRUE(testing::ProcessEventsUntil([&] {
            const Lines commands = m_sim.Commands(kResource);
            return std::find(commands.begin() + static_cast<std::ptrdiff_t>(atStop), commands.end(),
                             "ABOR") != commands.end();
        })) << "no abort at the Stop"
            << Diagnostics();
        if (round == 1) {
            std::cout << "screenshot: "
                      << testing::SaveScreen(ORV_SCREENSHOT_DIR,
                                             std::string("program-stop-ends-sweep-stopped-") + model.name +
                                                 ".png")
                      << "\n";
        }

        ASSERT_TRUE(KeyboardOnTheNode());
        const size_t atF5 = m_sim.Commands(kResource).size();
        const auto pressed = Clock::now();
        ASSERT_TRUE(m_keys.Press(XK_F5));
        const std::optional<size_t> next = SweepFrom(atF5);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed);
        ASSERT_TRUE(next.has_value()) << "the next run's sweep never started" << Diagnostics();
        tookMs.push_back(took.count());

        // The order the analyser saw: the abort, once, then the next exchange's query that brings the
        // session in step (the reply the sweep held dropped before it), then the next run's sweep.
        const Lines seen = m_sim.Commands(kResource);
        const auto from = seen.begin() + static_cast<std::ptrdiff_t>(atStop);
        const auto abort = std::find(from, seen.end(), "ABOR");
        ASSERT_NE(abort, seen.end()) << "no abort after the Stop" << Diagnostics();
        EXPECT_EQ(std::count(from, seen.begin() + static_cast<std::ptrdiff_t>(*next), "ABOR"), 1);
        const auto marker = std::find(abort, seen.end(), "*IDN?;*ESE?");
        EXPECT_NE(marker, seen.end()) << Diagnostics();
        EXPECT_LT(abort - seen.begin(), static_cast<std::ptrdiff_t>(*next));
        EXPECT_LT(marker - seen.begin(), static_cast<std::ptrdiff_t>(*next));
        EXPECT_LT(abort - seen.begin(), static_cast<std::ptrdiff_t>(atF5))
            << "the abort came with the next run";
        std::cout << model.name << " round " << round << ": the next run's sweep reached the analyser "
                  << took.count() << " ms after F5\n";
        // The same order in the relay's log, which holds what passed on the wire and when.
        const std::vector<test::LoopbackRelay::LoggedCommand> wire = m_relay->Log();
        const auto passedAfter = [&](Clock::time_point from, auto&& matches) {
            return std::find_if(wire.begin(), wire.end(), [&](const test::LoopbackRelay::LoggedCommand& c) {
                return c.at >= from && matches(c.command);
            });
        };
        const auto wireAbort =
            passedAfter(stopPressed, [](const std::string& command) { return command == "ABOR"; });
        const auto wireSweep =
            passedAfter(pressed, [](const std::string& command) { return StartsSweep(command); });
        ASSERT_NE(wireAbort, wire.end()) << "the relay's log has no abort after the Stop" << Diagnostics();
        ASSERT_NE(wireSweep, wire.end()) << "the relay's log has no sweep after the F5" << Diagnostics();
        EXPECT_LT(wireAbort, wireSweep);
        EXPECT_LT(wireAbort->at, pressed) << "the abort passed with the next run";
        const auto ms = [](Clock::duration span) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
        };
        stopToAbortMs.push_back(ms(wireAbort->at - stopPressed));
        f5ToSweepMs.push_back(ms(wireSweep->at - pressed));
        std::cout << model.name << " round " << round << ", relay's log: the abort passed "
                  << stopToAbortMs.back() << " ms after the Stop, the next sweep ('" << wireSweep->command
                  << "') " << f5ToSweepMs.back() << " ms after the F5\n";
        if (round == 1) {
            std::cout << "screenshot: "
                      << testing::SaveScreen(ORV_SCREENSHOT_DIR,
                                             std::string("program-stop-ends-sweep-next-") + model.name +
                                                 ".png")
                      << "\n";
        }
        // The second run stopped too, before the next round.
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return m_frame->GetCommandTable().IsEnabled(ProjectCommand::kStop); }));
        ASSERT_TRUE(KeyboardOnTheNode());
        ASSERT_TRUE(m_keys.Chord({XK_Shift_L, XK_F5}));
        ASSERT_TRUE(Ready()) << Diagnostics();
    }
    const auto within2s =
        std::count_if(tookMs.begin(), tookMs.end(), [](long long ms) { return ms <= 2000; });
    std::cout << model.name << ": " << within2s << " of " << tookMs.size()
              << " next sweeps within 2 s of F5; ms: " << ::testing::PrintToString(tookMs) << "\n";
    std::cout << model.name << ", relay's log over " << stopToAbortMs.size()
              << " rounds: Stop to abort ms: " << ::testing::PrintToString(stopToAbortMs)
              << "; F5 to first sweep ms: " << ::testing::PrintToString(f5ToSweepMs) << "\n";
    EXPECT_EQ(m_driver.GetEnvironment().GetPrompt().Texts(), Lines{}) << Diagnostics();
    m_sim.SetSweepTime(kResource, 0);
    m_sim.EndOperation(kResource);
}

INSTANTIATE_TEST_SUITE_P(Models, ProgramStopEndsSweep,
                         ::testing::Values(&testing::kFsvModel, &testing::kN9010AModel,
                                           &testing::kDsa815Model),
                         [](const ::testing::TestParamInfo<const SimulatedModel*>& info) {
                             return std::string(info.param->name);
                         });

} // namespace
} // namespace orv
