// Stop in a continuous run of a Spectral node, with "Replace Data When Running Continuously" on and
// off: the time from the Stop key (Shift+F5; its action taken from the event queue behind whatever
// the run has queued there, as a key press is) to "Scan ...... Terminated" in the status bar, and
// the sweeps listed after the key. The real program: the application object with its engine link
// over the in-process engine and the placeholder analyser ("-NoSA"), the nodes' views open in their
// frames as the program's start installs them. Measured on the offscreen platform, then on an X
// server of the bench's own with OpenGL (the bench starting itself again there: the platform is
// chosen once per process), where a window drawing through OpenGL would cost every repaint of every
// pane. On each, the run is measured without and then with a Spectral/Spatial node's map and 3D view
// open beside it ("gl_views"): the sweeps per second and the Stop should not differ.
// Goal: under 0.5 s, at most the sweep in flight listed after the key.
//
// Each run lets the sweeps come for `kSweepsBeforeStop` sweeps before the key, so that the list and
// the node hold a run's worth of scans.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "bench/support/BenchRun.h"
#include "bench/support/OwnXServer.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/QtTestApplication.h"
#include "views/spatial/C3DSpatialView.h"
#include "views/spatial/CGLEnabledView.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralSidePanel.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace orv;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kAddSpectral = 32809;
constexpr uint32_t kScanContinuously = 32890;
constexpr uint32_t kScan = 32893;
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
        m_runItem = tree.GetSelectedTreeNode();
        m_node = m_runItem->m_mediator;
        for (QAction* action : m_frame->findChildren<QAction*>()) {
            if (action->shortcut() == QKeySequence(Qt::SHIFT | Qt::Key_F5)) {
                m_stopKey = action;
            }
        }
        return m_node != nullptr && m_node->GetScanOptions() != nullptr && m_stopKey != nullptr;
    }

    // A Spectral/Spatial node scanned once beside the run's node, its map shown and its 3D view drawn
    // (shown where there is no OpenGL), the run's node selected again; false when any did not come.
    bool OpenGLViews() {
        CViewTreeWidget& tree = *m_project->GetProjectPane()->GetTree();
        tree.SelectTreeNode(tree.GetRootItem());
        if (!m_frame->OnCommand(TreeCommand::kAddSpectralSpatial) || tree.GetSelectedTreeNode() == nullptr ||
            tree.GetSelectedTreeNode()->m_kind != kTypeSpectralSpatialScanNode) {
            return false;
        }
        QNodeMediator* node = tree.GetSelectedTreeNode()->m_mediator;
        if (!orv::testing::ProcessEventsUntil([&] { return m_frame->GetCommandTable().IsEnabled(kScan); },
                                              60s) ||
            !m_frame->OnCommand(kScan) ||
            !orv::testing::ProcessEventsUntil(
                [&] {
                    return m_frame->GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed" &&
                           node->GetScanDataCount() == 1;
                },
                120s)) {
            return false;
        }
        CSpatialView* map = nullptr;
        if (!orv::testing::ProcessEventsUntil(
                [&] {
                    auto* frame = dynamic_cast<CSpectralSpatialViewFrame*>(
                        node->GetFrame(QFrameClass::SpectralSpatial));
                    map = frame != nullptr ? frame->GetSpatialPane() : nullptr;
                    return map != nullptr && map->isVisible() && map->GetMapBuildCount() > 0;
                },
                60s)) {
            return false;
        }
        map->Show3DView(true);
        const bool drawn = orv::testing::ProcessEventsUntil(
            [&] {
                return map->Is3DShown() && map->Get3DView() != nullptr &&
                       (map->Get3DView()->GetFrameCount() > 0 || !CGLEnabledView::IsOpenGLAvailable());
            },
            60s);
        tree.SelectTreeNode(m_runItem);
        return drawn;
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
    CTreeItem* m_runItem = nullptr;
    QNodeMediator* m_node = nullptr;
    QAction* m_stopKey = nullptr;
};

RunStopBench* g_bench = nullptr;

void BM_StopKeyToTerminated(benchmark::State& state) {
    // Once opened, the GL views stay open for the runs after.
    static bool glViewsOpen = false;
    const bool glViews = state.range(0) != 0;
    const bool replace = state.range(1) != 0;
    if (glViews && !glViewsOpen) {
        if (!g_bench->OpenGLViews()) {
            state.SkipWithError("the map and its 3D view did not open");
            return;
        }
        glViewsOpen = true;
    }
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
    state.SetLabel(QGuiApplication::platformName().toStdString() + (glViews ? ", map and 3D view" : "") +
                   (replace ? ", replace on" : ", replace off"));
}
BENCHMARK(BM_StopKeyToTerminated)
    ->ArgNames({"gl_views", "replace"})
    // Without the GL views first: once opened they stay.
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The benchmarks on the platform chosen: 0, or 1 when one failed.
int RunHere(int argc, char** argv) {
    orv::testing::EnsureTestApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The nodes' views in their frames, as the program's start installs them.
    CViewFrameMaker::Install();
    CSpatialSidePanel::Install();
    CSpectralSidePanel::Install();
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

// The bench started again with the same arguments on an X server of its own with OpenGL; its exit
// status. No server is no fault of what is measured: said, and nothing failed.
int RunOnOwnXServer(const std::vector<std::string>& arguments) {
    const orv::bench::OwnXServer server(orv::bench::XServerGl::kGlx);
    if (!server.IsUp()) {
        std::printf("%s%s: the runs on an X server with OpenGL\n", orv::bench::kSkippedPrefix,
                    server.Failure().c_str());
        return 0;
    }
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("DISPLAY", server.Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    // A platform the caller chose is measured alone; otherwise offscreen, then on an X server.
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!platformChosen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int status = RunHere(argc, argv);
    if (platformChosen || status != 0) {
        return status;
    }
    return RunOnOwnXServer(arguments);
}
