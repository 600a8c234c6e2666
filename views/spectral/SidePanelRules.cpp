/*
 * Pure range and formatting rules for side-panel input: scaling by DPI, clamping of typed
 * amplitude limits, frequency limits and peak settings, transparency scroll steps, and the
 * fixed-width field texts. The float results of the scale and threshold rules pass through
 * ToFiniteFloat, so out-of-range doubles saturate instead of becoming infinite.
 */
#include "views/spectral/SidePanelRules.h"

#include "platform/CLocale.h"
#include "platform/TypedNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

int ScaledPanelWidth(int width, int dpi) {
    // For example, 100 px at 144 dpi gives 150; at 72 dpi the max keeps 100.
    return std::max(width, width * dpi / SidePanelLayout::kDesignDpi);
}

namespace {
// A double that stays finite as a float: out-of-range values stop at the float's largest.
float ToFiniteFloat(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -kLargest, kLargest));
}
} // namespace

ScaleLimits LimitAmplitudeScale(double minimum, double maximum) {
    constexpr double kHighest = 1000.0;
    const double top = std::min(maximum, kHighest);
    // Example: (5, 2000) gives (5, 1000); (1500, 2000) gives (999, 1000).
    const double bottom = minimum < top ? minimum : top - 1.0;
    return {ToFiniteFloat(bottom), ToFiniteFloat(top)};
}

ScaleLimits LimitFrequencyScale(double minimum, double maximum, float low, float high) {
    double top = maximum;
    // A maximum at or below the scan's low end would leave no window, so it is pushed one above
    // low; for low 10 and high 100, typed (20, 5) gives (10, 11).
    if (static_cast<double>(low) >= top) {
        top = static_cast<double>(low) + 1.0;
    } else {
        top = std::min(top, static_cast<double>(high));
    }
    double bottom = std::max(minimum, static_cast<double>(low));
    if (bottom >= top) {
        bottom = top - 1.0;
    }
    return {ToFiniteFloat(bottom), ToFiniteFloat(top)};
}

uint32_t LimitPeakNumber(double typed) {
    const double whole = std::trunc(typed);
    // Because the test is negated, NaN also goes to zero.
    if (!(whole > 0.0)) {
        return 0;
    }
    constexpr double kLargest = std::numeric_limits<uint32_t>::max();
    return whole >= kLargest ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(whole);
}

float LimitPeakThreshold(double typed) {
    return ToFiniteFloat(typed);
}

int32_t NextTransparency(int32_t current, TransparencyStep step, int32_t trackPosition) {
    // The value is widened to 64 bits so that current ± 5 near the int32 limits cannot overflow
    // before the clamp.
    int64_t value = current;
    switch (step) {
    case TransparencyStep::LineLeft:
        value -= 1;
        break;
    case TransparencyStep::LineRight:
        value += 1;
        break;
    case TransparencyStep::PageLeft:
        value -= 5;
        break;
    case TransparencyStep::PageRight:
        value += 5;
        break;
    case TransparencyStep::Track:
        value = trackPosition;
        break;
    case TransparencyStep::Other:
        break;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 100));
}

std::string FormatAmplitudeField(float value) {
    return FormatFieldNumber("%-8.2f", static_cast<double>(value));
}

std::string FormatFrequencyField(float value) {
    return FormatFieldNumber("%-8.3f", static_cast<double>(value));
}

} // namespace orv
