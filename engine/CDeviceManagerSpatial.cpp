// The spatial acquisition dispatcher and the routines that take one sweep per cell, or the whole
// grid in one sweep inline.

#include "analyzers/CSpectrumAnalyzer.h"
#include "engine/CDeviceManager.h"
#include "engine/PatternBitmap.h"
#include "engine/RunScan.h"
#include "engine/ScanStopFlag.h"
#include "engine/SetupScan.h"
#include "engine/SpatialDispatchTable.h"
#include "engine/runners/ScanGrid.h"
#include "engine/scanners/CScanner.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace orv {

namespace {
// RBW threshold for thinning progress reports: the by-probes routine reports every twentieth of
// the active cells only when the setup's RBW is above this value.
constexpr float kProgressStepRbw = 0.00031F;
} // namespace

// Sleeps for the given time and wakes early when the current setup's scan-stop token is triggered;
// with no setup, a default stop_token is used, which can never be stopped, so the full time is
// slept.
void CDeviceManager::Pause(std::chrono::milliseconds duration) const {
    const SetupScan* setup = m_acquisitionSetup.load();
    ClockSleep(duration, setup != nullptr ? setup->GetScanStopToken() : std::stop_token{});
}

// A null runner is ignored, so routines can report progress without checking whether a runner was
// given.
void CDeviceManager::Progress(RunScan* runner, uint32_t total, uint32_t done) {
    if (runner != nullptr) {
        runner->ReportProgress(total, done);
    }
}

// Returns the trace only if it is non-null, the query is valid and the sweep has at least the
// needed number of points; otherwise it clears the read-ok flag and returns null.
const float* CDeviceManager::ReadTraceHolding(uint64_t needed) {
    const float* trace = m_analyzer->QueryScan();
    // The negative check must come before the cast: a count of -1 would become 2^64-1 as uint64_t
    // and pass any size test.
    if (trace == nullptr || !m_analyzer->IsQueryValid() || m_analyzer->GetSweepPointCount() < 0 ||
        static_cast<uint64_t>(m_analyzer->GetSweepPointCount()) < needed) {
        SetReadOk(0);
        return nullptr;
    }
    return trace;
}

// Stores the cells only when the analyser's last query was valid, yet always returns true, so an
// invalid last read leaves the result unstored without failing the routine.
bool CDeviceManager::FinishCells() {
    if (m_analyzer->IsQueryValid()) {
        StoreResult(m_cells.data(), static_cast<int32_t>(m_cells.size()));
    }
    return true;
}

// A failed triggered sweep clears the analyser-ready flag, so the dispatcher's final flag test
// sees the failure.
bool CDeviceManager::TriggerSweep() {
    if (!m_analyzer->TriggeredSweep()) {
        SetAnalyzerReady(0);
        return false;
    }
    return true;
}

