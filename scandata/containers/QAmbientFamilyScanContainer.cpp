/*
 * Shared behaviour of the containers that hold one spectral-family record. Received transport data
 * is copied or adopted into m_Record, either replacing it or merged into it by maximum hold. After
 * that the shown range and the corrections start over, and GetLevelRange rebuilds them on request.
 * The stored body holds the level range and the set-up values. Reading drops the range, so the
 * next write computes it again from the record. Subclasses supply the record kind and the hooks
 * that run after data is taken.
 */
#include "scandata/containers/QAmbientFamilyScanContainer.h"

#include "core/QCorrectionData.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "scandata/containers/QContainerNodeMediator.h"
#include "scandata/containers/QScanContainerMediator.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralScan.h"

#include <algorithm>

namespace orv {

QAmbientFamilyScanContainer::QAmbientFamilyScanContainer() = default;

QAmbientFamilyScanContainer::~QAmbientFamilyScanContainer() = default;

void QAmbientFamilyScanContainer::WriteBody(QDataWriter& writer) const {
    WriteFamilyBody(writer);
}

void QAmbientFamilyScanContainer::ReadBody(QDataReader& reader) {
    ReadFamilyBody(reader);
}

void QAmbientFamilyScanContainer::WriteFamilyBody(QDataWriter& writer) const {
    // Containers are never made const: bringing the ranges up to date before they are written is
    // what the stored form expects.
    const_cast<QAmbientFamilyScanContainer*>(this)->GetLevelRange(nullptr, nullptr);
    // These stored fields were just refreshed through UpdateStoredRange by the GetLevelRange call
    // above.
    writer.WriteF32(m_StoredLow);
    writer.WriteF32(m_StoredHigh);
    writer.WriteF32(m_StartFrequency);
    writer.WriteF32(m_StopFrequency);
    writer.WriteF32(m_SetupValue);
}

void QAmbientFamilyScanContainer::ReadFamilyBody(QDataReader& reader) {
    // All 20 bytes are checked first, so a short body assigns no field.
    reader.RequireRemaining(kFamilyBodySize);
    // The stored low and high are skipped and set to 0 below, so UpdateStoredRange computes them
    // again from the record before the next write.
    reader.ReadF32();
    reader.ReadF32();
    const float start = reader.ReadF32();
    const float stop = reader.ReadF32();
    const float value = reader.ReadF32();
    m_StoredLow = 0.0f;
    m_StoredHigh = 0.0f;
    m_StartFrequency = start;
    m_StopFrequency = stop;
    m_SetupValue = value;
}

void QAmbientFamilyScanContainer::UpdateStoredRange() {
    // The range is computed once per record: any nonzero stored level counts as already done.
    if (m_StoredLow != 0.0f || m_StoredHigh != 0.0f || !m_Record->HasData()) {
        return;
    }
    // Stored amplitudes -40, -12 and -55 give a low of -55 and a high of -12.
    int16_t lowest = m_Record->GetStoredAmplitude(0);
    int16_t highest = lowest;
    for (uint32_t i = 1; i < m_Record->GetPointCount(); ++i) {
        const int16_t level = m_Record->GetStoredAmplitude(i);
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
    }
    m_StoredLow = static_cast<float>(lowest);
    m_StoredHigh = static_cast<float>(highest);
}

void QAmbientFamilyScanContainer::GetLevelRange(float* low, float* high, const QProbeScanPattern* /*pattern*/,
                                                const QFrequencyBucketList* /*selection*/) {
    // While compensation is on and the record is not yet corrected, the range stays stale, so a
    // later call computes it once the correction exists.
    if (IsRangeStale() && m_Record->HasData() &&
        !(QCorrectionData::IsSpectralCompensationOn() && !m_Record->IsCorrected())) {
        // Any real level narrows these bounds: levels 20, -5 and 7 give -5 to 20.
        float lowest = 10000.0f;
        float highest = -10000.0f;
        for (uint32_t i = 0; i < m_Record->GetPointCount(); ++i) {
            const float level = static_cast<float>(m_Record->GetAmplitude(i));
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
        m_DisplayLow = lowest;
        m_DisplayHigh = highest;
        SetRangeStale(false);
    }
    // This runs even when the shown range was not recomputed, so WriteFamilyBody always finds the
    // stored pair ready.
    UpdateStoredRange();
    HandOutRange(m_DisplayLow, m_DisplayHigh, low, high);
}

void QAmbientFamilyScanContainer::StartNewScan() {
    m_HasNewData = 0;
    m_Record = MakeRecord(0);
}

void QAmbientFamilyScanContainer::ClearScanData() {
    m_Record = MakeRecord(0);
    m_Updated = 1;
}

void QAmbientFamilyScanContainer::AddScanData(QTransportContainer& transport, bool mergeMaximum,
                                              bool /*mergeAverage*/) {
    QDataPacket* received = transport.GetSpectralScan();
    // When nothing was received, the held record and all flags stay as they were.
    if (received == nullptr) {
        return;
    }
    std::unique_ptr<QSpectralFamilyScan> record;
    if (const auto* spectral = dynamic_cast<const QSpectralScan*>(received); spectral != nullptr) {
        record = MakeRecord(spectral->GetPointCount());
        // A plain spectral scan is copied, so the transport container keeps its own record.
        CopyReceived(*record, *spectral);
        // The received record is freed with the transport container.
    } else if (auto* own = dynamic_cast<QSpectralFamilyScan*>(received);
               own != nullptr && own->GetTypeID() == m_Record->GetTypeID()) {
        // A record already of this kind is taken as it is.
        transport.SetSpectralScan(nullptr);
        // The transport's pointer was cleared just before, so the record now has one owner and is
        // not freed twice.
        record.reset(own);
    } else {
        // Any other packet kind, or a family record of another type, is ignored.
        return;
    }

    // Maximum hold merges only into a record that already holds data; otherwise the new record
    // replaces the held one.
    if (mergeMaximum && m_Record->HasData()) {
        m_Record->MergeScan(QSpectralFamilyScan::kMergeMaximumHold, *record);
    } else {
        m_Record = std::move(record);
    }
    // The kind's hook sees the taken record first; AfterScanData runs only after the flags and
    // ranges are reset.
    AfterRecordTaken();
    m_Updated = 1;
    MarkPending();
    RestartDerivedRanges();
    AfterScanData();
}

void QAmbientFamilyScanContainer::RestartDerivedRanges() {
    m_DisplayLow = 0.0f;
    m_DisplayHigh = 0.0f;
    m_CorrectionsBuilt = 0;
    SetRangeStale(true);
}

void QAmbientFamilyScanContainer::AfterStoredScanRead() {
    // The set-up command gets back the frequency range stored with the body.
    GetSetupScanCommand().SetFrequencyRange(m_StartFrequency, m_StopFrequency);
    RestartDerivedRanges();
}

bool QAmbientFamilyScanContainer::SetRecord(std::unique_ptr<QSpectralFamilyScan> record) {
    // A null record is refused as well; the held record is never null, because every kind makes
    // one in its constructor.
    if (!record || record->GetTypeID() != m_Record->GetTypeID()) {
        return false;
    }
    m_Record = std::move(record);
    RestartDerivedRanges();
    return true;
}

QContainerNodeMediator* QAmbientFamilyScanContainer::GetNodeMediator() const {
    // This is null when the mediator is not of the node-side kind.
    return dynamic_cast<QContainerNodeMediator*>(GetMediator());
}

} // namespace orv
