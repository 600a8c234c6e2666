/*
 * Holds one antenna position spectrum as a record of the spectral family, storing the family's
 * body followed by a single set-up byte. The family base builds records through MakeRecord and
 * fills them from received spectra through CopyReceived. After a record is taken, AfterRecordTaken
 * reaches the node's antenna position options through the mediator and sets their byte. Without a
 * mediator or options, nothing changes.
 */
#include "scandata/containers/QAntennaPositionScanContainer.h"

#include "core/QAntennaPositionScanOptions.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "scandata/containers/QContainerNodeMediator.h"
#include "scandata/scans/QAntennaPositionScan.h"

namespace orv {

QAntennaPositionScanContainer::QAntennaPositionScanContainer() {
    // Starts with a record of zero points.
    m_Record = MakeRecord(0);
}

void QAntennaPositionScanContainer::WriteBody(QDataWriter& writer) const {
    WriteFamilyBody(writer);
    // The set-up byte follows the family's fields, and ReadBody reads them in the same order.
    writer.WriteU8(m_SetupByte);
}

void QAntennaPositionScanContainer::ReadBody(QDataReader& reader) {
    // Checked whole first, so a short body changes nothing.
    reader.RequireRemaining(kBodySize);
    ReadFamilyBody(reader);
    m_SetupByte = reader.ReadU8();
}

std::unique_ptr<QSpectralFamilyScan> QAntennaPositionScanContainer::MakeRecord(uint32_t count) const {
    return std::make_unique<QAntennaPositionScan>(count);
}

void QAntennaPositionScanContainer::CopyReceived(QSpectralFamilyScan& target,
                                                 const QSpectralScan& source) const {
    // The cast holds because this container's records are made by MakeRecord as
    // QAntennaPositionScan.
    static_cast<QAntennaPositionScan&>(target).CopyFromSpectral(source);
}

void QAntennaPositionScanContainer::AfterRecordTaken() {
    if (QContainerNodeMediator* mediator = GetNodeMediator(); mediator != nullptr) {
        if (QAntennaPositionScanOptions* options = mediator->GetAntennaPositionScanOptions();
            options != nullptr) {
            // The options' unstored byte: the views start over with the new spectrum.
            options->m_byte = 1;
        }
    }
}

} // namespace orv
