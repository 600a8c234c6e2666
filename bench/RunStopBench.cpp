// Stop in a continuous run of a Spectral node, with "Replace Data When Running Continuously" on and
// off: the time from the Stop key (Shift+F5; its action taken from the event queue behind whatever
// the run has queued there, as a key press is) to "Scan ...... Terminated" in the status bar, and
// the sweeps listed after the key. The real program: the application object with its engine link
// over the in-process engine and the placeholder analyser ("-NoSA"), the nodes' views open in their
// frames as the program's start installs them. Measured on the offscreen platform, then on an X
// server of the bench's own with OpenGL (the bench starting itself again there: the platform is
// chosen once per process), where a window drawing through OpenGL would cost every repaint of every
// pane. Goal: under 0.5 s, at most the sweep in flight listed after the key.
//
// Where OpenGL is had, the same runs again with a Spectral/Spatial node's map and 3D view beside them
// (BM_GLViewsBesideTheRun): the sweeps shown per second and the Stop should be as without. There the
// placeholder analyser takes a sweep time of its own, as an instrument does, so that the pace is the
// program's keeping up with the analyser rather than how much of the machine its threads got; the two
// arms (the map's frame closed, the map and 3D view open) take turns, each first every other
// repetition, so that a change in the machine's load falls on both; the figures are the medians of the
// repetitions with their spread, and the load average before and after.
//
// Each run lets the sweeps come for `kSweepsBeforeStop` sweeps before the key, so that the list and
// the node hold a run's worth of scans.

#include "analyzers/drivers/none/CSpectrumAnalyzerNone.h"
#include "app/CConnectionLink.h"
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
#include "bench/support/Median.h"
#include "bench/support/OwnXServer.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineObjects.h"
#include "engine/SetupScan.h"
#include "project/nodes/QNodeMediator.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/QtTestApplication.h"
#include "views/spatial/C3DSpatialView.h"
#include "views/spatial/CGLEnabledView.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/CViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralSidePanel.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// The placeholder analyser's sweep time, 0 for none (each sweep as fast as the engine asks).
std::atomic<int64_t> g_sweepMicroseconds{0};
// The paced runs' sweep time of the analyser. A Spectral node's sweep shown takes some seventeen of
// the analyser's (the counter below says how many): some 20 shown a second, well below what the
// program shows on this machine loaded (50 to 70 on the X server at a load of 6 to 9, with no GL
// view), so that a program keeping up shows the analyser's pace.
constexpr int64_t kPacedSweepMicroseconds = 3000;
// The analyser's sweeps, counted for the sweeps it takes per sweep shown.
std::atomic<int64_t> g_analyzerSweeps{0};

// The placeholder analyser taking the sweep time set, from the end of the sweep before, as an
// instrument does; a sweep asked for late starts at once, with no credit for the time lost.
class PacedPlaceholderAnalyzer : public CSpectrumAnalyzerNone {
public:
    bool SweepAndWait() override {
        const std::chrono::microseconds period(g_sweepMicroseconds.load());
        if (period.count() > 0) {
            m_next = std::max(m_next + period, Clock::now());
            std::this_thread::sleep_until(m_next);
        }
        ++g_analyzerSweeps;
        return CSpectrumAnalyzerNone::SweepAndWait();
    }

private:
    Clock::time_point m_next{};
};

CHalvionApp::Options WithPacedAnalyzer(CHalvionApp::Options options) {
    options.frame.makeConnectionLink =
        [make = std::move(options.frame.makeConnectionLink)](CEngineObjects& engine, CMainFrame& frame) {
            engine.GetSetupScan().GetDeviceManager()->SetAnalyzerFactory(
                [](int32_t) { return std::make_unique<PacedPlaceholderAnalyzer>(); });
            return make(engine, frame);
        };
    return options;
}

