// The text exports against writing the same number of bytes with one fwrite (then flush and fsync,
// as the export does), in the same run: the spectral export of a 100,000-point spectral scan and of
// a 1,218-cell x 4,001-point spectral/spatial scan, the sub-cell search of that scan at level 1
// against one pass that reads every value once, the ordinary field-data export of the full scan and
// the spatial export of a 64 x 64 multi-level scan at level 2. Peak memory is reported as the
// growth of the resident set's high-water mark over the scan's own size.

#include "bench/support/BenchScratchFolder.h"
#include "bench/support/ResidentMemory.h"
#include "core/QProbeScanPattern.h"
#include "core/TypeIds.h"
#include "platform/msg/MessageTarget.h"
#include "project/export/QExportTextSink.h"
#include "project/export/QSpatialScanDataExporter.h"
#include "project/export/QSpectralScanDataExporter.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QScanDataRecord.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace orv;

// The grid is 29 x 42, giving the 1,218 cells named above; each cell carries 4,001 points.
constexpr uint16_t kRows = 29;
constexpr uint16_t kColumns = 42;
constexpr uint32_t kPoints = 4001;

// The run's scratch folder goes, with whatever an export left in it, when the program ends.
std::string OutputPath() {
    // The folder is made once, on the first call, and every call returns the same file in it. Each
    // benchmark therefore overwrites one file and deletes it when done.
    static const bench::BenchScratchFolder scratch("orv-export-bench");
    return scratch.File("export.txt").string();
}

// Holds a node mediator together with the message thread it was made with. m_thread is declared
// first, so it exists before the mediator's maker is built and is destroyed only after the
// mediator.
class Node {
public:
    explicit Node(uint16_t kind) {
        QNodeFactory factory(QFundamentalNodeMediator::MakeMaker(m_thread, nullptr));
        m_mediator = factory.CreateNodeWithMediator(nullptr, nullptr, kind, nullptr, false);
        m_mediator->SetKind(kind);
    }
    QNodeMediator& Get() { return *m_mediator; }

private:
    MessageThread m_thread;
    std::unique_ptr<QNodeMediator> m_mediator;
};

// The fields every scan here shares: a span of 30 to 1030 with its midpoint 530 as the centre.
// Rows and columns are set by the caller.
QScanDataRecord Record(uint16_t rows, uint16_t columns) {
    QScanDataRecord record;
    record.m_ScanId = 1;
    record.m_Texts = {"user", "analyser", "module", "2026-12-10,  07:00:00", "head", ""};
    record.m_StartFrequency = 30.0F;
    record.m_StopFrequency = 1030.0F;
    record.m_CenterFrequency = 530.0F;
    record.m_ResolutionBandwidth = 0.25F;
    record.m_Rows = rows;
    record.m_Columns = columns;
    return record;
}

// Amplitudes cycle through -100..799, with rows and columns taken modulo the grid. For example, i
// = 905 gives amplitude 5 - 100 = -95, row 905 % 29 = 6 and column 905 % 42 = 23.
std::unique_ptr<Node> SpectralScan(uint32_t points) {
    auto node = std::make_unique<Node>(kTypeSpectralScanNode);
    QSpectralScanAddition addition;
    addition.m_Record = Record(kRows, kColumns);
    addition.m_HasPoints = true;
    for (uint32_t i = 0; i < points; ++i) {
        // i % 900 - 100 is unsigned, so it wraps for i % 900 below 100. The narrowing to int16_t
        // still yields the negative value, e.g. 5 - 100 gives -95.
        addition.m_MirtPoints.push_back(QSpectralPoint{static_cast<int16_t>(i % 900 - 100),
                                                       static_cast<uint16_t>(i % kRows),
                                                       static_cast<uint16_t>(i % kColumns)});
    }
    node->Get().AddSpectralScanData(std::move(addition), false, false);
    return node;
}

