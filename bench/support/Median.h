#pragma once

#include <algorithm>
#include <vector>

namespace orv::bench {

// The median of a benchmark's repeated figures (0 for none): the middle one, or the mean of the two
// middle ones. Benchmarks on a shared machine report it beside the range, since one slow start or one
// late Stop moves a mean far more than what the program does.
inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

} // namespace orv::bench
