// The per-scan data worker of a run. Latency from a data frame written into the data pipe until the
// worker has handed its container to the node, over 10^4 frames (median and 99th percentile),
// against the data channel's own cycle (the frame written until its container is queued) measured
// in the same run: the data event, not the 20 ms poll, should carry the data. And a scripted
// spectral/spatial scan of 1,218 cells x 4,001 points through the client (pipe, frame cutting,
// dispatch, worker, container) against ingesting the same records straight into the container,
// with the peak of the heap in use during the run.
#include "bench/support/BenchRun.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QProbeScanPattern.h"
#include "engine/CTransferPipe.h"
#include "platform/msg/MessageTarget.h"
#include "project/nodes/QNodeMediator.h"
#include "protocol/QCommLayer.h"
#include "protocol/QUIBBStateController.h"
#include "protocol/thScanThread.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "scandata/scans/QTerminator.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace orv;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Frames per latency pass; each of the two passes writes this many, so each percentile is taken
// over 10,000 samples.
constexpr int kFrames = 10000;
// The grid is 29 x 42 = 1,218 cells, and each cell's record carries kCellPoints amplitudes.
constexpr uint16_t kRows = 29;
constexpr uint16_t kColumns = 42;
constexpr uint32_t kCellPoints = 4001;

// This uses glibc's mallinfo2. uordblks counts bytes in use in ordinary heap chunks and hblkhd
// counts bytes in separately mapped large blocks, so the sum covers both.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The frame is serialized twice: the counting writer sizes the buffer exactly, then the array
// writer fills it. Both passes must emit the same bytes.
Bytes FrameOf(const QSerializable& packet) {
    QCharCounterDataWriter counter;
    packet.Serialize(counter);
    Bytes bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    packet.Serialize(writer);
    return bytes;
}

// The pipe may accept only part of a frame. A return of 0 means nothing was taken, so the thread
// yields and retries until every byte is in.
void WriteFrame(CTransferPipe& pipe, const Bytes& frame) {
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const std::size_t n = pipe.WriteToClient(frame.data() + sent, frame.size() - sent);
        if (n == 0) {
            std::this_thread::yield();
        }
        sent += n;
    }
}

// The vector is taken by value so the sort leaves the caller's samples alone. The index is
// floor(fraction * (n - 1)): with 10,000 samples, 0.5 picks index 4,999 and 0.99 picks 9,899.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

// The node the worker hands to: its scans go into a real spectral/spatial container; the stamp and
// count of each hand-over are kept for the latency.
class BenchMediator final : public QNodeMediator {
public:
    void Detach() override {}
    bool IsScanning() override { return false; }
    bool IsBusy() override { return false; }
    bool HasScanData() override { return false; }
    bool GetCompensationSettings(QScanCompensationSettings& /*out*/) const override { return false; }
    int GetSpatialDisplayUnit() const override { return 0; }
    int GetSpectralDisplayUnit() const override { return 0; }
    uint32_t GetDataSize() override { return 0; }
    void WriteData(QDataWriter& /*writer*/) override {}
    void ReadData(QDataReader& /*reader*/) override {}

    // The transport is forwarded only when a container is set, so the latency run, which leaves it
    // null, returns status 0 and never sets ended.
    uint32_t TakeTransportContainer(std::unique_ptr<QTransportContainer> transport, bool mergeMaximum,
                                    int32_t* endValue, bool mergeAverage) override {
        uint32_t status = 0;
        if (container != nullptr) {
            status =
                container->TakeTransportContainer(std::move(transport), mergeMaximum, endValue, mergeAverage);
            peakHeap = std::max(peakHeap, HeapInUse());
        }
        // The stamp is stored before the release increment of taken. A reader that acquires the
        // new count therefore sees this hand-over's stamp, not an older one.
        lastTaken.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        taken.fetch_add(1, std::memory_order_release);
        if ((status & QScanContainer::kStatusEnded) != 0) {
            ended.store(true, std::memory_order_release);
        }
        return status;
    }

    // Null in the latency benchmark. The scan benchmarks set it and feed it the set-up before the
    // worker starts.
    std::unique_ptr<QSpectralSpatialScanContainer> container;
    std::atomic<uint64_t> taken{0};
    std::atomic<Clock::rep> lastTaken{0};
    std::atomic<bool> ended{false};
    // Written only on the worker thread inside TakeTransportContainer. The benchmark reads it only
    // after it has acquired ended.
    std::size_t peakHeap = 0;
};

