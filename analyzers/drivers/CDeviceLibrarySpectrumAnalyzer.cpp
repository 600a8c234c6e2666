/*
 * Implements what the device-library analysers share. The setters only record a value and call
 * MarkChanged. ApplySettings then hands the whole configuration to the subclass's
 * PushConfiguration before the point count is read. Traces the subclass reads into m_traceA are
 * shifted from dBm to dBuV, and MarkPeak scans them. Library statuses pass through Checked into
 * CheckStatus, which tells the failure and posts a prompt.
 */
#include "analyzers/drivers/CDeviceLibrarySpectrumAnalyzer.h"

#include "analyzers/drivers/DeviceLibraryTrace.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/PromptDeferral.h"

namespace orv {

namespace {

void Log(const std::string& text) {
    AddInformationMessage(1, text);
}

} // namespace

CDeviceLibrarySpectrumAnalyzer::CDeviceLibrarySpectrumAnalyzer(double highestFrequency,
                                                               double traceUnitsPerMhz)
    : m_traceUnitsPerMhz(traceUnitsPerMhz) {
    m_lowestFrequency = 0.009;
    m_highestFrequency = highestFrequency;
    // Stays -1 until a subclass sets a real count; MarkPeak treats any count below 1 as no trace.
    m_sweepPoints = -1;
}

bool CDeviceLibrarySpectrumAnalyzer::CheckStatus() {
    if (m_deviceStatus == kNoDeviceError) {
        return true;
    }
    const std::string message = DeviceErrorText();
    // Logged and kept: the run's box names it as its reason.
    TellFailure(message);
    // Without a scan set-up the prompt gets a default stop token, which never requests a stop.
    const std::stop_token stop = m_scanSetup != nullptr ? m_scanSetup->GetScanStopToken() : std::stop_token();
    // Posted: a set-up shows it once the engine's device lock is released.
    PostPrompt({message, "", PromptButtons::Ok, PromptIcon::Error}, stop);
    return false;
}

bool CDeviceLibrarySpectrumAnalyzer::AbortSweep() {
    // Cleared before anything can fail, so after any Stop the sweep no longer counts as left
    // running, even when there is no device or the stop call fails.
    m_sweepLeftRunning = false;
    // The device is started again, whole, before the next trace.
    MarkChanged();
    if (!HasDevice()) {
        return false;
    }
    const int32_t status = StopAcquisition();
    // Only negative statuses count as failures; zero and positive ones are logged as an ended
    // sweep.
    if (status < kNoDeviceError) {
        // Only logged: the user stopped the run, and the next sweep starts the device again.
        Log(FormatC("Spectrum analyzer: the sweep a Stop left the device busy with could not be ended "
                    "(status %d).",
                    status));
        return false;
    }
    Log(kDeviceSweepEndedLogLine);
    return true;
}

bool CDeviceLibrarySpectrumAnalyzer::Checked(int32_t status) {
    m_deviceStatus = status;
    return CheckStatus();
}

bool CDeviceLibrarySpectrumAnalyzer::SetSpan(float mhz) {
    m_span = mhz;
    MarkChanged();
    return true;
}

bool CDeviceLibrarySpectrumAnalyzer::SetResolution(float mhz) {
    m_rbw = mhz;
    MarkChanged();
    return true;
}

bool CDeviceLibrarySpectrumAnalyzer::SetCenterFrequency(float mhz) {
    m_centre = mhz;
    MarkChanged();
    return true;
}

bool CDeviceLibrarySpectrumAnalyzer::SetReferenceLevel(float level) {
    m_referenceLevel = level;
    MarkChanged();
    return true;
}

bool CDeviceLibrarySpectrumAnalyzer::ApplySettings() {
    // Nothing changed since the last successful push, so no library call is made.
    if (m_configurationChanged == 0) {
        return true;
    }
    if (!HasDevice()) {
        return false;
    }
    // Whatever the array held was measured under the settings being replaced.
    m_traceValid = false;
    // Cleared before the push; the failure branch sets it again, so the flag ends set only when
    // the push failed.
    m_configurationChanged = 0;
    if (!PushConfiguration()) {
        MarkChanged();
        return false;
    }
    return true;
}

int32_t CDeviceLibrarySpectrumAnalyzer::ReadSweepPoints() {
    // The push's result is ignored here, so the count returned is whatever the subclass last
    // stored in m_sweepPoints.
    ApplySettings();
    return m_sweepPoints;
}

size_t CDeviceLibrarySpectrumAnalyzer::MakeTraceRoom() {
    const size_t size = BlockedTraceSize(m_sweepPoints);
    // The array only grows, so after a smaller point count it keeps its earlier size and the old
    // values past `size`.
    if (m_traceA.size() < size) {
        m_traceA.resize(size, 0.0F);
    }
    return size;
}

void CDeviceLibrarySpectrumAnalyzer::TakeTraceInDbuv(size_t size) {
    for (size_t i = 0; i < size; ++i) {
        // Example: -50 dBm becomes -50 + 107 = 57 dBuV.
        m_traceA[i] = static_cast<float>(static_cast<double>(m_traceA[i]) + kDbmToDbuv);
    }
    m_traceValid = true;
}

bool CDeviceLibrarySpectrumAnalyzer::MarkPeak() {
    m_peakFrequency = 0.0F;
    m_peakAmplitude = -10000.0F;
    // With no valid trace the marker stays at 0 MHz and -10000, and the call still reports
    // success.
    if (!m_traceValid || m_sweepPoints < 1) {
        return true;
    }
    for (int32_t i = 0; i < m_sweepPoints; ++i) {
        const float value = m_traceA[static_cast<size_t>(i)];
        // A strict comparison: of equal maxima, the lowest bin wins.
        if (value > m_peakAmplitude) {
            m_peakAmplitude = value;
            // Bin i lies i bin sizes above the trace start, turned into MHz. With start 1e9, bin
            // size 1e6 and 1e6 units per MHz, bin 3 is (1e9 + 3e6) / 1e6 = 1003 MHz.
            m_peakFrequency = static_cast<float>((m_traceStart + i * m_binSize) / m_traceUnitsPerMhz);
        }
    }
    return true;
}

} // namespace orv
