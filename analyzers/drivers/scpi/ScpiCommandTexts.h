#pragma once

// The command texts of a SCPI family. The operations the families carry out alike (a set sent and
// verified, a value read back through the guarded reads) are written once in the SCPI base; a family
// gives only its texts. A text left empty keeps the interface's default for that operation, and a
// family whose instrument does an operation its own way overrides it instead.

#include <cstdint>

namespace orv {

// A command with one number in it: `before` + the number + `after`.
struct ScpiNumberCommand {
    const char* before = nullptr; // none: the family has no such command
    const char* after = "";
};

// What a sweep-time read gives when it fails: 0, the seconds as read cut to a whole number, or the
// seconds converted as on success.
enum class SweepTimeOnFailure { Zero, SecondsAsRead, Converted };

struct ScpiCommandTexts {
    // Sets, sent and verified. Frequencies in MHz and the reference level as "%f", the attenuation
    // and the sweep time (ms, also kept as the last sweep time for the poll's bound) as "%d".
    ScpiNumberCommand span{};
    ScpiNumberCommand center{};
    ScpiNumberCommand referenceLevel{};
    ScpiNumberCommand attenuation{};
    ScpiNumberCommand sweepTimeMs{};
    ScpiNumberCommand unit{}; // the unit's name in place of the number

    // Sent only when switched on (auto sweep, positive detector, a single sweep).
    const char* autoSweepOn = nullptr;
    const char* detectorPositive = nullptr;
    const char* continuousOff = nullptr;
    const char* markerCountOn = nullptr;
    const char* markerCountOff = nullptr;
    const char* markPeak = nullptr;

    // Reads: frequencies come back in Hz and are given in MHz; levels as read.
    const char* spanQuery = nullptr;
    const char* centerQuery = nullptr;
    const char* rbwQuery = nullptr;
    const char* referenceLevelQuery = nullptr;
    const char* markerQuery = nullptr;
    const char* countedMarkerQuery = nullptr; // the frequency counter's; none: the marker's own
    const char* peakLevelQuery = nullptr;
    const char* sweepTimeQuery = nullptr;
    SweepTimeOnFailure sweepTimeOnFailure = SweepTimeOnFailure::SecondsAsRead;
    const char* sweepPointsQuery = nullptr;

    // The REAL,32 trace: its query, whether the status is checked after the block, and what each
    // value is offset by.
    const char* traceQuery = nullptr;
    bool traceVerified = true;
    float traceOffset = 0.0f;
};

} // namespace orv
