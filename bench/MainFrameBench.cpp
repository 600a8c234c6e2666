// The main frame under the scan's message load, on the offscreen platform: a burst of 10,000
// progress messages posted to the frame and drained by the event loop (the progress control is
// painted once for the burst and the queue is empty afterwards), and the hand-held probe position
// query's round trip from a scan thread through the frame's message target.

#include "analyzers/AnalyzerSwitches.h"
#include "app/CConnectionThread.h"
#include "app/CMainFrame.h"
#include "app/UiMessagePump.h"
#include "app/controls/CProgressInStatus.h"
#include "bench/support/BenchRun.h"
#include "bench/support/BenchScratchFolder.h"
#include "engine/runners/HandHeldProbeScan.h"
#include "platform/fs/AppPaths.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/ScriptedPrompt.h"
#include "protocol/CMainFrameLink.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

orv::CMainFrame* g_frame = nullptr;

// Counts the progress control's paints.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Each iteration posts 10,000 scan status messages to the frame and then runs the event loop until
// the UI message thread has none pending, so the timed work covers both posting and draining.
void ProgressBurst(benchmark::State& state) {
    constexpr int kBurst = 10000;
    orv::MessageThread& ui = orv::GetUiMessageThread();
    // The filter lives on this stack frame and is removed from the progress control before the
    // function returns, so the control never keeps a pointer to it afterwards.
    PaintCounter counter;
    orv::CProgressInStatus* progress = g_frame->GetProgressControl();
    progress->installEventFilter(&counter);
    // Handles events left from setup before timing starts, so they are not counted in the first
    // burst.
    QApplication::processEvents();
    int bursts = 0;
    for (auto _ : state) {
        // Reset per burst, so the counter reported at the end covers only the last burst.
        counter.paints = 0;
        for (int i = 0; i < kBurst; ++i) {
            // The argument cycles through 0 to 100; for example i = 250 sends 250 % 101 = 48, and
            // the last message, i = 9999, sends 0.
            g_frame->Post(orv::CMainFrameLink::kMsgScanStatus, static_cast<uint64_t>(i % 101));
        }
        while (ui.GetPendingCount() > 0) {
            QApplication::processEvents();
        }
        // One more pass after the queue is empty handles events raised while the last messages
        // were handled, such as the control's repaint.
        QApplication::processEvents();
        ++bursts;
    }
    progress->removeEventFilter(&counter);
    state.counters["paints_last_burst"] = counter.paints;
    // Read after the loop, so any nonzero value means messages were still queued when the
    // benchmark ended.
    state.counters["queue_after"] = static_cast<double>(ui.GetPendingCount());
    // With Iterations(20) this reports 20 × 10,000 = 200,000 items.
    state.SetItemsProcessed(static_cast<int64_t>(bursts) * kBurst);
}
BENCHMARK(ProgressBurst)->Unit(benchmark::kMillisecond)->Iterations(20);

void PositionQueryRoundTrip(benchmark::State& state) {
    // The scan thread asks; this thread runs the event loop that answers.
    std::atomic<bool> done{false};
    std::atomic<int64_t> answered{0};
    std::thread scan;
    for (auto _ : state) {
        state.PauseTiming();
        done = false;
        answered = 0;
        const int64_t count = state.range(0);
        state.ResumeTiming();
        // The thread is started and joined inside the timed region, so its start-up cost is part
        // of the measured time.
        scan = std::thread([&] {
            orv::HandHeldProbePosition position;
            for (int64_t i = 0; i < count; ++i) {
                // The position's address travels as the signed 64-bit argument through intptr_t.
                g_frame->Send(orv::HandHeldProbeScan::kProbeRequestMessage,
                              static_cast<uint64_t>(orv::HandHeldProbeScan::kPositionRequest),
                              static_cast<int64_t>(reinterpret_cast<intptr_t>(&position)));
                ++answered;
            }
            done = true;
        });
        // Each pass handles events for at most 1 ms, so the finished flag is checked again at
        // least that often.
        while (!done.load()) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        scan.join();
    }
    // With Arg(1000), each iteration counts as 1,000 round trips.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PositionQueryRoundTrip)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Folders of the run's own and the built-in device lists, so no box asks anything.
    const orv::bench::BenchScratchFolder scratch("orv-bench-frame");
    const fs::path& root = scratch.Path();
    for (const char* sub : {"bin", "data", "run", "tmp", "config"}) {
        fs::create_directories(root / sub);
    }
    // The runtime folder gets owner-only access, the mode expected of a folder named by
    // XDG_RUNTIME_DIR.
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("ORV_VISA_LIBRARIES", "", 1);
    ::setenv("ORV_VISA_RESOURCES", "", 1);
    // Machine settings are read from the source tree, while user settings are written only inside
    // the scratch folder.
    orv::SettingsStore::Instance().SetLocations(ORV_SOURCE_DIR "/resources/machine.settings",
                                                (root / "config" / "user.settings").string());
    orv::SetExecutableFolderOverride((root / "bin").string());
    orv::SetUserDataFolderOverride((root / "data").string());
    orv::SetProcessTempFolderOverride((root / "tmp").string());
    orv::SetNoAnalyzerSwitch(true);
    orv::InstallPrompt(std::make_shared<orv::ScriptedPrompt>());

    QApplication app(argc, argv);
    {
        orv::CMainFrame::Options options;
        // The pipe is created inside the scratch runtime folder, so it is removed along with the
        // folder.
        options.pipePath = (root / "run" / "Halvion_Pipe_Handheld").string();
        options.makeIcmpPing = false;
        // The frame is scoped to this block, so it is destroyed before the QApplication and the
        // scratch folder declared above it.
        orv::CMainFrame frame(std::move(options));
        frame.OnCreate();
        frame.SetConnectionDevices(nullptr);
        frame.resize(1000, 700);
        frame.show();
        // Runs the first-layout timer step right away instead of waiting for the timer.
        frame.OnTimer(orv::CMainFrame::kTimerFirstLayout);
        QApplication::processEvents();
        // Set only while the frame exists and cleared before the block ends, so no benchmark runs
        // against a destroyed frame.
        g_frame = &frame;
        benchmark::Initialize(&argc, argv);
        orv::bench::RunSpecifiedBenchmarksFailingOnError();
        benchmark::Shutdown();
        g_frame = nullptr;
    }
    return orv::bench::BenchExitStatus();
}
