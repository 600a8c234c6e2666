/*
 * Drives the basic Keysight analysers through the N9000B body. The default constructor forwards
 * the N9320B row to the protected row constructor, which the N9324C also uses with its own row.
 * Most settings send verified SCPI commands, and CheckStatus reads the error queue only when error
 * logging is switched on. A sweep sets single mode, sends INIT and polls *OPC?. The trace query
 * sizes a raw buffer from m_sweepPoints at 4 bytes a point, reads it through the overridable
 * ReadTraceBytes, and keeps the previous trace on any short or failed read.
 */
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9320B.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/scpi/ScpiBlockData.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"

namespace orv {

namespace {

using namespace visa;

// The frequency and RBW limits are the N9320B's; both models take them.
constexpr XSeriesModelRow kN9320B{"N9320B", true, 5000, 0.009, 3000, 0.00001, 1,
                                  0.000031, 461,  461,  461,   0,    false};

} // namespace

CSpectrumAnalyzerN9320B::CSpectrumAnalyzerN9320B() : CSpectrumAnalyzerN9320B(kN9320B) {}

CSpectrumAnalyzerN9320B::CSpectrumAnalyzerN9320B(const XSeriesModelRow& row) : CSpectrumAnalyzerN9000B(row) {}

// With error logging off this passes at once, without querying the analyser.
bool CSpectrumAnalyzerN9320B::CheckStatus() {
    if (!IsLogAnalyzerErrorsSwitchSet()) {
        return true;
    }
    // Cleared before the queue is read, so a set flag comes from this check only.
    m_errorFlag = 0;
    if (!ErrorQueueIsEmpty("SYST:ERR?\n")) {
        return false;
    }
    // Both buffers are flushed, but m_lastStatus keeps only the write-buffer flush's result.
    m_lastStatus = m_vi.viFlush(m_session, kFlushReadBuffer);
    m_lastStatus = m_vi.viFlush(m_session, kFlushWriteBuffer);
    return m_lastStatus >= 0;
}

bool CSpectrumAnalyzerN9320B::SetupSpectrumAnalyzer() {
    // *CLS is only status-checked; the reset and display-on commands are each verified.
    return SendStatusOnly("*CLS;\n") && SendVerifiedAll({"*RST;\n", ":DISP:ENAB ON;\n"});
}

bool CSpectrumAnalyzerN9320B::SetPreAmp(bool on) {
    // Off records state 0 before sending, whatever the send returns.
    if (!on) {
        m_preAmpState = 0;
        return SendVerified("POW:GAIN OFF;\n");
    }
    if (!SendVerified(":POW:GAIN ON;\n")) {
        return false;
    }
    // A failed read-back zeroes both the read-back state and the command-valid flag.
    if (!QueryPreAmpState(":POW:GAIN:STAT?;\n")) {
        m_preAmpReadBack = 0;
        m_commandValid = 0;
        return false;
    }
    // The state the query just read is copied to the read-back before the error check.
    m_preAmpReadBack = m_preAmpState;
    if (!PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CSpectrumAnalyzerN9320B::SetInternalTriger(int32_t internal) {
    if (internal == 0) {
        // The gate is never set: every RBW counts as narrow on this model.
        WriteCommand(":Trigger:Source Immediate;\n");
        return true;
    }
    // A non-zero value also turns continuous initiation on, and both commands are checked.
    return SendStatusOnly(":Trigger:Source Immediate\n") && SendVerified(":Initiate:Continuous on;\n");
}

bool CSpectrumAnalyzerN9320B::SetAutoSweep(int32_t on) {
    // Zero sends nothing and passes; any other value sets auto sweep time and continuous
    // initiation.
    return on == 0 || (SendStatusOnly(":Sweep:Time:Auto on\n") && SendVerified(":Initiate:Continuous on\n"));
}

bool CSpectrumAnalyzerN9320B::SetDetectorPositive(bool /*on*/) {
    // The flag is ignored: the detector is always set to positive.
    return SendVerified("DET POS;\n");
}

bool CSpectrumAnalyzerN9320B::SetAttenuation(float dB) {
    // The level is cut to whole decibels, and auto attenuation is switched off before the value is
    // sent.
    const int32_t whole = WholeDecibels(dB);
    return SendVerifiedAll({"POW:ATT:AUTO 0\n", FormatC("POW:ATT %d DB\n", static_cast<int>(whole))});
}

bool CSpectrumAnalyzerN9320B::SetResolution(float mhz) {
    m_requestedRbw = mhz;
    // RBW and video bandwidth get the same value, each verified.
    return SendVerifiedAll({FormatC(":Bandwidth %f MHZ;\n", static_cast<double>(mhz)),
                            FormatC(":Bandwidth:Video %f MHZ;\n", static_cast<double>(mhz))});
}

bool CSpectrumAnalyzerN9320B::SetReferenceLevel(float level) {
    // A failed status check marks the command invalid and sends no level.
    if (!CheckStatus()) {
        m_commandValid = 0;
        return false;
    }
    return SendVerified(FormatC(":Display:Window:Trace:Y:RLEV %f;\n", static_cast<double>(level)));
}

bool CSpectrumAnalyzerN9320B::SetTraceFormat() {
    return SendVerified(":FORMAT:DATA REAL;\n");
}

// The order is single sweep, optional sweep-time read, INIT, then the *OPC? poll.
bool CSpectrumAnalyzerN9320B::SweepAndWaitForOpc(bool readSweepTime) {
    if (!SetContinuousSweep(true)) {
        return false;
    }
    if (readSweepTime) {
        // Its value sets how long the wait below may last.
        ReadSweepTime();
    }
    if (!SendStatusOnly("INIT\n")) {
        return false;
    }
    // The poll's shortest pause, so that its bound is measured.
    return PollUntilOne("*OPC?;\n", false, kDefaultPollPause);
}

bool CSpectrumAnalyzerN9320B::SweepAndWait() {
    return SweepAndWaitForOpc(false);
}

bool CSpectrumAnalyzerN9320B::ReadTraceBytes(unsigned char* buffer, size_t capacity, size_t& length) {
    // Four bytes per point: 461 points give 1844 bytes. A buffer smaller than that skips the read
    // and returns false.
    const size_t data = static_cast<size_t>(m_sweepPoints) * 4;
    const bool read = data <= capacity && ReadRawCount(buffer, data, length);
    // The read's status is saved before the flush and put back after it, so the flush cannot
    // overwrite the read's result.
    const Status status = m_lastStatus;
    // The line feed after the data, and whatever a failed read left of the reply, go.
    m_vi.viFlush(m_session, kFlushReadBuffer | kFlushWriteBuffer);
    m_lastStatus = status;
    return read;
}

const float* CSpectrumAnalyzerN9320B::QueryScan() {
    // Out of range, or zero or negative, gives null with the query marked invalid, before anything
    // is sent.
    const int32_t points = m_sweepPoints;
    m_queryValid = 1;
    if (points <= 0 || points > kMaxTracePoints) {
        m_queryValid = 0;
        return nullptr;
    }
    const size_t data = static_cast<size_t>(points) * 4;
    std::vector<unsigned char>& raw = RawBlock();
    // For 461 points the buffer holds 1844 data bytes plus 1000 slack bytes, 2844 in all.
    raw.resize(data + kTraceSlackBytes);
    if (WriteCommand("TRAC:DATA? trace1;\n") < 0) {
        m_queryValid = 0;
        return nullptr;
    }
    size_t length = 0;
    const bool read = ReadTraceBytes(raw.data(), raw.size(), length);
    // A short read is logged here, then falls through to the previous trace below.
    if (read && length < data) {
        TellFailure(FormatC("Spectrum analyzer: the trace held %zu of %zu bytes.", length, data));
    }
    // A failed read, a short read, a negative VISA status or a set error flag each keep the
    // previous trace.
    if (!read || length < data || m_lastStatus < 0 || m_errorFlag == 1) {
        return KeepPreviousTrace(points);
    }
    // Only the data bytes are converted, with the model's level offset added to each value.
    return TakeReal32Trace(raw.data(), data, points, LevelOffset());
}

} // namespace orv
