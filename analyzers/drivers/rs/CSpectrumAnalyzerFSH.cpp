/*
 * Drives the R&S FSH through the FSL base. It supplies a model row and four RBW tables like the
 * FSG8, plus operations of its own. The set-up resets the instrument and polls "*OPC?" until the
 * mode switch is done. The tracking generator is switched through the ISOurce commands. The point
 * count is fixed rather than queried. Traces are read as REAL,32 blocks of ":TRAC:DATA? TRACE1",
 * with ReadTraceDataCount rejecting bad counts before ReadTrace.
 */
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSH.h"

#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <chrono>

namespace orv {

namespace {

using R = RbwComparison;

const RbwRuleTable& TimingA() {
    // Wide RBWs of at least 0.03 MHz need no wait. The values grow to 250 at 0.0001 MHz, with 600
    // as the table's other value.
    static const RbwRuleTable table({{R::AtLeast, 0.03f, 0},
                                     {R::AtLeast, 0.01f, 2},
                                     {R::AtLeast, 0.003f, 6},
                                     {R::AtLeast, 0.001f, 30},
                                     {R::AtLeast, 0.0003f, 100},
                                     {R::AtLeast, 0.0001f, 250}},
                                    600);
    return table;
}

const RbwRuleTable& TimingB() {
    static const RbwRuleTable table(
        {{R::AtLeast, 0.1f, 0}, {R::AtLeast, 0.003f, 1}, {R::AtLeast, 0.0003f, 8}, {R::AtLeast, 0.0001f, 20}},
        50);
    return table;
}

const RbwRuleTable& Gate() {
    static const RbwRuleTable table({{R::AtLeast, 0.003f, 20},
                                     {R::AtLeast, 0.001f, 30},
                                     {R::AtLeast, 0.0003f, 110},
                                     {R::AtLeast, 0.0001f, 300}},
                                    1200);
    return table;
}

const RbwRuleTable& ValueA() {
    static const RbwRuleTable table({{R::Above, 0.00003f, 5}}, 100);
    return table;
}

RsModelRow ModelRow() {
    // After the positional constants, the row opens with a timeout, uses the external trigger
    // source, pauses 50 ms at a triggered sweep and settles for 600 ms.
    RsModelRow row{"R&S-FSH", 30001, 30001, 155, 50, 0.00003, 1, "MultipleGatedSweep", -1.0, {}};
    row.openWithTimeout = true;
    row.externalTriggerSource = true;
    row.triggeredSweepPauseMs = 50;
    row.settleMs = 600;
    row.rbwPausesMs = {300, 1000, 3500};
    return row;
}

} // namespace

CSpectrumAnalyzerFSH::CSpectrumAnalyzerFSH() : CSpectrumAnalyzerFSL(ModelRow()) {}

RsRbwTables CSpectrumAnalyzerFSH::RbwTables() const {
    return {TimingA(), TimingB(), Gate(), &ValueA()};
}

bool CSpectrumAnalyzerFSH::SetupSpectrumAnalyzer() {
    // A failed reset stops the set-up before the mode switch is asked for.
    if (!SendVerified("*RST;\n")) {
        return false;
    }
    // "*OPC?" is answered once the mode has switched; the poll is bounded and asks the user at the bound.
    if (!PollUntilOne("INST SAN;*OPC?\n", false)) {
        return false;
    }
    // A failed error check after the switch clears m_commandValid.
    if (!PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CSpectrumAnalyzerFSH::SetPreAmp(bool on) {
    return SetPreAmpBelowStopLimit(on);
}

bool CSpectrumAnalyzerFSH::SetTrackingGeneration(bool on) {
    // Both forms enable the source, set its mode (SRTS or CW), then leave it on or off. "*OPC?" is
    // then polled with 100 ms pauses.
    if (!SendVerified(on ? ":SENSe:ISOurce:ENABle on;:SENSe:ISOurce:MODE SRTS;:SENSe:ISOurce:ENABle 1\n"
                         : ":SENSe:ISOurce:ENABle on;:SENSe:ISOurce:MODE CW;:SENSe:ISOurce:ENABle 0\n")) {
        return false;
    }
    return PollUntilOne("*OPC?\n", true, std::chrono::milliseconds(100));
}

int32_t CSpectrumAnalyzerFSH::ReadSweepPoints() {
    // Nothing is queried; the fixed count is stored so that QueryScan reads that many values.
    m_sweepPoints = kFixedPoints;
    return m_sweepPoints;
}

bool CSpectrumAnalyzerFSH::SetUnit(const std::string& unit) {
    // "DBM" gives "UNIT:POW DBM \n", with a space before the line feed.
    return SendVerified(FormatC("UNIT:POW %s %s", unit.c_str(), "\n"));
}

bool CSpectrumAnalyzerFSH::SetContinuousSweep(bool single) {
    // True selects a single sweep by turning continuous sweep off.
    return SendVerified(single ? ":Initiate:Continuous off;\n" : ":Initiate:Continuous on;\n");
}

float CSpectrumAnalyzerFSH::ReadMarkerFrequency(int32_t counter) {
    // Only a counter read waits; a plain marker read goes straight to the base.
    if (counter != 0) {
        // The counter needs its gate time before it holds a value.
        ClockSleep(std::chrono::milliseconds(1000));
    }
    return CSpectrumAnalyzerFSL::ReadMarkerFrequency(counter);
}

const float* CSpectrumAnalyzerFSH::QueryScan() {
    return ReadTrace(m_sweepPoints);
}

const float* CSpectrumAnalyzerFSH::ReadTraceDataCount(int32_t count) {
    // Rejects 0 and negatives as well as counts above kMaxTracePoints, and tells the user.
    // ReadTrace alone would accept 0.
    if (count < 1 || count > kMaxTracePoints) {
        m_queryValid = 0;
        TellFailure(
            FormatC("Spectrum analyzer: a trace of %d values cannot be read.", static_cast<int>(count)));
        return nullptr;
    }
    return ReadTrace(count);
}

const float* CSpectrumAnalyzerFSH::ReadTrace(int32_t count) {
    // Set first and cleared on a bad count or a failed write, in which case nullptr is returned.
    m_queryValid = 1;
    if (count < 0 || count > kMaxTracePoints || WriteCommand(":TRAC:DATA? TRACE1;\n") < 0) {
        m_queryValid = 0;
        return nullptr;
    }
    // The second argument is true here, while the RIGOL reads pass false.
    return ReadReal32Trace(count, true);
}

} // namespace orv