// Picks one acquisition routine from the analyser's sweep mode, the model code, a narrow-RBW query
// and the setup's RBW, then runs it with the device lock released.
bool CDeviceManager::AcquireSpatialScanData(RunScan* runner, uint16_t frequencyIndex,
                                            uint16_t frequencyCount) {
    auto lock = LockDevices();
    // All three flags start at 1 for each frequency; routines only ever clear them, so the final
    // test shows whether any step failed.
    SetScannerReady(1);
    SetAnalyzerReady(1);
    SetReadOk(1);
    if (m_analyzer == nullptr) {
        SetAnalyzerReady(0);
        return false;
    }
    // A missing scanner is allowed here; only the analyser is required before dispatch.
    if (m_scanner != nullptr) {
        m_scanner->SetStepWords(frequencyIndex, frequencyCount);
        m_scanner->SetSwitchMode(GetSwitchModeValue());
    }
    const std::string mode = m_analyzer->GetSweepMode();
    const SetupScan* setup = m_acquisitionSetup.load();
    const float rbw = setup != nullptr ? setup->GetRBW() : 0.0F;
    const SpatialDispatch dispatch = ChooseSpatialRoutine(
        mode, GetModelCode(), [this] { return m_analyzer->IsNarrowRbw(); }, rbw);
    // Each routine holds the devices for as long as it needs them, and no longer: the by-probes
    // routine lets them go between cells.
    lock.unlock();

    bool done = false;
    switch (dispatch.routine) {
    case SpatialRoutine::MultipleGated:
        done = ScanMultipleGatedSweep(runner, frequencyIndex, frequencyCount);
        break;
    case SpatialRoutine::ByProbes:
        done = GetSpatialScanDataByProbes(runner, frequencyIndex, frequencyCount);
        break;
    case SpatialRoutine::GatedVideo:
        done = ScanGatedVideo(frequencyIndex, frequencyCount);
        break;
    case SpatialRoutine::ProbeGroupsFast:
        done = ScanProbeGroupsFast(frequencyIndex, frequencyCount);
        break;
    case SpatialRoutine::ProbeGroupsPaced:
        done = ScanProbeGroupsPaced();
        break;
    case SpatialRoutine::ContinuousChunk:
        done = ScanCellChunksContinuous(runner);
        break;
    case SpatialRoutine::RetriggeredChunk:
        done = ScanCellChunksRetriggered(runner);
        break;
    case SpatialRoutine::SettledChunk:
        done = ScanCellChunksSettled(runner);
        break;
    case SpatialRoutine::OffsetChunk:
        done = ScanCellChunksOffset(runner);
        break;
    case SpatialRoutine::OneSweep:
        done = ScanAllCellsOneSweep();
        break;
    case SpatialRoutine::EverySecondPoint:
        done = ScanAllCellsEverySecondPoint();
        break;
    case SpatialRoutine::TwoHalves:
        done = ScanTwoHalves(runner);
        break;
    case SpatialRoutine::Marker:
        done = ScanCellsByMarker(runner);
        break;
    case SpatialRoutine::InlineAllCells:
        done = ScanAllCellsInline();
        break;
    case SpatialRoutine::NoMeasurement:
        done = false;
        break;
    case SpatialRoutine::AbandonFrame:
        // Nothing was measured for this frequency: no packet may carry the last frame's values as
        // this one's.
        SetFrameAbandoned(1);
        done = true;
        break;
    }
    // Some dispatch entries ask for the by-probes routine after the first one succeeds; its result
    // then replaces the first result.
    if (done && dispatch.thenByProbes) {
        done = GetSpatialScanDataByProbes(runner, frequencyIndex, frequencyCount);
    }
    if (done) {
        return true;
    }
    // A false from a routine counts as failure only if it cleared one of the three flags;
    // NoMeasurement clears none, so it still returns true here.
    return GetScannerReady() == 1 && GetAnalyzerReady() == 1 && GetReadOk() == 1;
}

// Measures one cell: a negative row or column skips placing the probe and switching, so only the
// wait and the trace read run.
bool CDeviceManager::MeasureCellGatedVideo(int16_t row, int16_t column, int16_t height,
                                           uint16_t frequencyIndex, uint16_t frequencyCount) {
    const auto lock = LockDevices();
    SetScannerReady(1);
    SetAnalyzerReady(1);
    SetReadOk(1);
    if (m_analyzer == nullptr) {
        SetAnalyzerReady(0);
        return false;
    }
    const SetupScan* setup = m_acquisitionSetup.load();
    const float rbw = setup != nullptr ? setup->GetRBW() : 0.0F;
    if (row >= 0 && column >= 0) {
        if (!PlaceProbe(row, column, height)) {
            return false;
        }
        // The step words and switch mode are set for each cell, before the timed switch that uses
        // the analyser's RBW timing A.
        m_scanner->SetStepWords(frequencyIndex, frequencyCount);
        m_scanner->SetSwitchMode(GetSwitchModeValue());
        if (!m_scanner->SwitchToCellTimed(m_analyzer->GetRbwTimingA(rbw))) {
            SetScannerReady(0);
            return false;
        }
    }
    // Waits for the analyser's RBW timing B before reading the trace; a negative timing becomes a
    // zero wait.
    Pause(std::chrono::milliseconds(std::max(m_analyzer->GetRbwTimingB(rbw), 0)));
    if (!StoreAnalyzerTrace()) {
        SetReadOk(0);
        return false;
    }
    return GetScannerReady() == 1 && GetAnalyzerReady() == 1 && GetReadOk() == 1;
}

