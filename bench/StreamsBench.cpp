// Byte-stream throughput on a spectral-sized body (7 + 6N bytes: a byte, a 16-bit and a 32-bit
// field, then N pairs of a float frequency and a 16-bit level), against memcpy of the same bytes.
#include "core/ByteCodec.h"
#include "core/serializable.h"

#include "bench/support/BenchScratchFolder.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// With 100,000 points a body is 7 + 6 × 100,000 = 600,007 bytes, the figure every benchmark here
// reports per iteration, so their throughputs compare directly with memcpy's.
constexpr uint32_t kPoints = 100000;
constexpr uint32_t kBodyBytes = 7 + 6 * kPoints;

// Both vectors are sized to kPoints once, and the readers store into them by index without
// resizing, so a body read into a Spectrum may hold at most kPoints points.
struct Spectrum {
    std::vector<float> frequencies;
    std::vector<int16_t> levels;
    Spectrum() : frequencies(kPoints), levels(kPoints) {
        for (uint32_t i = 0; i < kPoints; ++i) {
            // Frequencies rise from 30.0 in steps of 0.01 (point 100 is 31.0), and levels cycle
            // through 0 to 699.
            frequencies[i] = 30.0F + static_cast<float>(i) * 0.01F;
            levels[i] = static_cast<int16_t>(i % 700);
        }
    }
};

// Each of the 2N point fields goes through its own writer call, which is the per-field path the
// block variants are measured against; the 1 and 2 ahead of the count are read back and dropped.
void WriteSpectrum(orv::QDataWriter& writer, const Spectrum& s) {
    writer.WriteU8(1);
    writer.WriteU16(2);
    writer.WriteU32(kPoints);
    for (uint32_t i = 0; i < kPoints; ++i) {
        writer.WriteF32(s.frequencies[i]);
        writer.WriteI16(s.levels[i]);
    }
}

// The way record bodies with per-point arrays write: the points encoded into one block.
void WriteSpectrumBlock(orv::QDataWriter& writer, const Spectrum& s, std::vector<uint8_t>& block) {
    writer.WriteU8(1);
    writer.WriteU16(2);
    writer.WriteU32(kPoints);
    // Resizing a reused vector to the size it already has keeps its storage, so only the first
    // iteration allocates the block.
    block.resize(size_t{6} * kPoints);
    uint8_t* cursor = block.data();
    for (uint32_t i = 0; i < kPoints; ++i) {
        // The cursor moves past each value, so the block holds one 6-byte float-then-level pair
        // per point, the byte order WriteSpectrum produces.
        orv::PutLE(cursor, s.frequencies[i]);
        orv::PutLE(cursor, s.levels[i]);
    }
    // One write of the 600,000-byte block replaces 200,000 single-value writes.
    writer.Write(block.data(), static_cast<uint32_t>(block.size()));
}

void ReadSpectrumBlock(orv::QDataReader& reader, Spectrum& s, std::vector<uint8_t>& block) {
    reader.ReadU8();
    reader.ReadU16();
    const uint32_t n = reader.ReadU32();
    // The product is formed in 64 bits: n = 4,000,000,000 gives 24,000,000,000 here, where a
    // 32-bit product would wrap to a small number.
    reader.RequireRemaining(uint64_t{n} * 6);
    block.resize(size_t{6} * n);
    // The whole point array comes out in one read, and the decoding then runs over memory.
    reader.Read(block.data(), static_cast<uint32_t>(block.size()));
    const uint8_t* cursor = block.data();
    for (uint32_t i = 0; i < n; ++i) {
        s.frequencies[i] = orv::GetLE<float>(cursor);
        s.levels[i] = orv::GetLE<int16_t>(cursor);
    }
}

