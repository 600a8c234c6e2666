// Memory of a long continuous scan: placeholder-sized spectra listed one after another through the
// user-interface thread's intake within a continuous run, as Scan Continuously does, with resident
// memory sampled as they come; then the walk a save makes over every scan, checked against what each
// scan held when it was listed. Run twice: with "Replace Data When Running Continuously" set (the
// run keeps one scan) and clear (every sweep kept). ORV_CONTINUOUS_SCANS sets the number of scans
// (default 150,000: ten minutes of the placeholder analyser at ORV_SWEEPS_PER_SECOND, default 250);
// resident memory is reported at the sweeps of 1, 5 and 10 minutes. The user file's budget applies
// unless ORV_SCAN_MEMORY_MB is given. Where the window side is built the flag-clear run is made
// again with the scan-data list shown (on the offscreen platform unless another is set), each sweep's
// row added and selected as the program's project window does, and the window's events handled
// after every sweep.
//
// The same for spatial scans (a 29 x 42 map each; ORV_SPATIAL_SCANS, default 40,000) and for
// spectral/spatial scans (1,218 cells of 1,001 points each, listed cell by cell; ORV_SPECTRAL_SPATIAL_SCANS,
// default 150), added through the node's own intake calls.

#include "bench/support/BenchRun.h"
#include "bench/support/ResidentMemory.h"
#include "core/QProbeScanPattern.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/msg/MessageTarget.h"
#include "project/format/QProjectFileFormat.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QReceivedScanCopy.h"
#include "project/residency/QScanMemoryBudget.h"
#include "project/workspace/QMediatorProjectFileModel.h"
#include "scandata/containers/QSpectralScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralScan.h"

#include <benchmark/benchmark.h>

#ifdef ORV_BENCH_WITH_LIST
#include "app/panes/CViewList.h"

#include <QApplication>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv;

constexpr uint32_t kPoints = 1001;

double ResidentMegabytes() {
    return static_cast<double>(bench::ResidentBytes()) / (1024.0 * 1024.0);
}

