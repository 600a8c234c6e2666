/*
 * Hands out a fixed level range of 100 to 1000, whatever pattern or selection is asked with.
 */
#include "scandata/containers/QDummyScanContainer.h"

namespace orv {

void QDummyScanContainer::GetLevelRange(float* low, float* high, const QProbeScanPattern* /*pattern*/,
                                        const QFrequencyBucketList* /*selection*/) {
    HandOutRange(100.0F, 1000.0F, low, high);
}

} // namespace orv