// Fills each active cell with the mean of its gated-video trace; inactive cells stay 0.
bool CDeviceManager::ScanGatedVideo(uint16_t frequencyIndex, uint16_t frequencyCount) {
    const auto lock = LockDevices();
    const SetupScan* setup = SetupForSpatialRoutine();
    if (setup == nullptr) {
        return false;
    }
    // Probe height is applied once, before the grid is built and any cell is measured.
    ApplyProbeHeight();
    const ScanGrid grid(*setup);
    m_cells.assign(grid.CellCount(), 0.0F);
    for (int32_t row = 0; row < grid.Rows(); ++row) {
        // Stop is tested only in the column loop: after a stop, each remaining row runs no
        // columns, and the cells measured so far still go to FinishCells.
        for (int32_t column = 0; column < grid.Columns() && !IsStopRequested(); ++column) {
            const uint32_t cell = grid.Index(row, column);
            if (!grid.IsActive(cell)) {
                continue;
            }
            if (!MeasureCellGatedVideo(static_cast<int16_t>(row), static_cast<int16_t>(column),
                                       grid.Height(cell), frequencyIndex, frequencyCount) ||
                m_traceLength == 0) {
                // An empty trace has no mean.
                SetReadOk(0);
                return false;
            }
            double sum = 0.0;
            for (uint32_t i = 0; i < m_traceLength; ++i) {
                sum += m_traceBuffer[i];
            }
            // The mean is summed in double; for example, a trace of -50, -52 and -54 gives -52.
            m_cells[cell] = static_cast<float>(sum / m_traceLength);
        }
    }
    return FinishCells();
}

// Places the probe at each active cell, switches to it, sweeps and takes the analyser's peak
// amplitude as the cell's level, reporting progress after each cell.
bool CDeviceManager::ScanCellsByMarker(RunScan* runner) {
    const auto lock = LockDevices();
    const SetupScan* setup = SetupForSpatialRoutine(true);
    if (setup == nullptr) {
        return false;
    }
    const ScanGrid grid(*setup);
    // The total is kept at least 1 so a grid with no active cells never reports progress out of
    // zero.
    const uint32_t active = std::max<uint32_t>(grid.ActiveCount(), 1);
    m_cells.assign(grid.CellCount(), 0.0F);
    Progress(runner, active, 0);
    uint32_t done = 0;
    for (int32_t row = 0; row < grid.Rows(); ++row) {
        for (int32_t column = 0; column < grid.Columns() && !IsStopRequested(); ++column) {
            const uint32_t cell = grid.Index(row, column);
            if (!grid.IsActive(cell)) {
                continue;
            }
            // Flags are reset for each cell, so only this cell's failures decide whether the scan
            // stops.
            SetScannerReady(1);
            SetAnalyzerReady(1);
            SetReadOk(1);
            PlaceProbe(static_cast<int16_t>(row), static_cast<int16_t>(column), grid.Height(cell));
            if (!m_scanner->SwitchToCell()) {
                SetScannerReady(0);
                SetReadOk(0);
                return false;
            }
            // A failed sweep only clears the flag; the peak is still read, and the check below
            // then rejects it.
            if (!m_analyzer->SweepAndWait()) {
                SetAnalyzerReady(0);
            }
            // A level the analyser could not read is never the cell's.
            const float level = m_analyzer->ReadPeakAmplitude();
            if (!m_analyzer->IsQueryValid() || GetScannerReady() == 0 || GetAnalyzerReady() == 0 ||
                GetReadOk() == 0) {
                SetReadOk(0);
                return false;
            }
            m_cells[cell] = level;
            Progress(runner, active, ++done);
        }
    }
    return FinishCells();
}

