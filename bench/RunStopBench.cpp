// Stop in a continuous run of a Spectral node, with "Replace Data When Running Continuously" on and
// off: the time from the Stop key (Shift+F5; its action taken from the event queue behind whatever
// the run has queued there, as a key press is) to "Scan ...... Terminated" in the status bar, and
// the sweeps listed after the key. The real program: the application object with its engine link
// over the in-process engine and the placeholder analyser ("-NoSA"), on the offscreen platform.
// Goal: under 0.5 s, at most the sweep in flight listed after the key.
//
// Each run lets the sweeps come for `kSweepsBeforeStop` sweeps before the key, so that the list and
// the node hold a run's worth of scans.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "bench/support/BenchRun.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/QtTestApplication.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace orv;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kAddSpectral = 32809;
constexpr uint32_t kScanContinuously = 32890;
constexpr uint32_t kSweepsBeforeStop = 40;

// The program, a project and its Spectral node, made once for every run.
class RunStopBench {
public:
    RunStopBench() : m_app({"-NoSA"}, m_driver.Options()) {}

    bool Start() {
        if (!m_app.InitInstance()) {
            return false;
        }
        m_frame = m_app.GetMainFrame();
        if (!orv::testing::AcceptanceDriver::WaitForConnectedDevices(*m_frame)) {
            return false;
        }
        m_project = orv::testing::AcceptanceDriver::MakeProject(*m_frame);
        if (m_project == nullptr) {
            return false;
        }
        CViewTreeWidget& tree = *m_project->GetProjectPane()->GetTree();
        tree.SelectTreeNode(tree.GetRootItem());
        if (!m_frame->OnCommand(kAddSpectral) || tree.GetSelectedTreeNode() == nullptr) {
            return false;
        }
        m_node = tree.GetSelectedTreeNode()->m_mediator;
        for (QAction* action : m_frame->findChildren<QAction*>()) {
            if (action->shortcut() == QKeySequence(Qt::SHIFT | Qt::Key_F5)) {
                m_stopKey = action;
            }
        }
        return m_node != nullptr && m_node->GetScanOptions() != nullptr && m_stopKey != nullptr;
    }

    // One run: the key's time to "Terminated" in seconds and the sweeps listed after it; nothing when
    // the run did not start or did not end within a minute.
    struct Stopped {
        double seconds = 0.0;
        int64_t sweepsAfter = 0;
        // The run's pace before the key: sweeps taken in per second, from the first to the key.
        double sweepsPerSecond = 0.0;
    };
    std::optional<Stopped> RunAndStop(bool replace) {
        m_node->GetScanOptions()->SetReplaceDataContinuous(replace);
        if (!orv::testing::ProcessEventsUntil(
                [&] { return m_frame->GetCommandTable().IsEnabled(kScanContinuously); }, 60s) ||
            !m_frame->OnCommand(kScanContinuously)) {
            return std::nullopt;
        }
        if (!orv::testing::ProcessEventsUntil([&] { return m_node->GetScansThisRun() >= 1; }, 120s)) {
            return std::nullopt;
        }
        const Clock::time_point first = Clock::now();
        const uint32_t sweepsAtFirst = m_node->GetScansThisRun();
        if (!orv::testing::ProcessEventsUntil([&] { return m_node->GetScansThisRun() >= kSweepsBeforeStop; },
                                              120s)) {
            return std::nullopt;
        }
        CMainStatusBar& bar = *m_frame->GetMainStatusBar();
        const Clock::time_point key = Clock::now();
        const uint32_t sweepsAtKey = Sweeps();
        QMetaObject::invokeMethod(
            m_stopKey, [action = m_stopKey] { action->trigger(); }, Qt::QueuedConnection);
        if (!orv::testing::ProcessEventsUntil([&] { return bar.GetPaneText(1) == "Scan ...... Terminated"; },
                                              60s)) {
            return std::nullopt;
        }
        Stopped stopped;
        stopped.sweepsPerSecond = static_cast<double>(m_node->GetScansThisRun() - sweepsAtFirst) /
                                  std::chrono::duration<double>(key - first).count();
        stopped.seconds = std::chrono::duration<double>(Clock::now() - key).count();
        // What was still queued for the list is listed by now.
        orv::testing::FlushEvents();
        stopped.sweepsAfter = static_cast<int64_t>(Sweeps()) - sweepsAtKey;
        return stopped;
    }

    void Close() {
        if (m_project != nullptr) {
            m_project->GetDocument().SetModifiedFlag(false);
        }
        m_app.ExitInstance();
    }

private:
    // The sweeps the node took in: its listed scans, or, where every sweep replaces the run's one
    // scan, the sweeps counted into the run.
    uint32_t Sweeps() const {
        return m_node->GetScanOptions()->IsReplaceDataContinuous()
                   ? m_node->GetScansThisRun()
                   : static_cast<uint32_t>(m_node->GetScanDataCount());
    }

    orv::testing::AcceptanceDriver m_driver;
    CHalvionApp m_app;
    CMainFrame* m_frame = nullptr;
    CChildFrame* m_project = nullptr;
    QNodeMediator* m_node = nullptr;
    QAction* m_stopKey = nullptr;
};

RunStopBench* g_bench = nullptr;

void BM_StopKeyToTerminated(benchmark::State& state) {
    const bool replace = state.range(0) != 0;
    double worst = 0.0;
    double pace = 0.0;
    int64_t sweepsAfter = 0;
    int64_t mostSweepsAfter = 0;
    for (auto _ : state) {
        const std::optional<RunStopBench::Stopped> stopped = g_bench->RunAndStop(replace);
        if (!stopped) {
            state.SkipWithError("the run did not start, or did not end within a minute of the key");
            break;
        }
        state.SetIterationTime(stopped->seconds);
        worst = std::max(worst, stopped->seconds);
        pace += stopped->sweepsPerSecond;
        sweepsAfter += stopped->sweepsAfter;
        mostSweepsAfter = std::max(mostSweepsAfter, stopped->sweepsAfter);
    }
    state.counters["worst_s"] = worst;
    state.counters["sweeps_after_key"] =
        benchmark::Counter(static_cast<double>(sweepsAfter), benchmark::Counter::kAvgIterations);
    state.counters["most_sweeps_after_key"] = static_cast<double>(mostSweepsAfter);
    state.counters["sweeps_per_s_before_key"] = benchmark::Counter(pace, benchmark::Counter::kAvgIterations);
    state.SetLabel(replace ? "replace on" : "replace off");
}
BENCHMARK(BM_StopKeyToTerminated)
    ->ArgName("replace")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    orv::testing::EnsureTestApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    {
        RunStopBench bench;
        if (!bench.Start()) {
            std::fputs("the program did not start with a project and a Spectral node\n", stderr);
            return 1;
        }
        g_bench = &bench;
        orv::bench::RunSpecifiedBenchmarksFailingOnError();
        g_bench = nullptr;
        bench.Close();
    }
    benchmark::Shutdown();
    return orv::bench::BenchExitStatus();
}
