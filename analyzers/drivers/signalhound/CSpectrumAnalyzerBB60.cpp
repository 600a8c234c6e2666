/*
 * Drives a BB60 through its vendor library rather than SCPI text: the connection object supplies
 * the device handle and library table, setters only store values and mark the configuration
 * changed, and PushConfiguration sends the stored set-up in one fixed sequence of library calls.
 * SweepAndWait fetches a trace into m_traceA by repeated fetch calls, and QueryScan hands that
 * trace out only after a sweep has completed. m_deviceStatus holds the last library return code,
 * which CheckStatus and DeviceErrorText read.
 */
#include "analyzers/drivers/signalhound/CSpectrumAnalyzerBB60.h"

#include "analyzers/CBB60Connection.h"
#include "analyzers/drivers/DeviceLibraryTrace.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <stop_token>

namespace orv {

// The shared status check takes the vendor's success code for no error.
static_assert(vendor::kBbNoError == CDeviceLibrarySpectrumAnalyzer::kNoDeviceError);

namespace {

void Log(const std::string& text) {
    AddInformationMessage(1, text);
}

} // namespace

// The library gives the trace's start and bin size in Hz.
CSpectrumAnalyzerBB60::CSpectrumAnalyzerBB60() : CDeviceLibrarySpectrumAnalyzer(6000.0, 1e6) {}

bool CSpectrumAnalyzerBB60::FindVisaConnection(CSAConnection* connection, int32_t driverID) {
    const bool found = CSpectrumAnalyzer::FindVisaConnection(connection, driverID);
    // The library table is refreshed from the connection found, or cleared when there is none, so
    // later calls never use a table from an earlier connection.
    m_library = m_bb60Connection != nullptr ? m_bb60Connection->GetLibrary() : nullptr;
    MarkChanged();
    return found;
}

std::string CSpectrumAnalyzerBB60::QueryIdentity() {
    m_lastReply = m_bb60Connection != nullptr ? m_bb60Connection->QueryIdentity() : std::string();
    return m_lastReply;
}

bool CSpectrumAnalyzerBB60::OpenConnection(const std::string& /*text*/) {
    Log("Start to open connection to spectrum analyzer::  BB60");
    if (m_bb60Connection == nullptr) {
        return false;
    }
    m_deviceHandle = m_bb60Connection->GetDeviceHandle();
    m_library = m_bb60Connection->GetLibrary();
    MarkChanged();
    return true;
}

bool CSpectrumAnalyzerBB60::HasDevice() {
    if (m_library != nullptr && m_bb60Connection != nullptr && m_bb60Connection->IsOpen()) {
        return true;
    }
    Log("BB60 device is not connected.");
    return false;
}

std::string CSpectrumAnalyzerBB60::DeviceErrorText() {
    // With no library loaded, the message ends in an empty text rather than passing null to
    // FormatC.
    const char* text = m_library != nullptr ? m_library->Get().bbGetErrorString(m_deviceStatus) : nullptr;
    return FormatC("There was an error in the BB60A/C driver: %s", text != nullptr ? text : "");
}

// Only the stored status is reset; the device set-up itself is sent later by PushConfiguration.
bool CSpectrumAnalyzerBB60::SetupSpectrumAnalyzer() {
    m_deviceStatus = vendor::kBbNoError;
    MarkChanged();
    return true;
}

bool CSpectrumAnalyzerBB60::SetPreAmp(bool on) {
    m_preAmpState = on ? 1 : 0;
    MarkChanged();
    return true;
}

bool CSpectrumAnalyzerBB60::SetAttenuation(float dB) {
    m_attenuation = dB;
    MarkChanged();
    return true;
}

bool CSpectrumAnalyzerBB60::SetUnit(const std::string& /*unit*/) {
    // Traces are always given in dBuV.
    MarkChanged();
    return true;
}

// Each step is checked before the next is sent, so the first failing call ends the push with its
// code left in m_deviceStatus.
bool CSpectrumAnalyzerBB60::PushConfiguration() {
    const vendor::BbApiFunctions& bb = m_library->Get();
    const int32_t device = m_deviceHandle;
    if (!Checked(bb.bbConfigureAcquisition(device, vendor::kBbMinMaxDetector, vendor::kBbLogScale))) {
        return false;
    }
    // A zero span falls back to the RBW, then to the minimum span: with span 0 and RBW 0.1 MHz the
    // span becomes 1e5 Hz unless kMinimumSpanHz is larger.
    double spanHz = static_cast<double>(m_span) * 1e6;
    if (spanHz == 0.0) {
        spanHz = static_cast<double>(m_rbw) * 1e6;
    }
    spanHz = std::max(spanHz, kMinimumSpanHz);
    if (!Checked(bb.bbConfigureCenterSpan(device, static_cast<double>(m_centre) * 1e6, spanHz))) {
        return false;
    }
    // The reference level is stored in dBuV, so kDbmToDbuv is subtracted to give the library its
    // dBm.
    if (!Checked(bb.bbConfigureLevel(device, static_cast<double>(m_referenceLevel) - kDbmToDbuv,
                                     static_cast<double>(m_attenuation)))) {
        return false;
    }
    if (!Checked(bb.bbConfigureGain(device, vendor::kBbAutoGain))) {
        return false;
    }
    // The RBW, which is also used as the VBW, is capped at the span sent: a 2 MHz RBW over a 1 MHz
    // span goes out as 1e6 Hz.
    const double rbwHz = std::min(spanHz, static_cast<double>(m_rbw) * 1e6);
    if (!Checked(bb.bbConfigureSweepCoupling(device, rbwHz, rbwHz, 0.001, vendor::kBbRbwShape,
                                             vendor::kBbNoSpurReject))) {
        return false;
    }
    if (!Checked(bb.bbConfigureProcUnits(device, vendor::kBbLogUnits))) {
        return false;
    }
    if (!Checked(bb.bbInitiate(device, vendor::kBbSweeping, 0))) {
        return false;
    }
    int32_t points = -1;
    double binSize = 0.0;
    double start = 0.0;
    if (!Checked(bb.bbQueryTraceInfo(device, &points, &binSize, &start))) {
        return false;
    }
    // The trace length and frequency axis come from the device, not from the request, and
    // SweepAndWait checks this length before fetching.
    m_sweepPoints = points;
    m_binSize = binSize;
    m_traceStart = start;
    return true;
}

bool CSpectrumAnalyzerBB60::SweepAndWait() {
    // Cleared first, so that any failure below leaves QueryScan returning null.
    m_traceValid = false;
    if (!ApplySettings()) {
        return false;
    }
    if (!IsUsableTraceLength(m_sweepPoints)) {
        TellFailure(FormatC("The BB60 device reported a trace of %d points.", m_sweepPoints));
        // Asked again at the next sweep.
        MarkChanged();
        return false;
    }
    const size_t size = MakeTraceRoom();
    const vendor::BbApiFunctions& bb = m_library->Get();
    const std::stop_token stop = ScanStopToken();
    SweepStarted();
    m_deviceStatus = vendor::kBbFetchPending;
    // Fetching continues only while the library reports pending or incomplete, and for at most
    // kMaxFetchCalls calls; if the calls run out, the pending code is what CheckStatus judges.
    for (int32_t calls = 0; calls < kMaxFetchCalls && (m_deviceStatus == vendor::kBbFetchPending ||
                                                       m_deviceStatus == vendor::kBbFetchIncomplete);
         ++calls) {
        if (stop.stop_requested()) {
            // The sweep not finished is ended with the library's abort, not fetched on.
            EndSweepLeftRunning();
            m_queryValid = 0;
            return false;
        }
        m_deviceStatus = bb.bbFetchTrace_32f(m_deviceHandle, m_sweepPoints, nullptr, m_traceA.data());
    }
    SweepTaken();
    if (!CheckStatus()) {
        return false;
    }
    TakeTraceInDbuv(size);
    return true;
}

int32_t CSpectrumAnalyzerBB60::StopAcquisition() {
    return m_library->Get().bbAbort(m_deviceHandle);
}

const float* CSpectrumAnalyzerBB60::QueryScan() {
    if (!m_traceValid) {
        m_queryValid = 0;
        return nullptr;
    }
    return m_traceA.data();
}

} // namespace orv
