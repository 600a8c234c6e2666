// The data worker's half of listing a received scan against taking the same packet into the
// container, in the same run: the copy should cost no more than the hand-over it follows. Also the
// user-interface thread's half: texts, option snapshot and the add operation of the copied scan.

#include "core/QProbeScanPattern.h"
#include "core/TypeIds.h"
#include "platform/msg/MessageTarget.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QReceivedScanCopy.h"
#include "scandata/containers/QSpatialScanContainer.h"
#include "scandata/containers/QSpectralScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralScan.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace orv;

// Times, with Google Benchmark, a scan container taking a transport packet against copying the
// received scan out of it, for spectral and spatial scans, and then a node mediator listing that
// copy. Every container is first given a setup-only packet. The copy and listing benchmarks then
// give it one data packet before their loops, so every round reads the same stored scan. Packet
// building, copying for the listing, pumping the message thread and deleting the listed scan run
// with timing paused, so each round's time covers only the call under test.
constexpr uint32_t kSpectralPoints = 4001;
constexpr uint16_t kRows = 29;
constexpr uint16_t kColumns = 42;

// Uses the same kRows and kColumns as SpatialPacket's grid, so the setup's probe pattern and the
// spatial data agree in shape.
QSetupScanCommand* MakeSetup() {
    auto* setup = new QSetupScanCommand();
    setup->SetProbeScanPattern(QProbeScanPattern(kRows, kColumns));
    setup->SetFrequencyRange(100.0F, 1100.0F);
    return setup;
}

std::unique_ptr<QTransportContainer> SpectrumPacket() {
    auto* record = new QSpectralScan();
    record->SetPointCount(kSpectralPoints);
    // Amplitudes cycle through i % 700, so values run 0 to 699 and fit int16_t; point 1400, for
    // example, gets 0.
    for (uint32_t i = 0; i < kSpectralPoints; ++i) {
        record->SetAmplitude(i, static_cast<int16_t>(i % 700));
    }
    auto packet = std::make_unique<QTransportContainer>();
    packet->SetSpectralScan(record);
    return packet;
}

std::unique_ptr<QTransportContainer> SpatialPacket() {
    auto* record = new QSpatialScan();
    record->SetGridSize(kRows, kColumns);
    for (uint16_t row = 0; row < kRows; ++row) {
        for (uint16_t column = 0; column < kColumns; ++column) {
            // The largest value is 28 * 41 = 1148, well inside int16_t.
            record->SetStoredAmplitude(row, column, static_cast<int16_t>(row * column));
        }
    }
    auto packet = std::make_unique<QTransportContainer>();
    packet->SetSpatialScan(record);
    return packet;
}

// Every benchmark calls this before its loop, so a setup packet always precedes any data packet
// the container takes.
template <class Container> void Prime(Container& container) {
    auto setup = std::make_unique<QTransportContainer>();
    setup->SetSetupScanCommand(MakeSetup());
    container.TakeTransportContainer(std::move(setup), false, nullptr, false);
}

void BM_SpectralTakeTransportContainer(benchmark::State& state) {
    QSpectralScanContainer container;
    Prime(container);
    for (auto _ : state) {
        // Building the packet is left out of the timing. The same container takes a fresh packet
        // each round, so the timed hand-over may replace an earlier scan.
        state.PauseTiming();
        std::unique_ptr<QTransportContainer> packet = SpectrumPacket();
        state.ResumeTiming();
        container.TakeTransportContainer(std::move(packet), false, nullptr, false);
    }
}
BENCHMARK(BM_SpectralTakeTransportContainer);

void BM_SpectralWorkerCopy(benchmark::State& state) {
    QSpectralScanContainer container;
    Prime(container);
    // Without this data packet there would be no received scan for CopyReceivedScan to copy.
    container.TakeTransportContainer(SpectrumPacket(), false, nullptr, false);
    for (auto _ : state) {
        // DoNotOptimize keeps the returned copy from being dropped as unused, so the copy's cost
        // is counted.
        benchmark::DoNotOptimize(CopyReceivedScan(kTypeSpectralScanNode, container, "2026-12-10,  07:00:00"));
    }
}
BENCHMARK(BM_SpectralWorkerCopy);

void BM_SpatialTakeTransportContainer(benchmark::State& state) {
    QSpatialScanContainer container;
    Prime(container);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QTransportContainer> packet = SpatialPacket();
        state.ResumeTiming();
        container.TakeTransportContainer(std::move(packet), false, nullptr, false);
    }
}
BENCHMARK(BM_SpatialTakeTransportContainer);

void BM_SpatialWorkerCopy(benchmark::State& state) {
    QSpatialScanContainer container;
    Prime(container);
    container.TakeTransportContainer(SpatialPacket(), false, nullptr, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CopyReceivedScan(kTypeSpatialScanNode, container, "2026-12-10,  07:00:00"));
    }
}
BENCHMARK(BM_SpatialWorkerCopy);

// The user-interface half: each round lists a fresh copy of the packet as a new scan; deleting it
// again and the newest-scan notification are left out of the timing.
template <class Container>
void ListingBench(benchmark::State& state, uint16_t kind, std::unique_ptr<QTransportContainer> (*packet)()) {
    Container container;
    Prime(container);
    container.TakeTransportContainer(packet(), false, nullptr, false);
    MessageThread thread;
    QNodeFactory factory(QFundamentalNodeMediator::MakeMaker(thread, nullptr));
    std::unique_ptr<QNodeMediator> made =
        factory.CreateNodeWithMediator(nullptr, nullptr, kind, nullptr, false);
    made->SetKind(kind);
    // The reference points into made, which outlives the loop. The dynamic_cast to a reference
    // throws std::bad_cast if the factory's mediator is not a QFundamentalNodeMediator.
    auto& mediator = dynamic_cast<QFundamentalNodeMediator&>(*made);
    for (auto _ : state) {
        state.PauseTiming();
        // Each round needs a fresh copy to list, made outside the timing like the packet in the
        // take benchmarks.
        std::unique_ptr<QReceivedScanCopy> copy = CopyReceivedScan(kind, container, "2026-12-10,  07:00:00");
        state.ResumeTiming();
        mediator.ListReceivedScan(*copy);
        state.PauseTiming();
        thread.Pump();
        // Any kind other than kTypeSpectralScanNode takes the spatial delete, so kind must match
        // the Container type.
        if (kind == kTypeSpectralScanNode) {
            mediator.DeleteSpectralScanData(1);
        } else {
            mediator.DeleteSpatialScanData(1);
        }
        state.ResumeTiming();
    }
}

void BM_SpectralUserInterfaceListing(benchmark::State& state) {
    // The template's container type, the node kind and the packet builder must describe the same
    // scan type.
    ListingBench<QSpectralScanContainer>(state, kTypeSpectralScanNode, SpectrumPacket);
}
BENCHMARK(BM_SpectralUserInterfaceListing);

void BM_SpatialUserInterfaceListing(benchmark::State& state) {
    ListingBench<QSpatialScanContainer>(state, kTypeSpatialScanNode, SpatialPacket);
}
BENCHMARK(BM_SpatialUserInterfaceListing);

} // namespace
