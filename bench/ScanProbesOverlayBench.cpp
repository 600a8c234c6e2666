// The scan probes page's camera preview and board drawing, in a real project window:
// - one preview render: a 1280 x 720 camera frame drawn into the 640 x 440 grid picture through the
//   capture's own Draw (a camera capture over a still source), the tracked cell's white wash, the
//   cells and the lines. Goal: under 5 ms (the refresh runs every 66 ms), nothing allocated beyond
//   the frame. Baseline in the same run: QPainter::drawImage of the same frame stretched into a
//   picture of the grid's size.
// - a forced RenderOverlayBitmap of the largest gerbv example (hellboard's front copper) placed over
//   the whole grid. Goal: under 100 ms.
// Each reports the bytes allocated per run.

#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "bench/support/AllocationCounter.h"
#include "bench/support/BenchRun.h"
#include "core/QDataWriter.h"
#include "core/QOverlayOptions.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/TypeIds.h"
#include "core/drawing/DrawingRecords.h"
#include "dialogs/CPageScanProbes.h"
#include "dialogs/ProbeGridLayers.h"
#include "overlay/camera/CVideoCap.h"
#include "overlay/camera/CameraDevices.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/ImportSource.h"
#include "overlay/media/CVideoSinkFrameSource.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/app/support/ProjectWindowSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QPainter>
#include <QThread>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace orv;
using Page = CPageScanProbes;

constexpr const char* kLargestGerber = "/usr/share/doc/gerbv/examples/hellboard/hellboard.front.gbr";

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;

// The bench's camera: delivers one 1280 x 720 frame (gradients in every channel) as it starts.
class StillSource final : public CVideoSinkFrameSource {
public:
    void Start(int32_t /*deviceIndex*/, VideoSourceEvents events) override {
        QVideoFrame frame(
            QVideoFrameFormat(QSize(kFrameWidth, kFrameHeight), QVideoFrameFormat::Format_BGRX8888));
        frame.map(QVideoFrame::WriteOnly);
        for (int y = 0; y < kFrameHeight; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(frame.bits(0) +
                                                     static_cast<ptrdiff_t>(y) * frame.bytesPerLine(0));
            for (int x = 0; x < kFrameWidth; ++x) {
                line[x] = 0xFF000000U | (static_cast<uint32_t>(x & 0xFF) << 16) |
                          (static_cast<uint32_t>(y & 0xFF) << 8) | static_cast<uint32_t>((x + y) & 0xFF);
            }
        }
        frame.unmap();
        events.m_opened();
        GetSink().setVideoFrame(frame);
    }
};

// A camera showing its frame through the capture's own Draw, as the node's camera layer draws it,
// with the probe tracked near the middle.
class FrameCamera final : public CProbeCameraLayer {
public:
    FrameCamera() {
        InstallCameraDeviceLister([] {
            return std::vector<CameraDevice>{{"bench", QStringLiteral("Bench")}};
        });
        InstallVideoFrameSourceMaker([] { return std::make_unique<StillSource>(); });
        m_capture = AcquireVideoCap("bench");
        QElapsedTimer waited;
        waited.start();
        while (m_capture != nullptr && m_capture->GetState() != CVideoCap::kFrame &&
               waited.elapsed() < 10000) {
            QThread::yieldCurrentThread();
        }
    }
    ~FrameCamera() override {
        m_capture.reset();
        JoinCameraReleaseThreads();
    }
    FrameCamera(const FrameCamera&) = delete;
    FrameCamera& operator=(const FrameCamera&) = delete;

    bool HasFrame() const { return m_capture != nullptr && m_capture->GetState() == CVideoCap::kFrame; }
    QImage Frame() const {
        QImage frame;
        if (m_capture != nullptr) {
            m_capture->GetFrame(frame);
        }
        return frame;
    }
    bool IsTracking() const override { return true; }
    bool DrawPreview(QPainter& painter, const QRect& area) override {
        return m_capture->Draw(painter, area.x(), area.y(), area.width(), area.height(), 0.0F, 0.0F, 1.0F,
                               1.0F, CVideoCap::kNoTint) == CVideoCap::kFrame;
    }
    std::optional<QPointF> GetMarkerFraction() const override { return QPointF(0.45, 0.55); }

private:
    std::shared_ptr<CVideoCap> m_capture;
};

// A project window with nodes, as the program has it.
struct ProjectBench {
    ProjectBench()
        : sandbox("ScanProbesOverlayBench"),
          projects(frame, projectList, sandbox.StorageFactory(frame, GetUiMessageThread()),
                   sandbox.Maker(frame, GetUiMessageThread())),
          windows(area, projects) {
        area.resize(1400, 1000);
        area.show();
        child = windows.NewDocument();
        QElapsedTimer waited;
        waited.start();
        while (child->GetView()->IsBuildPending() && waited.elapsed() < 10000) {
            QApplication::processEvents();
            GetUiMessageThread().Pump();
        }
    }
    TfrmMainApp& Project() { return *projects.FindProjectById(child->GetProjectId()); }
    QNodeMediator* AddNode(uint16_t kind) {
        CViewTreeWidget& tree = *child->GetProjectPane()->GetTree();
        return Project().GetOpenProject()->AddNode(tree.GetRootItem(), CViewTree::kLast, kind);
    }