void ReadSpectrum(orv::QDataReader& reader, Spectrum& s) {
    reader.ReadU8();
    reader.ReadU16();
    const uint32_t n = reader.ReadU32();
    reader.RequireRemaining(uint64_t{n} * 6);
    for (uint32_t i = 0; i < n; ++i) {
        s.frequencies[i] = reader.ReadF32();
        s.levels[i] = reader.ReadI16();
    }
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(kBodyBytes, 7);
    std::vector<uint8_t> to(kBodyBytes);
    for (auto _ : state) {
        // Without DoNotOptimize and ClobberMemory the copy could be dropped, since nothing ever
        // reads `to`.
        std::memcpy(to.data(), from.data(), kBodyBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_Memcpy);

void BM_MemoryWrite(benchmark::State& state) {
    const Spectrum s;
    std::vector<uint8_t> buffer(kBodyBytes);
    for (auto _ : state) {
        // A new writer each iteration starts again at the buffer's start; WriteSpectrum writes
        // exactly kBodyBytes, the size the buffer was given.
        orv::QCharArrayDataWriter writer(buffer.data(), kBodyBytes);
        WriteSpectrum(writer, s);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_MemoryWrite);

void BM_MemoryRead(benchmark::State& state) {
    Spectrum s;
    std::vector<uint8_t> buffer(kBodyBytes);
    // The body is written once before the loop, so the timing covers only decoding, which each
    // time writes back the values s already holds.
    orv::QCharArrayDataWriter writer(buffer.data(), kBodyBytes);
    WriteSpectrum(writer, s);
    for (auto _ : state) {
        orv::QCharArrayDataReader reader(buffer.data(), kBodyBytes);
        ReadSpectrum(reader, s);
        benchmark::DoNotOptimize(s.levels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_MemoryRead);

void BM_MemoryWriteBlock(benchmark::State& state) {
    const Spectrum s;
    std::vector<uint8_t> buffer(kBodyBytes);
    std::vector<uint8_t> block;
    for (auto _ : state) {
        orv::QCharArrayDataWriter writer(buffer.data(), kBodyBytes);
        WriteSpectrumBlock(writer, s, block);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_MemoryWriteBlock);

void BM_MemoryReadBlock(benchmark::State& state) {
    Spectrum s;
    std::vector<uint8_t> buffer(kBodyBytes);
    std::vector<uint8_t> block;
    // The buffer is written field by field and read as one block; this works because both paths
    // lay out the same bytes.
    orv::QCharArrayDataWriter writer(buffer.data(), kBodyBytes);
    WriteSpectrum(writer, s);
    for (auto _ : state) {
        orv::QCharArrayDataReader reader(buffer.data(), kBodyBytes);
        ReadSpectrumBlock(reader, s, block);
        benchmark::DoNotOptimize(s.levels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_MemoryReadBlock);

// The run's scratch folder goes, with whatever a benchmark left in it, when the program ends.
std::string BenchFile() {
    // The folder is a function-local static, so both file benchmarks share one folder and one file
    // name, and it lasts until the program exits.
    static const orv::bench::BenchScratchFolder scratch("orv-bench-streams");
    return scratch.File("spectrum").string();
}

void BM_FileWrite(benchmark::State& state) {
    const Spectrum s;
    const std::string path = BenchFile();
    for (auto _ : state) {
        // A new writer each iteration writes the whole file again from scratch.
        orv::QFileDataWriter writer(path);
        WriteSpectrum(writer, s);
        writer.Close(); // includes fsync, as every real save does
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_FileWrite);

void BM_FileRead(benchmark::State& state) {
    Spectrum s;
    const std::string path = BenchFile();
    {
        // The writer is closed inside this block, so the file is complete before the timed reads
        // begin.
        orv::QFileDataWriter writer(path);
        WriteSpectrum(writer, s);
        writer.Close();
    }
    for (auto _ : state) {
        orv::QFileDataReader reader(path);
        ReadSpectrum(reader, s);
        benchmark::DoNotOptimize(s.levels.data());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_FileRead);

} // namespace
