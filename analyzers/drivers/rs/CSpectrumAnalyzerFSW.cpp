/*
 * Configures the FSW driver on the FSL base and overrides the steps where it differs. It uses its
 * own rule tables and model row, a full reset as its preset, and a pre-amplifier whose gain is
 * read back as a signed byte. Narrow RBWs take a separate sweep-time path. Input coupling is
 * checked against what the instrument reports. Failures clear m_commandValid, which callers read
 * after each step.
 */
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSW.h"

#include "analyzers/CVisaConnection.h"

#include <cstdint>
#include <limits>

namespace orv {

namespace {

using namespace visa;
using R = RbwComparison;

const RbwRuleTable& TimingA() {
    static const RbwRuleTable table({{R::AtLeast, 0.03f, 0},
                                     {R::AtLeast, 0.01f, 10},
                                     {R::AtLeast, 0.003f, 20},
                                     {R::AtLeast, 0.001f, 100},
                                     {R::AtLeast, 0.0003f, 1000},
                                     {R::AtLeast, 0.0001f, 2500},
                                     {R::AtLeast, 0.000029f, 7500}},
                                    1);
    return table;
}

const RbwRuleTable& TimingB() {
    static const RbwRuleTable table({{R::AtLeast, 0.009f, 10},
                                     {R::AtLeast, 0.003f, 30},
                                     {R::AtLeast, 0.001f, 100},
                                     {R::AtLeast, 0.0003f, 210},
                                     {R::AtLeast, 0.0001f, 500},
                                     {R::AtLeast, 0.000029f, 1500}},
                                    0);
    return table;
}

const RbwRuleTable& Gate() {
    static const RbwRuleTable table({{R::AtLeast, 0.001f, 80},
                                     {R::AtLeast, 0.0003f, 500},
                                     {R::AtLeast, 0.0001f, 2000},
                                     {R::AtLeast, 0.000029f, 9000}},
                                    10);
    return table;
}

const RbwRuleTable& ValueA() {
    static const RbwRuleTable table({{R::Above, 0.0003f, 6}}, 12);
    return table;
}

RsModelRow ModelRow() {
    RsModelRow row{"R&S-FSW", 32001, 100001, 101, 50, 0.00003, 2, "GatedSweep", 0.00031, {}};
    row.externalTriggerSource = true;
    row.rbwPausesMs = {100, 1000, 2000};
    return row;
}

} // namespace

CSpectrumAnalyzerFSW::CSpectrumAnalyzerFSW() : CSpectrumAnalyzerFSL(ModelRow()) {}

RsRbwTables CSpectrumAnalyzerFSW::RbwTables() const {
    return {TimingA(), TimingB(), Gate(), &ValueA()};
}

// The read-back RBW is taken as the requested one here rather than queried from the instrument.
bool CSpectrumAnalyzerFSW::SetupSpectrumAnalyzer() {
    m_readBackRbw = m_requestedRbw;
    return SetupWithPreset("*RST;\n");
}

// A failed write gives an empty reply; SetInputCoupling tells that apart only through
// m_lastStatus.
std::string CSpectrumAnalyzerFSW::ReadWithLongTimeout(const std::string& query) {
    if (WriteCommand(query) < 0) {
        return {};
    }
    return ReadReplyWithin(3000);
}

// Every failing step on the "on" path short-circuits the chain. m_preAmpReadBack is then zeroed so
// that no stale gain survives.
bool CSpectrumAnalyzerFSW::SetPreAmp(bool on) {
    if (!on) {
        m_preAmpState = 0;
        return SendVerified(":INP:GAIN:STAT OFF;\n");
    }
    // The gain travels to the client as one signed byte.
    int64_t gain = 0;
    if (WriteCommand(":INP:GAIN:STAT ON;\n") < 0 || !QueryPreAmpState(":INP:GAIN:STAT?;\n") ||
        WriteCommand(":INP:GAIN:VAL?;\n") < 0 ||
        !ReadWholeNumberReplyWithin(kPreAmpReadTimeoutMs, gain, std::numeric_limits<int8_t>::min(),
                                    std::numeric_limits<int8_t>::max())) {
        m_preAmpReadBack = 0;
        m_commandValid = 0;
        return false;
    }
    // The range check above bounds gain to -128..127, so this narrowing cannot overflow.
    m_preAmpReadBack = static_cast<int32_t>(gain);
    // If the error check fails, the read gain is kept in m_preAmpReadBack, but the command is
    // still marked invalid.
    if (!PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CSpectrumAnalyzerFSW::SetSweepTimeFloat(float ms) {
    // At a narrow RBW the requested time is ignored and the narrow path picks the time.
    return IsNarrowRbw() ? SetNarrowSweepTime() : CSpectrumAnalyzerFSL::SetSweepTimeFloat(ms);
}

bool CSpectrumAnalyzerFSW::SweepAndWait() {
    // *WAI holds the instrument's command processing until the sweep ends; SendStatusOnly judges
    // only the write, not the error queue.
    return SetContinuousSweep(true) && SendStatusOnly(":INIT; *WAI;\n");
}

// Always returns true. SendInputCoupling first sets m_dcCoupled to the request, so AC stays 0 and
// DC is overwritten with what the read-back shows.
bool CSpectrumAnalyzerFSW::SetInputCoupling(bool dc) {
    SendInputCoupling(dc);
    if (dc) {
        // The instrument may refuse DC coupling; the flag tells what it took.
        const std::string reply = ReadWithLongTimeout(":INP:COUP?;\n");
        m_dcCoupled = m_lastStatus >= 0 && reply.find("DC") != std::string::npos ? 1 : 0;
    }
    return true;
}

} // namespace orv