    testing::ProjectSandbox sandbox;
    testing::TestMainFrame frame;
    std::vector<std::unique_ptr<TfrmMainApp>> projectList;
    QMdiArea area;
    CProjectArray projects;
    CProjectWindows windows;
    CChildFrame* child = nullptr;
};

ProjectBench* g_bench = nullptr;

void BM_CameraPreviewRender(benchmark::State& state) {
    QNodeMediator* node = g_bench->AddNode(kTypeHandHeldProbeScanNode);
    if (node == nullptr) {
        state.SkipWithError("no hand-held probe node");
        return;
    }
    // Every other cell on: the cells are drawn over the picture.
    QProbeScanPattern cells(29, 42, 0, 40);
    for (int row = 0; row < Page::kRows; ++row) {
        for (int column = row % 2; column < Page::kColumns; column += 2) {
            cells.SetProbeAndHeightAt(row, column, 1, 40);
        }
    }
    node->GetSecondProbePatternOptions()->SetPattern(cells);
    Page page(*node, kTypeHandHeldProbeScanNode);
    page.OnInitDialog();
    FrameCamera camera;
    if (!camera.HasFrame()) {
        state.SkipWithError("the camera gave no frame");
        return;
    }
    page.SetCameraLayer(&camera);
    const uint64_t before = bench::AllocatedBytes();
    for (auto _ : state) {
        page.RenderGrid(false);
        benchmark::DoNotOptimize(page.GetGridImage().constBits());
    }
    state.counters["bytes_per_render"] =
        static_cast<double>(bench::AllocatedBytes() - before) / static_cast<double>(state.iterations());
    page.SetCameraLayer(nullptr);
}
BENCHMARK(BM_CameraPreviewRender)->Unit(benchmark::kMillisecond);

// Baseline: QPainter::drawImage of the same camera frame, as the capture holds it, stretched into a
// picture of the grid's size (the whole-frame conversion Qt makes for it included).
void BM_DrawImageOfFrameBaseline(benchmark::State& state) {
    FrameCamera camera;
    const QImage frame = camera.Frame();
    if (frame.isNull()) {
        state.SkipWithError("the camera gave no frame");
        return;
    }
    QImage picture(Page::kPictureWidth, Page::kPictureHeight, QImage::Format_ARGB32_Premultiplied);
    const uint64_t before = bench::AllocatedBytes();
    for (auto _ : state) {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(picture.rect(), frame);
        painter.end();
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["bytes_per_render"] =
        static_cast<double>(bench::AllocatedBytes() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawImageOfFrameBaseline)->Unit(benchmark::kMillisecond);

void BM_RenderLargestGerberBitmap(benchmark::State& state) {
    if (!std::filesystem::exists(kLargestGerber)) {
        state.SkipWithError("gerbv's examples are not installed");
        return;
    }
    std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(kLargestGerber);
    const DrawList drawing = source != nullptr ? GerberConvert(*source) : DrawList();
    QNodeMediator* node = g_bench->AddNode(kTypeSpatialScanNode);
    if (drawing.IsEmpty() || node == nullptr) {
        state.SkipWithError("the board did not import");
        return;
    }
    constexpr uint32_t kId = 77;
    if (!g_bench->Project().AddPcbOverlayControl(OverlayDrawingRecordsOf(drawing.Head()), kId, 1, true)) {
        state.SkipWithError("the board did not join the project");
        return;
    }
    COverlayControl* control = g_bench->Project().FindOverlayControl(kId);
    if (control == nullptr || control->GetDrawList() == nullptr) {
        state.SkipWithError("no drawing");
        return;
    }
    // The board over the whole grid: its extent spans the grid's drawing units.
    QOverlayOptions& options = *node->GetOverlayOptions();
    options.m_overlayId = static_cast<int32_t>(kId);
    options.m_sourceKind = QOverlayOptions::kSourceDrawing;
    options.m_placement = {0, 0, 2992, 2395};
    Page page(*node, kTypeSpatialScanNode);
    page.OnInitDialog();
    if (page.GetOverlayBitmap().isNull()) {
        state.SkipWithError("no bitmap rendered");
        return;
    }
    const uint64_t before = bench::AllocatedBytes();
    for (auto _ : state) {
        page.RenderOverlayBitmap(true);
        benchmark::DoNotOptimize(page.GetOverlayBitmap().constBits());
    }
    state.counters["bytes_per_render"] =
        static_cast<double>(bench::AllocatedBytes() - before) / static_cast<double>(state.iterations());
    state.counters["bitmap_bytes"] = static_cast<double>(page.GetOverlayBitmap().sizeInBytes());
}
BENCHMARK(BM_RenderLargestGerberBitmap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        ProjectBench bench;
        g_bench = &bench;
        orv::bench::RunSpecifiedBenchmarksFailingOnError();
        g_bench = nullptr;
    }
    benchmark::Shutdown();
    return orv::bench::BenchExitStatus();
}
