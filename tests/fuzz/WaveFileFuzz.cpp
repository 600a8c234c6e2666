// Fuzz entry for the wave-file reader: any bytes must end as a sound or the read error, never a
// crash, and a sound never holds more samples than the bytes had or a part frame.
#include "platform/sound/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const WaveReadResult result = ReadWaveFile(std::span<const uint8_t>(data, size), "fuzz.wav", 4096);
    if (result.ok) {
        const size_t frame = size_t{result.sound.channels} * (result.sound.bitsPerSample / 8U);
        if (frame == 0 || result.sound.samples.size() > size || result.sound.samples.size() > 4096 ||
            result.sound.samples.size() % frame != 0 || !result.error.empty()) {
            __builtin_trap();
        }
    } else if (result.error.rfind("Error#312: ", 0) != 0 || !result.sound.samples.empty()) {
        __builtin_trap();
    }
    return 0;
}
