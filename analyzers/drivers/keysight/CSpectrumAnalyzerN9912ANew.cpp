/*
 * Drives the FieldFox family from one class: each model's constructor only picks its row of
 * frequency and RBW limits and a firmware-dependence flag, and the shared constructor copies the
 * limits and installs the common SCPI texts. For firmware-dependent rows, QueryFirmwareGeneration
 * parses the *IDN? reply into a generation and a version. HasOlderFirmware then steers setup and
 * the settle wait. Levels read in dBm are returned in dBuV by adding kDbmToDbuv, and levels sent
 * are converted back. Four RBW tables give timings, mostly by exact match on the analyser's RBW
 * steps.
 */
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9912ANew.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/InstrumentReply.h"
#include "analyzers/drivers/scpi/RbwRuleTable.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

using namespace visa;
using R = RbwComparison;
using std::chrono::milliseconds;

// The RBW steps of the analyser compare as 32-bit floats.
constexpr ScpiCommandTexts kFieldFoxTexts{
    .center = {":Frequency:Center ", " MHZ; *WAI;\n"},
    .attenuation = {":Power:Attenuation ", " DB;\n"},
    .sweepTimeMs = {"Sweep:Time ", " MS;\n"},
    .autoSweepOn = ":Sweep:ACQuisition:Auto on; :Initiate:Continuous on\n",
    .markerCountOn = ":Calculate:Marker:FCount on;\n",
    .markerCountOff = ":Calculate:Marker:FCount off;\n",
    .markPeak = "CALC:MARK1:FUNC:MAX; *WAI;\n",
    .spanQuery = ":Frequency:Span?;\n",
    .centerQuery = ":SENSe:Frequency:Center?;\n",
    .rbwQuery = ":Bandwidth?;\n",
    .sweepTimeQuery = ":Sweep:Time?;\n",
    .sweepTimeOnFailure = SweepTimeOnFailure::Converted,
    .sweepPointsQuery = ":Sweep:Points?;\n",
    // The trace comes in dBm and is given in dBuV.
    .traceQuery = ":Trace:Data?;\n",
    .traceVerified = true,
    .traceOffset = CSpectrumAnalyzerN9912ANew::kDbmToDbuv,
};

// Listed steps match exactly; RBWs below 0.03 fall to AtLeast rows. The second argument is 20
// here, 0 in TimingB and Gate, and 40 in ValueB.
const RbwRuleTable& TimingA() {
    static const RbwRuleTable table({{R::Equal, 1.0f, 1},
                                     {R::Equal, 0.3f, 2},
                                     {R::Equal, 0.1f, 2},
                                     {R::Equal, 0.03f, 5},
                                     {R::AtLeast, 0.01f, 30},
                                     {R::AtLeast, 0.003f, 150},
                                     {R::AtLeast, 0.001f, 170}},
                                    20);
    return table;
}

const RbwRuleTable& TimingB() {
    // Only 0.1 of the exact steps has a non-zero value.
    static const RbwRuleTable table({{R::Equal, 1.0f, 0},
                                     {R::Equal, 0.3f, 0},
                                     {R::Equal, 0.03f, 0},
                                     {R::Equal, 0.1f, 25},
                                     {R::AtLeast, 0.01f, 0},
                                     {R::AtLeast, 0.003f, 0},
                                     {R::AtLeast, 0.001f, 1}},
                                    0);
    return table;
}

const RbwRuleTable& Gate() {
    // Every row is an exact match, so an RBW off these seven steps matches no row.
    static const RbwRuleTable table({{R::Equal, 1.0f, 1},
                                     {R::Equal, 0.3f, 5},
                                     {R::Equal, 0.1f, 95},
                                     {R::Equal, 0.03f, 52},
                                     {R::Equal, 0.01f, 160},
                                     {R::Equal, 0.003f, 520},
                                     {R::Equal, 0.001f, 2500}},
                                    0);
    return table;
}

const RbwRuleTable& ValueB() {
    // Only two RBW steps are listed.
    static const RbwRuleTable table({{R::Equal, 0.3f, 100}, {R::Equal, 1.0f, 100}}, 40);
    return table;
}

