// Import of two generated HPGL files, each against reading the same bytes through ReadChar alone in
// the same run: a 5 MB polyline in PE encoding and a plot of 50,000 PU/PD statements. Also reports the
// bytes an import allocates per primitive made.
#include "bench/support/AllocationCounter.h"
#include "bench/support/BenchRun.h"
#include "overlay/import/HPGLConvert.h"
#include "overlay/import/ImportReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace orv;

// One signed number of the encoded polyline, base 64 with the sign in the lowest bit.
void AppendEncoded(std::string& text, int value) {
    // Maps the sign into the lowest bit so every value is non-negative: -3 becomes 7 and 3 becomes
    // 6. Base-64 digits follow, lowest first, with non-final digits at 63 plus the digit and the
    // final one at 191 plus the digit. For example, 37 becomes 74, which emits 73 and then 192.
    uint32_t number = static_cast<uint32_t>(value < 0 ? -2 * value + 1 : 2 * value);
    while (number >= 64) {
        text.push_back(static_cast<char>(63 + number % 64));
        number /= 64;
    }
    text.push_back(static_cast<char>(191 + number));
}

std::string EncodedPolylineText() {
    std::string text = "IN;SP1;PU0,0;PE";
    int step = 0;
    // Stops at the first append past 5 MiB (5,242,880 bytes), so the text ends slightly longer
    // than that.
    while (text.size() < (5U << 20)) {
        // Relative steps that wander but stay inside the drawing: out along x, back along y.
        const int dx = (step % 200) < 100 ? 37 : -37;
        const int dy = (step % 7) - 3;
        AppendEncoded(text, dx);
        AppendEncoded(text, dy);
        // Every 1000 steps the PE statement is closed and a new one opened, so the polyline is
        // split into many statements.
        if (++step % 1000 == 0) {
            text += ";\nPE";
        }
    }
    text += ";PU;";
    return text;
}

std::string PenPlotText() {
    std::string text = "IN;SP1;PA;";
    char line[64];
    for (int i = 0; i < 50000; ++i) {
        // Even i moves with the pen up to (x, y). Odd i draws two points, (x, y) then (x + 400,
        // y). For i = 1 this gives "PD137,311,537,311;".
        const int x = (i * 137) % 120000;
        const int y = (i * 311) % 120000;
        // The longest line, a PD with four numbers below 120,400, fits well within the 64 bytes.
        std::snprintf(line, sizeof line, i % 2 == 0 ? "PU%d,%d;\n" : "PD%d,%d,%d,%d;\n", x, y, x + 400, y);
        text += line;
    }
    return text;
}

class PlotFile {
public:
    explicit PlotFile(const std::string& text, const char* name)
        : m_path(std::filesystem::temp_directory_path() /
                 ("orv-bench-" + std::string(name) + "-" + std::to_string(::getpid()) + ".plt")) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Size or Open reads it.
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~PlotFile() { std::filesystem::remove(m_path); }
    PlotFile(const PlotFile&) = delete;
    PlotFile& operator=(const PlotFile&) = delete;
    std::string Path() const { return m_path.string(); }
    uint64_t Size() const { return std::filesystem::file_size(m_path); }

private:
    std::filesystem::path m_path;
};

const PlotFile& Encoded() {
    // Generated and written on first use only; the static's destructor deletes the file at exit.
    static const PlotFile file(EncodedPolylineText(), "encoded");
    return file;
}

const PlotFile& PenPlot() {
    static const PlotFile file(PenPlotText(), "penplot");
    return file;
}

void ReadCharAlone(benchmark::State& state, const PlotFile& file) {
    for (auto _ : state) {
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(file.Path());
        ImportReader reader(*source);
        char c = 0;
        uint64_t sum = 0;
        // Summing the bytes gives the loop a result DoNotOptimize can keep, so the reads are not
        // dropped.
        while (reader.ReadChar(c)) {
            sum += static_cast<unsigned char>(c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["file_bytes"] = static_cast<double>(file.Size());
}

void Import(benchmark::State& state, const PlotFile& file) {
    uint64_t allocated = 0;
    uint64_t imports = 0;
    uint64_t primitives = 0;
    for (auto _ : state) {
        // The allocation count spans only opening the source and converting it, not the paused
        // counting and clearing below.
        const uint64_t before = orv::bench::AllocatedBytes();
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(file.Path());
        DrawList drawing = HPGLConvert(*source);
        allocated += orv::bench::AllocatedBytes() - before;
        ++imports;
        // Counting and freeing the drawing are not the import's: its holder frees it much later.
        state.PauseTiming();
        // Recounted on each import; the counter reports the last import's count.
        primitives = 0;
        for (const DrawBase_t* p = drawing.Head(); p != nullptr; p = p->m_next) {
            ++primitives;
        }
        drawing.Clear();
        state.ResumeTiming();
    }
    state.counters["primitives"] = static_cast<double>(primitives);
    state.counters["file_bytes"] = static_cast<double>(file.Size());
    // Average bytes allocated per import, divided by the primitives one import makes.
    state.counters["allocated_per_primitive"] =
        static_cast<double>(allocated) / static_cast<double>(imports) / static_cast<double>(primitives);
}

void BM_EncodedReadCharAlone(benchmark::State& state) {
    ReadCharAlone(state, Encoded());
}
void BM_EncodedImport(benchmark::State& state) {
    Import(state, Encoded());
}
void BM_PenPlotReadCharAlone(benchmark::State& state) {
    ReadCharAlone(state, PenPlot());
}
void BM_PenPlotImport(benchmark::State& state) {
    Import(state, PenPlot());
}
BENCHMARK(BM_EncodedReadCharAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodedImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenPlotReadCharAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenPlotImport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return orv::bench::RunBenchmarkMain(argc, argv);
}
