/*
 * Runs a spectral scan in which the user places the probe by hand, picking free mode when the
 * set-up's scan option is nonzero and guided mode otherwise. Free mode polls the main frame for
 * the tracked position and maps it to a grid cell. It measures that cell and keeps the reading
 * only if a second position query still finds the probe there. Guided mode walks the active cells
 * in row order and lets the frame choose to measure, skip or stop each one. Every kept reading
 * passes through TakeReading, whose stored cell BuildResultPacket then writes into the head.
 */
#include "engine/runners/HandHeldProbeScan.h"

#include "engine/CDeviceManager.h"
#include "engine/SetupScan.h"
#include "engine/runners/ScanGrid.h"
#include "platform/clock/Clock.h"
#include "platform/msg/MessageTarget.h"

#include <chrono>

namespace orv {

namespace {

// Pause after each free-mode round, and while no main frame exists, so the polling loop does not
// spin.
constexpr std::chrono::milliseconds kRoundPause{5};

// Half-open range: a fraction of exactly 1 would give an index equal to the grid's side.
bool IsFraction(float value) {
    return value >= 0.0F && value < 1.0F;
}

} // namespace

bool CellUnderProbe(const HandHeldProbePosition& position, int32_t rows, int32_t columns, int32_t& row,
                    int32_t& column) {
    if (position.valid == 0 || !IsFraction(position.xFraction) || !IsFraction(position.yFraction)) {
        return false;
    }
    // Truncates toward zero: with 4 rows, a yFraction of 0.3 gives 1.2, so row 1.
    column = static_cast<int32_t>(static_cast<float>(columns) * position.xFraction);
    row = static_cast<int32_t>(static_cast<float>(rows) * position.yFraction);
    // A fraction just below 1 may round up to the grid's side in single precision.
    return row >= 0 && row < rows && column >= 0 && column < columns;
}

HandHeldProbeScan::HandHeldProbeScan(const CEngineContext& context) : SpectralScan(context) {}

// Uses m_row and m_column as TakeReading last set them, so it is only meaningful after a reading.
std::span<const uint8_t> HandHeldProbeScan::BuildResultPacket() {
    WriteHandHeldProbeHead(m_row, m_column, static_cast<uint32_t>(CellValues().size()), CellHead());
    return CellResultFrame();
}

std::optional<HandHeldProbePosition> HandHeldProbeScan::AskPosition() {
    MessageTarget* frame = Context().mainFrame;
    // With no frame the record comes back untracked (valid 0) rather than empty, so the caller
    // sees no cell instead of a stop.
    if (frame == nullptr) {
        return HandHeldProbePosition{};
    }
    HandHeldProbePosition position;
    // The handler fills the record on its own thread while this one waits; a cancelled send never
    // runs the handler, so the record is never written after the wait ended.
    const std::optional<int64_t> answer =
        frame->Send(kProbeRequestMessage, static_cast<uint64_t>(kPositionRequest),
                    static_cast<int64_t>(reinterpret_cast<intptr_t>(&position)), GetStopToken());
    // An unanswered send (stop or teardown) yields no value, which RunFreeMode takes as the end of
    // the scan.
    if (!answer) {
        return std::nullopt;
    }
    return position;
}

int64_t HandHeldProbeScan::AskGoAhead(int32_t row, int32_t column) {
    MessageTarget* frame = Context().mainFrame;
    // Without a frame to ask, every active cell is measured.
    if (frame == nullptr) {
        return kMeasureCell;
    }
    const std::optional<int64_t> answer =
        frame->Send(kProbeRequestMessage, static_cast<uint64_t>(row), column, GetStopToken());
    return answer.value_or(kStopScan);
}

// Only the first reading of the run passes first as true. Free mode can read the same cell again
// and again, so the done count in the progress record can pass the active-cell count.
void HandHeldProbeScan::TakeReading(CDeviceManager& devices, const ScanGrid& grid, int32_t row,
                                    int32_t column) {
    m_row = static_cast<uint16_t>(row);
    m_column = static_cast<uint16_t>(column);
    TakeTrace(devices, m_row, m_column, grid.Height(grid.Index(row, column)), m_readingsDone == 0);
    ++m_readingsDone;
    m_progress = ScanProgressRecord{m_row,
                                    m_column,
                                    1,
                                    1,
                                    1,
                                    0,
                                    static_cast<uint16_t>(grid.ActiveCount()),
                                    static_cast<uint16_t>(m_readingsDone)};
    SendProgressAndResult(m_progress);
}

void HandHeldProbeScan::RunFreeMode(CDeviceManager& devices, const ScanGrid& grid) {
    const std::stop_token stop = GetStopToken();
    for (;;) {
        if (StopTest() || stop.stop_requested()) {
            return;
        }
        // The next round waits until the client has taken the previous result; if that wait fails,
        // the scan stops.
        if (!WaitUntilClientTookResults()) {
            StopTest();
            return;
        }
        if (Context().mainFrame == nullptr) {
            ClockSleep(kRoundPause, stop);
            continue;
        }
        const std::optional<HandHeldProbePosition> position = AskPosition();
        if (!position) {
            return;
        }
        int32_t row = 0;
        int32_t column = 0;
        // An untracked probe, a position outside the grid or an inactive cell measures nothing and
        // only pauses.
        if (CellUnderProbe(*position, grid.Rows(), grid.Columns(), row, column) &&
            grid.IsActive(grid.Index(row, column))) {
            const int16_t height = grid.Height(grid.Index(row, column));
            if (devices.MeasureCellTrace(static_cast<int16_t>(row), static_cast<int16_t>(column), height, 0,
                                         1, true) &&
                HasWholeTrace(devices)) {
                // A reading counts only when the probe stayed on its cell while it was taken.
                const std::optional<HandHeldProbePosition> after = AskPosition();
                if (!after) {
                    return;
                }
                int32_t rowAfter = 0;
                int32_t columnAfter = 0;
                // If the probe moved during the measurement, the reading is dropped without a
                // message and the loop goes on.
                if (CellUnderProbe(*after, grid.Rows(), grid.Columns(), rowAfter, columnAfter) &&
                    rowAfter == row && columnAfter == column) {
                    TakeReading(devices, grid, row, column);
                }
            } else if (EndsOnReadFailure(kReadFailureText)) {
                return;
            }
        }
        ClockSleep(kRoundPause, stop);
    }
}

// Asks before StopTest, so a stop that arrives while the frame is answering is still caught before
// the measurement. Any answer other than skip or stop measures the cell.
void HandHeldProbeScan::RunGuidedMode(CDeviceManager& devices, const ScanGrid& grid) {
    for (int32_t row = 0; row < grid.Rows(); ++row) {
        for (int32_t column = 0; column < grid.Columns(); ++column) {
            const uint32_t cell = grid.Index(row, column);
            if (!grid.IsActive(cell)) {
                continue;
            }
            const int64_t answer = AskGoAhead(row, column);
            if (answer == kSkipCell) {
                continue;
            }
            if (answer == kStopScan) {
                return;
            }
            if (StopTest()) {
                return;
            }
            if (!devices.MeasureCellTrace(static_cast<int16_t>(row), static_cast<int16_t>(column),
                                          grid.Height(cell), 0, 1, true) ||
                !HasWholeTrace(devices)) {
                // A failed read skips the cell unless EndsOnReadFailure ends the scan.
                if (EndsOnReadFailure(kReadFailureText)) {
                    return;
                }
                continue;
            }
            TakeReading(devices, grid, row, column);
        }
    }
}

void HandHeldProbeScan::RunScanStart() {
    SetupScan* setup = nullptr;
    CDeviceManager* devices = StartSpectralRun(setup);
    // StartSpectralRun has already set the failed status.
    if (devices == nullptr) {
        return;
    }
    // Each reading goes out on its own; no maximum is sent or searched.
    m_keepsMaximum = false;
    const ScanGrid grid(*setup);
    if (setup->GetScanOption() != 0) {
        RunFreeMode(*devices, grid);
    } else {
        RunGuidedMode(*devices, grid);
    }
}

} // namespace orv