// Every cell of the 29 x 42 grid, each with its spectrum; for multi-level data four sub-cells each.
std::unique_ptr<Node> CellScan(bool subCells) {
    auto node = std::make_unique<Node>(kTypeSpectralSpatialScanNode);
    // Each cell gets either one spectrum or four sub-cells, so count is 1,218 or 4,872 additions.
    const uint32_t perCell = subCells ? 4 : 1;
    const uint32_t count = uint32_t{kRows} * kColumns * perCell;
    uint32_t index = 0;
    for (uint16_t row = 0; row < kRows; ++row) {
        for (uint16_t column = 0; column < kColumns; ++column) {
            for (uint32_t sub = 0; sub < perCell; ++sub) {
                QCellAddition cell;
                cell.m_Record = Record(kRows, kColumns);
                cell.m_Record.m_IsZeltData = subCells ? 1 : 0;
                cell.m_Record.m_ZeltLevel = subCells ? 1 : 0;
                // The pre-increment makes indices run 1..count. The same index also varies the
                // values from cell to cell.
                cell.m_CellIndex = ++index;
                cell.m_CellCount = count;
                cell.m_CellWord1 = row;
                cell.m_CellWord2 = column;
                cell.m_HasValues = true;
                if (subCells) {
                    // sub 0..3 is split into a 2 x 2 position within the cell, e.g. sub 3 gives
                    // (1, 1).
                    cell.m_ZeltWords = {row, column, static_cast<uint16_t>(sub / 2),
                                        static_cast<uint16_t>(sub % 2)};
                    cell.m_ZeltValues.resize(kPoints);
                    for (uint32_t i = 0; i < kPoints; ++i) {
                        // Values range over -100..899. For example, i = 0 with index 1 gives 13 -
                        // 100 = -87.
                        cell.m_ZeltValues[i] = static_cast<float>((i * 7 + index * 13) % 1000) - 100.0F;
                    }
                } else {
                    cell.m_Values.resize(kPoints);
                    for (uint32_t i = 0; i < kPoints; ++i) {
                        // The same pattern as the float values. The unsigned subtraction wraps
                        // below 100, but the cast to int16_t gives the same -87 for i = 0, index
                        // 1.
                        cell.m_Values[i] = static_cast<int16_t>((i * 7 + index * 13) % 1000 - 100);
                    }
                }
                node->Get().AddSpectralSpatialScanData(std::move(cell), false);
            }
        }
    }
    return node;
}

// A 64 x 64 scan at level 2 with 4 x 4 sub-cells per cell. Each sub-cell is a 12-byte record of
// four int16 words followed by a float, 786,432 bytes in all.
std::unique_ptr<Node> SubCellSpatialScan() {
    auto node = std::make_unique<Node>(kTypeSpatialScanNode);
    QSpatialScanAddition addition;
    addition.m_Record = Record(64, 64);
    addition.m_Record.m_IsZeltData = 1;
    addition.m_Record.m_ZeltLevel = 2;
    for (int16_t row = 0; row < 64; ++row) {
        for (int16_t column = 0; column < 64; ++column) {
            for (int16_t sub = 0; sub < 16; ++sub) {
                const int16_t words[4] = {row, column, static_cast<int16_t>(sub / 4),
                                          static_cast<int16_t>(sub % 4)};
                // For example, row 1, column 2, sub 3 gives 64 + 2 + 3 = 69; the sum wraps every
                // 700.
                const float value = static_cast<float>((row * 64 + column + sub) % 700);
                uint8_t raw[12];
                // The words and the float are copied as host-order bytes into one 12-byte record,
                // appended to m_ZeltRecords.
                std::memcpy(raw, words, 8);
                std::memcpy(raw + 8, &value, 4);
                addition.m_ZeltRecords.insert(addition.m_ZeltRecords.end(), raw, raw + 12);
            }
        }
    }
    node->Get().AddSpatialScanData(std::move(addition), false, false);
    return node;
}

// Exports the scan through a text sink onto path and returns the size the file has when ExportScan
// returns. The 1 is the number every record here carries as m_ScanId.
template <class Exporter> uint64_t RunExport(QNodeMediator& mediator, const std::string& path) {
    Exporter exporter;
    QExportTextSink sink(path);
    exporter.ExportScan(mediator, sink, 1, path);
    return std::filesystem::file_size(path);
}

// The scan is built before this call, so its memory is already in `before`. peak_growth_MB
// therefore counts only what the exports add above it.
template <class Exporter> void ExportBench(benchmark::State& state, QNodeMediator& mediator) {
    const std::string path = OutputPath();
    uint64_t bytes = 0;
    bench::ResetPeakResident();
    const int64_t before = bench::PeakResidentBytes();
    for (auto _ : state) {
        bytes = RunExport<Exporter>(mediator, path);
    }
    // bytes is the last iteration's file size. Multiplied by the iteration count, it gives the
    // export's throughput, comparable with the matching fwrite bench.
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["peak_growth_MB"] =
        static_cast<double>(bench::PeakResidentBytes() - before) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    // The file is removed so the next benchmark starts without it.
    std::filesystem::remove(path);
}

