/*
 * Builds WAV images in memory and feeds them to ReadWaveFile. MakeWave assembles a RIFF file from
 * a WaveParts description, which can also place an odd-sized chunk first, put the data ahead of
 * the format, or declare a wrong data size. One table of good files checks the format fields and
 * that only whole frames of samples come back. A second table of broken files checks three things
 * for each: the read fails, no samples come back, and the error starts with the Error#312 line
 * naming the file and contains a phrase for the cause.
 */
#include "platform/sound/WaveFile.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace orv {
namespace {

// Writes the low 16 bits little-endian; higher bits are dropped by the casts.
void PutU16(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, then high half, giving a little-endian 32-bit value.
void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
    PutU16(bytes, value & 0xFFFFU);
    PutU16(bytes, value >> 16);
}

// Copies exactly four characters, so the tag must have at least four.
void PutTag(std::vector<uint8_t>& bytes, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(tag[i]));
    }
}

void PutBytes(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& more) {
    for (const uint8_t byte : more) {
        bytes.push_back(byte);
    }
}

constexpr std::array<uint8_t, 6> kSixSamples{1, 2, 3, 4, 5, 6};

// The defaults describe mono 16-bit PCM at 22050 Hz with six sample bytes, which is three whole
// frames.
struct WaveParts {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 22050;
    uint16_t bits = 16;
    // A chunk the reader must step over (odd-sized, so padded) before the format.
    bool extraChunk = false;
    bool dataBeforeFormat = false;
    std::vector<uint8_t> samples = std::vector<uint8_t>(kSixSamples.begin(), kSixSamples.end());
    // The data chunk's declared size, when it is not the samples' own.
    int64_t declaredDataSize = -1;
};

std::vector<uint8_t> MakeWave(const WaveParts& parts) {
    std::vector<uint8_t> format;
    PutTag(format, "fmt ");
    PutU32(format, 16);
    PutU16(format, parts.formatTag);
    PutU16(format, parts.channels);
    PutU32(format, parts.sampleRate);
    // Byte rate, e.g. 22050 * 1 * 16 / 8 = 44100 for the defaults.
    PutU32(format, parts.sampleRate * parts.channels * parts.bits / 8);
    // Block align, the bytes of one frame: 2 for mono 16-bit and also 2 for stereo 8-bit.
    PutU16(format, static_cast<uint16_t>(parts.channels * parts.bits / 8));
    PutU16(format, parts.bits);
    std::vector<uint8_t> data;
    PutTag(data, "data");
    // A negative declaredDataSize means the header states the true sample count.
    PutU32(data, parts.declaredDataSize >= 0 ? static_cast<uint32_t>(parts.declaredDataSize)
                                             : static_cast<uint32_t>(parts.samples.size()));
    PutBytes(data, parts.samples);

    std::vector<uint8_t> bytes;
    PutTag(bytes, "RIFF");
    PutU32(bytes, 0); // filled below
    PutTag(bytes, "WAVE");
    if (parts.extraChunk) {
        PutTag(bytes, "LIST");
        // The size says 3 but four bytes follow: the pad byte keeps the next chunk at an even
        // offset, so the reader must round odd sizes up.
        PutU32(bytes, 3);
        PutBytes(bytes, {'a', 'b', 'c', 0});
    }
    const auto& first = parts.dataBeforeFormat ? data : format;
    const auto& second = parts.dataBeforeFormat ? format : data;
    PutBytes(bytes, first);
    PutBytes(bytes, second);
    // The RIFF size excludes its own tag and size field. The defaults give 12 + 24 + 14 = 50
    // bytes, so this is 42.
    const auto riffSize = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    }
    return bytes;
}