// A layer reading the data pipe on its data channel, with a run's worker handing to the mediator.
struct ClientRun {
    // The pipe is attached before the data channel starts, so the channel has a source from its
    // first read.
    ClientRun() {
        layer.SetDataTransferPipe(&pipe);
        layer.StartDataChannel();
    }
    // The worker is started separately so the first latency pass can time the data channel with no
    // worker consuming its queue.
    void StartWorker() {
        worker = std::make_unique<thScanThread>(1, layer.GetDataEvent(), controller, layer, mediator);
        worker->Start();
    }
    // The worker is destroyed before the channels are reset, so it stops before the layer it reads
    // from is torn down.
    ~ClientRun() {
        worker.reset();
        layer.ResetChannels();
    }

    MessageThread ui;
    // Built from ui, which is declared just above it and is therefore constructed first.
    QUIBBStateController controller{ui};
    CTransferPipe pipe;
    QCommLayer layer;
    BenchMediator mediator;
    std::unique_ptr<thScanThread> worker;
};

// Each iteration builds a fresh client and runs two passes on it: the channel alone, then the
// channel with the worker. The counters after the loop come from the last iteration's samples.
void BM_FrameToHandOverLatency(benchmark::State& state) {
    QSpectralScan spectrum;
    spectrum.SetPointCount(401);
    const Bytes frame = FrameOf(spectrum);
    std::vector<double> cycle;
    std::vector<double> handOver;
    for (auto _ : state) {
        ClientRun run;
        // The channel alone: written until queued.
        cycle.clear();
        for (int i = 0; i < kFrames; ++i) {
            const auto start = Clock::now();
            WriteFrame(run.pipe, frame);
            // The thread spins without yielding so the sample ends as soon as the frame is queued.
            // The queue is cleared next so the following frame's wait starts from empty.
            while (run.layer.GetTransportQueueLength() == 0) {
            }
            cycle.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            run.layer.ClearTransportQueue();
        }
        // With the run's worker: written until handed over.
        run.StartWorker();
        handOver.clear();
        for (int i = 0; i < kFrames; ++i) {
            const auto start = Clock::now();
            WriteFrame(run.pipe, frame);
            // The wait ends when the count reaches i + 1, meaning this frame has been handed over.
            while (run.mediator.taken.load(std::memory_order_acquire) < static_cast<uint64_t>(i) + 1) {
            }
            // The end time is the worker's stamp, not the moment this loop noticed it, so the
            // spin's own delay stays out of the sample.
            const Clock::time_point end{Clock::duration(run.mediator.lastTaken.load())};
            handOver.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    state.counters["cycle_median_us"] = Percentile(cycle, 0.5);
    state.counters["cycle_p99_us"] = Percentile(cycle, 0.99);
    state.counters["handover_median_us"] = Percentile(handOver, 0.5);
    state.counters["handover_p99_us"] = Percentile(handOver, 0.99);
    // For example, a 30 us hand-over median over a 20 us cycle median gives 1.5.
    state.counters["median_ratio"] = Percentile(handOver, 0.5) / Percentile(cycle, 0.5);
}
// Real time is used because the measured work runs on the channel and worker threads, not the
// benchmark thread.
BENCHMARK(BM_FrameToHandOverLatency)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The scan's set-up and its cell records, as the engine writes them.
struct ScriptedScan {
    // Each amplitude is (7i + 13r + c) mod 800, which keeps it in 0..799. For point 1 of row 2,
    // column 3: 7 + 26 + 3 = 36.
    ScriptedScan() {
        setup.m_ScanKind = 101;
        setup.SetProbeScanPattern(QProbeScanPattern(kRows, kColumns, 1, 0));
        setup.SetFrequencyRange(10.0F, 1000.0F);
        setup.SetTracePointsPerCell(kCellPoints);
        QSpectralSpatialScanComponent component;
        for (uint16_t r = 0; r < kRows; ++r) {
            for (uint16_t c = 0; c < kColumns; ++c) {
                // One component is reused for all cells, so its cell, header and count are set
                // again before each serialization.
                component.SetCell(r, c, 0);
                component.SetHeader(0, 0, 0);
                component.SetPointCount(kCellPoints);
                for (uint32_t i = 0; i < kCellPoints; ++i) {
                    component.SetAmplitude(i, static_cast<int16_t>((i * 7U + r * 13U + c) % 800U));
                }
                cells.push_back(FrameOf(component));
            }
        }
        end = FrameOf(QTerminator(0));
    }
    QSetupScanCommand setup;
    std::vector<Bytes> cells;
    Bytes end;
};

// The static is built on first use and shared by both scan benchmarks, so making the 1,218 frames
// is never timed.
const ScriptedScan& Scan() {
    static const ScriptedScan scan;
    return scan;
}

std::unique_ptr<QTransportContainer> SetupStep(const QSetupScanCommand& setup) {
    auto step = std::make_unique<QTransportContainer>();
    // The container receives its own heap copy of the set-up command.
    step->SetSetupScanCommand(new QSetupScanCommand(setup));
    return step;
}

void BM_SpectralSpatialScanThroughTheClient(benchmark::State& state) {
    const ScriptedScan& scan = Scan();
    std::size_t peak = 0;
    std::size_t cellsHeld = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<ClientRun>();
        run->mediator.container = std::make_unique<QSpectralSpatialScanContainer>();
        // The set-up goes straight into the container before timing starts; only the cell frames
        // and the terminator travel through the pipe.
        run->mediator.container->TakeTransportContainer(SetupStep(scan.setup), false, nullptr, false);
        run->layer.SetCurrentSetupScanCommand(scan.setup);
        run->StartWorker();
        // Sampled after the worker has started, so peak_heap_MB counts only what the scan itself
        // adds.
        const std::size_t before = HeapInUse();
        run->mediator.peakHeap = before;
        state.ResumeTiming();
        for (const Bytes& frame : scan.cells) {
            WriteFrame(run->pipe, frame);
        }
        WriteFrame(run->pipe, scan.end);
        // The run ends only when the container reports kStatusEnded for the terminator's
        // transport.
        while (!run->mediator.ended.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
        state.PauseTiming();
        peak = std::max(peak, run->mediator.peakHeap - before);
        // Only the last iteration's point count is reported.
        cellsHeld = run->mediator.container->GetPointCount();
        run.reset();
        state.ResumeTiming();
    }
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["container_points"] = static_cast<double>(cellsHeld);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scan.cells.size()));
}
BENCHMARK(BM_SpectralSpatialScanThroughTheClient)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames are deserialized into components and handed to the container on this thread,
// with no pipe, channel or worker, as the baseline for the client path.
void BM_SpectralSpatialScanStraightIntoTheContainer(benchmark::State& state) {
    const ScriptedScan& scan = Scan();
    std::size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto container = std::make_unique<QSpectralSpatialScanContainer>();
        container->TakeTransportContainer(SetupStep(scan.setup), false, nullptr, false);
        const std::size_t before = HeapInUse();
        std::size_t highest = before;
        state.ResumeTiming();
        for (const Bytes& frame : scan.cells) {
            auto* component = new QSpectralSpatialScanComponent();
            QCharArrayDataReader reader(frame.data(), static_cast<uint32_t>(frame.size()));
            component->Deserialize(reader);
            auto step = std::make_unique<QTransportContainer>();
            step->SetSpectralSpatialScanComponent(component);
            container->TakeTransportContainer(std::move(step), false, nullptr, false);
            // The heap is sampled after every take, matching the mediator's sampling in the client
            // benchmark.
            highest = std::max(highest, HeapInUse());
        }
        auto end = std::make_unique<QTransportContainer>();
        end->SetTerminator(new QTerminator(0));
        int32_t value = -1;
        // Unlike the cell takes, this call passes a real end-value pointer, pre-set to -1.
        container->TakeTransportContainer(std::move(end), false, &value, false);
        state.PauseTiming();
        peak = std::max(peak, highest - before);
        container.reset();
        state.ResumeTiming();
    }
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scan.cells.size()));
}
BENCHMARK(BM_SpectralSpatialScanStraightIntoTheContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Argument parsing and the benchmark run are left to the shared bench runner.
int main(int argc, char** argv) {
    return orv::bench::RunBenchmarkMain(argc, argv);
}
