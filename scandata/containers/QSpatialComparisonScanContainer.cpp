/*
 * Builds a spatial comparison over two source containers. CommonPattern intersects their probe
 * patterns and heat-map sizes once. GetSpatialScan builds the result record from both heat maps
 * over that pattern. GetLevelRange scans the result's cells through a cached range. The pattern,
 * result and range are kept until ReleaseSources drops them, result first. HasScanData and
 * GetProbeScanPattern reach the cached pattern by casting away const.
 */
#include "scandata/containers/QSpatialComparisonScanContainer.h"

#include "scandata/scans/QSpatialComparisonScan.h"
#include "scandata/scans/QSpatialScan.h"

#include <algorithm>

namespace orv {

namespace {

// The cells of a heat map hold this where they hold no value.
constexpr int16_t kNoValue = 30000;

// A source without a heat map puts no limit on the cell; otherwise the cell must lie within its
// row and column counts.
bool InsideHeatMap(QScanContainer& source, int row, int column) {
    const QSpatialScanInterface* map = source.GetSpatialScan();
    return map == nullptr || (row < map->GetRowCount() && column < map->GetColumnCount());
}

} // namespace

QSpatialComparisonScanContainer::QSpatialComparisonScanContainer(QComparisonOwner* owner)
    : QComparisonScanContainer(owner) {}

QSpatialComparisonScanContainer::~QSpatialComparisonScanContainer() {
    // The result points into the sources and the pattern: it goes first.
    m_Result.reset();
}

const QProbeScanPattern& QSpatialComparisonScanContainer::CommonPattern() {
    if (!m_CommonPattern) {
        QScanContainer& first = First();
        QScanContainer& second = Second();
        const QProbeScanPattern& a = first.GetProbeScanPattern();
        const QProbeScanPattern& b = second.GetProbeScanPattern();
        // For example, a 10 by 8 pattern and a 6 by 12 one give a 6 by 8 common pattern.
        const uint16_t rows = std::min(a.GetRows(), b.GetRows());
        const uint16_t columns = std::min(a.GetColumns(), b.GetColumns());
        auto pattern = std::make_unique<QProbeScanPattern>(rows, columns, uint8_t{0}, uint16_t{100});
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                // Each pattern is read with its own size; a cell counts only where both heat maps
                // hold it, so the result never reads outside either grid.
                if (a.IsProbeOn(r, c) && b.IsProbeOn(r, c) && InsideHeatMap(first, r, c) &&
                    InsideHeatMap(second, r, c)) {
                    pattern->SetProbeAt(r, c, 1);
                }
            }
        }
        // Built once and kept; later changes in the sources are not seen until ReleaseSources
        // drops it.
        m_CommonPattern = std::move(pattern);
    }
    return *m_CommonPattern;
}

const QProbeScanPattern& QSpatialComparisonScanContainer::GetProbeScanPattern() const {
    // The const_cast lets this const override build the pattern on first use.
    return const_cast<QSpatialComparisonScanContainer*>(this)->CommonPattern();
}

bool QSpatialComparisonScanContainer::HasScanData() const {
    auto& self = const_cast<QSpatialComparisonScanContainer&>(*this);
    // && stops at the first false, so the pattern is not built while a source lacks data or the
    // centre frequencies disagree. Passing false asks the check for no messages.
    return First().HasScanData() && Second().HasScanData() && self.CheckCompatibility(false) &&
           self.CommonPattern().HasProbeOn();
}

std::unique_ptr<QSpatialScanInterface>
QSpatialComparisonScanContainer::MakeResult(const QSpatialScanInterface& first,
                                            const QSpatialScanInterface& second,
                                            const QProbeScanPattern& pattern) const {
    return std::make_unique<QSpatialComparisonScan>(first, second, pattern);
}

const QSpatialScanInterface* QSpatialComparisonScanContainer::GetSpatialScan() {
    if (!m_Result) {
        const QSpatialScanInterface* first = First().GetSpatialScan();
        const QSpatialScanInterface* second = Second().GetSpatialScan();
        // Without both heat maps nothing is cached and null is returned, so a later call tries
        // again.
        if (first == nullptr || second == nullptr) {
            return nullptr;
        }
        // MakeResult is virtual, so a derived container can combine the two maps differently.
        m_Result = MakeResult(*first, *second, CommonPattern());
    }
    return m_Result.get();
}

void QSpatialComparisonScanContainer::GetLevelRange(float* low, float* high,
                                                    const QProbeScanPattern* /*pattern*/,
                                                    const QFrequencyBucketList* /*selection*/) {
    // The lambda fills lowest and highest only from cells that are on in the common pattern and
    // hold a value; when there are none it leaves both untouched.
    m_LevelRange.HandOut(HasScanData(), low, high, [this](int16_t& lowest, int16_t& highest) {
        const QSpatialScanInterface* result = GetSpatialScan();
        const QProbeScanPattern& common = CommonPattern();
        bool any = false;
        // A null result gives zero rows and columns, so the loops are skipped and result is never
        // dereferenced.
        const uint16_t rows = result != nullptr ? result->GetRowCount() : 0;
        const uint16_t columns = result != nullptr ? result->GetColumnCount() : 0;
        for (uint16_t r = 0; r < rows; ++r) {
            for (uint16_t c = 0; c < columns; ++c) {
                if (!common.IsProbeOn(r, c)) {
                    continue;
                }
                const int16_t level = result->GetAmplitude(r, c);
                // A cell without a value is no level: it would pin the top of the range at 30000.
                if (level == kNoValue) {
                    continue;
                }
                // The first value found seeds both ends: cells holding 40, -5 and 12 give lowest
                // -5 and highest 40.
                if (!any || level < lowest) {
                    lowest = level;
                }
                if (!any || level > highest) {
                    highest = level;
                }
                any = true;
            }
        }
    });
}

void QSpatialComparisonScanContainer::ReleaseSources() {
    m_Result.reset();
    m_CommonPattern.reset();
    m_LevelRange.Reset();
    // The base's release runs last, after the caches that point into the sources are gone.
    QComparisonScanContainer::ReleaseSources();
}

void QSpatialComparisonScanContainer::CorrectSpatialSources() {
    QScanContainer* sources[2] = {&First(), &Second()};
    for (QScanContainer* source : sources) {
        // GetSpatialScan hands out a const view, hence the cast. Only records that are a
        // QSpatialScan can be corrected; any other kind is skipped.
        auto* view = const_cast<QSpatialScanInterface*>(source->GetSpatialScan());
        auto* record = dynamic_cast<QSpatialScan*>(view);
        if (record == nullptr || record->IsCorrected()) {
            continue;
        }
        const QProbeScanPattern pattern = source->GetProbeScanPattern();
        record->ApplyCorrectionFactors(pattern);
        // Marking the record corrected keeps a second call from applying the factors again.
        record->SetCorrected();
    }
}

} // namespace orv
