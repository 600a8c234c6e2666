#include "scandata/display/LevelUnit.h"

#include "core/UnitConversion.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

namespace orv {

const char* LevelUnitText(bool compensated, int displayUnit) {
    if (compensated) {
        return "dBuA/m";
    }
    return displayUnit == kAmplitudeUnitDbuV ? "dBuV" : "dBm";
}

namespace {

// A spatial or spectral scan whose own switch is off holds levels no factor applies to (the
// difference a comparison makes switches it off): its preparation succeeds with no factors, so that
// success says nothing of compensated levels.
bool OwnSwitchOn(const CScanData& scan) {
    return scan.m_ApplyCompensation != 0;
}

} // namespace

bool MapLevelsCompensated(CScanData& scan, bool wanted) {
    if (!wanted) {
        return false;
    }
    if (auto* spatial = dynamic_cast<CSpatialScanData*>(&scan)) {
        return !spatial->HoldsFloatValues() && OwnSwitchOn(*spatial) && spatial->PrepareCompensation();
    }
    if (auto* components = dynamic_cast<CSpectralSpatialScanData*>(&scan)) {
        return components->PrepareSpatialCompensation();
    }
    if (auto* spectral = dynamic_cast<CSpectralScanData*>(&scan)) {
        return OwnSwitchOn(*spectral) && spectral->PrepareCompensation();
    }
    return false;
}

bool SpectrumLevelsCompensated(CScanData& scan, bool wanted) {
    if (!wanted) {
        return false;
    }
    if (auto* components = dynamic_cast<CSpectralSpatialScanData*>(&scan)) {
        return components->PrepareSpectralCompensation();
    }
    if (auto* spectral = dynamic_cast<CSpectralScanData*>(&scan)) {
        return OwnSwitchOn(*spectral) && spectral->PrepareCompensation();
    }
    return false;
}

} // namespace orv
