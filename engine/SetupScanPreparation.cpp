// The analyser preparations the scan runners make before each scan kind.

#include "analyzers/CSpectrumAnalyzer.h"
#include "engine/CDeviceManager.h"
#include "engine/SetupScan.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>

namespace orv {

namespace {

// The same value as SetupScan::kFailureRead.
constexpr uint32_t kReadFailed = 700;
// The pause after the gated-video display goes off, and again after its triggered sweep.
constexpr std::chrono::milliseconds kGatedVideoSettle{100};

// A failed step's line is logged and kept as the preparation's reason, so the scan it ends says why.
bool Step(SetupScan& setup, bool done, const char* failureText) {
    // A null text makes a failing step silent: nothing is logged and no reason is kept. The step
    // still returns false.
    if (!done && failureText != nullptr) {
        AddInformationMessage(1, failureText);
        setup.KeepPreparationFailure(failureText);
    }
    return done;
}

std::string Lowered(std::string text) {
    // The value is cast to unsigned char because std::tolower needs a value in that range.
    // Lowering makes the sweep-mode comparisons below case-insensitive.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Every preparation works on the connected analyser under the device lock; without a device
// manager or an analyser there is nothing to prepare.
template <typename Prepare> bool WithLockedAnalyzer(CDeviceManager* devices, const Prepare& prepare) {
    if (devices == nullptr) {
        return false;
    }
    // The device lock is held for the whole preparation and released when this returns.
    const auto lock = devices->LockDevices();
    CSpectrumAnalyzer* analyzer = devices->GetAnalyzer();
    return analyzer != nullptr && prepare(analyzer);
}

} // namespace

bool SetupScan::SetupSpectralScan() {
    // The reason is cleared first, so after a failure it names this preparation's step only.
    KeepPreparationFailure(nullptr);
    return WithLockedAnalyzer(GetDeviceManager(), [&](CSpectrumAnalyzer* analyzer) {
        // The steps short-circuit, so the first failure ends the chain. Only that step logs its
        // line.
        if (!Step(*this, analyzer->SetDisplayOn(true),
                  "Can not set display on to spectrum analyzer for Spectral scan.") ||
            !Step(*this, analyzer->SetContinuousSweep(true),
                  "Can not set Single Sweep to spectrum analyzer for Spectral scan.") ||
            !Step(*this, analyzer->SetTraceFormat(),
                  "Can not set Real Format to spectrum analyzer for Spectral scan.")) {
            return false;
        }
        // The analyser's query state is checked once, after all three steps. A failed read sets
        // code 700.
        if (!analyzer->IsQueryValid()) {
            SetFailureCode(kReadFailed);
            return Step(*this, false, "Can not read data from spectrum analyzer.");
        }
        return true;
    });
}

bool SetupScan::SetupPeakScan() {
    KeepPreparationFailure(nullptr);
    return WithLockedAnalyzer(GetDeviceManager(), [&](CSpectrumAnalyzer* analyzer) {
        // No query-state check or failure code here. A failed step leaves only its logged line and
        // reason.
        return Step(*this, analyzer->SetAutoSweep(1),
                    "Can not set Auto Sweep to spectrum analyzer for Peak scans.") &&
               Step(*this, analyzer->SetInternalTriger(1),
                    "Can not set Internal Trigger to spectrum analyzer for Peak scans.") &&
               Step(*this, analyzer->SetContinuousSweep(true),
                    "Can not set Single Sweep to spectrum analyzer for Peak scans.");
    });
}

bool SetupScan::SetupSpatialScan() {
    KeepPreparationFailure(nullptr);
    return WithLockedAnalyzer(GetDeviceManager(), [&](CSpectrumAnalyzer* analyzer) {
        // "gatedvideo" gets its own fixed sequence and an empty mode gets a silent sequence. Any
        // other mode gets logged steps, with "multiplegatedsweep" ordering them differently.
        const std::string mode = Lowered(analyzer->GetSweepMode());
        const float rbw = GetRBW();
        // The product is taken in int32, so large grids do not overflow int16. For example, 200 ×
        // 200 gives 40000.
        const int32_t cells = static_cast<int32_t>(GetRows()) * static_cast<int32_t>(GetColumns());
        const int32_t gateLength = analyzer->GetGateLength(rbw);

        // The sweep covers every cell: its points, then the time those points take at the gate length.
        const auto setPoints = [&](const char* failureText) {
            if (!Step(*this, analyzer->SetSpectralSweepPoints(cells), failureText)) {
                return false;
            }
            // A negative points read is stored as 0 buckets.
            SetNumberOfFrequencyBuckets(static_cast<uint32_t>(std::max(analyzer->ReadSweepPoints(), 0)));
            return true;
        };
        const auto setTime = [&](const char* failureText) {
            const double points = GetNumberOfFrequencyBuckets();
            // For example, 200 buckets at a gate length of 50 gives 200 × 50 / 1000 = 10.0.
            const auto time = static_cast<float>(points * gateLength / 1000.0);
            if (!Step(*this, analyzer->SetSweepTimeFloat(time), failureText)) {
                return false;
            }
            SetSweepTime(static_cast<uint32_t>(std::max(analyzer->ReadSweepTime(), 0)));
            return true;
        };

        bool done = false;
        if (mode == "gatedvideo") {
            // This sequence uses 2 points and a sweep time of 0.1, leaving the bucket count and
            // sweep time unchanged. Its failures log nothing and keep no reason.
            done = analyzer->SetDisplayOn(false);
            if (done) {
                ClockSleep(kGatedVideoSettle);
                done = analyzer->SetContinuousSweep(false) && analyzer->SetInternalTriger(0) &&
                       analyzer->SetTraceFormat() && analyzer->SetSweepTimeFloat(0.1F) &&
                       analyzer->SetSweepPoints(2) && analyzer->TriggeredSweep();
            }
            if (done) {
                ClockSleep(kGatedVideoSettle);
            }
        } else if (mode.empty()) {
            // The null texts make these failures silent.
            done = analyzer->SetTraceFormat() && setPoints(nullptr) && analyzer->SetInternalTriger(0) &&
                   setTime(nullptr) && analyzer->SetContinuousSweep(false);
            if (done) {
                analyzer->WaitSettle(rbw);
            }
        } else {
            const char* format = "Can not set Real Format to spectrum analyzer for Spatial scan.";
            const char* points = "Can not set Sweep Points to spectrum analyzer for Spatial scan.";
            const char* time = "Can not set sweep time to spectrum analyzer for Spatial scan.";
            const char* single = "Can not set Single Sweep to spectrum analyzer for Spatial scan.";
            const char* trigger = "Can not set sweep points to spectrum analyzer for Spatial scan.";
            if (mode == "multiplegatedsweep") {
                // In this mode the sweep time is set before the continuous sweep, and the trigger
                // comes last. Other modes set the trigger before the sweep time.
                done = Step(*this, analyzer->SetTraceFormat(), format) && setPoints(points) &&
                       setTime(time) && Step(*this, analyzer->SetContinuousSweep(true), single) &&
                       Step(*this, analyzer->SetInternalTriger(0), trigger);
            } else {
                done = Step(*this, analyzer->SetTraceFormat(), format) && setPoints(points) &&
                       Step(*this, analyzer->SetInternalTriger(0), trigger) && setTime(time) &&
                       Step(*this, analyzer->SetContinuousSweep(true), single);
            }
            if (done) {
                analyzer->WaitSettle(rbw);
            }
        }
        if (!done) {
            return false;
        }
        // Any mode that finished its steps gets the same final check: an invalid last query sets
        // code 700.
        if (!analyzer->IsQueryValid()) {
            SetFailureCode(kReadFailed);
            return Step(*this, false, "Can not read data from spectrum analyzer.");
        }
        return true;
    });
}

void SetupScan::KeepPreparationFailure(const char* text) {
    const std::lock_guard guard(m_lock);
    // A null text clears the reason to empty.
    m_failureReason = text != nullptr ? text : "";
}

} // namespace orv
