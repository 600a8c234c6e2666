// Import of a generated Gerber file of about 50,000 primitives (tracks, arcs, flashes of standard and
// macro apertures, step-and-repeat blocks), against reading the same bytes through ReadChar alone.
// Also reports the bytes an import allocates against the file's size, and on a dense board near the
// primitive budget the most an import holds at once against the file's size. With the tests built,
// the files whose few bytes ask for work without end: each refused or done within 5 s, and the time
// from its Cancel to its end.
#include "bench/support/AllocationCounter.h"
#include "bench/support/BenchRun.h"
#include "core/QDataReader.h"
#include "core/drawing/DrawingRecords.h"
#include "core/drawing/OverlayDrawingUtility.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/ImportReader.h"
#include "project/overlays/COverlayControl.h"

#ifdef ORV_BENCH_PAINTS_DRAWING
#include "overlay/COverlayUtility.h"

#include <QImage>
#include <QPainter>
#endif

#ifdef ORV_BENCH_HOSTILE_GERBER
#include "tests/overlay/import/support/HostileGerber.h"

#include <atomic>
#include <chrono>
#include <thread>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace orv;

std::string BoardText() {
    std::string text = "G04 generated board*\n%FSLAX24Y24*%\n%MOIN*%\n"
                       "%AMPAD*1,1,$1,0,0*21,1,$1,$2,0,0,0*%\n"
                       "%ADD10C,0.010*%\n%ADD11R,0.060X0.040*%\n%ADD12PAD,0.05X0.02*%\n%ADD13C,0.05X0.02*%\n";
    char line[96];
    int primitives = 0;
    int block = 0;
    while (primitives < 50000) {
        if (block % 50 == 0) {
            text += "%SRX2Y1I0.5J0*%\n";
            ++primitives;
        }
        const int x = (block * 137) % 90000;
        const int y = (block * 311) % 70000;
        // A track of four segments, an arc, two flashes and a macro flash.
        std::snprintf(line, sizeof line, "D10*\nG01X%dY%dD02*\n", x, y);
        text += line;
        for (int s = 1; s <= 4; ++s) {
            std::snprintf(line, sizeof line, "X%dY%dD01*\n", x + s * 500, y + (s % 2) * 300);
            text += line;
        }
        std::snprintf(line, sizeof line, "G03X%dY%dI-1000J0D01*\nG01*\n", x + 1000, y + 2300);
        text += line;
        std::snprintf(line, sizeof line, "D11*\nX%dY%dD03*\nD13*\nX%dY%dD03*\n", x, y + 1000, x + 800,
                      y + 1000);
        text += line;
        std::snprintf(line, sizeof line, "D12*\nX%dY%dD03*\n", x + 1600, y + 1000);
        text += line;
        primitives += 5 + 2 + 2 + 2 + 3;
        ++block;
    }
    text += "%SR*%\nM02*\n";
    return text;
}

// Copper as a router leaves it: short tracks of two segments between flashed pads, in 2.4 inches,
// every coordinate written; about 2,400,000 primitives, below the budget of a paint.
std::string DenseBoardText() {
    std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.008*%\n%ADD11C,0.060*%\n";
    char line[96];
    for (int group = 0; group < 480000; ++group) {
        const int x = 10000 + (group * 37) % 80000;
        const int y = 10000 + (group * 53) % 80000;
        std::snprintf(line, sizeof line, "D10*\nX%dY%dD02*\nX%dY%dD01*\nX%dY%dD01*\nD11*\nX%dY%dD03*\n", x, y,
                      x + 250, y + 250, x + 750, y + 250, x + 750, y + 250);
        text += line;
    }
    text += "M02*\n";
    return text;
}