// Only the N9912A, N9915B and N9917B rows end in true.
constexpr FieldFoxModelRow kN9912A{"N9912A", 0.1, 6000, 0.001, 2, true};
constexpr FieldFoxModelRow kN9915B{"N9915B", 0.03, 9000, 0.001, 2, true};
constexpr FieldFoxModelRow kN9917B{"N9917B", 0.03, 18000, 0.001, 2, true};
constexpr FieldFoxModelRow kN9913B{"N9913B", 0.03, 9000, 0.001, 2, false};
constexpr FieldFoxModelRow kN9918A{"N9918A", 0.03, 26500, 0.001, 5, false};
constexpr FieldFoxModelRow kN9917A{"N9917A", 0.03, 18000, 0.001, 5, false};
constexpr FieldFoxModelRow kN9918B{"N9918B", 0.03, 26500, 0.001, 5, false};
constexpr FieldFoxModelRow kN9934B{"N9934B", 0.03, 6500, 0.001, 5, false};
constexpr FieldFoxModelRow kN9935B{"N9935B", 0.03, 9000, 0.001, 5, false};

} // namespace

CSpectrumAnalyzerN9912ANew::CSpectrumAnalyzerN9912ANew() : CSpectrumAnalyzerN9912ANew(kN9912A) {}

// Every model starts at 1001 sweep points with a narrow-RBW threshold of 0.
CSpectrumAnalyzerN9912ANew::CSpectrumAnalyzerN9912ANew(const FieldFoxModelRow& row) : m_row(row) {
    m_lowestFrequency = row.lowestFrequency;
    m_highestFrequency = row.highestFrequency;
    m_smallestRbw = row.smallestRbw;
    m_largestRbw = row.largestRbw;
    m_sweepPoints = 1001;
    m_narrowRbwThreshold = 0.0;
    UseCommandTexts(kFieldFoxTexts);
}

CSpectrumAnalyzerN9915B::CSpectrumAnalyzerN9915B() : CSpectrumAnalyzerN9912ANew(kN9915B) {}
CSpectrumAnalyzerN9917B::CSpectrumAnalyzerN9917B() : CSpectrumAnalyzerN9912ANew(kN9917B) {}
CSpectrumAnalyzerN9913B::CSpectrumAnalyzerN9913B() : CSpectrumAnalyzerN9912ANew(kN9913B) {}
CSpectrumAnalyzerN9918A::CSpectrumAnalyzerN9918A() : CSpectrumAnalyzerN9912ANew(kN9918A) {}
CSpectrumAnalyzerN9917A::CSpectrumAnalyzerN9917A() : CSpectrumAnalyzerN9912ANew(kN9917A) {}
CSpectrumAnalyzerN9918B::CSpectrumAnalyzerN9918B() : CSpectrumAnalyzerN9912ANew(kN9918B) {}
CSpectrumAnalyzerN9934B::CSpectrumAnalyzerN9934B() : CSpectrumAnalyzerN9912ANew(kN9934B) {}
CSpectrumAnalyzerN9935B::CSpectrumAnalyzerN9935B() : CSpectrumAnalyzerN9912ANew(kN9935B) {}

int32_t CSpectrumAnalyzerN9912ANew::GenerationOf(std::string_view identity) {
    // "A.05" is checked first, so an identity holding both strings is generation 0. A reply with
    // neither, including an empty one, is generation 2.
    if (identity.find("A.05") != std::string_view::npos) {
        return 0;
    }
    if (identity.find("A.06") != std::string_view::npos) {
        return 1;
    }
    return 2;
}

std::optional<double> CSpectrumAnalyzerN9912ANew::VersionOf(std::string_view identity) {
    // The first "A." anywhere in the identity starts the field.
    const size_t at = identity.find("A.");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view text = identity.substr(at + 2);
    const size_t comma = text.find(',');
    // The field ends at the next comma, or is cut to five characters: "A.10.20" with no comma
    // gives "10.20".
    text = comma != std::string_view::npos ? text.substr(0, comma) : text.substr(0, 5);
    // The field is the version only when it is wholly a number ("07.5x" is none).
    return ParseNumberReply(text);
}

