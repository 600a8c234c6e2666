/*
 * Replays the probe marker dictionary fuzz entry starting from two well-formed dictionaries, one
 * in YAML storage form and one in XML. It expects the replay's result to exceed the 20000 it is
 * asked for.
 */
#include "tests/fuzz/FuzzReplay.h"

#include <gtest/gtest.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Copies the text's characters into bytes, with no terminator.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

TEST(ProbeMarkerDictionaryFuzz, ReplayedInputsEndCleanly) {
    // The first seed holds two markers of 16 bits at size 4. The second holds one marker of 9 bits
    // at size 3.
    const std::vector<std::vector<uint8_t>> seeds{
        Bytes("%YAML:1.0\n---\nnmarkers: 2\nmarkersize: 4\nmaxCorrectionBits: 1\n"
              "marker_0: \"1010010110100101\"\nmarker_1: \"1100001111000011\"\n"),
        Bytes(
            "<?xml version=\"1.0\"?>\n<opencv_storage>\n<nmarkers>1</nmarkers>\n<markersize>3</markersize>\n"
            "<maxCorrectionBits>0</maxCorrectionBits>\n<marker_0>\"101010101\"</marker_0>\n</"
            "opencv_storage>\n"),
    };
    EXPECT_GT(orv::test::ReplayFuzzInputs(&LLVMFuzzerTestOneInput, seeds, 20000), 20000);
}
