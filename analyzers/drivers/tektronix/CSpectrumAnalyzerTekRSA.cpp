/*
 * Drives a Tektronix RSA through the vendor's function table, which FindVisaConnection takes from
 * the bound Tektronix connection; every call that reaches the device first passes HasDevice.
 * SweepAndWait applies the recorded settings through the base class and starts one trace
 * acquisition, and QueryScan then waits for that trace in slices, reads it into m_traceA and hands
 * it out. PushConfiguration reads back the trace length, start and bin size the device actually
 * took, and QueryScan relies on those values. m_traceValid is cleared on every failed step, so a
 * failure never leaves an old trace marked valid.
 */
#include "analyzers/drivers/tektronix/CSpectrumAnalyzerTekRSA.h"

#include "analyzers/CTekRSAConnection.h"
#include "analyzers/drivers/DeviceLibraryTrace.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"

#include <algorithm>

namespace orv {

// The shared status check takes the vendor's success code for no error.
static_assert(vendor::kRsaNoError == CDeviceLibrarySpectrumAnalyzer::kNoDeviceError);

namespace {

void Log(const std::string& text) {
    AddInformationMessage(1, text);
}

} // namespace

// The trace's start and bin size are kept in MHz.
CSpectrumAnalyzerTekRSA::CSpectrumAnalyzerTekRSA() : CDeviceLibrarySpectrumAnalyzer(7500.0, 1.0) {}

bool CSpectrumAnalyzerTekRSA::FindVisaConnection(CSAConnection* connection, int32_t driverID) {
    const bool found = CSpectrumAnalyzer::FindVisaConnection(connection, driverID);
    // Null when no Tektronix connection is bound, which makes HasDevice fail for every later call.
    m_library = m_tekConnection != nullptr ? m_tekConnection->GetLibrary() : nullptr;
    // A newly bound library may stand for another device, so the whole set-up is marked to be
    // given again.
    MarkChanged();
    return found;
}

std::string CSpectrumAnalyzerTekRSA::QueryIdentity() {
    // A fixed reply; the device is not asked.
    m_lastReply = "Tektronix,RSA500,SERIAL,0";
    return m_lastReply;
}

bool CSpectrumAnalyzerTekRSA::OpenConnection(const std::string& /*text*/) {
    return m_tekConnection != nullptr && m_tekConnection->IsConnected();
}

bool CSpectrumAnalyzerTekRSA::HasDevice() {
    if (m_library != nullptr && m_tekConnection != nullptr && m_tekConnection->IsConnected()) {
        return true;
    }
    Log("Tektronix device is not connected.");
    return false;
}

std::string CSpectrumAnalyzerTekRSA::DeviceErrorText() {
    // Only a lost connection has its own text; every other status gets the generic one.
    return m_deviceStatus == vendor::kRsaConnectionLost ? kConnectionLostText : kUnknownErrorText;
}

bool CSpectrumAnalyzerTekRSA::SetupSpectrumAnalyzer() {
    if (!HasDevice()) {
        return false;
    }
    const vendor::RsaApiFunctions& rsa = m_library->Get();
    // The preset discards what the device was given: the next sweep gives it all again.
    MarkChanged();
    return Checked(rsa.CONFIG_Preset()) && Checked(rsa.SPECTRUM_SetDefault());
}

bool CSpectrumAnalyzerTekRSA::SetPreAmp(bool on) {
    return HasDevice() && Checked(m_library->Get().CONFIG_SetRFPreampEnable(on ? 1 : 0));
}

bool CSpectrumAnalyzerTekRSA::SetAttenuation(float dB) {
    return HasDevice() && Checked(m_library->Get().CONFIG_SetRFAttenuator(static_cast<double>(dB)));
}

// The device reports its limits in Hz, so they are divided by 1e6 to compare with MHz. For
// example, a minSpan of 100 Hz becomes 0.0001 MHz, and a requested 0.00005 MHz is raised to
// 0.0001.
float CSpectrumAnalyzerTekRSA::Clamped(float mhz, Limit limit) {
    if (!HasDevice()) {
        return mhz;
    }
    vendor::RsaSpectrumLimits limits;
    const int32_t status = m_library->Get().SPECTRUM_GetLimits(&limits);
    if (status != vendor::kRsaNoError) {
        Log(FormatC("The Tektronix device's spectrum limits could not be read (status %d).", status));
        return mhz;
    }
    const double lowest = (limit == Limit::Span ? limits.minSpan : limits.minRbw) / 1e6;
    const double highest = (limit == Limit::Span ? limits.maxSpan : limits.maxRbw) / 1e6;
    // Written as a negation so that a NaN limit also falls through to the unclamped value.
    if (!(lowest <= highest)) {
        Log("The Tektronix device reported spectrum limits out of order.");
        return mhz;
    }
    return static_cast<float>(std::clamp(static_cast<double>(mhz), lowest, highest));
}

bool CSpectrumAnalyzerTekRSA::SetSpan(float mhz) {
    return CDeviceLibrarySpectrumAnalyzer::SetSpan(Clamped(mhz, Limit::Span));
}

bool CSpectrumAnalyzerTekRSA::SetResolution(float mhz) {
    return CDeviceLibrarySpectrumAnalyzer::SetResolution(Clamped(mhz, Limit::Rbw));
}

bool CSpectrumAnalyzerTekRSA::SetMarkerCount(bool on) {
    // Only recorded here; nothing is sent to the device.
    m_markerCounterOn = on ? 1 : 0;
    return true;
}

bool CSpectrumAnalyzerTekRSA::PushConfiguration() {
    const vendor::RsaApiFunctions& rsa = m_library->Get();
    int32_t first = vendor::kRsaNoError;
    // Keeps the first non-zero status, so every later call still runs while the first refusal is
    // the one reported.
    const auto keep = [&first](int32_t status) {
        if (first == vendor::kRsaNoError) {
            first = status;
        }
    };
    keep(rsa.DEVICE_Stop());
    keep(rsa.CONFIG_Preset());
    keep(rsa.SPECTRUM_SetEnable(1));
    // MHz to Hz: 100.5 MHz is sent as 100.5e6.
    keep(rsa.CONFIG_SetCenterFreq(static_cast<double>(m_centre) * 1e6));
    // The stored reference level is shifted by kDbmToDbuv, because the device takes it in dBm.
    keep(rsa.CONFIG_SetReferenceLevel(static_cast<double>(m_referenceLevel) - kDbmToDbuv));
    keep(rsa.SPECTRUM_SetDefault());
    vendor::RsaSpectrumSettings settings;
    // Read after SetDefault, so the fields not set below keep the device's defaults.
    keep(rsa.SPECTRUM_GetSettings(&settings));
    settings.span = static_cast<double>(m_span) * 1e6;
    settings.rbw = static_cast<double>(m_rbw) * 1e6;
    settings.verticalUnit = vendor::kRsaVerticalUnitDbm;
    keep(rsa.SPECTRUM_SetSettings(&settings));
    vendor::RsaSpectrumSettings taken;
    // Read back because the device may adjust what it was given; the actual length, start and step
    // (Hz to MHz) define the trace QueryScan reads.
    keep(rsa.SPECTRUM_GetSettings(&taken));
    m_sweepPoints = taken.traceLength;
    m_traceStart = taken.actualStartFreq / 1e6;
    m_binSize = taken.actualFreqStepSize / 1e6;
    keep(rsa.DEVICE_Run());
    // Checked runs only when some call was refused.
    return first == vendor::kRsaNoError || Checked(first);
}

bool CSpectrumAnalyzerTekRSA::SweepAndWait() {
    // Cleared before the push, so a failed sweep leaves no valid trace.
    m_traceValid = false;
    if (!ApplySettings()) {
        return false;
    }
    if (!Checked(m_library->Get().SPECTRUM_AcquireTrace())) {
        return false;
    }
    SweepStarted();
    return true;
}

int32_t CSpectrumAnalyzerTekRSA::StopAcquisition() {
    return m_library->Get().DEVICE_Stop();
}

// An empty reason tells nothing here.
const float* CSpectrumAnalyzerTekRSA::FailedRead(const std::string& reason) {
    if (!reason.empty()) {
        TellFailure(reason);
    }
    m_traceValid = false;
    m_queryValid = 0;
    return nullptr;
}

const float* CSpectrumAnalyzerTekRSA::QueryScan() {
    // A pending change means the running acquisition no longer matches the settings.
    if (!HasDevice() || m_configurationChanged != 0) {
        return FailedRead("");
    }
    const vendor::RsaApiFunctions& rsa = m_library->Get();
    // Waited for in slices, so that the scan's stop ends the wait within one.
    const std::stop_token stop = ScanStopToken();
    uint8_t ready = 0;
    // At most 5000 / 100 = 50 slices of 100 ms each.
    for (int32_t waited = 0; ready == 0 && waited < kTraceReadyTimeoutMs; waited += kTraceReadySliceMs) {
        if (stop.stop_requested()) {
            // The acquisition nobody waits for now is ended at once.
            EndSweepLeftRunning();
            return FailedRead("The wait for the Tektronix trace was stopped.");
        }
        if (!Checked(rsa.SPECTRUM_WaitForTraceReady(kTraceReadySliceMs, &ready))) {
            return FailedRead("");
        }
    }
    if (ready == 0) {
        return FailedRead("The Tektronix trace was not ready within 5000 ms.");
    }
    SweepTaken();
    // The length is checked before any buffer is sized from it.
    if (!IsUsableTraceLength(m_sweepPoints)) {
        return FailedRead(FormatC("The Tektronix device reported a trace of %d points.", m_sweepPoints));
    }
    const size_t size = MakeTraceRoom();
    int32_t points = 0;
    if (!Checked(rsa.SPECTRUM_GetTrace(0, m_sweepPoints, m_traceA.data(), &points))) {
        return FailedRead("");
    }
    // A short read is refused rather than handed out with stale points.
    if (points != m_sweepPoints) {
        return FailedRead(FormatC("The Tektronix device gave a trace of %d points where %d were asked.",
                                  points, m_sweepPoints));
    }
    TakeTraceInDbuv(size);
    return m_traceA.data();
}

} // namespace orv