TEST(WaveFileTest, GoodFilesGiveTheirFormatAndWholeFrames) {
    struct Row {
        const char* what;
        WaveParts parts;
        std::vector<uint8_t> samples;
    };
    WaveParts mono16;
    WaveParts stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    stereo8.sampleRate = 8000;
    WaveParts withChunk;
    withChunk.extraChunk = true;
    // Five bytes at a block align of 2 hold two whole frames, so the fifth byte is expected to be
    // dropped.
    WaveParts halfFrame; // a last half frame is dropped
    halfFrame.samples = {1, 2, 3, 4, 5};
    const std::vector<Row> rows{
        {"mono 16-bit", mono16, {1, 2, 3, 4, 5, 6}},
        {"stereo 8-bit", stereo8, {1, 2, 3, 4, 5, 6}},
        {"an odd-sized chunk before the format", withChunk, {1, 2, 3, 4, 5, 6}},
        {"a half frame at the end", halfFrame, {1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const WaveReadResult result = ReadWaveFile(MakeWave(row.parts), "good.wav");
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.sound.channels, row.parts.channels);
        EXPECT_EQ(result.sound.sampleRate, row.parts.sampleRate);
        EXPECT_EQ(result.sound.bitsPerSample, row.parts.bits);
        EXPECT_EQ(result.sound.samples, row.samples);
        EXPECT_TRUE(result.error.empty());
    }
}

TEST(WaveFileTest, BadFilesAreRefusedWithTheReadErrorNamingTheFile) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    std::vector<uint8_t> notWave = MakeWave({});
    // Offset 8 is the first letter of "WAVE".
    notWave[8] = 'X';
    WaveParts adpcm;
    adpcm.formatTag = 2;
    WaveParts twentyFourBit;
    twentyFourBit.bits = 24;
    WaveParts sixChannels;
    sixChannels.channels = 6;
    WaveParts noRate;
    noRate.sampleRate = 0;
    WaveParts dataFirst;
    dataFirst.dataBeforeFormat = true;
    WaveParts huge; // declares 4 GB of samples in a file of a few bytes
    huge.declaredDataSize = 0xFFFFFFFF;
    WaveParts overBound;
    // One byte over kMaxWaveSampleBytes must already be refused as too much data.
    overBound.declaredDataSize = static_cast<int64_t>(kMaxWaveSampleBytes) + 1;
    WaveParts longerThanFile;
    longerThanFile.declaredDataSize = 100;
    const std::vector<uint8_t> good = MakeWave({});
    std::vector<uint8_t> hugeChunk = MakeWave({});
    // Bytes 16 to 19 hold the fmt chunk's size, which becomes 0xFFFFFFFF, reaching far past the
    // file.
    hugeChunk[16] = 0xFF; // the format chunk's size
    hugeChunk[17] = 0xFF;
    hugeChunk[18] = 0xFF;
    hugeChunk[19] = 0xFF;
    // With the default layout, the fmt chunk starts at 12, its body spans 20 to 36, and the data
    // header spans 36 to 44. Cuts at 10, 14, 30 and 38 therefore land in the RIFF header, the fmt
    // header, the fmt body and the data header.
    const std::vector<Row> rows{
        {"empty", {}, "not a RIFF WAVE"},
        {"not WAVE", notWave, "not a RIFF WAVE"},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "not a RIFF WAVE"},
        {"cut before the format", std::vector<uint8_t>(good.begin(), good.begin() + 14), "before its format"},
        {"cut inside the format", std::vector<uint8_t>(good.begin(), good.begin() + 30), "inside its format"},
        {"cut before the data", std::vector<uint8_t>(good.begin(), good.begin() + 38),
         "before its sample data"},
        {"cut inside the data", std::vector<uint8_t>(good.begin(), good.end() - 1), "inside its sample data"},
        {"compressed", MakeWave(adpcm), "not 8- or 16-bit PCM"},
        {"24-bit", MakeWave(twentyFourBit), "not 8- or 16-bit PCM"},
        {"six channels", MakeWave(sixChannels), "not 8- or 16-bit PCM"},
        {"no sample rate", MakeWave(noRate), "not 8- or 16-bit PCM"},
        {"data before the format", MakeWave(dataFirst), "before its format"},
        {"huge declared data", MakeWave(huge), "more sample data"},
        {"declared data just over the bound", MakeWave(overBound), "more sample data"},
        {"declared data longer than the file", MakeWave(longerThanFile), "inside its sample data"},
        {"huge declared chunk", hugeChunk, "inside one of its chunks"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const WaveReadResult result = ReadWaveFile(row.bytes, ":/sounds/bad.wav");
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.sound.samples.empty());
        // rfind with position 0 can match only at the start, so this checks the error is prefixed
        // by that line.
        EXPECT_EQ(result.error.rfind("Error#312: Error reading from file: :/sounds/bad.wav.\n", 0), 0U)
            << result.error;
        EXPECT_NE(result.error.find(row.why), std::string::npos) << result.error;
    }
}

} // namespace
} // namespace orv
