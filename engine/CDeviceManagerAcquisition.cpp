// The device manager's measurement primitives, shared by the scan runners.

#include "engine/CDeviceManager.h"

#include "analyzers/CSpectrumAnalyzer.h"
#include "engine/CSecondPassSource.h"
#include "engine/ScanStopFlag.h"
#include "engine/SetupScan.h"
#include "engine/scanners/CScanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orv {

namespace {

int16_t ClampToInt16(float value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const float truncated = std::trunc(value);
    return static_cast<int16_t>(std::clamp(truncated, -32768.0F, 32767.0F));
}

} // namespace

// The manager keeps only the two raw pointers, stored atomically with no device lock, so readers
// such as IsStopRequested and RefinePeak load them independently. Both objects must stay alive
// while a scan can read them.
void CDeviceManager::SetAcquisitionSources(const SetupScan* setup, ScanStopFlag* stopFlag) {
    m_acquisitionSetup.store(setup);
    m_stopFlag.store(stopFlag);
}

void CDeviceManager::SetSecondPassSource(std::shared_ptr<const CSecondPassSource> source) {
    const std::lock_guard guard(m_deviceLock);
    m_secondPass = std::move(source);
}

// Callers such as MeasureCellTrace already hold m_deviceLock when they call this, so the lock is
// re-entered here. The result is 1 only when a second-pass source is set, its flag is on and its
// value is exactly 1. Any other case, including no source, gives 0.
uint8_t CDeviceManager::GetSwitchModeValue() const {
    const std::lock_guard guard(m_deviceLock);
    if (m_secondPass == nullptr) {
        return 0;
    }
    return m_secondPass->GetSecondPassFlag() && m_secondPass->GetSecondPassValue() == 1 ? 1 : 0;
}

// With no stop flag registered, a stop is never requested.
bool CDeviceManager::IsStopRequested() const {
    const ScanStopFlag* stopFlag = m_stopFlag.load();
    return stopFlag != nullptr && stopFlag->GetStopRequest() != 0;
}

// Copies `count` floats into m_traceBuffer and records the length in m_traceLength. A rejected
// call leaves the previous trace untouched: with a 1001-float buffer, a count of 1002 returns
// false. A count of 0 is accepted even with null values and leaves an empty trace.
bool CDeviceManager::StoreResult(const float* values, int32_t count) {
    const std::lock_guard guard(m_deviceLock);
    if (m_analyzer == nullptr || !m_analyzer->IsQueryValid()) {
        return false;
    }
    // A count the buffer cannot hold is a read that went wrong, not a trace to cut short.
    if (count < 0 || static_cast<size_t>(count) > m_traceBuffer.size() || (values == nullptr && count > 0)) {
        return false;
    }
    if (count > 0) {
        std::memcpy(m_traceBuffer.data(), values, static_cast<size_t>(count) * sizeof(float));
    }
    m_traceLength = static_cast<uint32_t>(count);
    return true;
}

// The probe height starts from the set-up's default and rises to the tallest mapped cell. With a
// default of 10.7 (truncated to 10) and mapped cells at 8 and 15, the scanner gets 15. Only the
// first min(rows × columns, map size, value count) cells are examined.
void CDeviceManager::ApplyProbeHeight() {
    const std::lock_guard guard(m_deviceLock);
    const SetupScan* setup = m_acquisitionSetup.load();
    if (m_scanner == nullptr || setup == nullptr) {
        return;
    }
    int16_t height = ClampToInt16(setup->GetDefaultProbeHeight());
    const int32_t rows = setup->GetRows();
    const int32_t columns = setup->GetColumns();
    const auto map = setup->GetProbeCellMap();
    const auto values = setup->GetCellValues();
    if (rows > 0 && columns > 0 && map != nullptr && values != nullptr) {
        const size_t cells =
            std::min({static_cast<size_t>(rows) * static_cast<size_t>(columns), map->size(), values->size()});
        for (size_t cell = 0; cell < cells; ++cell) {
            // The heights travel as 16-bit words; the grid compares them signed.
            const auto cellHeight = static_cast<int16_t>((*values)[cell]);
            // Cells whose map byte is 0 are ignored, however tall.
            if ((*map)[cell] != 0 && cellHeight > height) {
                height = cellHeight;
            }
        }
    }
    // The signed height is sent as its 16-bit pattern, so a negative height arrives as a large
    // unsigned word.
    m_scanner->SetProbeHeight(static_cast<uint16_t>(height));
}

