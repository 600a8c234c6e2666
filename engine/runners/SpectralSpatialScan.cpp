/*
 * Reads one trace per active cell and per component and sends each as its own result frame.
 * RunScanStart opens the run through StartSpectralRun, derives the component count from the level
 * in the set-up's scan bytes, then walks the grid in one of two orders and calls ReadComponent for
 * each reading. ReadComponent keeps row, column and component in members that BuildResultPacket
 * writes into the head of the cell's result frame, so the head always describes the last trace
 * taken. When the whole grid is read without a stop or a failure, the peak step runs if the set-up
 * asks for it, then RunExtraHook.
 */
#include "engine/runners/SpectralSpatialScan.h"

#include "analyzers/CSAConnection.h"
#include "engine/CDeviceManager.h"
#include "engine/SetupScan.h"
#include "engine/runners/FrequencyCount.h"
#include "engine/runners/ScanGrid.h"
#include "platform/clock/Clock.h"

namespace orv {

SpectralSpatialScan::SpectralSpatialScan(const CEngineContext& context) : SpectralScan(context) {}

// The head goes into the cell buffer just ahead of the values TakeTrace left there, so the span
// returned covers head and values as one frame. It only matches the members after a TakeTrace.
std::span<const uint8_t> SpectralSpatialScan::BuildResultPacket() {
    WriteSpectralSpatialHead(m_level, m_row, m_column, m_component,
                             static_cast<uint32_t>(CellValues().size()), CellHead());
    return CellResultFrame();
}

// True when the runner must end: a stop found by StopTest, or a failed read that EndsOnReadFailure
// decides ends the run.
bool SpectralSpatialScan::ReadComponent(CDeviceManager& devices, const ScanGrid& grid, int32_t row,
                                        int32_t column, uint16_t component, uint16_t componentCount) {
    const uint32_t cell = grid.Index(row, column);
    if (StopTest()) {
        return true;
    }
    CSAConnection* connection = devices.GetConnection();
    // Timing runs only with a connection whose timing is enabled. The start is taken before the
    // measurement, so the elapsed time covers the read, the trace handling and the sends.
    const bool timed = connection != nullptr && connection->IsTimingEnabled();
    if (timed) {
        connection->SetReadingStart(ClockNow());
    }
    const int16_t height = grid.Height(cell);
    // A trace shorter than the set-up's point count is handled like a failed measurement.
    if (!devices.MeasureCellTrace(static_cast<int16_t>(row), static_cast<int16_t>(column), height, component,
                                  componentCount, false) ||
        !HasWholeTrace(devices)) {
        return EndsOnReadFailure(kReadFailureText);
    }
    m_row = static_cast<uint16_t>(row);
    m_column = static_cast<uint16_t>(column);
    m_component = component;
    // Only while m_readingsDone is 0 does the trace replace every point of the maximum; later
    // readings only raise it.
    TakeTrace(devices, m_row, m_column, height, m_readingsDone == 0);
    ++m_readingsDone;
    // One component: the progress frame and the result go out in one send, counting readings
    // against active cells (the third reading of 12 cells reports 3 of 12). Several components:
    // only the result frame is sent, with no progress.
    if (componentCount == 1) {
        m_progress = ScanProgressRecord{m_row,
                                        m_column,
                                        1,
                                        1,
                                        1,
                                        0,
                                        static_cast<uint16_t>(grid.ActiveCount()),
                                        static_cast<uint16_t>(m_readingsDone)};
        SendProgressAndResult(m_progress);
    } else {
        SendResultPacket();
    }
    if (timed) {
        const auto elapsed = ClockNow() - connection->GetReadingStart();
        connection->SetReadingMilliseconds(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    return false;
}

void SpectralSpatialScan::RunScanStart() {
    SetupScan* setup = nullptr;
    CDeviceManager* devices = StartSpectralRun(setup);
    if (devices == nullptr) {
        return;
    }
    m_level = setup->GetScanBytes()[3];
    const auto components = static_cast<uint16_t>(GetFrequencyCount(static_cast<int8_t>(m_level + 1)));
    // The maximum is only needed for the peak step, so it is kept only when the set-up measures
    // peaks.
    m_keepsMaximum = setup->GetMeasurePeaks() != 0;
    const ScanGrid grid(*setup);
    const CScanner* scanner = devices->GetScanner();
    // External-adapter probes read component-major: every active cell for component 0, then every
    // cell for component 1. Others read cell-major. For cells A and B with two components: A0 B0
    // A1 B1 against A0 A1 B0 B1.
    const bool componentsFirst = scanner != nullptr && scanner->GetProbeType() == eProbeType::ExternalAdapter;

    // Visits active cells row by row. The first visit that returns true ends the walk and is
    // reported as true.
    const auto forEachActiveCell = [&](auto&& visit) {
        for (int32_t row = 0; row < grid.Rows(); ++row) {
            for (int32_t column = 0; column < grid.Columns(); ++column) {
                if (grid.IsActive(grid.Index(row, column)) && visit(row, column)) {
                    return true;
                }
            }
        }
        return false;
    };
    bool ended = false;
    if (componentsFirst) {
        for (uint16_t k = 0; k < components && !ended; ++k) {
            ended = forEachActiveCell([&](int32_t row, int32_t column) {
                return ReadComponent(*devices, grid, row, column, k, components);
            });
        }
    } else {
        ended = forEachActiveCell([&](int32_t row, int32_t column) {
            for (uint16_t k = 0; k < components; ++k) {
                if (ReadComponent(*devices, grid, row, column, k, components)) {
                    return true;
                }
            }
            return false;
        });
    }
    // Ended means a stop or a failure with the status already set, so neither the peak step nor
    // the hook runs.
    if (ended) {
        return;
    }
    if (setup->GetMeasurePeaks() != 0 && MeasurePeaks(kReadFailureText)) {
        return;
    }
    RunExtraHook();
}

} // namespace orv
