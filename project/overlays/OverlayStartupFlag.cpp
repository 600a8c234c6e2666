/*
 * Thin forwarders: the overlay start-up flag is read, cleared and reset through the no-scanner
 * fall-back flag.
 */
#include "project/overlays/OverlayStartupFlag.h"

#include "core/NoScannerFallback.h"

namespace orv {

bool IsOverlayStartupFlagSet() {
    return IsNoScannerFallbackAllowed();
}

void ClearOverlayStartupFlag() {
    ClearNoScannerFallback();
}

void ResetOverlayStartupFlag() {
    ResetNoScannerFallback();
}

} // namespace orv