// The program, a project and its Spectral node, made once for every run.
class RunStopBench {
public:
    RunStopBench() : m_app({"-NoSA"}, WithPacedAnalyzer(m_driver.Options())) {}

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
        m_glNode = node;
        const bool drawn = ShowAndDraw3D(*map);
        tree.SelectTreeNode(m_runItem);
        return drawn;
    }

    // The Spectral/Spatial node's map and 3D view open and drawn (made and scanned the first time),
    // or its frame closed as the user closes it; the run's node selected again. False when that did
    // not happen.
    bool SetGLViewsOpen(bool open) {
        if (m_glNode == nullptr && (!open || !OpenGLViews())) {
            return !open && PlaceRunFrame();
        }
        QViewFrame* frame = m_glNode->GetFrame(QFrameClass::SpectralSpatial);
        CViewTreeWidget& tree = *m_project->GetProjectPane()->GetTree();
        if (!open) {
            auto* views = dynamic_cast<CSpectralSpatialViewFrame*>(frame);
            if (views != nullptr && views->HasWindow()) {
                views->GetWindow()->close();
            }
            const bool closed = orv::testing::ProcessEventsUntil(
                [&] {
                    QViewFrame* now = m_glNode->GetFrame(QFrameClass::SpectralSpatial);
                    return now == nullptr || !now->HasWindow();
                },
                60s);
            tree.SelectTreeNode(m_runItem);
            return closed && PlaceRunFrame();
        }
        m_glNode->ViewNode();
        CSpatialView* map = nullptr;
        if (!orv::testing::ProcessEventsUntil(
                [&] {
                    auto* views = dynamic_cast<CSpectralSpatialViewFrame*>(
                        m_glNode->GetFrame(QFrameClass::SpectralSpatial));
                    map = views != nullptr && views->HasWindow() ? views->GetSpatialPane() : nullptr;
                    return map != nullptr && map->isVisible() && map->GetMapBuildCount() > 0;
                },
                60s)) {
            return false;
        }
        const bool drawn = ShowAndDraw3D(*map);
        tree.SelectTreeNode(m_runItem);
        return drawn && PlaceRunFrame();
    }

    // One run: the key's time to "Terminated" in seconds and the sweeps listed after it; nothing when
    // the run did not start or did not end within a minute.
    struct Stopped {
        double seconds = 0.0;
        int64_t sweepsAfter = 0;
        // The run's pace before the key: sweeps taken in per second, from the first to the key.
        double sweepsPerSecond = 0.0;
        // The sweeps of the run, the key's included.
        int64_t sweeps = 0;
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
        stopped.sweeps = m_node->GetScansThisRun();
        return stopped;
    }

    void Close() {
        if (m_project != nullptr) {
            m_project->GetDocument().SetModifiedFlag(false);
        }
        m_app.ExitInstance();
    }