// One fwrite of `bytes` bytes, then fflush and fsync.
void WriteBench(benchmark::State& state, uint64_t bytes) {
    const std::string path = OutputPath();
    // The block is built outside the loop, so only the write, flush, fsync and close are timed.
    std::vector<char> block(bytes, 'x');
    for (auto _ : state) {
        // "wb" truncates, so each iteration writes to an empty file, as an export to a fresh file
        // does.
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(block.data(), 1, block.size(), file);
        std::fflush(file);
        ::fsync(::fileno(file));
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    std::filesystem::remove(path);
}

// One untimed export, only to learn how many bytes the matching fwrite bench must write.
template <class Exporter> uint64_t ExportSize(QNodeMediator& mediator) {
    const std::string path = OutputPath();
    const uint64_t bytes = RunExport<Exporter>(mediator, path);
    std::filesystem::remove(path);
    return bytes;
}

void BM_SpectralExport100000Points(benchmark::State& state) {
    // The static scan is built on the first call, outside the timed loop, and kept for the rest of
    // the run.
    static std::unique_ptr<Node> node = SpectralScan(100000);
    ExportBench<QSpectralScanDataExporter>(state, node->Get());
}
BENCHMARK(BM_SpectralExport100000Points)->Unit(benchmark::kMillisecond);

void BM_Fwrite100000PointsBytes(benchmark::State& state) {
    // This bench builds its own scan with the same content, so its byte count matches the export
    // bench above.
    static std::unique_ptr<Node> node = SpectralScan(100000);
    // The size is computed once and reused by every repetition.
    static const uint64_t bytes = ExportSize<QSpectralScanDataExporter>(node->Get());
    WriteBench(state, bytes);
}
BENCHMARK(BM_Fwrite100000PointsBytes)->Unit(benchmark::kMillisecond);

// Built on first use and shared by the spectral, fwrite and field-data benches of the cell scan.
QNodeMediator& CellNode() {
    static std::unique_ptr<Node> node = CellScan(false);
    return node->Get();
}

QNodeMediator& SubCellNode() {
    static std::unique_ptr<Node> node = CellScan(true);
    return node->Get();
}

void BM_SpectralExportOfCellScan(benchmark::State& state) {
    ExportBench<QSpectralScanDataExporter>(state, CellNode());
}
BENCHMARK(BM_SpectralExportOfCellScan)->Unit(benchmark::kMillisecond);

void BM_FwriteCellScanSpectralBytes(benchmark::State& state) {
    static const uint64_t bytes = ExportSize<QSpectralScanDataExporter>(CellNode());
    WriteBench(state, bytes);
}
BENCHMARK(BM_FwriteCellScanSpectralBytes)->Unit(benchmark::kMillisecond);

void BM_SubCellSearchExport(benchmark::State& state) {
    ExportBench<QSpectralScanDataExporter>(state, SubCellNode());
}
BENCHMARK(BM_SubCellSearchExport)->Unit(benchmark::kMillisecond);

// One pass over every sub-cell value.
void BM_ReadEverySubCellValueOnce(benchmark::State& state) {
    // Sums every sub-cell amplitude of each unit once. This is the least work the level-1 sub-cell
    // search export could do; DoNotOptimize keeps the sum from being dropped.
    auto* scan = SubCellNode().GetSpectralSpatialScanData(1);
    for (auto _ : state) {
        float sum = 0.0F;
        for (const auto& unit : scan->m_Units) {
            for (float value : unit->m_ZeltAmplitudes) {
                sum += value;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadEverySubCellValueOnce)->Unit(benchmark::kMillisecond);

void BM_FieldDataExportOfCellScan(benchmark::State& state) {
    ExportBench<QSpatialScanDataExporter>(state, CellNode());
}
// A fixed two iterations; the matching fwrite bench below uses the same count, so both see the
// same repetitions.
BENCHMARK(BM_FieldDataExportOfCellScan)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FwriteFieldDataBytes(benchmark::State& state) {
    static const uint64_t bytes = ExportSize<QSpatialScanDataExporter>(CellNode());
    WriteBench(state, bytes);
}
BENCHMARK(BM_FwriteFieldDataBytes)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SpatialExportSubCells64x64Level2(benchmark::State& state) {
    static std::unique_ptr<Node> node = SubCellSpatialScan();
    ExportBench<QSpatialScanDataExporter>(state, node->Get());
}
BENCHMARK(BM_SpatialExportSubCells64x64Level2)->Unit(benchmark::kMillisecond);

void BM_FwriteSpatialSubCellBytes(benchmark::State& state) {
    // A separate scan with the same content as the spatial export bench above, giving the same
    // byte count.
    static std::unique_ptr<Node> node = SubCellSpatialScan();
    static const uint64_t bytes = ExportSize<QSpatialScanDataExporter>(node->Get());
    WriteBench(state, bytes);
}
BENCHMARK(BM_FwriteSpatialSubCellBytes)->Unit(benchmark::kMillisecond);

} // namespace