double AllocatedMegabytes() {
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// What each scan listed after the budget was reached still takes: the memory of its list entry, the
// scan itself having moved out. Started at the second sample in a row at which the scans hold 90 %
// of the budget: by then the budget is reached and scans are moved out, so that no scan taken in
// whole counts (a large scan keeps what is held a few per cent under the budget). Counted again
// over the run's second half, past what the heap settles into after the budget is reached (the
// holes the first scans moved out leave among those made since), which is what a run of hours
// grows by. Allocated counts the heap only, not the pages the small-block pool takes for itself.
class PastBudget {
public:
    explicit PastBudget(uint32_t total = 0) : m_total(total) {}

    void Sample(uint32_t scans) {
        const bool full = static_cast<double>(QScanMemoryBudget::GetHeldBytes()) >=
                          0.9 * static_cast<double>(QScanMemoryBudget::GetBudgetBytes());
        if (m_from.scans == 0 && full && m_wasFull) {
            m_from = Now(scans);
        }
        if (m_half.scans == 0 && m_from.scans != 0 && scans >= m_total / 2) {
            m_half = Now(scans);
        }
        m_wasFull = full;
    }
    void Report(benchmark::State& state, uint32_t scans) const {
        if (m_from.scans == 0 || scans <= m_from.scans) {
            std::fprintf(stderr, "the budget was not reached\n");
            return;
        }
        const auto report = [&](const Point& from, const char* what, const std::string& suffix) {
            const double count = static_cast<double>(scans - from.scans);
            const double resident = (ResidentMegabytes() - from.resident) * 1024.0 * 1024.0 / count;
            const double allocated = (AllocatedMegabytes() - from.allocated) * 1024.0 * 1024.0 / count;
            std::fprintf(stderr, "%s (from scan %u): %.0f bytes resident, %.0f bytes allocated per scan\n",
                         what, from.scans, resident, allocated);
            state.counters["resident_B_per_scan_" + suffix] = resident;
            state.counters["allocated_B_per_scan_" + suffix] = allocated;
        };
        report(m_from, "past the budget", "past_budget");
        if (m_half.scans != 0 && scans > m_half.scans) {
            report(m_half, "second half", "second_half");
        }
    }

private:
    struct Point {
        uint32_t scans = 0;
        double resident = 0.0;
        double allocated = 0.0;
    };
    static Point Now(uint32_t scans) { return {scans, ResidentMegabytes(), AllocatedMegabytes()}; }

    uint32_t m_total;
    Point m_from;
    Point m_half;
    bool m_wasFull = false;
};

std::unique_ptr<QTransportContainer> Spectrum(uint32_t round) {
    auto* record = new QSpectralScan();
    record->SetPointCount(kPoints);
    for (uint32_t i = 0; i < kPoints; ++i) {
        record->SetAmplitude(i, static_cast<int16_t>((i * 7 + round * 13) % 900));
    }
    auto packet = std::make_unique<QTransportContainer>();
    packet->SetSpectralScan(record);
    return packet;
}

// What a save writes of a scan, hashed.
size_t SavedHash(const CSpectralScanData& scan) {
    const QProjectSpectralScanRecord record = QMediatorProjectFileModel::MakeSpectralRecord(scan);
    const std::string points(record.m_points.begin(), record.m_points.end());
    const std::string markers(record.m_markers.begin(), record.m_markers.end());
    return std::hash<std::string>{}(points) ^ (std::hash<std::string>{}(markers) << 1) ^ record.m_pointCount;
}

uint32_t ScanCount(const char* variable, uint32_t fallback) {
    const char* text = std::getenv(variable);
    return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

#ifdef ORV_BENCH_WITH_LIST
// The application of the list case, made when the case first runs and destroyed by main before the
// process ends: one destroyed among the static objects would go after Qt's own and crash the exit.
std::unique_ptr<QApplication>& Application() {
    static std::unique_ptr<QApplication> application;
    return application;
}

// The list the program shows for the node, shown in a window of the list pane's usual size.
class ShownList {
public:
    explicit ShownList(QNodeMediator& mediator) {
        static int argc = 1;
        static char name[] = "bench_continuous_scan_memory";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            Application() = std::make_unique<QApplication>(argc, argv);
        }
        m_list = std::make_unique<CViewList>();
        m_list->resize(420, 600);
        m_list->show();
        mediator.SetScanDataList(m_list.get());
        mediator.FillScanDataList(kTypeSpectralScanNode);
        QApplication::processEvents();
    }
    ~ShownList() { QApplication::processEvents(); }
    ShownList(const ShownList&) = delete;
    ShownList& operator=(const ShownList&) = delete;

    // As the project window lists a sweep's scan: a new scan's row added at the top and selected, a
    // replaced one's date updated; then the window's events (the repaint).
    void Listed(const CSpectralScanData& scan, bool newEntry) {
        m_list->AddSpectralScanData(scan, true, !newEntry);
        QApplication::processEvents();
    }

private:
    std::unique_ptr<CViewList> m_list;
};
#endif

void BM_ContinuousSpectralScanMemory(benchmark::State& state) {
    const bool replaceData = state.range(0) != 0;
    const uint32_t scans = ScanCount("ORV_CONTINUOUS_SCANS", 150000);
    const uint32_t perMinute = 60 * std::max<uint32_t>(1, ScanCount("ORV_SWEEPS_PER_SECOND", 250));
    if (const char* budget = std::getenv("ORV_SCAN_MEMORY_MB")) {
        QScanMemoryBudget::SetBudgetBytesForTest(std::strtoull(budget, nullptr, 10) * 1024 * 1024);
    }
    for (auto _ : state) {
        QSpectralScanContainer container;
        auto setup = std::make_unique<QTransportContainer>();
        auto* command = new QSetupScanCommand();
        command->SetProbeScanPattern(QProbeScanPattern(29, 42));
        command->SetFrequencyRange(100.0F, 1100.0F);
        setup->SetSetupScanCommand(command);
        container.TakeTransportContainer(std::move(setup), false, nullptr, false);

        MessageThread thread;
        QNodeFactory factory(QFundamentalNodeMediator::MakeMaker(thread, nullptr));
        std::unique_ptr<QNodeMediator> made =
            factory.CreateNodeWithMediator(nullptr, nullptr, kTypeSpectralScanNode, nullptr, false);
        made->SetKind(kTypeSpectralScanNode);
        auto& mediator = dynamic_cast<QFundamentalNodeMediator&>(*made);
        mediator.GetScanOptions()->SetReplaceDataContinuous(replaceData);
        mediator.PrepareScanRun(true);
        mediator.SetScanInProgress(true);
#ifdef ORV_BENCH_WITH_LIST
        // The case with the list is only registered where the list is built.
        std::unique_ptr<ShownList> list =
            state.range(1) != 0 ? std::make_unique<ShownList>(mediator) : nullptr;
#endif

        std::vector<size_t> listed;
        listed.reserve(scans);
        PastBudget pastBudget(scans);
        std::fprintf(stderr, "budget %.0f MB, start %.1f MB resident\n",
                     static_cast<double>(QScanMemoryBudget::GetBudgetBytes()) / (1024.0 * 1024.0),
                     ResidentMegabytes());
        for (uint32_t round = 0; round < scans; ++round) {
            container.TakeTransportContainer(Spectrum(round), false, nullptr, false);
            std::unique_ptr<QReceivedScanCopy> copy =
                CopyReceivedScan(kTypeSpectralScanNode, container, "2026-12-10,  07:00:00");
            mediator.ListReceivedScan(*copy);
            thread.Pump();
            int32_t id = 0;
            const CSpectralScanData* last = mediator.GetLastSpectralScanData(id);
            const size_t saved = SavedHash(*last);
            const bool newEntry = listed.size() < mediator.GetScanDataCount();
            // A replaced scan is saved as it stands last.
            if (newEntry) {
                listed.push_back(saved);
            } else {
                listed.back() = saved;
            }
#ifdef ORV_BENCH_WITH_LIST
            if (list != nullptr) {
                list->Listed(*last, newEntry);
            }
#endif
            for (const uint32_t minutes : {1U, 5U, 10U}) {
                if (round + 1 == minutes * perMinute) {
                    const double resident = ResidentMegabytes();
                    std::fprintf(stderr, "%u min (%u sweeps, %zu scans): %.1f MB resident\n", minutes,
                                 round + 1, mediator.GetScanDataCount(), resident);
                    state.counters["resident_MB_" + std::to_string(minutes) + "min"] = resident;
                }
            }
            if ((round + 1) % 2500 == 0) {
                std::fprintf(
                    stderr,
                    "%u sweeps, %zu scans: %.1f MB resident, %.1f MB allocated, %.1f MB held by scans\n",
                    round + 1, mediator.GetScanDataCount(), ResidentMegabytes(), AllocatedMegabytes(),
                    static_cast<double>(QScanMemoryBudget::GetHeldBytes()) / (1024.0 * 1024.0));
                pastBudget.Sample(round + 1);
            }
        }
        mediator.SetScanInProgress(false);
        pastBudget.Report(state, scans);
        // The save's walk.
        uint32_t differing = 0;
        const std::vector<int32_t> ids = mediator.GetScanIDs(kTypeSpectralScanNode);
        for (size_t i = 0; i < ids.size(); ++i) {
            const CSpectralScanData* scan = mediator.FindSpectralScanData(ids[i]);
            if (scan == nullptr || SavedHash(*scan) != listed[i]) {
                ++differing;
            }
        }
        std::fprintf(stderr, "save walk over %zu scans: %u differ, %.1f MB resident\n", ids.size(), differing,
                     ResidentMegabytes());
        state.counters["scans"] = static_cast<double>(ids.size());
        state.counters["differing"] = differing;
        state.counters["resident_MB"] = ResidentMegabytes();
    }
}
BENCHMARK(BM_ContinuousSpectralScanMemory)
    ->ArgNames({"replace_data", "list"})
    ->Args({1, 0})
    ->Args({0, 0})
#ifdef ORV_BENCH_WITH_LIST
    ->Args({0, 1})
#endif
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void ReportSample(uint32_t scans, PastBudget& pastBudget) {
    std::fprintf(stderr, "%u scans: %.1f MB resident, %.1f MB allocated, %.1f MB held by scans\n", scans,
                 ResidentMegabytes(), AllocatedMegabytes(),
                 static_cast<double>(QScanMemoryBudget::GetHeldBytes()) / (1024.0 * 1024.0));
    pastBudget.Sample(scans);
}

std::unique_ptr<QNodeMediator> MakeNode(MessageThread& thread, uint16_t kind) {
    QNodeFactory factory(QFundamentalNodeMediator::MakeMaker(thread, nullptr));
    std::unique_ptr<QNodeMediator> made =
        factory.CreateNodeWithMediator(nullptr, nullptr, kind, nullptr, false);
    made->SetKind(kind);
    return made;
}

QScanDataRecord Record(int32_t scanID, uint16_t rows, uint16_t columns) {
    QScanDataRecord record;
    record.m_ScanId = scanID;
    record.m_Rows = rows;
    record.m_Columns = columns;
    record.m_StartFrequency = 100.0F;
    record.m_StopFrequency = 1100.0F;
    record.m_CenterFrequency = 600.0F;
    record.m_Texts = {"", "", "", "2026-12-10,  07:00:00", "", ""};
    return record;
}

// Every scan listed, then the save's walk over all of them, each checked against the hash of what a
// save wrote of it when it was listed.
template <class Scan, class Find, class Saved>
void WalkAsASave(benchmark::State& state, QNodeMediator& mediator, uint16_t kind,
                 const std::vector<size_t>& listed, Find find, Saved saved) {
    uint32_t differing = 0;
    const std::vector<int32_t> ids = mediator.GetScanIDs(kind);
    for (size_t i = 0; i < ids.size(); ++i) {
        const Scan* scan = find(ids[i]);
        if (scan == nullptr || saved(*scan) != listed[i]) {
            ++differing;
        }
    }
    std::fprintf(stderr, "save walk over %zu scans: %u differ, %.1f MB resident\n", ids.size(), differing,
                 ResidentMegabytes());
    state.counters["scans"] = static_cast<double>(ids.size());
    state.counters["differing"] = differing;
    state.counters["resident_MB"] = ResidentMegabytes();
}

size_t SavedSpatialHash(const CSpatialScanData& scan) {
    const QProjectSpatialScanRecord record = QMediatorProjectFileModel::MakeSpatialRecord(scan);
    return std::hash<std::string>{}(std::string(record.m_values.begin(), record.m_values.end())) ^
           std::hash<std::string>{}(std::string(record.m_zeltRecords.begin(), record.m_zeltRecords.end()));
}

size_t SavedSpectralSpatialHash(const CSpectralSpatialScanData& scan) {
    const QProjectSpectralSpatialScanRecord record =
        QMediatorProjectFileModel::MakeSpectralSpatialRecord(scan);
    size_t hash = record.m_cells.size();
    for (const QProjectCellEntry& cell : record.m_cells) {
        hash = hash * 31 + std::hash<std::string>{}(std::string(cell.m_values.begin(), cell.m_values.end())) +
               cell.m_words[0] + (static_cast<size_t>(cell.m_words[1]) << 16);
    }
    return hash;
}

void ApplyBudget() {
    if (const char* budget = std::getenv("ORV_SCAN_MEMORY_MB")) {
        QScanMemoryBudget::SetBudgetBytesForTest(std::strtoull(budget, nullptr, 10) * 1024 * 1024);
    }
    std::fprintf(stderr, "budget %.0f MB, start %.1f MB resident\n",
                 static_cast<double>(QScanMemoryBudget::GetBudgetBytes()) / (1024.0 * 1024.0),
                 ResidentMegabytes());
}

void BM_ContinuousSpatialScanMemory(benchmark::State& state) {
    const uint32_t scans = ScanCount("ORV_SPATIAL_SCANS", 40000);
    constexpr uint16_t kRows = 29;
    constexpr uint16_t kColumns = 42;
    for (auto _ : state) {
        MessageThread thread;
        std::unique_ptr<QNodeMediator> mediator = MakeNode(thread, kTypeSpatialScanNode);
        std::vector<size_t> listed;
        listed.reserve(scans);
        PastBudget pastBudget(scans);
        ApplyBudget();
        for (uint32_t round = 0; round < scans; ++round) {
            QSpatialScanAddition addition;
            addition.m_Record = Record(static_cast<int32_t>(round + 1), kRows, kColumns);
            addition.m_Values.resize(static_cast<size_t>(kRows) * kColumns);
            for (size_t i = 0; i < addition.m_Values.size(); ++i) {
                addition.m_Values[i] = static_cast<int16_t>((i * 7 + round * 13) % 900);
            }
            mediator->AddSpatialScanData(std::move(addition), true, false);
            thread.Pump();
            int32_t id = 0;
            listed.push_back(SavedSpatialHash(*mediator->GetLastSpatialScanData(id)));
            if ((round + 1) % 5000 == 0) {
                ReportSample(round + 1, pastBudget);
            }
        }
        pastBudget.Report(state, scans);
        WalkAsASave<CSpatialScanData>(
            state, *mediator, kTypeSpatialScanNode, listed,
            [&mediator](int32_t id) { return mediator->FindSpatialScanData(id); }, SavedSpatialHash);
    }
}
BENCHMARK(BM_ContinuousSpatialScanMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ContinuousSpectralSpatialScanMemory(benchmark::State& state) {
    const uint32_t scans = ScanCount("ORV_SPECTRAL_SPATIAL_SCANS", 150);
    constexpr uint16_t kRows = 29;
    constexpr uint16_t kColumns = 42;
    constexpr uint32_t kCells = static_cast<uint32_t>(kRows) * kColumns;
    for (auto _ : state) {
        MessageThread thread;
        std::unique_ptr<QNodeMediator> mediator = MakeNode(thread, kTypeSpectralSpatialScanNode);
        std::vector<size_t> listed;
        listed.reserve(scans);
        PastBudget pastBudget(scans);
        ApplyBudget();
        for (uint32_t round = 0; round < scans; ++round) {
            for (uint32_t cell = 1; cell <= kCells; ++cell) {
                QCellAddition addition;
                addition.m_Record = Record(static_cast<int32_t>(round + 1), kRows, kColumns);
                addition.m_CellIndex = cell;
                addition.m_CellCount = kCells;
                addition.m_CellWord1 = static_cast<uint16_t>((cell - 1) / kColumns);
                addition.m_CellWord2 = static_cast<uint16_t>((cell - 1) % kColumns);
                addition.m_HasValues = true;
                addition.m_Values.resize(kPoints);
                for (uint32_t i = 0; i < kPoints; ++i) {
                    addition.m_Values[i] = static_cast<int16_t>((i * 7 + cell * 3 + round * 13) % 900);
                }
                mediator->AddSpectralSpatialScanData(std::move(addition), true);
                thread.Pump();
            }
            int32_t id = 0;
            listed.push_back(SavedSpectralSpatialHash(*mediator->GetLastSpectralSpatialScanData(id)));
            if ((round + 1) % 10 == 0) {
                ReportSample(round + 1, pastBudget);
            }
        }
        pastBudget.Report(state, scans);
        WalkAsASave<CSpectralSpatialScanData>(
            state, *mediator, kTypeSpectralSpatialScanNode, listed,
            [&mediator](int32_t id) { return mediator->FindSpectralSpatialScanData(id); },
            SavedSpectralSpatialHash);
    }
}
BENCHMARK(BM_ContinuousSpectralSpatialScanMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    const int status = orv::bench::RunBenchmarkMain(argc, argv);
#ifdef ORV_BENCH_WITH_LIST
    Application().reset();
#endif
    return status;
}