// PlaceProbe takes no lock of its own. Its callers hold m_deviceLock. With no scanner, it clears
// the scanner-ready flag so that the caller's failure shows in the flags.
bool CDeviceManager::PlaceProbe(int16_t row, int16_t column, int16_t height) {
    if (m_scanner == nullptr) {
        SetScannerReady(0);
        return false;
    }
    m_scanner->SetCell(row, column);
    m_scanner->SetCellHeight(static_cast<float>(height));
    return true;
}

// All three status flags are raised first, so any later failure clears just the one that names it.
// A negative row or column skips positioning and counts as success. RefinePeak relies on this when
// it passes (-1, -1) to re-sweep without moving the probe.
bool CDeviceManager::BeginPeakMeasurement(int16_t row, int16_t column, int16_t height) {
    SetScannerReady(1);
    SetAnalyzerReady(1);
    SetReadOk(1);
    if (row < 0 || column < 0) {
        return true;
    }
    if (!PlaceProbe(row, column, height)) {
        return false;
    }
    ApplyProbeHeight();
    // The switch happens only after the probe height has been recomputed from the map and sent.
    if (!m_scanner->SwitchToCell()) {
        SetScannerReady(0);
        return false;
    }
    return true;
}

// m_analyzer is not checked here, so callers must have checked it already. A null trace with a
// positive point count is turned into a false result by StoreResult.
bool CDeviceManager::StoreAnalyzerTrace() {
    const float* trace = m_analyzer->QueryScan();
    return StoreResult(trace, m_analyzer->GetSweepPointCount());
}

// When the row and column are non-negative, the probe is placed, then the step words and switch
// mode are sent. The cell is then switched unless `noSwitch` is set. A negative row or column goes
// straight to the sweep.
bool CDeviceManager::MeasureCellTrace(int16_t row, int16_t column, int16_t height, uint16_t stepWordA,
                                      uint16_t stepWordB, bool noSwitch) {
    const std::lock_guard guard(m_deviceLock);
    SetScannerReady(1);
    SetAnalyzerReady(1);
    SetReadOk(1);
    if (row >= 0 && column >= 0) {
        if (!PlaceProbe(row, column, height)) {
            return false;
        }
        m_scanner->SetStepWords(stepWordA, stepWordB);
        m_scanner->SetSwitchMode(GetSwitchModeValue());
        if (!noSwitch && !m_scanner->SwitchToCell()) {
            SetScannerReady(0);
            return false;
        }
    }
    if (m_analyzer == nullptr || !m_analyzer->SweepAndWait()) {
        SetAnalyzerReady(0);
        return false;
    }
    const float* trace = m_analyzer->QueryScan();
    if (trace == nullptr) {
        // No data: the runner skips the cell; the flags say nothing failed.
        return false;
    }
    if (!StoreResult(trace, m_analyzer->GetSweepPointCount())) {
        SetReadOk(0);
        return false;
    }
    // The flags were raised at entry, and every failure above has already returned. This re-reads
    // them so that a flag cleared by a nested call still fails the cell.
    return GetScannerReady() == 1 && GetAnalyzerReady() == 1 && GetReadOk() == 1;
}

// Two narrowing passes refine the peak. Frequency 100 with step 0.1 first sweeps a window 1.0 wide
// around 100, then one 0.5 wide around the frequency that pass measured. A stop request between
// steps returns true with whatever m_measuredFrequency holds.
bool CDeviceManager::MeasureCellPeak(int16_t row, int16_t column, int16_t height, float frequency,
                                     float step) {
    const std::lock_guard guard(m_deviceLock);
    if (!BeginPeakMeasurement(row, column, height)) {
        return false;
    }
    if (IsStopRequested()) {
        return true;
    }
    if (RefinePeak(frequency, 10.0F * step, frequency, step)) {
        if (IsStopRequested()) {
            return true;
        }
        if (RefinePeak(m_measuredFrequency, 5.0F * step, frequency, step)) {
            return true;
        }
    }
    return GetScannerReady() == 1 && GetAnalyzerReady() == 1 && GetReadOk() == 1;
}

