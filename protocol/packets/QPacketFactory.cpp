/*
 * Maps a 16-bit type id to a new default-constructed packet object. One switch serves commands and
 * the other serves data packets. Each call allocates a fresh object that the caller owns through
 * the returned unique_ptr. The factory holds no state of its own, so one instance can serve every
 * frame in turn. An id that a switch does not list gives null rather than an exception.
 */
#include "protocol/packets/QPacketFactory.h"

#include "core/TypeIds.h"
#include "protocol/packets/CQueryAnalyzerIDCommand.h"
#include "protocol/packets/QCalibrateSpectrumAnalyzerCommand.h"
#include "protocol/packets/QCalibrationProgressIndicator.h"
#include "protocol/packets/QGoCommand.h"
#include "protocol/packets/QQueryScanHeadCommand.h"
#include "protocol/packets/QResetSpectrumAnalyzerCommand.h"
#include "protocol/packets/QScanCommandError.h"
#include "protocol/packets/QScanError.h"
#include "protocol/packets/QScanningEngineVersionCheckCommand.h"
#include "protocol/packets/QSetSpectrumAnalyzerDriverCommand.h"
#include "protocol/packets/QStopCommand.h"
#include "scandata/scans/QHandHeldProbeScan.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QScanProgressIndicator.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "scandata/scans/QTerminator.h"

namespace orv {

// Eleven ids give a command. An error reply with kTypeScanCommandError is built here as a command,
// while kTypeScanError is built by CreateDataPacket.
std::unique_ptr<QCommand> QPacketFactory::CreateCommand(uint16_t typeId) const {
    switch (typeId) {
    case kTypeSetupScanCommand:
        return std::make_unique<QSetupScanCommand>();
    case kTypeGoCommand:
        return std::make_unique<QGoCommand>();
    case kTypeStopCommand:
        return std::make_unique<QStopCommand>();
    case kTypeSetSpectrumAnalyzerDriverCommand:
        return std::make_unique<QSetSpectrumAnalyzerDriverCommand>();
    case kTypeQueryScanHeadCommand:
        return std::make_unique<QQueryScanHeadCommand>();
    case kTypeCalibrateSpectrumAnalyzerCommand:
        return std::make_unique<QCalibrateSpectrumAnalyzerCommand>();
    case kTypeResetSpectrumAnalyzerCommand:
        return std::make_unique<QResetSpectrumAnalyzerCommand>();
    case kTypeScanningEngineVersionCheckCommand:
        return std::make_unique<QScanningEngineVersionCheckCommand>();
    case kTypeStopCalibrationCommand:
        return std::make_unique<QStopCalibrationCommand>();
    case kTypeScanCommandError:
        return std::make_unique<QScanCommandError>();
    case kTypeQueryAnalyzerIDCommand:
        return std::make_unique<CQueryAnalyzerIDCommand>();
    // Any other id, including one that only CreateDataPacket knows, gives null, so the result must
    // be tested before use.
    default:
        return nullptr;
    }
}

// Nine ids give a data packet. Besides the scan results, the calibration and scan progress
// indicators, the terminator and the scan error are built here too.
std::unique_ptr<QDataPacket> QPacketFactory::CreateDataPacket(uint16_t typeId) const {
    switch (typeId) {
    case kTypeSpectralScan:
        return std::make_unique<QSpectralScan>();
    case kTypeSpatialScan:
        return std::make_unique<QSpatialScan>();
    case kTypeSpectralSpatialScanComponent:
        return std::make_unique<QSpectralSpatialScanComponent>();
    case kTypeMeasuredFrequencyData:
        return std::make_unique<QMeasuredFrequencyData>();
    case kTypeTerminator:
        return std::make_unique<QTerminator>();
    case kTypeCalibrationProgressIndicator:
        return std::make_unique<QCalibrationProgressIndicator>();
    case kTypeScanProgressIndicator:
        return std::make_unique<QScanProgressIndicator>();
    case kTypeHandHeldProbeScan:
        return std::make_unique<QHandHeldProbeScan>();
    case kTypeScanError:
        return std::make_unique<QScanError>();
    // An unknown or command id gives null, so the caller has no packet to fill from the frame.
    default:
        return nullptr;
    }
}

} // namespace orv