void CSpectrumAnalyzerN9912ANew::QueryFirmwareGeneration() {
    // Non-dependent rows send nothing and keep their generation and version as they were.
    if (!m_row.firmwareDependent) {
        return;
    }
    WriteCommand("*IDN?\n");
    // A 100 ms pause before the read gives the reply time to arrive.
    ClockSleep(milliseconds(100));
    // Only the bytes that arrived are judged.
    const std::string identity = ReadReply(kReplyBufferSize);
    // Flushed after reading so no left-over bytes feed the next reply.
    FlushBuffers();
    m_firmwareGeneration = GenerationOf(identity);
    m_firmwareVersion = VersionOf(identity);
}

bool CSpectrumAnalyzerN9912ANew::HasOlderFirmware() const {
    // An identity whose version failed to parse counts as current firmware.
    return m_row.firmwareDependent && m_firmwareVersion.has_value() &&
           *m_firmwareVersion < kCurrentFirmwareVersion;
}

bool CSpectrumAnalyzerN9912ANew::OpenConnection(const std::string& text) {
    if (!OpenSession(text, m_row.name)) {
        return false;
    }
    // A 5000 ms VISA timeout; its failure fails the whole open.
    m_lastStatus = m_vi.viSetAttribute(m_session, kAttrTimeoutValue, 5000);
    return m_lastStatus >= 0;
}

bool CSpectrumAnalyzerN9912ANew::PollOpc(milliseconds pause) {
    // Passes true to the poll, where SweepAndWait polls "*OPC?;" with false.
    return PollUntilOne("*OPC?\n", true, pause);
}

float CSpectrumAnalyzerN9912ANew::QueryLevel(const std::string& query, bool secondRead) {
    double dBm = 0.0;
    // The offset is added only when the query succeeds.
    if (!QueryDouble(query, dBm, secondRead)) {
        return static_cast<float>(dBm);
    }
    return static_cast<float>(dBm) + kDbmToDbuv;
}

bool CSpectrumAnalyzerN9912ANew::SetDisplayOn(bool on) {
    return SendVerified(on ? ":DISP:ENAB ON;\n" : ":DISP:ENAB OFF;\n");
}

bool CSpectrumAnalyzerN9912ANew::ResetAfterScan(int32_t /*value*/) {
    // The value is ignored: the marker is set to position mode at x position 0.
    return SendVerifiedAll({":Calculate:Marker:Mode Position;\n", ":Calculate:Marker:x:Position 0;\n"});
}

bool CSpectrumAnalyzerN9912ANew::SetupSpectrumAnalyzer() {
    // Read once, before any mode change, and used for both branches below.
    const bool older = HasOlderFirmware();
    // The mode switch runs only when the analyser is not already in SA mode.
    if (QueryInstrumentMode() != "SA") {
        if (!SendStatusOnly("INST:SEL \"SA\"; *WAI;\n")) {
            return false;
        }
        // Older firmware flushes before the poll; newer firmware instead waits 4 s after it.
        if (older) {
            FlushBuffers();
        }
        if (!PollOpc(milliseconds(1))) {
            return false;
        }
        if (!older) {
            ClockSleep(milliseconds(4000));
        }
        if (!PassesErrorCheck()) {
            m_commandValid = 0;
            return false;
        }
    }
    // Older firmware also gets a mode preset, flush, poll and a fixed 3 s wait before the error
    // check, whether or not the mode was switched.
    if (older) {
        if (!SendStatusOnly(":System:Preset:Mode;*WAI\n")) {
            return false;
        }
        FlushBuffers();
        if (!PollOpc(milliseconds(1))) {
            return false;
        }
        ClockSleep(milliseconds(3000));
        if (!PassesErrorCheck()) {
            m_commandValid = 0;
            return false;
        }
    }
    return SendVerified(":DISP:ENAB ON;\n");
}

bool CSpectrumAnalyzerN9912ANew::SetPreAmp(bool on) {
    // Recorded before sending, so it holds the request even when the command fails.
    m_preAmpState = on ? 1 : 0;
    return SendVerified(on ? ":SENSe:POWer:RF:GAIN ON;\n" : ":SENSe:POWer:RF:GAIN OFF;\n") &&
           PollOpc(milliseconds(100));
}

