/*
 * Implements the shared parts of the base scan container. The constructor fills all three owned
 * objects, so the accessors below dereference them without checks. TakeTransportContainer takes
 * over one scan step in a fixed order. It reads an end record first. It then handles a new set-up,
 * which clears the kind's data and adopts the set-up and description. Next it moves in a frequency
 * table, and last it hands any scan record to the kind's AddScanData. The returned bits tell the
 * caller which of these happened.
 */
#include "scandata/containers/QScanContainer.h"

#include "core/QDescription.h"
#include "core/QProbeScanPattern.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QHandHeldProbeScan.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "scandata/scans/QTerminator.h"

#include <utility>

namespace orv {

// The frequency table made here is the one object the kinds keep pointers to for the container's
// whole life.
QScanContainer::QScanContainer()
    : m_Description(std::make_unique<QDescription>()),
      m_MeasuredFrequencyData(std::make_unique<QMeasuredFrequencyData>()),
      m_SetupScanCommand(std::make_unique<QSetupScanCommand>()) {}

QScanContainer::~QScanContainer() = default;

QMeasuredFrequencyData& QScanContainer::GetMeasuredFrequencyData() {
    return *m_MeasuredFrequencyData;
}

QDescription& QScanContainer::GetDescription() {
    return *m_Description;
}

void QScanContainer::GetFrequencyRange(float* start, float* stop) const {
    if (start != nullptr) {
        *start = m_SetupScanCommand->GetStartFrequency();
    }
    if (stop != nullptr) {
        *stop = m_SetupScanCommand->GetStopFrequency();
    }
}

const QProbeScanPattern& QScanContainer::GetProbeScanPattern() const {
    return m_SetupScanCommand->GetProbeScanPattern();
}

uint32_t QScanContainer::TakeTransportContainer(std::unique_ptr<QTransportContainer> transport,
                                                bool mergeMaximum, int32_t* endValue, bool mergeAverage) {
    // A null transport returns 0 and leaves endValue untouched.
    if (!transport) {
        return 0;
    }
    QTransportContainer& tc = *transport;
    // This is decided before any step below runs, because the kind's AddScanData takes its record
    // out of the transport.
    const bool hasScanRecord = tc.GetSpatialScan() != nullptr || tc.GetSpectralScan() != nullptr ||
                               tc.GetSpectralSpatialScanComponent() != nullptr ||
                               tc.GetHandHeldProbeScan() != nullptr;

    uint32_t status = 0;
    if (tc.GetTerminator() != nullptr) {
        status |= kStatusEnded;
        // Without a terminator, endValue is left as the caller set it.
        if (endValue != nullptr) {
            *endValue = tc.GetTerminator()->GetErrorCode();
        }
    }

    if (tc.GetSetupScanCommand() != nullptr) {
        // The kind empties data made under the old set-up before the new one is adopted. With
        // m_HasScanData at 0, HasScanData answers false until a scan record arrives.
        ClearScanData();
        m_HasScanData = 0;
        m_SetupScanCommand.reset(tc.GetSetupScanCommand());
        // Clearing the transport's pointer right after reset leaves the command with one owner.
        tc.SetSetupScanCommand(nullptr);
        // The engine link sends a description with every set-up; should one be missing the
        // container keeps an empty one rather than none.
        if (tc.GetDescription() != nullptr) {
            m_Description.reset(tc.GetDescription());
            tc.SetDescription(nullptr);
        } else {
            m_Description = std::make_unique<QDescription>();
        }
        // The table is emptied by assignment, not replaced, since the object itself must stay; a
        // table that is already empty is left alone.
        if (m_MeasuredFrequencyData->GetEntryCount() != 0) {
            *m_MeasuredFrequencyData = QMeasuredFrequencyData();
        }
        status |= kStatusNewSetup;
    }

    // A frequency table and a scan record of the same step are both taken.
    // Spectra of this container point at the table, so the incoming entries replace its contents
    // and the table object itself stays.
    if (QMeasuredFrequencyData* incoming = tc.GetMeasuredFrequencyData()) {
        *m_MeasuredFrequencyData = std::move(*incoming);
        m_FrequencyDataTaken = 1;
    }
    if (hasScanRecord) {
        AddScanData(tc, mergeMaximum, mergeAverage);
        // The flag drops back to 0 once a record is added. So IsFrequencyDataTaken is true only
        // while a table has come in without a record of its step.
        m_FrequencyDataTaken = 0;
        m_HasScanData = 1;
    }
    return status;
}

} // namespace orv
