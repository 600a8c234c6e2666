/*
 * Drives an SCPI analyser of no known family through command templates. Each CommandKey has a list
 * of candidate texts, built in or read from the candidate file, and a selected text that the
 * control file can fill from a section named by the instrument's identity. SetupSpectrumAnalyzer
 * first checks that the instrument is in SA mode and then tries the control file. Once that file
 * is found the driver counts as configured, and each setter sends its selected template and checks
 * the error queue; until then most of these setters only clear the status. Span, centre, RBW and
 * sweep settings go out as fixed SCPI texts. Traces are read as ASCII, and a 107 offset shared
 * through GenericAnalyzerFlags can apply to them.
 */
#include "analyzers/drivers/generic/CSpectrumAnalyzerGeneric.h"

#include "analyzers/CVisaConnection.h"
#include "analyzers/InstrumentReply.h"
#include "analyzers/drivers/generic/GenericAnalyzerFlags.h"
#include "analyzers/drivers/scpi/AsciiTrace.h"
#include "analyzers/drivers/scpi/CommandTemplate.h"
#include "analyzers/drivers/scpi/RbwRuleTable.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/fs/AppPaths.h"
#include "platform/ini/IniFile.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/PromptDeferral.h"

#include <chrono>
#include <cmath>
#include <optional>