// Takes each active cell's highest trace point, holding the device lock only while setting up and
// while measuring one cell, then stores the whole grid once at the end.
bool CDeviceManager::GetSpatialScanDataByProbes(RunScan* runner, uint16_t frequencyIndex,
                                                uint16_t frequencyCount) {
    AddInformationMessage(1, "Using spatial scan by probes");
    // The grid lives in an optional so it can be built under the first lock and still be used
    // after that lock is released.
    std::optional<ScanGrid> grid;
    uint32_t step = 1;
    {
        const auto lock = LockDevices();
        const SetupScan* setup = SetupForSpatialRoutine(true);
        if (setup == nullptr) {
            return false;
        }
        ApplyProbeHeight();
        grid.emplace(*setup);
        const uint32_t active = grid->ActiveCount();
        // For example, with 100 active cells and an RBW above the threshold, the step is 5 and
        // progress goes out every 5 measured cells; with 19 or fewer cells, or a smaller RBW, it
        // goes out after every cell.
        step = active > 19 && setup->GetRBW() > kProgressStepRbw ? active / 20 : 1;
        m_cells.assign(grid->CellCount(), 0.0F);
    }
    const uint32_t active = grid->ActiveCount();
    // The progress goes between cells, with the devices free: a client slow to read holds up only
    // this thread.
    const auto progress = [runner](uint32_t total, uint32_t done) {
        Progress(runner, total, done);
        if (runner != nullptr) {
            runner->FlushProgress();
        }
    };
    progress(std::max<uint32_t>(active, 1), 0);
    uint32_t done = 0;
    for (int32_t row = 0; row < grid->Rows(); ++row) {
        for (int32_t column = 0; column < grid->Columns() && !IsStopRequested(); ++column) {
            const uint32_t cell = grid->Index(row, column);
            if (!grid->IsActive(cell)) {
                continue;
            }
            bool measured = false;
            {
                // One cell's device work.
                const auto lock = LockDevices();
                if (m_scanner == nullptr || m_analyzer == nullptr) {
                    // Replaced between cells (only while no scan runs).
                    if (m_scanner == nullptr) {
                        SetScannerReady(0);
                    } else {
                        SetAnalyzerReady(0);
                    }
                    return false;
                }
                PlaceProbe(static_cast<int16_t>(row), static_cast<int16_t>(column), grid->Height(cell));
                m_scanner->SetStepWords(frequencyIndex, frequencyCount);
                m_scanner->SetSwitchMode(GetSwitchModeValue());
                if (!m_scanner->SwitchToCell()) {
                    SetReadOk(0);
                    SetScannerReady(0);
                    return false;
                }
                // The sweep result is ignored; only the validity of the last query is checked,
                // once, after the loop.
                m_analyzer->SweepAndWait();
                const float* trace = m_analyzer->QueryScan();
                if (trace != nullptr) {
                    // Starting at -10000 means a sweep with no points stores -10000 for the cell.
                    float highest = -10000.0F;
                    for (int32_t i = 0; i < m_analyzer->GetSweepPointCount(); ++i) {
                        highest = std::max(highest, trace[i]);
                    }
                    m_cells[cell] = highest;
                    measured = true;
                }
            }
            // A cell whose trace was null stays 0 and does not advance the progress count.
            if (measured && ++done % step == 0) {
                progress(active, done);
            }
        }
    }
    // The analyser is checked again under a fresh lock, since the devices were free between cells.
    const auto lock = LockDevices();
    if (m_analyzer == nullptr) {
        SetAnalyzerReady(0);
        return false;
    }
    // A failed last read would otherwise leave the previous frame's values as this frame's.
    if (!m_analyzer->IsQueryValid()) {
        SetReadOk(0);
        // ExtraHook runs on both the failing and the storing path once the analyser is known to be
        // present.
        m_analyzer->ExtraHook();
        return false;
    }
    StoreResult(m_cells.data(), static_cast<int32_t>(m_cells.size()));
    m_analyzer->ExtraHook();
    return true;
}

} // namespace orv
