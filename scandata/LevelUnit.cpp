/*
 * Chooses the unit text for shown levels, and decides for each kind of scan data whether its
 * levels are shown compensated. The map and spectrum functions test the data's kind in a fixed
 * order and take the answer from that kind's own Prepare call.
 */
#include "scandata/LevelUnit.h"

#include "core/UnitConversion.h"
#include "scandata/CSpatialScanData.h"
#include "scandata/CSpectralScanData.h"
#include "scandata/CSpectralSpatialScanData.h"

namespace orv {

// Compensated levels always read dBuA/m, whatever the display unit; otherwise only
// kAmplitudeUnitDbuV gives dBuV, and any other unit gives dBm.
const char* LevelUnitText(bool compensated, int displayUnit) {
    if (compensated) {
        return "dBuA/m";
    }
    return displayUnit == kAmplitudeUnitDbuV ? "dBuV" : "dBm";
}

bool MapLevelsCompensated(CScanData& scan, bool wanted) {
    if (!wanted) {
        return false;
    }
    // The kinds are tested in order and the first match decides. Spatial data that holds float
    // values is never compensated, and the && skips its Prepare call.
    if (auto* spatial = dynamic_cast<CSpatialScanData*>(&scan)) {
        return !spatial->HoldsFloatValues() && spatial->PrepareCompensation();
    }
    // Combined data is tested before plain spectral data, so it takes this branch if it is both.
    if (auto* components = dynamic_cast<CSpectralSpatialScanData*>(&scan)) {
        return components->PrepareSpatialCompensation();
    }
    if (auto* spectral = dynamic_cast<CSpectralScanData*>(&scan)) {
        return spectral->PrepareCompensation();
    }
    return false;
}

// For spectra only the combined and spectral kinds count; spatial data and any other kind give
// false.
bool SpectrumLevelsCompensated(CScanData& scan, bool wanted) {
    if (!wanted) {
        return false;
    }
    if (auto* components = dynamic_cast<CSpectralSpatialScanData*>(&scan)) {
        return components->PrepareSpectralCompensation();
    }
    if (auto* spectral = dynamic_cast<CSpectralScanData*>(&scan)) {
        return spectral->PrepareCompensation();
    }
    return false;
}

const char* MapLevelUnit(CScanData& scan, bool wanted, int displayUnit) {
    // With wanted false the scan is not touched: the result is "dBuV" for kAmplitudeUnitDbuV and
    // "dBm" otherwise.
    return LevelUnitText(MapLevelsCompensated(scan, wanted), displayUnit);
}

} // namespace orv
