/*
 * Parses a RIFF WAVE image held in memory into a WaveSound, or into a refusal whose text names the
 * file and the first check that failed. ReadWaveFile checks the 12-byte RIFF/WAVE header, then
 * walks the chunks in order. It keeps the last fmt chunk seen, skips chunks with any other tag,
 * and stops at the first data chunk, whose whole frames it copies. The helpers read little-endian
 * fields and tags at offsets whose bytes the caller has already checked are there.
 */
#include "platform/sound/WaveFile.h"

#include <algorithm>
#include <optional>

namespace orv {

namespace {

constexpr uint16_t kPcmFormat = 1;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kPcmFormatSize = 16;
constexpr uint32_t kMaxSampleRate = 384000;

uint16_t ReadU16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Compares exactly four bytes; the caller makes sure they exist, by the 12-byte check before the
// header tags or the 8-byte chunk-header check in the loop.
bool HasTag(std::span<const uint8_t> bytes, size_t at, const char (&tag)[5]) {
    return std::equal(tag, tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

WaveReadResult Refused(const std::string& name, const char* why) {
    WaveReadResult result;
    result.error = "Error#312: Error reading from file: " + name + ".\n" + why;
    return result;
}

} // namespace

WaveReadResult ReadWaveFile(std::span<const uint8_t> bytes, const std::string& name, size_t maxSampleBytes) {
    if (bytes.size() < kRiffHeaderSize || !HasTag(bytes, 0, "RIFF") || !HasTag(bytes, 8, "WAVE")) {
        return Refused(name, "It is not a RIFF WAVE file.");
    }
    std::optional<WaveSound> format;
    size_t at = kRiffHeaderSize;
    // The chunks are walked up to the data chunk; each declared size is checked against what is left.
    while (true) {
        // `at` never passes bytes.size(), since each step adds at most `left`, so this subtraction
        // cannot wrap; fewer than 8 bytes left means no further chunk header.
        if (bytes.size() - at < kChunkHeaderSize) {
            return Refused(name, format ? "The file ends before its sample data."
                                        : "The file ends before its format.");
        }
        const size_t size = ReadU32(bytes, at + 4);
        const size_t body = at + kChunkHeaderSize;
        const size_t left = bytes.size() - body;
        if (HasTag(bytes, at, "fmt ")) {
            // Only the first 16 bytes are read; a longer fmt body is accepted, and its extra bytes
            // are skipped by the declared size below.
            if (size < kPcmFormatSize || left < kPcmFormatSize) {
                return Refused(name, "The file ends inside its format.");
            }
            WaveSound sound;
            const uint16_t tag = ReadU16(bytes, body);
            sound.channels = ReadU16(bytes, body + 2);
            sound.sampleRate = ReadU32(bytes, body + 4);
            sound.bitsPerSample = ReadU16(bytes, body + 14);
            // Block-align and byte-rate are not read; the frame size is derived from channels and
            // bits instead.
            if (tag != kPcmFormat || (sound.bitsPerSample != 8 && sound.bitsPerSample != 16) ||
                sound.channels < 1 || sound.channels > 2 || sound.sampleRate == 0 ||
                sound.sampleRate > kMaxSampleRate) {
                return Refused(name, "Its samples are not 8- or 16-bit PCM in one or two channels.");
            }
            format = std::move(sound);
        } else if (HasTag(bytes, at, "data")) {
            if (!format) {
                return Refused(name, "Its sample data come before its format.");
            }
            // The bound is checked before the bytes present, so an oversized declaration is
            // refused as such even in a short file.
            if (size > maxSampleBytes) {
                return Refused(name, "It declares more sample data than a sound of the program may have.");
            }
            if (size > left) {
                return Refused(name, "The file ends inside its sample data.");
            }
            // One to four bytes, never zero after the format check; a trailing partial frame is
            // dropped, e.g. size 10 with two 16-bit channels (frame 4) keeps 8 bytes.
            const size_t frame = size_t{format->channels} * (format->bitsPerSample / 8U);
            const size_t whole = size - size % frame;
            WaveReadResult result;
            result.ok = true;
            result.sound = std::move(*format);
            result.sound.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(body + whole));
            return result;
        }
        // Chunks are padded to an even length.
        const size_t padded = size + (size & 1U);
        // A chunk declaring 5 bytes takes 6, so `at` lands on the next chunk header.
        if (padded > left) {
            return Refused(name, "The file ends inside one of its chunks.");
        }
        at = body + padded;
    }
}

} // namespace orv
