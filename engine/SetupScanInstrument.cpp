// The analyser set-up sequence of the set-up command (and of the spectral runner's repeat).

#include "analyzers/CSpectrumAnalyzer.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineDevices.h"
#include "engine/SetupScan.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>

namespace orv {

namespace {

// Scan types from this value to kLastScanType, inclusive, are accepted. Any other type fails with
// kFailureScanTypeUnavailable before the analyser is touched.
constexpr uint16_t kFirstScanType = 99;
constexpr uint16_t kLastScanType = 112;
// The client tells the points apart from the count asked for only beyond this difference.
constexpr int64_t kPointsTolerance = 2;

// Lets each step send its report without checking for a reporter. With a null reporter every Send
// does nothing, which is how SetupInstrument(nullptr) runs silently.
class StepReports {
public:
    explicit StepReports(CSetupStepReporter* reporter) : m_reporter(reporter) {}

    void Send(uint16_t step, const std::string& text) const {
        if (m_reporter != nullptr) {
            // Every report carries the fixed total kSetupStepCount beside its step number. The
            // client can then show progress as a step out of 19.
            m_reporter->SendSetupStep(step, SetupScan::kSetupStepCount, text);
        }
    }

private:
    CSetupStepReporter* m_reporter;
};

// Report texts for finished steps. The overloads below add the step's value through printf's %f or
// %d.
std::string Done(const char* operation) {
    return std::string("Setup Scan --- done in '") + operation + "'.";
}

std::string Done(const char* operation, double value) {
    return FormatC("Setup Scan --- done in '%s'   %f.", operation, value);
}

std::string Done(const char* operation, int value) {
    return FormatC("Setup Scan --- done in '%s'   %d.", operation, value);
}

// ceil(span / rbw + 0.1) as a positive 32-bit count; 0 when the values give none.
int32_t SweepPointsFor(float span, float rbw) {
    // Rejects NaN or infinite values and a zero or negative RBW before dividing. For example, span
    // 1e6 with RBW 3000 gives ceil(333.33 + 0.1) = 334 points.
    if (!std::isfinite(rbw) || !(rbw > 0.0F) || !std::isfinite(span)) {
        return 0;
    }
    const double points = std::ceil(static_cast<double>(span) / static_cast<double>(rbw) + 0.1);
    // The negated comparison also catches a NaN result. A negative span gives less than 1, and a
    // ratio beyond the int32 range cannot be cast, so both yield 0.
    if (!(points >= 1.0) || points > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    return static_cast<int32_t>(points);
}

} // namespace

// The installed reporter is loaded once here. A reporter set through SetStepReporter during the
// set-up is not used until the next run.
bool SetupScan::SetupInstrument() {
    return SetupInstrument(m_stepReporter.load());
}

bool SetupScan::SetupInstrument(CSetupStepReporter* reporter) {
    CDeviceManager* devices = GetDeviceManager();
    // The device lock is taken only when a device manager exists. Without one, the set-up runs
    // unlocked but fails at the detection check, because the analyser is then null.
    DeviceLockHold deviceLock;
    if (devices != nullptr) {
        deviceLock = devices->LockDevices();
        devices->ClearVisaConnections();
    }
    // Cleared before any step, so a kFailureDriverReported code that a driver sets during this run
    // can be told apart from one left by an earlier run.
    SetFailureCode(0);
    // TellWaiting reaches this set-up's reporter through m_activeReporter. The guard below resets
    // it to null on every return, including each early failure.
    m_activeReporter.store(reporter);
    struct ActiveReporterEnd {
        std::atomic<CSetupStepReporter*>& reporter;
        ~ActiveReporterEnd() { reporter.store(nullptr); }
    } const activeReporterEnd{m_activeReporter};
    const StepReports report(reporter);
    if (devices != nullptr) {
        devices->ClearAnalyzerFailureReason();
    }
    {
        const std::lock_guard guard(m_lock);
        // Both the driver's reason and this object's reason are emptied first, so a reason read
        // afterwards belongs to this run only.
        m_failureReason.clear();
    }
    // The failure carries its reason: the analyser's failed step as its driver logged it, else this
    // step's own line.
    const auto keepReason = [this, devices](const char* text) {
        // The driver's reason is fetched before m_lock is taken. An empty driver reason falls back
        // to the step's own line.
        std::string reason = devices != nullptr ? devices->GetAnalyzerFailureReason() : std::string();
        const std::lock_guard guard(m_lock);
        m_failureReason = reason.empty() ? std::string(text) : std::move(reason);
    };
    // Shared failure path: it stores the code, logs the line, keeps the reason and returns false,
    // which the caller returns at once.
    const auto fail = [this, &keepReason](uint32_t code, const char* text) {
        SetFailureCode(static_cast<int32_t>(code));
        AddInformationMessage(1, text);
        keepReason(text);
        return false;
    };
    const auto failSet = [&](const char* text) { return fail(kFailureSetCommand, text); };
    const auto failRead = [&](const char* text) { return fail(kFailureRead, text); };

    // One snapshot serves every step, so a set-up applied meanwhile cannot mix values into this
    // run. Read-backs go to the live fields.
    const SetupScanValues wanted = GetValues();
    if (wanted.scanType < kFirstScanType || wanted.scanType > kLastScanType) {
        return fail(kFailureScanTypeUnavailable, "Scan type is not available.");
    }
    // A missing analyser is reported like an undetected one, with code 501.
    CSpectrumAnalyzer* analyzer = devices != nullptr ? devices->GetAnalyzer() : nullptr;
    if (analyzer == nullptr || !analyzer->IsDetected()) {
        return fail(kFailureNotDetected, "Can not detect spectrum analyzer.");
    }
    if (!analyzer->IsConnected()) {
        return fail(kFailureNotConnected, "Can not connect to spectrum analyzer.");
    }
    report.Send(0, Done("CheckStatus"));

    analyzer->SetRequestedRbw(wanted.rbw);
    // When the driver has already set kFailureDriverReported (801), that code is kept. Any other
    // outcome becomes kFailureRead.
    if (!analyzer->SetupSpectrumAnalyzer()) {
        // A driver that knows better why it failed has said so already.
        if (GetFailureCode() != kFailureDriverReported) {
            SetFailureCode(static_cast<int32_t>(kFailureRead));
        }
        AddInformationMessage(1, "Can not send setup spectrum analyzer command to spectrum analyzer.");
        keepReason("Can not send setup spectrum analyzer command to spectrum analyzer.");
        return false;
    }
    report.Send(1, Done("SetupSpectrumAnalyzer()"));

    if (!analyzer->SetAutoSweep(1)) {
        return failSet("Can not send Auto Sweep command to spectrum analyzer.");
    }
    report.Send(2, Done("SetAutoSweep()"));
    if (!analyzer->SetInternalTriger(1)) {
        return failSet("Can not send Internal Trigger command to spectrum analyzer.");
    }
    report.Send(3, Done("SetInternalTriger()"));
    if (!analyzer->SetDetectorPositive(true)) {
        return failSet("Can not send Detector Positive command to spectrum analyzer.");
    }
    report.Send(4, Done("SetDetectorPositive()"));
    if (!analyzer->SetUnit("DBUV")) {
        return failSet("Can not send Set Unit command to spectrum analyzer.");
    }
    report.Send(5, Done("SetUnit()"));

    // Only the value 1 turns the pre-amp, the tracking generator or the input coupling on. Any
    // other value, such as 2, turns them off.
    analyzer->SetPreAmpState(wanted.internalPreAmp);
    analyzer->SetDcCoupledFlag(wanted.analyzerFlag);
    if (!analyzer->SetPreAmp(wanted.internalPreAmp == 1)) {
        return failSet("Can not set Pre-Amp to spectrum analyzer.");
    }
    report.Send(6, Done("SetPreAmp()", static_cast<int>(wanted.internalPreAmp)));
    if (!analyzer->SetTrackingGeneration(wanted.trackingGeneration == 1)) {
        return failSet("Can not set Tracking Generation to spectrum analyzer.");
    }
    report.Send(7, Done("SetTrackingGeneration()", static_cast<int>(wanted.trackingGeneration)));
    // The input coupling has no report of its own, and its failure shares the text above.
    if (!analyzer->SetInputCoupling(wanted.analyzerFlag == 1)) {
        return failSet("Can not set Tracking Generation to spectrum analyzer.");
    }
    // Attenuation is always set to 0, whatever the set-up holds.
    if (!analyzer->SetAttenuation(0.0F)) {
        return failSet("Can not send Set Attenuation command to spectrum analyzer.");
    }
    report.Send(8, Done("SetAttenuation()"));
    if (!analyzer->SetReferenceLevel(wanted.referenceLevel)) {
        return failSet("Can not send Set Reference Level command to spectrum analyzer.");
    }
    report.Send(10, Done("SetReferenceLevel()", static_cast<double>(wanted.referenceLevel)));
    if (!analyzer->SetSpan(wanted.span)) {
        return failSet("Can not send Set Span command to spectrum analyzer.");
    }
    report.Send(9, Done("SetSpan()", static_cast<double>(wanted.span)));
    if (!analyzer->SetCenterFrequency(wanted.centerFrequency)) {
        return failSet("Can not send Set Center Frequency command to spectrum analyzer.");
    }
    report.Send(12, Done("SetCenterFrequency()", static_cast<double>(wanted.centerFrequency)));
    if (!analyzer->SetResolution(wanted.rbw)) {
        return failSet("Can not send Set Resolution Band Width command to spectrum analyzer.");
    }
    report.Send(11, Done("SetResolution()", static_cast<double>(wanted.rbw)));

    // A failed read is never stored: the set-up keeps the value it had.
    const float centre = analyzer->ReadCenterFrequency();
    // Each read is checked for validity right after its query and before it is stored. A failed
    // read therefore leaves the set-up's earlier value in place.
    if (!analyzer->IsQueryValid()) {
        return failRead("Can not read Center Frequency from spectrum analyzer.");
    }
    SetCenterFrequency(centre);
    report.Send(13, Done("ReadCenterFrequency()", static_cast<double>(centre)));
    const float span = analyzer->ReadSpan();
    if (!analyzer->IsQueryValid()) {
        return failRead("Can not read Span from spectrum analyzer.");
    }
    SetSpan(span);
    report.Send(14, Done("ReadSpan()", static_cast<double>(span)));
    const float referenceLevel = analyzer->ReadReferenceLevel();
    if (!analyzer->IsQueryValid()) {
        return failRead("Can not read Reference Level from spectrum analyzer.");
    }
    SetReferenceLevel(referenceLevel);
    report.Send(15, Done("ReadReferenceLevel()", static_cast<double>(referenceLevel)));
    const float rbw = analyzer->ReadResolution();
    if (!analyzer->IsQueryValid()) {
        return failRead("Can not read Resolution Band Width from spectrum analyzer.");
    }
    // The read-back RBW is stored here and on the analyser before the minimum check. A
    // kFailureRbwBelowMinimum failure still leaves the read-back value behind.
    SetRBW(rbw);
    analyzer->SetReadBackRbw(rbw);
    if (!analyzer->IsFrequencyAllowed(rbw)) {
        return fail(kFailureRbwBelowMinimum,
                    "The RBW selected by Analyzer is less than the supported min RBW.");
    }
    report.Send(16, Done("ReadResolution()", static_cast<double>(rbw)));

    // The count asked for comes from the span and RBW read back, not from the wanted values. The
    // wanted values may differ from what the analyser took.
    const int32_t asked = SweepPointsFor(span, rbw);
    if (asked == 0) {
        return failRead("Can not compute Sweep Points from the Span and Resolution Band Width read back.");
    }
    if (!analyzer->SetSweepPoints(asked)) {
        // The client must not go on to a scan the analyser was not set up for.
        return failSet("Can not set Sweep Points to spectrum analyzer for Spectral scan.");
    }
    report.Send(17, Done("SetSweepPoints()", static_cast<int>(asked)));

    const int32_t points = analyzer->ReadSweepPoints();
    // The points read back must lie between 1 and CDeviceManager::kTraceCapacity. Otherwise the
    // set-up fails as a read failure, and the bucket count is left unchanged.
    if (!analyzer->IsQueryValid() || points < 1 ||
        static_cast<size_t>(points) > CDeviceManager::kTraceCapacity) {
        return failRead("Can not read Sweep Points from spectrum analyzer.");
    }
    SetNumberOfFrequencyBuckets(static_cast<uint32_t>(points));
    if (wanted.useManualSweepTime != 0) {
        // The manual sweep time is clamped to the int32 maximum, so the cast below cannot turn it
        // negative.
        const uint32_t manual = std::min<uint32_t>(wanted.sweepTime, std::numeric_limits<int32_t>::max());
        if (!analyzer->SetSweepTimeMs(static_cast<int32_t>(manual))) {
            return failSet("Can not send Use Manual Sweep Time command to spectrum analyzer.");
        }
    }
    report.Send(18, Done("ReadSweepPoints()", static_cast<int>(points)));

    // Points close to those asked for are the RBW apart; otherwise the span spreads over them. One
    // point has no spacing: the RBW stands for it.
    if (points < 2 || std::llabs(static_cast<int64_t>(points) - asked) <= kPointsTolerance) {
        SetFrequencyStep(rbw);
    } else {
        SetFrequencyStep(static_cast<float>((static_cast<double>(span) - 1.0) / (points - 1)));
    }
    const int32_t sweepTime = analyzer->ReadSweepTime();
    // The range check applies only to a valid read. An invalid read falls through to the check
    // below.
    if (analyzer->IsQueryValid() && sweepTime > CSpectrumAnalyzer::kLongestSweepMs) {
        // No analyser sweeps that long: a scan would wait on a sweep that never ends as read. The
        // user is told in the set-up's box, not only in the log.
        const std::string text =
            FormatC(kSweepTimeOutOfRangeFormat, static_cast<long long>((int64_t{sweepTime} + 999) / 1000),
                    static_cast<long long>(CSpectrumAnalyzer::kLongestSweepMs / 1000));
        SetFailureCode(static_cast<int32_t>(kFailureRead));
        AddInformationMessage(1, text);
        // The overlong sweep time's own text is kept as the reason, even if the driver has logged
        // one.
        const std::lock_guard guard(m_lock);
        m_failureReason = text;
        return false;
    }
    if (!analyzer->IsQueryValid()) {
        // A sweep time the instrument could not give (SCPI's 9.9E37, no reply) is no sweep to wait for:
        // the set-up ends here with the driver's reason rather than a scan failing later without one.
        return failRead("Can not read Sweep Time from spectrum analyzer.");
    }
    // A negative sweep time is not stored, so the report below shows the sweep time kept from
    // before.
    if (sweepTime >= 0) {
        SetSweepTime(static_cast<uint32_t>(sweepTime));
    }
    report.Send(19, Done("ReadSweepTime()", static_cast<int>(GetSweepTime())));
    return true;
}

std::string SetupScan::GetFailureReason() const {
    const std::lock_guard guard(m_lock);
    return m_failureReason;
}

void SetupScan::TellWaiting(const std::string& text) const {
    // A reporter exists only while SetupInstrument runs. Text told between set-ups is dropped.
    if (CSetupStepReporter* reporter = m_activeReporter.load()) {
        reporter->SendSetupStep(CSetupStepReporter::kWaitingStep, 0, text);
    }
}

} // namespace orv