bool CSpectrumAnalyzerN9912ANew::SetTrackingGeneration(bool on) {
    // Both forms enable the source and set its mode before the final enable, 1 for SRTS and 0 for
    // CW.
    return SendVerified(on ? ":SENSe:ISOurce:ENABle on;:SENSe:ISOurce:MODE SRTS;:SENSe:ISOurce:ENABle 1\n"
                           : ":SENSe:ISOurce:ENABle on;:SENSe:ISOurce:MODE CW;:SENSe:ISOurce:ENABle 0\n") &&
           PollOpc(milliseconds(100));
}

bool CSpectrumAnalyzerN9912ANew::SetInternalTriger(int32_t internal) {
    // Non-zero means free run with continuous initiation; zero means the external trigger unless
    // the RBW is narrow, which sends nothing.
    if (internal != 0) {
        return SendVerifiedAll({":Trigger:Source free; \n", ":Initiate:Continuous on; *WAI;\n"}) &&
               PollOpc(milliseconds(1));
    }
    if (IsNarrowRbw()) {
        return true;
    }
    return SendVerified(":Trigger:Source Ext;\n");
}

bool CSpectrumAnalyzerN9912ANew::SetSweepTimeFloat(float ms) {
    // With a narrow RBW the time `ms` is ignored; an RBW read back at or below 0.0011 first
    // narrows the span to 0.00001 MHz, then auto sweep takes over.
    if (IsNarrowRbw()) {
        if (m_readBackRbw <= 0.0011 && !SetSpan(0.00001f)) {
            return false;
        }
        return SetAutoSweep(1);
    }
    // Only finite, non-negative times are recorded, capped at 1e9 ms so the cast stays in range;
    // 12.7 ms is stored as 12.
    if (std::isfinite(ms) && ms >= 0.0f) {
        SetLastSweepTimeMs(static_cast<int64_t>(std::min(ms, 1e9f)));
    }
    return SendVerified(FormatC("Sweep:Time %f MS;\n", static_cast<double>(ms))) && PollOpc(milliseconds(1));
}

bool CSpectrumAnalyzerN9912ANew::SetDetectorPositive(bool on) {
    return SendVerified(on ? "POW:GAIN 1;\n" : ":SENSe:DETector:FUNCtion AUTO\n");
}

bool CSpectrumAnalyzerN9912ANew::SetSweepPoints(int32_t count) {
    int32_t points = count;
    // Zero, negative or too-large counts become kMaxSweepPoints; counts from 1 up to
    // kMinSweepPoints minus 1 become kMinSweepPoints.
    if (count > kMaxSweepPoints || count < 1) {
        points = kMaxSweepPoints;
    } else if (count < kMinSweepPoints) {
        points = kMinSweepPoints;
    }
    return SendSweepPointsWith({":Sweep:Points ", " ;\n"}, points, true);
}

bool CSpectrumAnalyzerN9912ANew::SetSpectralSweepPoints(int32_t /*count*/) {
    // The count is ignored. A wide RBW uses the cells per sweep through the clamp above, while a
    // narrow RBW sends 5 points directly.
    if (!IsNarrowRbw()) {
        return SetSweepPoints(GetCellsPerSweep(0.0f));
    }
    return SendSweepPointsWith({":Sweep:Points ", " ;\n"}, 5, true);
}

bool CSpectrumAnalyzerN9912ANew::SetSpan(float mhz) {
    // First-firmware forms never send a zero span: zero first switches to a step sweep, then sends
    // 0.001 MHz.
    if (UsesFirstFirmwareForms()) {
        if (mhz == 0.0f && !SendVerifiedAll({"DIAG:SWEEP:TYPE STEP;\n", "DIAG:SWEEP:SIMulation EGST;\n"})) {
            return false;
        }
        return SendVerified(
            FormatC(":Frequency:Span %f MHZ;\n", mhz == 0.0f ? 0.001 : static_cast<double>(mhz)));
    }
    if (mhz == 0.0f) {
        // Newer firmware uses the zero-span command, together with the EGST service setting.
        return SendVerified(":SENSe:FREQuency:SPAN:ZERO;\nSERV:SA:SWE:EGST ON\n");
    }
    return SendVerified(FormatC(":Frequency:Span %f MHZ;\n", static_cast<double>(mhz)));
}

