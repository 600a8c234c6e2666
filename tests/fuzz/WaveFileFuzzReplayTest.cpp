/*
 * Replays two hand-made wave files through the fuzz entry, along with the inputs the replay helper
 * derives from them, and expects each run to return instead of trapping.
 */
#include "tests/fuzz/FuzzReplay.h"

#include <gtest/gtest.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Takes every byte of the string, embedded zeros included, which the s literals keep in the
// std::string.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(WaveFileFuzz, ReplayedInputsEndCleanly) {
    using namespace std::string_literals;
    const std::vector<std::vector<uint8_t>> seeds{
        // Mono 16-bit PCM with two frames; stereo 8-bit behind an odd-sized chunk.
        Bytes("RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0"
              "data\x04\0\0\0\x01\x02\x03\x04"s),
        Bytes("RIFF\x34\0\0\0WAVELIST\x03\0\0\0abc\0fmt \x10\0\0\0\x01\0\x02\0\x40\x1f\0\0\x80\x3e\0\0"
              "\x02\0\x08\0data\x02\0\0\0\x80\x80"s),
    };
    EXPECT_GT(orv::test::ReplayFuzzInputs(&LLVMFuzzerTestOneInput, seeds, 20000), 20000);
}
