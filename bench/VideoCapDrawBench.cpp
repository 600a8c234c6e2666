// A camera capture's Draw of an 800 x 600 frame into a 640 x 480 rectangle, copied (tint -1) and
// through a tint, against QPainter::drawImage of the same frame into the same rectangle in the same
// run. Goal: within 1.5 times the baseline for the copy and 3 times with a tint.

#include "bench/support/BenchRun.h"
#include "overlay/media/CVideoSinkFrameSource.h"
#include "overlay/camera/CVideoCap.h"
#include "overlay/camera/CameraDevices.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using namespace orv;

// 800 × 600 and 640 × 480 are both 4:3, so the draw scales the frame by 0.8 in each direction.
constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;
constexpr int kTargetWidth = 640;
constexpr int kTargetHeight = 480;

// A frame with something in every channel: gradients across and down, a checker over them.
QImage BenchPicture() {
    QImage picture(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    for (int y = 0; y < kFrameHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kFrameWidth; ++x) {
            // The checker squares are 40 pixels wide; alternate squares add 60 to red and green,
            // and the % 256 wraps the sum: at x = 799, 254 + 60 = 314 gives 58.
            const int checker = ((x / 40 + y / 40) % 2) * 60;
            row[x] = qRgb((x * 255 / kFrameWidth + checker) % 256, (y * 255 / kFrameHeight + checker) % 256,
                          (x + y) % 256);
        }
    }
    return picture;
}

// The bench's camera: delivers the picture once as it starts.
class StillSource final : public CVideoSinkFrameSource {
public:
    void Start(int32_t /*deviceIndex*/, VideoSourceEvents events) override {
        const QImage picture = BenchPicture();
        // RGB32 pixels are 0xffRRGGBB words, which on a little-endian machine lie in memory as B,
        // G, R, X, the order of Format_BGRX8888.
        QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_BGRX8888));
        frame.map(QVideoFrame::WriteOnly);
        // Rows are copied one by one because the frame's bytesPerLine can differ from the 4 ×
        // width bytes of an image row.
        for (int y = 0; y < picture.height(); ++y) {
            std::memcpy(frame.bits(0) + static_cast<ptrdiff_t>(y) * frame.bytesPerLine(0),
                        picture.constScanLine(y), static_cast<size_t>(picture.width()) * 4U);
        }
        frame.unmap();
        // The source reports itself opened before it hands its one frame to the sink.
        events.m_opened();
        GetSink().setVideoFrame(frame);
    }
};

struct Bench {
    Bench() {
        // The lister and the maker go in before AcquireVideoCap, so the capture finds the "bench"
        // device and builds a StillSource for it.
        InstallCameraDeviceLister([] {
            return std::vector<CameraDevice>{{"bench", QStringLiteral("Bench")}};
        });
        InstallVideoFrameSourceMaker([] { return std::make_unique<StillSource>(); });
        capture = AcquireVideoCap("bench");
        // The constructor waits up to ten seconds for the first frame; if it never arrives, the
        // two Draw benchmarks end with "no frame".
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (capture->GetState() != CVideoCap::kFrame && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        capture->GetFrame(frame);
        // A QImage made from a size holds uninitialised pixels until it is filled.
        target.fill(Qt::black);
    }
    ~Bench() {
        // The capture is dropped before the release threads are joined, and both happen while
        // QGuiApplication still exists, since main keeps Bench in an inner scope.
        capture.reset();
        JoinCameraReleaseThreads();
    }
    std::shared_ptr<CVideoCap> capture;
    QImage frame;
    QImage target{kTargetWidth, kTargetHeight, QImage::Format_ARGB32_Premultiplied};
};

Bench* g_bench = nullptr;

void Report(benchmark::State& state) {
    // Each draw covers 640 × 480 = 307,200 target pixels.
    state.SetItemsProcessed(state.iterations() * kTargetWidth * kTargetHeight);
}

void BM_DrawImageBaseline(benchmark::State& state) {
    // The painter is made outside the loop, so its set-up is not timed; each iteration paints over
    // the same target.
    QPainter painter(&g_bench->target);
    for (auto _ : state) {
        painter.drawImage(QRect(0, 0, kTargetWidth, kTargetHeight), g_bench->frame,
                          QRect(0, 0, kFrameWidth, kFrameHeight));
    }
    Report(state);
}
BENCHMARK(BM_DrawImageBaseline)->Unit(benchmark::kMillisecond);

void BM_VideoCapDrawCopy(benchmark::State& state) {
    if (g_bench->capture->GetState() != CVideoCap::kFrame) {
        state.SkipWithError("no frame");
        return;
    }
    QPainter painter(&g_bench->target);
    for (auto _ : state) {
        // kNoTint selects the plain copy, the case held to 1.5 times the baseline.
        benchmark::DoNotOptimize(g_bench->capture->Draw(painter, 0, 0, kTargetWidth, kTargetHeight, 0.0F,
                                                        0.0F, 1.0F, 1.0F, CVideoCap::kNoTint));
    }
    Report(state);
}
BENCHMARK(BM_VideoCapDrawCopy)->Unit(benchmark::kMillisecond);

void BM_VideoCapDrawTinted(benchmark::State& state) {
    if (g_bench->capture->GetState() != CVideoCap::kFrame) {
        state.SkipWithError("no frame");
        return;
    }
    QPainter painter(&g_bench->target);
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_bench->capture->Draw(painter, 0, 0, kTargetWidth, kTargetHeight, 0.0F,
                                                        0.0F, 1.0F, 1.0F, 0xBF80C0FFU));
    }
    Report(state);
}
BENCHMARK(BM_VideoCapDrawTinted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the benchmark run without a display unless another platform is
    // asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    {
        Bench bench;
        g_bench = &bench;
        // Bench is built before the runs start, so its wait for the first frame is never timed.
        benchmark::Initialize(&argc, argv);
        orv::bench::RunSpecifiedBenchmarksFailingOnError();
        benchmark::Shutdown();
        g_bench = nullptr;
    }
    return orv::bench::BenchExitStatus();
}