class BoardFile {
public:
    explicit BoardFile(const std::string& text = BoardText())
        : m_path(std::filesystem::temp_directory_path() /
                 ("orv-bench-board-" + std::to_string(::getpid()) + ".gbr")) {
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~BoardFile() { std::filesystem::remove(m_path); }
    BoardFile(const BoardFile&) = delete;
    BoardFile& operator=(const BoardFile&) = delete;
    std::string Path() const { return m_path.string(); }
    uint64_t Size() const { return std::filesystem::file_size(m_path); }

private:
    std::filesystem::path m_path;
};

void BM_ReadCharAlone(benchmark::State& state) {
    const BoardFile board;
    uint64_t characters = 0;
    for (auto _ : state) {
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(board.Path());
        ImportReader reader(*source);
        char c = 0;
        uint64_t sum = 0;
        while (reader.ReadChar(c)) {
            sum += static_cast<unsigned char>(c);
            ++characters;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["file_bytes"] = static_cast<double>(board.Size());
}
BENCHMARK(BM_ReadCharAlone)->Unit(benchmark::kMillisecond);

void BM_GerberImport(benchmark::State& state) {
    const BoardFile board;
    uint64_t allocated = 0;
    uint64_t imports = 0;
    uint64_t primitives = 0;
    for (auto _ : state) {
        const uint64_t before = orv::bench::AllocatedBytes();
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(board.Path());
        const DrawList drawing = GerberConvert(*source);
        allocated += orv::bench::AllocatedBytes() - before;
        ++imports;
        primitives = 0;
        for (const DrawBase_t* p = drawing.Head(); p != nullptr; p = p->m_next) {
            ++primitives;
        }
    }
    state.counters["primitives"] = static_cast<double>(primitives);
    state.counters["file_bytes"] = static_cast<double>(board.Size());
    state.counters["allocated_in_file_sizes"] =
        static_cast<double>(allocated) / static_cast<double>(imports) / static_cast<double>(board.Size());
}
BENCHMARK(BM_GerberImport)->Unit(benchmark::kMillisecond);

// The most held at once by an import as the overlay editor runs it (the file read, its drawing made
// and turned into the records the project stores), against the file's size.
void BM_DenseGerberImportPeak(benchmark::State& state) {
    const BoardFile board(DenseBoardText());
    uint64_t peak = 0;
    uint64_t records = 0;
    for (auto _ : state) {
        const uint64_t before = orv::bench::LiveBytes();
        orv::bench::ResetPeakBytes();
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(board.Path());
        const std::vector<uint8_t> stored = GerberConvertToRecords(*source);
        peak = std::max(peak, orv::bench::PeakBytes() - before);
        records = stored.size();
    }
    state.counters["file_bytes"] = static_cast<double>(board.Size());
    state.counters["record_bytes"] = static_cast<double>(records);
    state.counters["peak_in_file_sizes"] = static_cast<double>(peak) / static_cast<double>(board.Size());
}
BENCHMARK(BM_DenseGerberImportPeak)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same board made into primitives alone, as tests and the painter's callers take it.
void BM_DenseGerberConvertPeak(benchmark::State& state) {
    const BoardFile board(DenseBoardText());
    uint64_t peak = 0;
    for (auto _ : state) {
        const uint64_t before = orv::bench::LiveBytes();
        orv::bench::ResetPeakBytes();
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(board.Path());
        const DrawList drawing = GerberConvert(*source);
        peak = std::max(peak, orv::bench::PeakBytes() - before);
    }
    state.counters["file_bytes"] = static_cast<double>(board.Size());
    state.counters["peak_in_file_sizes"] = static_cast<double>(peak) / static_cast<double>(board.Size());
}
BENCHMARK(BM_DenseGerberConvertPeak)->Unit(benchmark::kMillisecond)->Iterations(2);

// The overlay editor's import and its first paint: the records handed to the overlay the project
// keeps, read in place to be measured, counted and painted turned by a quarter turn, against the file's
// size. The editor must hold at most twice the file at any moment: a larger peak fails the program.
void BM_DenseGerberEditorLoadPeak(benchmark::State& state) {
    constexpr double kMostFileSizes = 2.0;
    const BoardFile board(DenseBoardText());
    uint64_t peak = 0;
    uint64_t held = 0;
    uint64_t painted = 0;
    for (auto _ : state) {
        const uint64_t before = orv::bench::LiveBytes();
        orv::bench::ResetPeakBytes();
        {
            COverlayControl control;
            {
                std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(board.Path());
                control.SetDrawingBlob(GerberConvertToRecords(*source));
            }
            const DrawRecordView drawing = control.GetDrawingRecords().Turned(-1);
            painted = CountPaintedPrimitives(drawing);
#ifdef ORV_BENCH_PAINTS_DRAWING
            QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            DrawExtentPoint minimum;
            DrawExtentPoint maximum;
            GetDrawListExtent(drawing, minimum, maximum);
            painter.scale(1200.0 / std::max(1, maximum.x - minimum.x),
                          800.0 / std::max(1, maximum.y - minimum.y));
            painter.translate(-minimum.x, -minimum.y);
            painter.setPen(QPen(Qt::black, 0));
            COverlayUtility::PaintDrawing(painter, drawing, {});
            painter.end();
#else
            // Every primitive looked at as painting looks at it.
            for (size_t at = drawing.Begin(); at != drawing.End(); at = drawing.Next(at)) {
                benchmark::DoNotOptimize(drawing.Get(at).m_kind);
            }
#endif
            held = orv::bench::LiveBytes() - before;
        }
        peak = std::max(peak, orv::bench::PeakBytes() - before);
    }
    const double peakInFileSizes = static_cast<double>(peak) / static_cast<double>(board.Size());
    state.counters["file_bytes"] = static_cast<double>(board.Size());
    state.counters["painted_primitives"] = static_cast<double>(painted);
    state.counters["held_in_file_sizes"] = static_cast<double>(held) / static_cast<double>(board.Size());
    state.counters["peak_in_file_sizes"] = peakInFileSizes;
    if (peakInFileSizes > kMostFileSizes) {
        state.SkipWithError("the editor's import and first paint held more than twice the file");
    }
}
BENCHMARK(BM_DenseGerberEditorLoadPeak)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef ORV_BENCH_HOSTILE_GERBER
constexpr double kMostHostileSeconds = 5.0;
constexpr double kMostCancelSeconds = 0.5;

// Each hostile file imported as the editor imports it, from the file into records.
void BM_HostileGerberImport(benchmark::State& state) {
    const std::vector<orv::test::HostileGerber> files = orv::test::HostileGerberFiles();
    const orv::test::HostileGerber& file = files.at(static_cast<size_t>(state.range(0)));
    state.SetLabel(file.name);
    const BoardFile board(file.text);
    double slowest = 0.0;
    bool refused = false;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(board.Path());
        refused = GerberConvertToRecords(*source).empty();
        slowest = std::max(slowest,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.counters["file_bytes"] = static_cast<double>(board.Size());
    state.counters["seconds"] = slowest;
    state.counters["refused"] = refused ? 1.0 : 0.0;
    if (slowest > kMostHostileSeconds) {
        state.SkipWithError("a hostile file took more than 5 s to be refused or done");
    }
}
BENCHMARK(BM_HostileGerberImport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The time from Cancel, set a twentieth of a second into each hostile file's import on a thread of
// its own, to the import's end.
void BM_HostileGerberCancel(benchmark::State& state) {
    const std::vector<orv::test::HostileGerber> files = orv::test::HostileGerberFiles();
    const orv::test::HostileGerber& file = files.at(static_cast<size_t>(state.range(0)));
    state.SetLabel(file.name);
    const BoardFile board(file.text);
    double slowest = 0.0;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(board.Path());
        source->SetCancel(&cancel);
        std::atomic<bool> ended{false};
        std::thread import([&] {
            benchmark::DoNotOptimize(GerberConvertToRecords(*source).size());
            ended = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto cancelled = std::chrono::steady_clock::now();
        cancel = true;
        import.join();
        slowest = std::max(
            slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count());
    }
    state.counters["cancel_to_end_seconds"] = slowest;
    if (slowest > kMostCancelSeconds) {
        state.SkipWithError("a cancelled import ran on for more than 0.5 s");
    }
}
BENCHMARK(BM_HostileGerberCancel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace

int main(int argc, char** argv) {
    return orv::bench::RunBenchmarkMain(argc, argv);
}
