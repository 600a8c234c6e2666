/*
 * Builds the trace payloads: raw REAL,32 bytes and the same bytes wrapped in a definite-length
 * block.
 */
#include "bench/support/TraceBenchData.h"

#include <bit>
#include <cstdint>

namespace orv::bench {

std::string Real32Data(int points, double step) {
    std::string data;
    data.reserve(static_cast<size_t>(points) * 4);
    for (int i = 0; i < points; ++i) {
        const uint32_t word = std::bit_cast<uint32_t>(static_cast<float>(-80.0 + step * i));
        for (int b = 0; b < 4; ++b) {
            // Bytes go out least significant first, so the data is little-endian whatever the
            // host's order. For example, points 2 and step 1 give the floats -80 and -79 in 8
            // bytes.
            data.push_back(static_cast<char>(word >> (8 * b)));
        }
    }
    return data;
}

std::string Real32Block(const std::string& data) {
    const std::string length = std::to_string(data.size());
    // The header holds the count of length digits, then the length. With 8 bytes of data that is
    // "#18", followed by the 8 bytes and "\n".
    return "#" + std::to_string(length.size()) + length + data + "\n";
}

} // namespace orv::bench
