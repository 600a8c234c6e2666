/*
 * Holds the kind-independent half of the scan text export. ExportScan dispatches by node kind:
 * either to the subclass's Export, or to the sequence of common header, kind header and data. It
 * then closes the sink and logs the elapsed time. WriteCommonHeader finds the scan through
 * FindScan and computes its level extremes in the display units, with optional compensation. It
 * stores whether compensation held in m_bDataCompensated, which the subclasses read when they
 * write their unit line. The compensation switches come from the Preferences mediator's display
 * options.
 */
#include "project/export/QScanDataExporter.h"

#include "core/QSpatialDisplayOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"
#include "project/export/QExportTextSink.h"
#include "project/nodes/QNode.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/scans/ScanDataCompensation.h"

#include <chrono>

namespace orv {

namespace {

uint16_t NodeKindOf(QNodeMediator& mediator) {
    QNode* node = mediator.GetNode();
    return node != nullptr ? node->GetTypeID() : uint16_t{0};
}

// The display options' mode value is passed through unchanged as the amplitude unit code.
int UnitOf(uint32_t mode) {
    return static_cast<int>(mode);
}

// Level extremes already in display units with attenuation added; m_Compensated tells whether
// compensation held.
struct LevelRange {
    float m_Low = 0.0F;
    float m_High = 0.0F;
    bool m_Compensated = false;
};

// The scan's level extremes, compensated where the switch asks for it and compensation can be had.
LevelRange ComputeLevelRange(uint16_t kind, CScanData& scan, bool compensate, int spectralUnit,
                             int spatialUnit) {
    LevelRange range;
    // Starts as the switch, so an uncompensated range reports false and a compensated one reports
    // what the call for the high extreme returned.
    range.m_Compensated = compensate;
    const float attenuation = scan.m_TailValue;
    if (kind == kTypeSpectralScanNode) {
        auto& spectral = static_cast<CSpectralScanData&>(scan);
        float low = spectral.m_MinValue;
        float high = spectral.m_MaxValue;
        if (compensate) {
            int32_t compensatedLow = 0;
            int32_t compensatedHigh = 0;
            spectral.GetCompensatedValue(TruncateToInt32(low), spectral.m_MinPointIndex, compensatedLow);
            range.m_Compensated = spectral.GetCompensatedValue(TruncateToInt32(high),
                                                               spectral.m_MaxPointIndex, compensatedHigh);
            low = static_cast<float>(compensatedLow);
            high = static_cast<float>(compensatedHigh);
        }
        // Converted to the display unit first, then the scan's tail value is added as attenuation.
        range.m_Low = ConvertAmplitudeToUnit(low, spectralUnit) + attenuation;
        range.m_High = ConvertAmplitudeToUnit(high, spectralUnit) + attenuation;
    } else if (kind == kTypeSpatialScanNode) {
        auto& spatial = static_cast<CSpatialScanData&>(scan);
        float low = spatial.m_MinValue;
        float high = spatial.m_MaxValue;
        if (compensate) {
            int32_t compensatedLow = 0;
            int32_t compensatedHigh = 0;
            spatial.GetCompensatedCellValue(TruncateToInt16(low), spatial.m_MinRow, spatial.m_MinColumn,
                                            compensatedLow);
            range.m_Compensated = spatial.GetCompensatedCellValue(TruncateToInt16(high), spatial.m_MaxRow,
                                                                  spatial.m_MaxColumn, compensatedHigh);
            // Spatial compensated levels are read back as signed 16-bit values, so an out value of
            // 40000 becomes -25536.
            low = static_cast<float>(static_cast<int16_t>(compensatedLow));
            high = static_cast<float>(static_cast<int16_t>(compensatedHigh));
        }
        range.m_Low = ConvertAmplitudeToUnit(low, spatialUnit) + attenuation;
        range.m_High = ConvertAmplitudeToUnit(high, spatialUnit) + attenuation;
    } else {
        auto& cells = static_cast<CSpectralSpatialScanData&>(scan);
        float low = cells.m_MinValue;
        float high = cells.m_MaxValue;
        if (compensate) {
            int32_t compensatedLow = 0;
            int32_t compensatedHigh = 0;
            cells.GetCompensatedSpectralValue(TruncateToInt32(cells.m_LowestMaxHold),
                                              cells.m_LowestMaxHoldIndex, compensatedLow);
            range.m_Compensated = cells.GetCompensatedSpectralValue(
                TruncateToInt32(cells.m_HighestMaxHold), cells.m_HighestMaxHoldIndex, compensatedHigh);
            low = static_cast<float>(compensatedLow);
            high = static_cast<float>(compensatedHigh);
        }
        range.m_Low = ConvertAmplitudeToUnit(low, spectralUnit) + attenuation;
        range.m_High = ConvertAmplitudeToUnit(high, spectralUnit) + attenuation;
    }
    return range;
}

} // namespace

QScanDataExporter::~QScanDataExporter() = default;

CScanData* QScanDataExporter::FindScan(QNodeMediator& mediator, int32_t scanID) {
    // Each exported kind has its own lookup on the mediator; any other kind, including a missing
    // node, gives null.
    switch (NodeKindOf(mediator)) {
    case kTypeSpectralScanNode:
        return mediator.GetSpectralScanData(scanID);
    case kTypeSpatialScanNode:
        return mediator.GetSpatialScanData(scanID);
    case kTypeSpectralSpatialScanNode:
        return mediator.GetSpectralSpatialScanData(scanID);
    case kTypeHandHeldProbeScanNode:
        return mediator.GetHandHeldProbeScanData(scanID);
    default:
        return nullptr;
    }
}

QExportCompensationSwitches QScanDataExporter::ReadCompensationSwitches(QNodeMediator& mediator) {
    QExportCompensationSwitches switches;
    QNodeMediator* preferences = mediator.GetPreferencesMediator();
    // Without a Preferences mediator both switches stay off.
    if (preferences == nullptr) {
        return switches;
    }
    if (const QSpectralDisplayOptions* spectral = preferences->GetSpectralDisplayOptions()) {
        // Any nonzero value turns the switch on.
        switches.m_Spectral = spectral->m_switch4 != 0;
    }
    if (const QSpatialDisplayOptions* spatial = preferences->GetSpatialDisplayOptions()) {
        // The spatial options' copy of the probe compensation the Preferences page sets.
        switches.m_Spatial = spatial->m_flag8 != 0;
    }
    return switches;
}

void QScanDataExporter::WriteHeaderLine(std::string_view key, std::string_view value, QExportTextSink& sink) {
    sink.Text(OneLineHeaderText(key)).Text(": ").Text(OneLineHeaderText(value)).Text("\n");
}

void QScanDataExporter::WriteCommonHeader(QNodeMediator& mediator, QExportTextSink& sink, int32_t scanID,
                                          uint32_t /*reserved*/) {
    // The spectral switch decides compensation for the common header of every node kind.
    const bool compensate = ReadCompensationSwitches(mediator).m_Spectral;
    const QSpectralDisplayOptions* spectralOptions = mediator.GetSpectralDisplayOptions();
    const QSpatialDisplayOptions* spatialOptions = mediator.GetSpatialDisplayOptions();
    // Without display options the unit falls back to kAmplitudeUnitDbuV.
    const int spectralUnit =
        spectralOptions != nullptr ? UnitOf(spectralOptions->m_modeA) : kAmplitudeUnitDbuV;
    const int spatialUnit = spatialOptions != nullptr ? UnitOf(spatialOptions->m_modeA) : kAmplitudeUnitDbuV;
    const uint16_t kind = NodeKindOf(mediator);
    CScanData* scan = FindScan(mediator, scanID);
    LevelRange range;
    // With no scan the range stays 0 to 0, but the compensation line still follows the switch.
    range.m_Compensated = compensate;
    if (scan != nullptr) {
        range = ComputeLevelRange(kind, *scan, compensate, spectralUnit, spatialUnit);
    }
    // Each key reads a fixed description text number (FrequencySpan is 5 and Resolution Bandwidth
    // is 4, out of order); with no scan every such value is empty.
    auto text = [scan](int number) {
        return scan != nullptr ? scan->m_DescriptionTexts.GetText(number) : std::string();
    };
    WriteHeaderLine("NodeName", mediator.GetLabel(), sink);
    WriteHeaderLine("Date", text(1), sink);
    WriteHeaderLine("User", text(2), sink);
    WriteHeaderLine("CenterFrequency", text(3), sink);
    WriteHeaderLine("FrequencySpan", text(5), sink);
    WriteHeaderLine("Resolution Bandwidth", text(4), sink);
    WriteHeaderLine("ReferenceLevel", text(6), sink);
    WriteHeaderLine("LevelRange",
                    FormatC("%4.2f", static_cast<double>(range.m_Low)) + " to " +
                        FormatC("%4.2f", static_cast<double>(range.m_High)),
                    sink);
    WriteHeaderLine("ValuesPerPoint", text(8), sink);
    WriteHeaderLine("Points", text(9), sink);
    WriteHeaderLine("ScanHead", text(10), sink);
    WriteHeaderLine("Analyzer", text(11), sink);
    WriteHeaderLine("PeakHold", text(12), sink);
    WriteHeaderLine("FrequencyUnits", "MHz", sink);
    WriteHeaderLine("Data Compensation", range.m_Compensated ? "Compensated Data" : "Uncompensated Data",
                    sink);
    // This must run before WriteKindHeader, whose unit line reads this flag.
    m_bDataCompensated = range.m_Compensated;
}

void QScanDataExporter::ExportScan(QNodeMediator& mediator, QExportTextSink& sink, int32_t scanID,
                                   const std::string& /*path*/) {
    const auto start = ClockNow();
    const uint16_t kind = NodeKindOf(mediator);
    // Kept for the subclasses; nothing here clears it after the run.
    m_pMediator = &mediator;
    // These two kinds write only what Export writes, without the common header.
    if (kind == kTypeSpectralSpatialScanNode || kind == kTypeHandHeldProbeScanNode) {
        Export(mediator, sink, scanID, 0);
    } else {
        WriteCommonHeader(mediator, sink, scanID, 0);
        WriteKindHeader(mediator, sink, scanID, 0);
        WriteData(mediator, sink, scanID, 0);
    }
    // Reached only when no step threw; a throw skips both the close and the log line.
    sink.Close();
    // Elapsed time in whole milliseconds, narrowed to int for the %d format.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(ClockNow() - start).count();
    AddInformationMessage(0, FormatC("Time Taken in exporting = %d", static_cast<int>(elapsed)));
}

} // namespace orv
