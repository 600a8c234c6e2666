#pragma once

// A trace as the screen shows it: the highest pixel of the trace's colour in each column of an area
// of a picture, and its baseline, the row most of those columns top out at.

#include <QImage>
#include <QRect>
#include <QRgb>

#include <algorithm>
#include <map>
#include <vector>

namespace orv::testing {

struct TraceTops {
    std::map<int, int> tops; // picture column -> the row of its highest trace pixel
    int baseline = -1;

    // The columns standing more than `margin` rows above the baseline, left to right.
    std::vector<int> ColumnsAbove(int margin) const {
        std::vector<int> columns;
        for (const auto& [x, top] : tops) {
            if (top < baseline - margin) {
                columns.push_back(x);
            }
        }
        return columns;
    }
};

inline TraceTops FindTraceTops(const QImage& picture, const QRect& area, QRgb colour) {
    TraceTops found;
    std::map<int, int> topCounts;
    const QRect inside = area.intersected(picture.rect());
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if ((picture.pixel(x, y) & 0xFFFFFFU) == (colour & 0xFFFFFFU)) {
                found.tops[x] = y;
                ++topCounts[y];
                break;
            }
        }
    }
    int most = 0;
    for (const auto& [y, count] : topCounts) {
        if (count > most) {
            most = count;
            found.baseline = y;
        }
    }
    return found;
}

} // namespace orv::testing