private:
    // The run's frame on the left half of the project window's frame area and the map's frame, when
    // open, on the right half: the views of the run as large in either arm, none covered by the other.
    bool PlaceRunFrame() {
        auto* run = dynamic_cast<CViewFrame*>(m_node->GetFrame(QFrameClass::Spectral));
        if (run == nullptr || !run->HasWindow()) {
            m_node->ViewNode();
            if (!orv::testing::ProcessEventsUntil(
                    [&] {
                        run = dynamic_cast<CViewFrame*>(m_node->GetFrame(QFrameClass::Spectral));
                        return run != nullptr && run->HasWindow() && run->IsVisible();
                    },
                    60s)) {
                return false;
            }
        }
        const auto place = [](QMdiSubWindow& window, bool left) {
            const QSize area = window.mdiArea()->viewport()->size();
            window.showNormal();
            window.setGeometry(left ? 0 : area.width() / 2, 0, area.width() / 2, area.height());
        };
        place(*run->GetWindow(), true);
        if (m_glNode != nullptr) {
            auto* views = dynamic_cast<CViewFrame*>(m_glNode->GetFrame(QFrameClass::SpectralSpatial));
            if (views != nullptr && views->HasWindow()) {
                place(*views->GetWindow(), false);
            }
        }
        orv::testing::FlushEvents();
        return true;
    }

    // The map's 3D view shown and drawn (shown, where there is no OpenGL).
    static bool ShowAndDraw3D(CSpatialView& map) {
        map.Show3DView(true);
        return orv::testing::ProcessEventsUntil(
            [&] {
                return map.Is3DShown() && map.Get3DView() != nullptr &&
                       (map.Get3DView()->GetFrameCount() > 0 || !CGLEnabledView::IsOpenGLAvailable());
            },
            60s);
    }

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
    // The Spectral/Spatial node whose map and 3D view open beside the runs; null before the first.
    QNodeMediator* m_glNode = nullptr;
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
    state.SetLabel(QGuiApplication::platformName().toStdString() +
                   (replace ? ", replace on" : ", replace off"));
}
BENCHMARK(BM_StopKeyToTerminated)
    ->ArgNames({"replace"})
    ->Args({0})
    ->Args({1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

using orv::bench::Median;

double Mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (const double value : values) {
        sum += value;
    }
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

double OneMinuteLoad() {
    double load[1] = {0.0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// The runs of one arm: sweeps shown per second before the key, and the Stop's seconds.
struct Arm {
    std::vector<double> pace;
    std::vector<double> stop;
};

void ReportArm(benchmark::State& state, const std::string& name, const Arm& arm) {
    state.counters[name + "_sweeps_per_s_median"] = Median(arm.pace);
    state.counters[name + "_sweeps_per_s_min"] =
        arm.pace.empty() ? 0.0 : *std::min_element(arm.pace.begin(), arm.pace.end());
    state.counters[name + "_sweeps_per_s_max"] =
        arm.pace.empty() ? 0.0 : *std::max_element(arm.pace.begin(), arm.pace.end());
    state.counters[name + "_stop_ms_mean"] = Mean(arm.stop) * 1000.0;
    state.counters[name + "_stop_ms_median"] = Median(arm.stop) * 1000.0;
}

// Each repetition runs both arms, paced by the analyser or not: the map's frame closed, and the map
// with its 3D view open; the arm that goes first alternates.
void BM_GLViewsBesideTheRun(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    g_sweepMicroseconds = paced ? kPacedSweepMicroseconds : 0;
    const double loadBefore = OneMinuteLoad();
    Arm without;
    Arm with;
    double analyzerPerShown = 0.0;
    int64_t repetition = 0;
    for (auto _ : state) {
        const bool viewsFirst = repetition % 2 == 1;
        double stops = 0.0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool views = (turn == 0) == viewsFirst;
            if (!g_bench->SetGLViewsOpen(views)) {
                state.SkipWithError("the map and its 3D view did not open, or their frame did not close");
                break;
            }
            const int64_t analyzerSweeps = g_analyzerSweeps.load();
            const std::optional<RunStopBench::Stopped> stopped = g_bench->RunAndStop(false);
            if (!stopped) {
                state.SkipWithError("the run did not start, or did not end within a minute of the key");
                break;
            }
            analyzerPerShown = static_cast<double>(g_analyzerSweeps.load() - analyzerSweeps) /
                               static_cast<double>(std::max<int64_t>(stopped->sweeps, 1));
            Arm& arm = views ? with : without;
            arm.pace.push_back(stopped->sweepsPerSecond);
            arm.stop.push_back(stopped->seconds);
            stops += stopped->seconds;
            std::printf("%s repetition %lld, %s: %.1f sweeps/s, Stop %.1f ms\n", paced ? "paced" : "unpaced",
                        static_cast<long long>(repetition),
                        views ? "map and 3D view open" : "no GL view open", stopped->sweepsPerSecond,
                        stopped->seconds * 1000.0);
        }
        state.SetIterationTime(stops);
        ++repetition;
    }
    g_sweepMicroseconds = 0;
    ReportArm(state, "without", without);
    ReportArm(state, "with", with);
    const double withoutPace = Median(without.pace);
    state.counters["pace_with_over_without"] = withoutPace > 0.0 ? Median(with.pace) / withoutPace : 0.0;
    state.counters["stop_ms_mean_with_minus_without"] = (Mean(with.stop) - Mean(without.stop)) * 1000.0;
    state.counters["analyzer_sweeps_per_s"] =
        paced ? 1.0e6 / static_cast<double>(kPacedSweepMicroseconds) : 0.0;
    state.counters["analyzer_sweeps_per_shown"] = analyzerPerShown;
    state.counters["load_1min_before"] = loadBefore;
    state.counters["load_1min_after"] = OneMinuteLoad();
    state.SetLabel(QGuiApplication::platformName().toStdString() +
                   (paced ? ", paced by the analyser" : ", the analyser unpaced") +
                   ", both arms per iteration");
}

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
    // The map and 3D view beside the runs where OpenGL is had: elsewhere no GL view draws.
    if (CGLEnabledView::IsOpenGLAvailable()) {
        benchmark::RegisterBenchmark("BM_GLViewsBesideTheRun", BM_GLViewsBesideTheRun)
            ->ArgNames({"paced"})
            // Paced first: the steady figure; then as fast as the program takes the sweeps.
            ->Args({1})
            ->Args({0})
            ->Iterations(7)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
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
