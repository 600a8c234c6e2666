/*
 * Keeps one heat-map record for a spatial node. AddScanData replaces that record with each
 * incoming one until one covers a whole pass. After that, when asked, it merges later records by
 * maximum hold or running average. Each arrival resets the stored range and derives a compensation
 * level from it; ShownLevel adds a cell's correction to levels above that level. GetLevelRange
 * computes the shown range lazily over the pattern's on cells. The stored body is just the two
 * stored-range floats, and reading it sets them to 0 so they are recomputed from the record.
 */
#include "scandata/containers/QSpatialScanContainer.h"

#include "analyzers/CInstrumentInfo.h"
#include "core/QCorrectionData.h"
#include "core/QDescription.h"
#include "core/QProbeScanPattern.h"
#include "scandata/containers/QScanContainerMediator.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/RecordCodec.h"

#include <algorithm>
#include <cmath>

namespace orv {

QSpatialScanContainer::QSpatialScanContainer() : m_SpatialScan(std::make_unique<QSpatialScan>()) {}

QSpatialScanContainer::~QSpatialScanContainer() = default;

void QSpatialScanContainer::WriteBody(QDataWriter& writer) const {
    // Containers are never made const: the lazily computed ranges are brought up to date first.
    const_cast<QSpatialScanContainer*>(this)->GetLevelRange(nullptr, nullptr);
    writer.WriteF32(m_StoredLow);
    writer.WriteF32(m_StoredHigh);
}

void QSpatialScanContainer::ReadBody(QDataReader& reader) {
    // Eight bytes, for the two floats, must remain. The values read are discarded, and 0 and 0
    // mark the stored range for recomputation by UpdateStoredRange.
    reader.RequireRemaining(8);
    reader.ReadF32();
    reader.ReadF32();
    m_StoredLow = 0.0F;
    m_StoredHigh = 0.0F;
}

int16_t QSpatialScanContainer::ShownLevel(uint16_t row, uint16_t column) const {
    const int16_t level = m_SpatialScan->GetStoredAmplitude(row, column);
    // Levels at or below the compensation level, and every level while spatial compensation is
    // off, are shown as stored.
    if (!QCorrectionData::IsSpatialCompensationOn() || !(static_cast<float>(level) > m_CompensationLevel)) {
        return level;
    }
    // The correction is scaled by 10 and truncated toward zero: 1.37 adds 13, and -0.25 adds -2.
    const double factor =
        std::trunc(static_cast<double>(m_SpatialScan->GetCellCorrection(row, column)) * 10.0);
    return SaturateToInt16(static_cast<double>(level) + factor);
}

void QSpatialScanContainer::GetLevelRange(float* low, float* high, const QProbeScanPattern* /*pattern*/,
                                          const QFrequencyBucketList* /*selection*/) {
    // Recomputed only while the range is stale and the record has data. Otherwise the last shown
    // range is handed out unchanged, which is 100 and 1000 on a fresh container.
    if (IsRangeStale() && m_SpatialScan->HasData()) {
        const QProbeScanPattern& pattern = GetProbeScanPattern();
        // The loops cover only cells inside both the record and the pattern, so neither is read
        // beyond its size.
        const uint16_t rows = std::min(m_SpatialScan->GetRowCount(), pattern.GetRows());
        const uint16_t columns = std::min(m_SpatialScan->GetColumnCount(), pattern.GetColumns());
        bool any = false;
        int16_t lowest = 0;
        int16_t highest = 0;
        for (uint16_t r = 0; r < rows; ++r) {
            for (uint16_t c = 0; c < columns; ++c) {
                if (!pattern.IsProbeOn(r, c)) {
                    continue;
                }
                const int16_t level = ShownLevel(r, c);
                if (!any || level < lowest) {
                    lowest = level;
                }
                if (!any || level > highest) {
                    highest = level;
                }
                any = true;
            }
        }
        // When no cell is on, the range becomes 0 and 0.
        m_DisplayLow = static_cast<float>(lowest);
        m_DisplayHigh = static_cast<float>(highest);
        SetRangeStale(false);
    }
    HandOutRange(m_DisplayLow, m_DisplayHigh, low, high);
}

void QSpatialScanContainer::UpdateStoredRange(float* low, float* high) {
    // 0 and 0 is the recompute mark, so a record whose stored range really is 0 and 0 is
    // recomputed on every call.
    if (m_StoredLow == 0.0F && m_StoredHigh == 0.0F) {
        m_SpatialScan->GetStoredLevelRange(GetProbeScanPattern(), &m_StoredLow, &m_StoredHigh);
    }
    HandOutRange(m_StoredLow, m_StoredHigh, low, high);
}

void QSpatialScanContainer::StartNewScan() {
    m_HasNewData = 0;
    // Only the record and the pending flag are reset; m_Complete keeps its value.
    m_SpatialScan = std::make_unique<QSpatialScan>();
}

void QSpatialScanContainer::AddScanData(QTransportContainer& transport, bool mergeMaximum,
                                        bool mergeAverage) {
    QSpatialScan* incoming = transport.GetSpatialScan();
    if (incoming == nullptr) {
        return;
    }
    // The transport's pointer is cleared before ownership is taken, so the unique_ptr below is the
    // record's one owner.
    transport.SetSpatialScan(nullptr);
    std::unique_ptr<QSpatialScan> record(incoming);
    // Merging needs a complete current record; before that, even with a merge mode, the incoming
    // record replaces it. Maximum hold wins when both flags are set.
    if (mergeMaximum && m_Complete != 0) {
        m_SpatialScan->MergeScan(QSpatialScan::kMergeMaximumHold, *record, GetProbeScanPattern());
    } else if (mergeAverage && m_Complete != 0) {
        m_SpatialScan->MergeScan(QSpatialScan::kMergeRunningAverage, *record, GetProbeScanPattern());
    } else {
        // The engine's two 16-bit counters after the grid size (records received and expected)
        // are equal once the record covers the whole pass.
        if (record->GetSecondGridRows() == record->GetSecondGridColumns()) {
            m_Complete = 1;
        }
        m_SpatialScan = std::move(record);
    }
    m_Updated = 1;
    MarkPending();
    // This runs after the record is in place, since the level comes from the new record.
    TakeCompensationLevelFromRecord();
}

void QSpatialScanContainer::TakeCompensationLevelFromRecord() {
    m_StoredLow = 0.0F;
    m_StoredHigh = 0.0F;
    SetRangeStale(true);
    // UpdateStoredRange sees 0 and 0 and recomputes the range from the record.
    UpdateStoredRange(nullptr, nullptr);
    const float threshold = m_Mediator != nullptr ? m_Mediator->GetCompensationThreshold() : 0.0F;
    // For example, a stored low of -20 with threshold 3 gives 0 + 30 = 30, and a low of 45 gives
    // 75. Without a mediator the threshold is 0.
    m_CompensationLevel = std::max(m_StoredLow, 0.0F) + 10.0F * threshold;
    m_SpatialScan->SetCompensationLevel(m_CompensationLevel);
}

void QSpatialScanContainer::ReprocessSpatialScan() {
    if (!m_SpatialScan->HasData()) {
        return;
    }
    GetInstrumentInfo().SetScanHeadText(GetDescription().GetTexts().GetScanHead());
    const QProbeScanPattern pattern = GetProbeScanPattern();
    m_SpatialScan->ApplyCorrectionFactors(pattern);
    // Corrections change the shown levels, so the range is marked stale.
    SetRangeStale(true);
}

void QSpatialScanContainer::ClearScanData() {
    m_SpatialScan = std::make_unique<QSpatialScan>();
    m_Updated = 1;
    // A cleared container starts over: the next record replaces rather than merges.
    m_Complete = 0;
}

void QSpatialScanContainer::SetSpatialScanRecord(std::unique_ptr<QSpatialScan> record) {
    // A null record leaves the current one in place.
    if (record) {
        m_SpatialScan = std::move(record);
        // A loaded heat map is shown compensated against its own level, as a received one is.
        TakeCompensationLevelFromRecord();
    }
}

} // namespace orv
