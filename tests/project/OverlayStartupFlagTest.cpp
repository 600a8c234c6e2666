/*
 * Checks that the overlay startup flag and the engine's no-scanner fallback are one shared
 * setting: resetting or clearing either one shows through the other's query, and the test leaves
 * the flag reset when it ends.
 */
#include "project/overlays/OverlayStartupFlag.h"
#include "core/NoScannerFallback.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(OverlayStartupFlag, IsTheEnginesNoScannerFallBack) {
    ResetOverlayStartupFlag();
    EXPECT_TRUE(IsNoScannerFallbackAllowed());
    ClearOverlayStartupFlag();
    EXPECT_FALSE(IsNoScannerFallbackAllowed());
    ResetNoScannerFallback();
    EXPECT_TRUE(IsOverlayStartupFlagSet());
    ClearNoScannerFallback();
    EXPECT_FALSE(IsOverlayStartupFlagSet());
    ResetOverlayStartupFlag();
}

} // namespace
} // namespace orv
