/*
 * The overlay container keeps no scan data of its own and reads through to its two sources. The
 * second source's spectrum is the main trace and the first's answers for the cells, without
 * looking at them. Level ranges are merged from both sources, and frequency data comes from the
 * first. Correction runs over both sources before either estimates its noise floor.
 */
#include "scandata/containers/QSpectralOverlayScanContainer.h"

#include "core/QDescription.h"
#include "scandata/containers/QComparisonOwner.h"

#include <algorithm>

namespace orv {

QSpectralOverlayScanContainer::QSpectralOverlayScanContainer(QComparisonOwner* owner)
    : QComparisonScanContainer(owner) {}

QSpectralOverlayScanContainer::~QSpectralOverlayScanContainer() = default;

QMeasuredFrequencyData& QSpectralOverlayScanContainer::GetMeasuredFrequencyData() {
    // The first source's frequency data is used even when only the second source holds data.
    return First().GetMeasuredFrequencyData();
}

bool QSpectralOverlayScanContainer::HasScanData() const {
    return (First().HasScanData() || Second().HasScanData()) && Mutable().CheckCompatibility(false);
}

void QSpectralOverlayScanContainer::GetLevelRange(float* low, float* high, const QProbeScanPattern* pattern,
                                                  const QFrequencyBucketList* selection) {
    float firstLow = 0.0F;
    float firstHigh = 0.0F;
    float secondLow = 0.0F;
    float secondHigh = 0.0F;
    First().GetLevelRange(&firstLow, &firstHigh, pattern, selection);
    Second().GetLevelRange(&secondLow, &secondHigh, pattern, selection);
    // Both ranges are merged; for example, -80 to -20 and -70 to -10 give -80 to -10. A source
    // that reports 0 and 0 stretches the result to take in 0.
    HandOutRange(std::min(firstLow, secondLow), std::max(firstHigh, secondHigh), low, high);
}

const QSpectralScanInterface* QSpectralOverlayScanContainer::GetSpectralScan() {
    return Second().HasScanData() ? Second().GetSpectralScan() : nullptr;
}

const QSpectralScanInterface*
QSpectralOverlayScanContainer::GetSpectralScanForCells(const QProbeScanPattern& /*cells*/) {
    return First().HasScanData() ? First().GetSpectralScan() : nullptr;
}

// Two passes keep the order: every eligible source is corrected before any noise floor is
// estimated. Standby sources and sources without a spectrum are skipped in both passes.
void QSpectralOverlayScanContainer::CorrectSpectralSources(float startFrequency, float stopFrequency) {
    QScanContainer* sources[2] = {&First(), &Second()};
    for (QScanContainer* source : sources) {
        if (IsStandby(*source) || source->GetSpectralScan() == nullptr) {
            continue;
        }
        // The correction looks its factors up for the project's current scan head.
        if (GetOwner() != nullptr) {
            GetOwner()->SetCurrentProjectScanHeadText(source->GetDescription().GetTexts().GetScanHead());
        }
        CorrectSpectralSource(*source, startFrequency, stopFrequency);
    }
    for (QScanContainer* source : sources) {
        if (!IsStandby(*source) && source->GetSpectralScan() != nullptr) {
            EstimateSpectralNoiseFloor(*source);
        }
    }
}

} // namespace orv
