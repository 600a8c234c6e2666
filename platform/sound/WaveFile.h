#pragma once

// Reads the program's wave files (RIFF "WAVE", uncompressed PCM) from bytes in memory, with no
// sound system involved: the program decodes its short sounds itself, at once and on its own thread,
// so that nothing is left decoding on a thread of the sound system when the program ends.
// Every declared size is checked against the bytes that are there and against a bound before
// anything is copied.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv {

struct WaveSound {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    // 8 (unsigned) or 16 (signed, little-endian).
    uint16_t bitsPerSample = 0;
    // Whole frames only, as in the file.
    std::vector<uint8_t> samples;
};

struct WaveReadResult {
    // Set when the bytes were read as a sound; else `error` says why.
    bool ok = false;
    WaveSound sound;
    // The program's read error naming the file: "Error#312: Error reading from file: <name>." and,
    // on the next line, what was wrong.
    std::string error;
};

// The most sample bytes a sound may declare (a short sound of the program is tens of kilobytes).
inline constexpr size_t kMaxWaveSampleBytes = size_t{16} * 1024 * 1024;

// Reads `bytes` as a wave file; `name` only goes into the error text. A file that is not RIFF WAVE,
// is cut short, is not 8- or 16-bit PCM with one or two channels, or declares more than
// `maxSampleBytes` of samples is refused.
WaveReadResult ReadWaveFile(std::span<const uint8_t> bytes, const std::string& name,
                            size_t maxSampleBytes = kMaxWaveSampleBytes);

} // namespace orv