namespace orv {

namespace {

using namespace visa;
using std::chrono::milliseconds;

// The reads the generic analyser shares with the families; its sets go through its own templates.
constexpr ScpiCommandTexts kGenericTexts{
    .spanQuery = ":Frequency:Span?;\n",
    .centerQuery = ":Frequency:Center?;\n",
    .rbwQuery = ":Bandwidth?;\n",
    .sweepTimeQuery = ":Sweep:Time?;\n",
    .sweepTimeOnFailure = SweepTimeOnFailure::Zero,
};

// These names are also the ini keys, indexed by CommandKey: key names within the identity's
// section of the control file, and section names in the candidate file.
constexpr const char* kKeyNames[CSpectrumAnalyzerGeneric::kCommandKeyCount] = {
    "SetInternalTrigger", "SetAutoSweep", "SetDetectorPositive", "SetUnit",
    "SetPrAmpOn",         "SetPrAmpOff",  "SetAttenuation",      "SetReferenceLevel",
    "SetDisplayOn",       "TraceData",    "SetMarkOn",           "SetMarkOff",
    "MarkPeak",           "ReadPeak"};

// Built in, used until the candidate file is read; a list shorter than three ends in null entries.
constexpr const char* kBuiltInCandidates[CSpectrumAnalyzerGeneric::kCommandKeyCount][3] = {
    {":Trigger:Source Immediate; :Initiate:Continuous on;", ":Trigger:Source free;"},
    {":Sweep:Time:Auto on; :Initiate:Continuous on;", ":SWE:TIME:AUTO:RUL:AUTO ON;",
     ":Sweep:ACQuisition:Auto on; :Initiate:Continuous on;"},
    {":DET POS;", ":POW:GAIN 1;"},
    {":UNIT:POWER %s;"},
    {":INP:GAIN:STAT ON;", ":POW:GAIN ON; :POW:GAIN:BAND FULL;", ":SENSe:POWer:RF:GAIN ON;"},
    {":INP:GAIN:STAT OFF;", ":SENSe:POWer:RF:GAIN:STATe OFF;", ":SENSe:POWer:RF:GAIN OFF;"},
    {":INPUT:Attenuation %d DB;", ":POW:Attenuation %d DB;"},
    {":Display:Trace:y:RLEV %f;", ":Display:Window:Trace:y:RLEV %f;"},
    {":SYST:DISP:UPD ON;", ":DISP:ENAB ON;"},
    {":Trace? trace1;", ":Trace:Data?;"},
    {":Calculate:Marker:Count on;", ":Calculate:Marker1:FCount on;", ":Calculate:Marker:FCount on;"},
    {":Calculate:Marker:Count off;", ":Calculate:Marker1:FCount off;", ":Calculate:Marker:FCount off;"},
    {":Calculate:Marker:MAX;", ":Calculate:Marker1:MAX;", ":CALC:MARK1:FUNC:MAX; *WAI;"},
    {":Calculate:Marker:X?;", ":Calculate:Marker1:X?;"},
};

// The longest text one trace value takes ("-1.234567890123E+002,"), with room to spare.
constexpr size_t kBytesPerAsciiValue = 32;

void LogPassed(const std::string& text) {
    AddInformationMessage(1, text);
}
void LogFailed(const std::string& text) {
    AddInformationMessage(0, text);
}

// An ini value, or nothing when it is absent, "default", or over the command limit (never cut).
std::optional<std::string> ReadIniValue(const IniFile& file, const std::string& section, const char* key) {
    const std::optional<std::string> found = file.Find(section, key);
    if (!found) {
        return std::nullopt;
    }
    // The value is trimmed before the "default" and length checks, so " default " also counts as
    // absent.
    const std::string value(TrimBlanks(*found));
    if (value == "default") {
        return std::nullopt;
    }
    if (value.size() > kMaxCommandLength) {
        LogFailed(FormatC(
            "Generic analyzer: the value of '%s' in [%s] is longer than %zu characters and is ignored.", key,
            section.c_str(), kMaxCommandLength));
        return std::nullopt;
    }
    return value;
}

// The waits after an RBW change (values unused, pauses only).
const RbwRuleTable& RbwWaits() {
    static const RbwRuleTable table({{RbwComparison::AtLeast, 0.0003f, 0, 100},
                                     {RbwComparison::AtLeast, 0.0001f, 0, 1000},
                                     {RbwComparison::AtLeast, 0.000029f, 0, 2000}});
    return table;
}

} // namespace

void CSpectrumAnalyzerGeneric::TellFailed(const std::string& text) {
    LogFailed(text);
    KeepFailureReason(text);
}

const char* CSpectrumAnalyzerGeneric::KeyName(CommandKey key) {
    // A key out of range gives an empty name instead of reading past the table.
    return key < kCommandKeyCount ? kKeyNames[key] : "";
}

CSpectrumAnalyzerGeneric::CSpectrumAnalyzerGeneric() {
    m_lowestFrequency = 0.00001;
    m_highestFrequency = 8000.0;
    m_smallestRbw = 0.00003;
    m_largestRbw = 10.0;
    m_narrowRbwThreshold = 10.00031;
    m_sweepPoints = kMaxSweepPoints;
    UseCommandTexts(kGenericTexts);
    for (size_t key = 0; key < kCommandKeyCount; ++key) {
        for (const char* candidate : kBuiltInCandidates[key]) {
            if (candidate != nullptr) {
                m_candidates[key].emplace_back(candidate);
            }
        }
    }
}

int32_t CSpectrumAnalyzerGeneric::ClampSweepPoints(int32_t count) {
    // A negative count or one above kMaxSweepPoints becomes the maximum. A count from 1 up to just
    // below kMinSweepPoints is raised to the minimum. Zero passes through unchanged.
    if (count > kMaxSweepPoints || count < 0) {
        return kMaxSweepPoints;
    }
    if (count >= 1 && count < kMinSweepPoints) {
        return kMinSweepPoints;
    }
    return count;
}

bool CSpectrumAnalyzerGeneric::ErrorCheck() {
    // Starts at -1 so that a failed query can never pass as code 0; only a reply of exactly 0
    // counts as no error.
    int32_t number = -1;
    return QueryErrorCode(":SYST:ERR?;\n", number) && number == 0;
}

void CSpectrumAnalyzerGeneric::ClearStatus() {
    WriteCommand("*CLS;\n");
    ClockSleep(milliseconds(50));
}

bool CSpectrumAnalyzerGeneric::SendSelected(CommandKey key, const std::string& expanded) {
    (void)key;
    if (WriteCommand(expanded + "\n") < 0) {
        // A negative WriteCommand result is a failed write and clears m_commandValid.
        m_commandValid = 0;
        return false;
    }
    return true;
}

std::optional<std::string> CSpectrumAnalyzerGeneric::ExpandSelected(CommandKey key) {
    std::optional<std::string> expanded = ExpandCommandTemplate(m_selected[key]);
    if (!expanded) {
        TellFailed(FormatC("Generic analyzer: the command for '%s' is not usable: '%s'", KeyName(key),
                           m_selected[key].c_str()));
    }
    return expanded;
}

bool CSpectrumAnalyzerGeneric::SendSelected(CommandKey key) {
    const std::optional<std::string> expanded = ExpandSelected(key);
    return expanded && SendSelected(key, *expanded);
}

bool CSpectrumAnalyzerGeneric::SendSelectedChecked(CommandKey key, const char* operation, bool hasArgument,
                                                   int32_t integer) {
    // Templates that take an argument get the integer (attenuation in whole dB); the others are
    // expanded with none.
    const std::optional<std::string> expanded = hasArgument ? ExpandCommandTemplate(m_selected[key], integer)
                                                            : ExpandCommandTemplate(m_selected[key]);
    if (!expanded) {
        TellFailed(FormatC("%s failed:  '%s' ", operation, m_selected[key].c_str()));
        return false;
    }
    if (!SendSelected(key, *expanded) || !ErrorCheck()) {
        TellFailed(FormatC("%s failed:  '%s' ", operation, m_selected[key].c_str()));
        return false;
    }
    LogPassed(FormatC("%s passed:  '%s' ", operation, m_selected[key].c_str()));
    return true;
}

bool CSpectrumAnalyzerGeneric::ReadControlFile() {
    const std::string folder = GetExecutableFolder();
    if (folder.empty()) {
        return false;
    }
    const IniFile file = IniFile::Load(folder + "/" + kControlFileName);
    // The identity text is the section name, so the control file holds one section for each
    // instrument identity.
    const std::string section =
        m_visaConnection != nullptr ? m_visaConnection->GetIdentityText() : std::string();
    // The section counts only when it has a usable SetInternalTrigger value. Without one, no key
    // of the section is read and the driver stays unconfigured.
    if (section.empty() || !ReadIniValue(file, section, kKeyNames[kSetInternalTrigger])) {
        return false;
    }
    for (size_t key = 0; key < kCommandKeyCount; ++key) {
        // A key that is absent, "default" or too long keeps whatever m_selected already held.
        if (std::optional<std::string> value = ReadIniValue(file, section, kKeyNames[key])) {
            m_selected[key] = std::move(*value);
        }
    }
    return true;
}

bool CSpectrumAnalyzerGeneric::ReadCandidateFile() {
    const std::string folder = GetExecutableFolder();
    if (folder.empty()) {
        return false;
    }
    const IniFile file = IniFile::Load(folder + "/" + kCandidateFileName);
    for (size_t key = 0; key < kCommandKeyCount; ++key) {
        std::vector<std::string>& list = m_candidates[key];
        // Every list is cleared first, so a key whose section has no usable Item1 ends with an
        // empty list, and its built-in candidates are gone.
        list.clear();
        // Items are read in the order Item1, Item2 and so on, up to kMaxCandidates, and reading
        // stops at the first gap: Item3 after a missing Item2 is never read.
        for (size_t item = 1; item <= kMaxCandidates; ++item) {
            const std::string itemKey = FormatC("Item%zu", item);
            std::optional<std::string> value = ReadIniValue(file, kKeyNames[key], itemKey.c_str());
            if (!value) {
                break;
            }
            list.push_back(std::move(*value));
        }
    }
    return true;
}

bool CSpectrumAnalyzerGeneric::SetupSpectrumAnalyzer() {
    WriteCommand("*CLS;\n");
    // Any mode reply other than "SA" ends the set-up and records kWrongModeFailureCode on the scan
    // set-up.
    if (QueryInstrumentMode() != "SA") {
        PromptRequest request;
        request.text = kModeWarning;
        request.caption = "Warning";
        request.buttons = PromptButtons::Ok;
        request.icon = PromptIcon::Warning;
        const std::stop_token stop =
            m_scanSetup != nullptr ? m_scanSetup->GetScanStopToken() : std::stop_token();
        // Posted: the set-up runs under the engine's device lock, and the box comes once it is released.
        PostPrompt(request, stop);
        if (m_scanSetup != nullptr) {
            m_scanSetup->SetFailureCode(kWrongModeFailureCode);
        }
        return false;
    }
    GenericAnalyzerFlags& flags = GenericAnalyzerFlags::Instance();
    if (flags.m_autoCalibrationOff) {
        WriteCommand(":CAL:AUTO OFF;\n");
        // A refused auto-calibration command clears the shared flag, so later set-ups do not send
        // it again.
        if (!ErrorCheck()) {
            flags.m_autoCalibrationOff = false;
        }
    }
    ClearStatus();
    // The control file is read only until it has once succeeded. While it fails, the candidate
    // file is read and the instrument preset on every set-up, and the control file is tried again
    // the next time.
    if (!m_configured) {
        m_configured = ReadControlFile();
        if (!m_configured) {
            ReadCandidateFile();
            WriteCommand("*CLS;\n");
            WriteCommand(":System:Preset:Mode;*WAI\n");
        }
        WriteCommand("*CLS;\n");
    }
    SetDisplayOn(true);
    QueryIdentity();
    return true;
}

bool CSpectrumAnalyzerGeneric::SetDisplayOn(bool on) {
    // Switching the display off sends nothing and reports success.
    if (!on) {
        return true;
    }
    if (m_configured) {
        return SendSelectedChecked(kSetDisplayOn, "SetDisplayOn", false, 0);
    }
    ClearStatus();
    // Candidates are tried in order. The first that expands, is written and leaves error code 0
    // becomes the selected command. Each failed one is told and the status cleared before the
    // next. The method succeeds whether or not any candidate worked.
    for (const std::string& candidate : m_candidates[kSetDisplayOn]) {
        // An empty entry ends the list.
        if (candidate.empty()) {
            break;
        }
        const std::optional<std::string> expanded = ExpandCommandTemplate(candidate);
        if (expanded && SendSelected(kSetDisplayOn, *expanded) && ErrorCheck()) {
            LogPassed(FormatC("SetDisplayOn passed:  '%s' ", candidate.c_str()));
            m_selected[kSetDisplayOn] = candidate;
            break;
        }
        TellFailed(FormatC("SetDisplayOn failed:  '%s' ", candidate.c_str()));
        WriteCommand("*CLS;\n");
    }
    return true;
}

bool CSpectrumAnalyzerGeneric::SetPreAmp(bool on) {
    if (!m_configured) {
        ClearStatus();
        return true;
    }
    return SendSelectedChecked(on ? kSetPrAmpOn : kSetPrAmpOff, on ? "SetPreAmp() ON" : "SetPreAmp() OFF",
                               false, 0);
}

bool CSpectrumAnalyzerGeneric::SetInternalTriger(int32_t value) {
    // A zero value asks for nothing and succeeds.
    if (value == 0) {
        return true;
    }
    if (!m_configured) {
        ClearStatus();
        return true;
    }
    return SendSelectedChecked(kSetInternalTrigger, "SetInternalTrigger()", false, 0);
}

bool CSpectrumAnalyzerGeneric::SetAutoSweep(int32_t value) {
    if (value == 0) {
        return true;
    }
    if (!m_configured) {
        ClearStatus();
        return true;
    }
    // The set-up goes on either way.
    if (!SendSelectedChecked(kSetAutoSweep, "SetAutoSweep()", false, 0)) {
        TellFailed(FormatC("SetAutoSweep() failed:  '%s' ", m_selected[kSetAutoSweep].c_str()));
    }
    return true;
}

bool CSpectrumAnalyzerGeneric::SetDetectorPositive(bool on) {
    if (!on) {
        return true;
    }
    if (!m_configured) {
        ClearStatus();
        return true;
    }
    return SendSelectedChecked(kSetDetectorPositive, "SetDetectorPositive()", false, 0);
}

bool CSpectrumAnalyzerGeneric::SetSweepTimeMs(int32_t ms) {
    // The recorded time is held at 0 or above, while the command carries `ms` as given.
    SetLastSweepTimeMs(std::max<int32_t>(ms, 0));
    return SendStatusOnly(FormatC("Sweep:Time %d MS;\n", ms));
}

bool CSpectrumAnalyzerGeneric::SetSweepTimeFloat(float /*ms*/) {
    // The argument is ignored: the time comes from the applied RBW alone. Example: 0.001 MHz is
    // below 0.0029 and at least 0.00029, so 0.05 ms is sent; an RBW below 0.00009 MHz keeps the 5
    // ms default.
    const float rbw = static_cast<float>(AppliedRbw());
    double sweepMs = 5.0;
    if (rbw >= 0.0029f) {
        sweepMs = 0.02;
    } else if (rbw >= 0.00029f) {
        sweepMs = 0.05;
    } else if (rbw >= 0.00009f) {
        sweepMs = 3.0;
    }
    WriteCommand(FormatC("Sweep:Time %f MS;\n", sweepMs));
    return true;
}

bool CSpectrumAnalyzerGeneric::SetAttenuation(float dB) {
    ClearStatus();
    if (!m_configured) {
        return true;
    }
    const int32_t whole = WholeDecibels(dB);
    return SendSelectedChecked(kSetAttenuation, "SetAttenuation()", true, whole);
}

bool CSpectrumAnalyzerGeneric::SetSweepPoints(int32_t count) {
    // The clamped count is stored before sending; the read-back then replaces it with the
    // instrument's own count when that count is plausible.
    m_sweepPoints = ClampSweepPoints(count);
    if (!SendStatusOnly(FormatC(":Sweep:Points %d ;\n", m_sweepPoints))) {
        return false;
    }
    ReadSweepPoints();
    return IsQueryValid();
}

bool CSpectrumAnalyzerGeneric::SetSpectralSweepPoints(int32_t /*count*/) {
    // Always asks for 5 points, whatever count is passed.
    if (!SendStatusOnly(FormatC(":Sweep:Points %d ;\n", 5))) {
        return false;
    }
    ReadSweepPoints();
    return IsQueryValid();
}

int32_t CSpectrumAnalyzerGeneric::ReadSweepPoints() {
    int32_t points = 0;
    if (QueryInt(":Sweep:Points?;\n", points)) {
        // A count outside 0..kLargestPlausiblePoints is refused and marks the query invalid. In
        // that case, and after a failed query, the previous m_sweepPoints is returned.
        if (points >= 0 && points <= kLargestPlausiblePoints) {
            m_sweepPoints = points;
        } else {
            m_queryValid = 0;
            TellFailed(FormatC("Generic analyzer: %d sweep points read back is not plausible.", points));
        }
    }
    return m_sweepPoints;
}

bool CSpectrumAnalyzerGeneric::SetSpan(float mhz) {
    return SendStatusOnly(FormatC(":Frequency:Span %f MHZ;\n", static_cast<double>(mhz)));
}

bool CSpectrumAnalyzerGeneric::SetResolution(float mhz) {
    const double value = static_cast<double>(mhz);
    // The video bandwidth gets the same value as the RBW, and it is sent only after the RBW
    // command succeeded.
    return SendStatusOnly(FormatC(":Bandwidth %f MHZ;\n", value)) &&
           SendStatusOnly(FormatC(":Bandwidth:Video %f MHZ;\n", value));
}

bool CSpectrumAnalyzerGeneric::SetCenterFrequency(float mhz) {
    return SendStatusOnly(FormatC(":Frequency:Center %f MHZ;\n", static_cast<double>(mhz)));
}

bool CSpectrumAnalyzerGeneric::SetReferenceLevel(float level) {
    // With the offset flag set, the caller's level is 107 above what the instrument is sent, and
    // ReadReferenceLevel adds the 107 back: 97 is sent as -10 and read back as 97.
    if (GenericAnalyzerFlags::Instance().m_dBmOffset) {
        level -= 107.0f;
    }
    if (!m_configured) {
        ClearStatus();
        return true;
    }
    const std::optional<std::string> expanded =
        ExpandCommandTemplate(m_selected[kSetReferenceLevel], static_cast<double>(level));
    if (!expanded) {
        TellFailed(FormatC("SetReferenceLevel() failed:  '%s' ", m_selected[kSetReferenceLevel].c_str()));
        return false;
    }
    if (!SendSelected(kSetReferenceLevel, *expanded) || !ErrorCheck()) {
        return false;
    }
    // Stored only after the instrument accepted the command, so a read-back gives the last level
    // that was sent successfully.
    m_referenceLevel = level;
    LogPassed(FormatC("SetReferenceLevel() passed:  '%s' ", m_selected[kSetReferenceLevel].c_str()));
    return true;
}

float CSpectrumAnalyzerGeneric::ReadReferenceLevel() {
    return m_referenceLevel + (GenericAnalyzerFlags::Instance().m_dBmOffset ? 107.0f : 0.0f);
}

bool CSpectrumAnalyzerGeneric::SetUnit(const std::string& unit) {
    if (!m_configured) {
        ClearStatus();
        return true;
    }
    const std::optional<std::string> expanded = ExpandCommandTemplate(m_selected[kSetUnit], unit);
    if (expanded && SendSelected(kSetUnit, *expanded) && ErrorCheck()) {
        LogPassed(FormatC("SetUnit() passed:  '%s' ", m_selected[kSetUnit].c_str()));
    } else {
        TellFailed(FormatC("SetUnit() failed:  '%s' ", m_selected[kSetUnit].c_str()));
        // The flag is shared, so a refused unit turns on the 107 offset for every later reference
        // level, trace and peak read.
        GenericAnalyzerFlags::Instance().m_dBmOffset = true;
    }
    return true;
}

bool CSpectrumAnalyzerGeneric::SetTraceFormat() {
    WriteCommand(":FORMAT:DATA ASCII;\n");
    return true;
}

bool CSpectrumAnalyzerGeneric::SetContinuousSweep(bool single) {
    // `single` true turns continuous sweeping off.
    return SendStatusOnly(single ? ":Initiate:Continuous off;\n" : ":Initiate:Continuous on;\n");
}

bool CSpectrumAnalyzerGeneric::SetMarkerCount(bool on) {
    // The send's result is ignored; the call always reports success.
    SendSelected(on ? kSetMarkOn : kSetMarkOff);
    return true;
}

bool CSpectrumAnalyzerGeneric::MarkPeak() {
    SendSelected(kMarkPeak);
    return true;
}

float CSpectrumAnalyzerGeneric::ReadMarkerFrequency(int32_t wait) {
    if (wait != 0) {
        // A non-zero `wait` sleeps one second before the marker is read.
        ClockSleep(milliseconds(1000));
    }
    const std::optional<std::string> expanded = ExpandSelected(kReadPeak);
    double hz = 0.0;
    if (!expanded || !QueryDouble(*expanded + "\n", hz)) {
        m_queryValid = 0;
        return 0.0f;
    }
    // The reply is in Hz: 1.5e9 becomes 1500 MHz.
    return static_cast<float>(hz / 1000000.0);
}

bool CSpectrumAnalyzerGeneric::SweepAndWait() {
    // Single sweep is selected first. The *WAI after :INIT makes the instrument finish the sweep
    // before it carries out any later command.
    if (!SetContinuousSweep(true)) {
        return false;
    }
    return SendStatusOnly(":INIT; *WAI;\n");
}

const float* CSpectrumAnalyzerGeneric::QueryScan() {
    m_queryValid = 1;
    const int32_t points = m_sweepPoints;
    // A point count outside 1..kLargestPlausiblePoints, or a trace command that could not be sent,
    // ends the scan with no data.
    if (points <= 0 || points > kLargestPlausiblePoints || !SendSelected(kTraceData)) {
        m_queryValid = 0;
        return nullptr;
    }
    // Room for every value of the point count and the line end; a reply that does not end within it
    // is longer than the trace can be.
    const size_t capacity = static_cast<size_t>(points) * kBytesPerAsciiValue + 64;
    // Example: 1001 points give 1001 * 32 + 64 = 32096 bytes, zero-filled.
    m_asciiReply.assign(capacity, '\0');
    uint32_t received = 0;
    const bool read = ReadSweepReply(reinterpret_cast<unsigned char*>(m_asciiReply.data()),
                                     static_cast<uint32_t>(capacity), received);
    // A read that succeeded but does not end in LF filled the whole buffer. It is told and
    // reported with kSuccessMaxCount as the read's status. A failed read is refused here without a
    // message.
    if (!read || received == 0 || m_asciiReply[received - 1] != '\n') {
        if (read) {
            TellFailed("Generic analyzer: the trace reply is longer than its point count allows.");
            ReadFailed(visa::kSuccessMaxCount);
        }
        m_queryValid = 0;
        return nullptr;
    }
    std::vector<float> values;
    const float offset = GenericAnalyzerFlags::Instance().m_dBmOffset ? 107.0f : 0.0f;
    if (!ParseAsciiTrace(std::string_view(m_asciiReply.data(), received), points, offset, values)) {
        RefuseReply(std::string_view(m_asciiReply.data(), received));
        return nullptr;
    }
    // Only a fully parsed trace replaces m_traceA, so a refused reply leaves the previous trace in
    // place.
    m_traceA = std::move(values);
    return m_traceA.data();
}

float CSpectrumAnalyzerGeneric::ReadPeakAmplitude() {
    const float offset = GenericAnalyzerFlags::Instance().m_dBmOffset ? 107.0f : 0.0f;
    double level = 0.0;
    // The first marker's form where the instrument knows it without an error, else the numbered one.
    if (QueryDouble(":Calculate:Marker:Y?;\n", level) && ErrorCheck()) {
        return static_cast<float>(level) + offset;
    }
    // An instrument that did not answer at all is not asked the other form.
    if (!IsOutOfStep() && QueryDouble(":Calculate:Marker1:Y?;\n", level)) {
        return static_cast<float>(level) + offset;
    }
    m_queryValid = 0;
    return 0.0f;
}

int32_t CSpectrumAnalyzerGeneric::GetRbwValueA(float rbw) {
    // An RBW at or below 0.0003 MHz gives 12; a wider one gives 6.
    return rbw <= 0.0003f ? 12 : 6;
}

int32_t CSpectrumAnalyzerGeneric::GetCellsPerSweep(float /*rbw*/) {
    const int64_t cells = GetActiveProbeCellCount();
    // When the active cells times the points per cell reach kMinSweepPoints, the cell count is
    // used; otherwise kMinSweepPoints / 2 + 1 cells are used.
    if (cells * GetPointsPerCell() >= kMinSweepPoints) {
        return static_cast<int16_t>(cells);
    }
    return kMinSweepPoints / 2 + 1;
}

void CSpectrumAnalyzerGeneric::WaitForRbw(float rbw) {
    RbwWaits().Apply(rbw, nullptr);
}

bool CSpectrumAnalyzerGeneric::SetInputCoupling(bool dc) {
    return SendInputCoupling(dc);
}

bool CSpectrumAnalyzerGeneric::IsNarrowRbw() {
    return IsAppliedRbwNarrow();
}

} // namespace orv
