#pragma once

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orv {

// One row of an interpolated quad: pixels [from, to) of `line`, whose colour index is `leftValue`
// at x = `originX` and changes by `columnStep` a pixel, rounded to the nearest index and held
// between 0 and `highest`. Every map that interpolates paints its rows with it, so a map drawn quad
// by quad and one drawn in a single sweep give the same pixels.
inline void PaintInterpolatedSpan(QRgb* line, int32_t from, int32_t to, int32_t originX, float leftValue,
                                  float columnStep, const QRgb* table, float highest) {
    if (from >= to) {
        return;
    }
    const float first = leftValue + static_cast<float>(from - originX) * columnStep + 0.5F;
    const float lastValue = leftValue + static_cast<float>(to - 1 - originX) * columnStep + 0.5F;
    if (first >= 0.0F && first <= highest && lastValue >= 0.0F && lastValue <= highest) {
        // The index is linear along the row: inside at both ends, inside everywhere.
        float value = first;
        for (int32_t x = from; x < to; ++x) {
            line[x] = table[static_cast<int32_t>(value)];
            value += columnStep;
        }
        return;
    }
    for (int32_t x = from; x < to; ++x) {
        float value = leftValue + static_cast<float>(x - originX) * columnStep + 0.5F;
        value = std::isnan(value) ? 0.0F : std::clamp(value, 0.0F, highest);
        line[x] = table[static_cast<int32_t>(value)];
    }
}

} // namespace orv