// When the centre is more than span × peak error away from the reference, nothing is swept: the
// centre itself becomes the measured frequency. With no set-up the tolerance is 0, so any nonzero
// drift takes that path.
bool CDeviceManager::RefinePeak(float centre, float width, float reference, float step) {
    const std::lock_guard guard(m_deviceLock);
    const SetupScan* setup = m_acquisitionSetup.load();
    const float span = setup != nullptr ? setup->GetSpan() : 0.0F;
    const float peakError = setup != nullptr ? setup->GetPeakError() : 0.0F;
    const float tolerance = span * peakError;
    if (std::fabs(centre - reference) > tolerance) {
        m_measuredFrequency = centre;
        return true;
    }
    float lower = centre - width / 2.0F;
    float upper = centre + width / 2.0F;
    bool moved = false;
    // The window is clipped to the set-up's range and then re-centred. Start 99.8, centre 100 and
    // width 1 give 99.5→99.8 and 100.5, so the sweep is centred at 100.15 and is 0.7 wide.
    if (setup != nullptr) {
        const float start = setup->GetStartFrequency();
        const float stop = setup->GetStopFrequency();
        if (start > lower) {
            lower = start;
            moved = true;
        }
        if (upper > stop) {
            upper = stop;
            moved = true;
        }
    }
    if (moved) {
        return MeasurePeakWindow(-1, -1, 0, (lower + upper) / 2.0F, upper - lower, false, step);
    }
    return MeasurePeakWindow(-1, -1, 0, centre, width, false, step);
}

bool CDeviceManager::MeasurePeakWindow(int16_t row, int16_t column, int16_t height, float centre, float width,
                                       bool secondMarker, float step) {
    const std::lock_guard guard(m_deviceLock);
    if (!BeginPeakMeasurement(row, column, height)) {
        return false;
    }
    if (m_analyzer == nullptr) {
        SetAnalyzerReady(0);
        return false;
    }
    // A zero or non-finite step would ask for an unbounded point count; refuse it before any
    // setting reaches the analyser.
    const double points = std::floor(static_cast<double>(width) / step + 0.5);
    // A window narrower than half a step rounds to zero points and is refused too. Width 0.04 with
    // step 0.1 gives floor(0.9) = 0.
    if (!(step > 0.0F) || !std::isfinite(points) || points < 1.0 ||
        points > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        SetAnalyzerReady(0);
        return false;
    }
    if (!m_analyzer->SetSpan(width) || !m_analyzer->SetSweepPoints(static_cast<int32_t>(points)) ||
        !m_analyzer->SetCenterFrequency(centre) || !m_analyzer->SweepAndWait()) {
        SetAnalyzerReady(0);
        return false;
    }
    if (!StoreAnalyzerTrace()) {
        SetReadOk(0);
        return false;
    }
    if (!m_analyzer->MarkPeak()) {
        SetAnalyzerReady(0);
        return false;
    }
    if (!secondMarker) {
        m_measuredFrequency = m_analyzer->ReadMarkerFrequency(0);
        if (!m_analyzer->IsQueryValid()) {
            SetReadOk(0);
            return false;
        }
        return true;
    }
    // The second-marker path turns on the extra marker and sweeps again. It then reads marker 1
    // and stores that sweep's trace, replacing the first. It turns the marker back off before
    // reporting success.
    if (!m_analyzer->SetMarkerCount(true) || !m_analyzer->SweepAndWait()) {
        SetAnalyzerReady(0);
        return false;
    }
    m_measuredFrequency = m_analyzer->ReadMarkerFrequency(1);
    if (!m_analyzer->IsQueryValid() || !StoreAnalyzerTrace()) {
        SetReadOk(0);
        return false;
    }
    if (!m_analyzer->SetMarkerCount(false)) {
        SetAnalyzerReady(0);
        return false;
    }
    return true;
}

void CDeviceManager::RestoreAnalyzerAfterSpatialScan() {
    const std::lock_guard guard(m_deviceLock);
    if (m_analyzer == nullptr) {
        return;
    }
    // The return values of both calls are ignored, so this never changes the status flags.
    m_analyzer->SetInternalTriger(1);
    m_analyzer->PresetModel();
}

bool CDeviceManager::ReconnectScanner() {
    const std::lock_guard guard(m_deviceLock);
    // A reconnect reopens the link, which the outside arm operations must not use meanwhile.
    const std::unique_lock swap(m_scannerSwapLock);
    // Both locks are held, the device lock first, for the whole reconnect. A null scanner returns
    // false without trying.
    return m_scanner != nullptr && m_scanner->Reconnect();
}

} // namespace orv
