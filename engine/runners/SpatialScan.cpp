/*
 * Runs a spatial scan. For each frequency index of the level read from set-up byte 3, it acquires
 * one frame of per-cell values, saturates them to tenths and sends them as a result packet. It
 * repeats all frequencies while go mode is 1. Frames are paced to about one per 500 ms, and each
 * waits for the client to take the previous result. The analyzer is restored afterwards unless a
 * read failure ended the run.
 */
#include "engine/runners/SpatialScan.h"

#include "engine/CDeviceManager.h"
#include "engine/SetupScan.h"
#include "engine/runners/FrequencyCount.h"
#include "engine/scanners/CScanner.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// A frame that took 120 ms is followed by a 380 ms pause; one that took 600 ms gets the shortest
// pause of 10 ms.
constexpr int64_t kFramePeriodMilliseconds = 500;
constexpr std::chrono::milliseconds kShortestFramePause{10};

// NaN maps to -32768. Other values truncate toward zero and saturate: 123.7 gives 123, -5.9 gives
// -5, 1e6 gives 32767.
int16_t SaturatedTenths(float tenths) {
    if (std::isnan(tenths)) {
        return -32768;
    }
    return static_cast<int16_t>(std::clamp(std::trunc(tenths), -32768.0F, 32767.0F));
}

} // namespace

SpatialScan::SpatialScan(const CEngineContext& context) : RunScan(context) {}

std::span<const uint8_t> SpatialScan::BuildResultPacket() {
    BuildSpatialScanFrame(m_level, m_switchMode, m_rows, m_columns, m_frequencyIndex, m_values,
                          m_resultFrame);
    return m_resultFrame;
}

bool SpatialScan::RunFrame(CDeviceManager& devices, uint16_t frequencyCount, bool& readFailed) {
    devices.SetFrameAbandoned(0);
    std::fill(m_values.begin(), m_values.end(), int16_t{30000});
    // Zeroed each frame, so a frame's values come from its own acquisition only.
    std::fill(m_accumulator.begin(), m_accumulator.end(), 0.0F);
    // A negative last-frame time skips both the wait for the client and the pause.
    if (m_lastFrameMilliseconds >= 0 && !WaitUntilClientTookResults()) {
        StopTest();
        return true;
    }
    if (m_lastFrameMilliseconds >= 0) {
        const std::chrono::milliseconds pause =
            m_lastFrameMilliseconds < kFramePeriodMilliseconds
                ? std::chrono::milliseconds(kFramePeriodMilliseconds - m_lastFrameMilliseconds)
                : kShortestFramePause;
        ClockSleep(pause, GetStopToken());
    }
    if (StopTest()) {
        return true;
    }
    const Clock::TimePoint start = ClockNow();
    const bool acquired = devices.AcquireSpatialScanData(this, m_frequencyIndex, frequencyCount);
    // Times the acquisition alone, excluding the pause before it.
    m_lastFrameMilliseconds = ElapsedMilliseconds(start);
    // The routine's progress that could not go while it held the devices.
    FlushProgress();
    if (!acquired) {
        // readFailed is set only when the status is not done, and it keeps RunScanStart from
        // restoring the analyzer. Returning false instead lets the next frequency run.
        if (EndsOnReadFailure(kReadFailureText)) {
            readFailed = GetStatus() != kStatusDone;
            return true;
        }
        return false;
    }
    // At most one value per cell: a result longer than the grid (a whole trace) is cut.
    const size_t count = std::min<size_t>(devices.GetTraceLength(), m_accumulator.size());
    const float* result = devices.GetTraceBuffer();
    for (size_t i = 0; i < count; ++i) {
        // Tenths: a result of -45.37 accumulates to -453.7 and is sent as -453.
        m_accumulator[i] += 10.0F * result[i];
    }
    std::transform(m_accumulator.begin(), m_accumulator.end(), m_values.begin(), SaturatedTenths);
    // A stopped or abandoned frame is computed but not sent. The switch mode falls back to 0 when
    // there is no scanner.
    if (!IsStopRequested() && devices.GetFrameAbandoned() == 0) {
        const CScanner* scanner = devices.GetScanner();
        m_switchMode = scanner != nullptr ? scanner->GetSwitchMode() : 0;
        SendResultPacket();
    }
    return false;
}

void SpatialScan::RunScanStart() {
    CDeviceManager* devices = Devices();
    SetupScan* setup = Context().setup;
    if (devices == nullptr || setup == nullptr) {
        SetStatus(kStatusFailed);
        return;
    }
    m_level = setup->GetScanBytes()[3];
    const auto frequencies = static_cast<uint16_t>(GetFrequencyCount(static_cast<int8_t>(m_level + 1)));
    if (!setup->SetupSpatialScan()) {
        SetStatus(kStatusFailed);
        return;
    }
    // Negative rows or columns become 0, giving an empty grid and empty frames.
    m_rows = static_cast<uint16_t>(std::max<int16_t>(setup->GetRows(), 0));
    m_columns = static_cast<uint16_t>(std::max<int16_t>(setup->GetColumns(), 0));
    const size_t cells = static_cast<size_t>(m_rows) * m_columns;
    m_values.assign(cells, 0);
    m_accumulator.assign(cells, 0.0F);
    const Clock::TimePoint start = ClockNow();
    bool readFailed = false;
    bool ended = false;
    // At least one sweep over all frequencies runs; go mode 1 repeats sweeps until a frame ends
    // the run.
    do {
        for (uint32_t f = 0; f < frequencies && !ended; ++f) {
            m_frequencyIndex = static_cast<uint16_t>(f);
            ended = RunFrame(*devices, frequencies, readFailed);
        }
    } while (!ended && setup->GetGoMode() == 1);
    if (!readFailed) {
        devices->RestoreAnalyzerAfterSpatialScan();
    }
    // The span covers every sweep, including the pacing pauses.
    AddInformationMessage(1, FormatC("Spatial scan time span = %6.2f sec",
                                     static_cast<double>(ElapsedMilliseconds(start)) / 1000.0));
}

} // namespace orv