bool CSpectrumAnalyzerN9912ANew::SetResolution(float mhz) {
    return SendVerifiedAll({FormatC(":Bandwidth %f MHZ;\n", static_cast<double>(mhz)),
                            FormatC(":Bandwidth:Video %f MHZ;\n", static_cast<double>(mhz))});
}

bool CSpectrumAnalyzerN9912ANew::SetReferenceLevel(float dBuV) {
    // dBuV in, dBm out.
    return SendVerified(FormatC(":Display:WIND:Trace:y:RLEV %f ;\n",
                                static_cast<double>(dBuV) - static_cast<double>(kDbmToDbuv)));
}

float CSpectrumAnalyzerN9912ANew::ReadReferenceLevel() {
    return QueryLevel(":Display:WIND:Trace:y:RLEV?;\n", false);
}

bool CSpectrumAnalyzerN9912ANew::SetTraceFormat() {
    return SendVerified(":FORMAT:DATA REAL, 32;\n");
}

bool CSpectrumAnalyzerN9912ANew::SetContinuousSweep(bool single) {
    // `single` true turns continuous initiation off.
    return SendVerified(single ? ":Initiate:Continuous off; *WAI;\n" : ":Initiate:Continuous on;\n");
}

float CSpectrumAnalyzerN9912ANew::ReadMarkerFrequency(int32_t counted) {
    // A counted frequency waits 200 ms and reads the counter instead of marker 1.
    if (counted != 0) {
        ClockSleep(milliseconds(200));
    }
    double hz = 0.0;
    if (!QueryDouble(counted != 0 ? ":Calculate:Marker:FCount:X?;\n" : ":Calculate:Marker1:X?;\n", hz,
                     true)) {
        return static_cast<float>(hz);
    }
    // Hz to MHz: 2400000000 Hz becomes 2400 MHz. A failed query returns its value unconverted.
    return static_cast<float>(hz / 1000000.0);
}

float CSpectrumAnalyzerN9912ANew::ReadPeakAmplitude() {
    return QueryLevel(":Calculate:Marker:Y?;\n", true);
}

bool CSpectrumAnalyzerN9912ANew::SweepAndWait() {
    if (!SetContinuousSweep(true)) {
        return false;
    }
    if (!SendStatusOnly(":INIT;\n") || !PollUntilOne("*OPC?;\n", false, milliseconds(1))) {
        return false;
    }
    // The error check runs only after the *OPC? poll succeeds.
    if (!PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CSpectrumAnalyzerN9912ANew::TriggeredSweep() {
    // The result is ignored and continuous sweep is left on, so this always reports success.
    SetContinuousSweep(false);
    return true;
}

void CSpectrumAnalyzerN9912ANew::WaitSettle(float /*rbw*/) {
    // Only older firmware waits, a fixed 1 s; the RBW is not used.
    if (HasOlderFirmware()) {
        ClockSleep(milliseconds(1000));
    }
}

// Each of the four getters reads its table by exact or threshold match on the given RBW.
int32_t CSpectrumAnalyzerN9912ANew::GetRbwTimingA(float rbw) {
    return TimingA().ValueFor(rbw);
}

int32_t CSpectrumAnalyzerN9912ANew::GetRbwTimingB(float rbw) {
    return TimingB().ValueFor(rbw);
}

int32_t CSpectrumAnalyzerN9912ANew::GetGateLength(float rbw) {
    return Gate().ValueFor(rbw);
}

int32_t CSpectrumAnalyzerN9912ANew::GetRbwValueB(float rbw) {
    return ValueB().ValueFor(rbw);
}

bool CSpectrumAnalyzerN99xx::CheckStatus() {
    // With error logging off this passes without a query; otherwise only a read error code of 0
    // passes.
    if (!IsLogAnalyzerErrorsSwitchSet()) {
        return true;
    }
    m_errorFlag = 0;
    int32_t code = 0;
    return QueryErrorCode(":SYST:ERR?;\n", code) && code == 0;
}

} // namespace orv
