#include "engine/runners/PeakSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace orv {

namespace {

// Wide enough for n times the sum of squares of 16-bit amplitudes.
__extension__ typedef __int128 WideSum; // NOLINT(modernize-use-using): __extension__ needs the typedef

// The threshold as the largest amplitude that is not above it: the amplitudes are whole numbers.
int32_t HighestNotAbove(double threshold) {
    if (std::isnan(threshold)) {
        return std::numeric_limits<int32_t>::max(); // no point is above a threshold that is not a number
    }
    const double floor = std::floor(threshold);
    return static_cast<int32_t>(std::clamp(floor, -65536.0, 65536.0));
}

} // namespace

std::vector<int32_t> FindPeaks(std::span<const SpectralPoint> points, int32_t wanted) {
    std::vector<int32_t> held;
    const size_t n = points.size();
    if (n < 2 || wanted <= 0) {
        return held;
    }
    // One pass for the mean and the spread: whole-number sums are exact, so the squared deviations
    // come from them without a second pass and without rounding.
    // Four sums side by side: the additions do not wait on each other.
    int64_t sum0 = 0;
    int64_t sum1 = 0;
    int64_t sum2 = 0;
    int64_t sum3 = 0;
    int64_t squares0 = 0;
    int64_t squares1 = 0;
    int64_t squares2 = 0;
    int64_t squares3 = 0;
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        // Each square is at most 2^30: no overflow in 32 bits.
        const int32_t a0 = points[k].amplitude;
        const int32_t a1 = points[k + 1].amplitude;
        const int32_t a2 = points[k + 2].amplitude;
        const int32_t a3 = points[k + 3].amplitude;
        sum0 += a0;
        sum1 += a1;
        sum2 += a2;
        sum3 += a3;
        squares0 += a0 * a0;
        squares1 += a1 * a1;
        squares2 += a2 * a2;
        squares3 += a3 * a3;
    }
    for (; k < n; ++k) {
        const int32_t a = points[k].amplitude;
        sum0 += a;
        squares0 += a * a;
    }
    const int64_t sum = sum0 + sum1 + sum2 + sum3;
    const int64_t squares = squares0 + squares1 + squares2 + squares3;
    const auto count = static_cast<WideSum>(n);
    const WideSum scaledDeviations = count * squares - static_cast<WideSum>(sum) * sum; // n * sum of d^2
    const double mean = static_cast<double>(sum) / static_cast<double>(n);
    const double deviations = static_cast<double>(scaledDeviations) / static_cast<double>(n);
    const double spread = std::sqrt(deviations / static_cast<double>(n) / static_cast<double>(n - 1));
    const int32_t limit = HighestNotAbove(2.0 * spread + 1.25 * mean);

    // The held peaks in their slots; once all slots are full, a min-heap of (amplitude, slot) finds
    // the weakest, the first slot among equals, as a search of the slots in order would.
    const auto slots = static_cast<size_t>(wanted);
    held.reserve(std::min(slots, n));
    std::vector<std::pair<int32_t, int32_t>> weakest; // (amplitude, slot)
    auto stronger = [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) {
        return a > b; // the smallest on top
    };
    // The end of the run from `start` (a point above the threshold) and its peak, the first of its
    // highest points.
    auto runFrom = [&](size_t start, size_t& peak) {
        peak = start;
        size_t end = start + 1;
        for (; end < n && points[end].amplitude > limit; ++end) {
            if (points[end].amplitude > points[peak].amplitude) {
                peak = end;
            }
        }
        return end;
    };
    size_t i = 0;
    // Until the slots are full every run is taken.
    while (i < n && held.size() < slots) {
        if (points[i].amplitude <= limit) {
            ++i;
            continue;
        }
        size_t peak = 0;
        i = runFrom(i, peak);
        held.push_back(static_cast<int32_t>(peak));
    }
    if (held.size() == slots) {
        weakest.reserve(slots);
        for (size_t s = 0; s < slots; ++s) {
            weakest.emplace_back(points[static_cast<size_t>(held[s])].amplitude, static_cast<int32_t>(s));
        }
        std::make_heap(weakest.begin(), weakest.end(), stronger);
    }
    // Then only a run with a point above the weakest held peak can replace it: the points up to the
    // next such point are passed over without looking for runs, and the run holding it is found from
    // there (it starts after `i`, where the last run ended).
    while (!weakest.empty() && i < n) {
        const int32_t bar = std::max(limit, weakest.front().first);
        size_t above = i;
        // Blocks whose highest point is not above the bar first, a block at a time.
        constexpr size_t kBlock = 16;
        while (above + kBlock <= n) {
            const SpectralPoint* block = &points[above];
            int32_t highest0 = bar;
            int32_t highest1 = bar;
            for (size_t b = 0; b < kBlock; b += 2) {
                highest0 = std::max<int32_t>(highest0, block[b].amplitude);
                highest1 = std::max<int32_t>(highest1, block[b + 1].amplitude);
            }
            if (std::max(highest0, highest1) > bar) {
                break;
            }
            above += kBlock;
        }
        while (above < n && points[above].amplitude <= bar) {
            ++above;
        }
        if (above == n) {
            break;
        }
        size_t start = above;
        while (start > i && points[start - 1].amplitude > limit) {
            --start;
        }
        size_t peak = 0;
        i = runFrom(start, peak);
        std::pop_heap(weakest.begin(), weakest.end(), stronger);
        const int32_t slot = weakest.back().second;
        held[static_cast<size_t>(slot)] = static_cast<int32_t>(peak);
        weakest.back() = {points[peak].amplitude, slot};
        std::push_heap(weakest.begin(), weakest.end(), stronger);
    }
    std::sort(held.begin(), held.end());
    return held;
}

} // namespace orv
