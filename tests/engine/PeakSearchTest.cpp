#include "engine/runners/PeakSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

std::vector<SpectralPoint> Points(const std::vector<int16_t>& amplitudes) {
    std::vector<SpectralPoint> points;
    for (const int16_t amplitude : amplitudes) {
        points.push_back(SpectralPoint{amplitude, 0, 0, 0});
    }
    return points;
}

TEST(PeakSearch, FindsTheStrongestRunsUpToTheCountAsked) {
    struct Case {
        std::string name;
        std::vector<int16_t> amplitudes;
        int32_t wanted;
        std::vector<int32_t> peaks;
    };
    const std::vector<Case> cases{
        {"flat", std::vector<int16_t>(20, 50), 5, {}},
        {"one peak", {0, 0, 0, 0, 0, 0, 0, 900, 0, 0}, 5, {7}},
        // A run's peak is its highest point; on equal highest points the first.
        {"run of equal highest points", {0, 0, 0, 0, 0, 0, 0, 0, 700, 900, 900, 0}, 3, {9}},
        // More runs than wanted: a stronger run replaces the weakest held one; the result is sorted.
        {"more runs than wanted",
         {0, 500, 0, 0, 300, 0, 0, 800, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         2,
         {1, 7}},
        {"weaker later runs are not taken",
         {0, 900, 0, 0, 800, 0, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         2,
         {1, 4}},
        {"none wanted", {0, 0, 0, 900, 0, 0}, 0, {}},
        {"one point", {900}, 3, {}},
        {"no points", {}, 3, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindPeaks(Points(c.amplitudes), c.wanted), c.peaks) << c.name;
    }
}

TEST(PeakSearch, TheThresholdIsTwoSpreadsAboveAQuarterMoreThanTheMean) {
    // Nine points at 10 and one at v: the spread is the root of the squared deviations over n and
    // n - 1, so v = 13 gives a threshold of 13.475 (no peak) and v = 14 one of 13.8 (a peak).
    std::vector<int16_t> amplitudes(10, 10);
    amplitudes[2] = 13;
    EXPECT_TRUE(FindPeaks(Points(amplitudes), 3).empty());
    amplitudes[2] = 14;
    EXPECT_EQ(FindPeaks(Points(amplitudes), 3), (std::vector<int32_t>{2}));
}

// The rule spelt out the slow way: the mean and the spread in two passes, and each candidate checked
// against the weakest held peak, the first slot among equal ones.
std::vector<int32_t> SlowPeaks(const std::vector<SpectralPoint>& points, int32_t wanted) {
    std::vector<int32_t> held;
    const size_t n = points.size();
    double sum = 0.0;
    for (const SpectralPoint& point : points) {
        sum += point.amplitude;
    }
    const double mean = sum / static_cast<double>(n);
    double squares = 0.0;
    for (const SpectralPoint& point : points) {
        squares += (point.amplitude - mean) * (point.amplitude - mean);
    }
    const double threshold =
        2.0 * std::sqrt(squares / static_cast<double>(n) / static_cast<double>(n - 1)) + 1.25 * mean;
    for (size_t i = 0; i < n;) {
        if (points[i].amplitude <= threshold) {
            ++i;
            continue;
        }
        size_t peak = i;
        for (++i; i < n && points[i].amplitude > threshold; ++i) {
            peak = points[i].amplitude > points[peak].amplitude ? i : peak;
        }
        if (held.size() < static_cast<size_t>(wanted)) {
            held.push_back(static_cast<int32_t>(peak));
            continue;
        }
        auto weakest = held.begin();
        for (auto it = held.begin(); it != held.end(); ++it) {
            weakest =
                points[static_cast<size_t>(*it)].amplitude < points[static_cast<size_t>(*weakest)].amplitude
                    ? it
                    : weakest;
        }
        if (points[peak].amplitude > points[static_cast<size_t>(*weakest)].amplitude) {
            *weakest = static_cast<int32_t>(peak);
        }
    }
    std::sort(held.begin(), held.end());
    return held;
}

// Many runs with few distinct heights (so the weakest held peaks tie), and negative spectra, for
// every count a scan may ask: the same peaks as the rule spelt out.
TEST(PeakSearch, ManyTiedRunsKeepTheSamePeaksAsTheRuleSpeltOut) {
    std::mt19937 random(120);
    for (int trial = 0; trial < 60; ++trial) {
        const int16_t base = trial % 3 == 0 ? int16_t{-600} : int16_t{0};
        std::uniform_int_distribution<int> noise(0, 40);
        std::uniform_int_distribution<int> height(0, trial % 2 == 0 ? 3 : 200);
        std::vector<SpectralPoint> points(2000 + static_cast<size_t>(trial) * 37);
        for (size_t i = 0; i < points.size(); ++i) {
            points[i].amplitude = static_cast<int16_t>(base + noise(random));
            if (i % 13 == 0) {
                points[i].amplitude = static_cast<int16_t>(base + 400 + 10 * height(random));
            }
        }
        for (const int32_t wanted : {1, 2, 7, kMaxPeakPoints}) {
            ASSERT_EQ(FindPeaks(points, wanted), SlowPeaks(points, wanted)) << trial << " " << wanted;
        }
    }
}

} // namespace
} // namespace orv
