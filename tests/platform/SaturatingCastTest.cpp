/*
 * Checks that SaturateInt and SaturatingCast<T> drop the fraction toward zero, turn NaN into zero,
 * and clamp values past the target type's range to its maximum or minimum.
 */
#include "platform/SaturatingCast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace orv {
namespace {

TEST(SaturatingCast, TruncatesTowardsZeroAndStopsAtTheTypesEnds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(SaturateInt(2.9F), 2);
    // -2.9F giving -2 shows truncation toward zero, not flooring, which would give -3.
    EXPECT_EQ(SaturateInt(-2.9F), -2);
    EXPECT_EQ(SaturateInt(nan), 0);
    EXPECT_EQ(SaturateInt(1e10F), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(SaturateInt(-inf), std::numeric_limits<int32_t>::min());
    // A fraction past an end truncates to exactly that end: 2147483647.9 becomes 2147483647.
    EXPECT_EQ(SaturateInt(2147483647.9), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(SaturateInt(-2147483648.9), std::numeric_limits<int32_t>::min());

    EXPECT_EQ(SaturatingCast<int16_t>(40000.0), 32767);
    EXPECT_EQ(SaturatingCast<int16_t>(-40000.0), -32768);
    // With a second argument of -32768, NaN yields -32768 instead of 0.
    EXPECT_EQ(SaturatingCast<int16_t>(nan, int16_t{-32768}), -32768);
    EXPECT_EQ(SaturatingCast<int16_t>(-12.7), -12);
}

} // namespace
} // namespace orv
