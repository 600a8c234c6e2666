#pragma once

// The process's resident memory as Linux tells it in /proc/self/status, for the benchmarks' memory
// figures: one reader for all of them, so that their figures count alike.

#include <cstdint>

namespace orv::bench {

// The resident set now ("VmRSS"), in bytes; 0 when it cannot be read.
int64_t ResidentBytes();

// The resident set's high-water mark ("VmHWM") since the start or the last ResetPeakResident, in
// bytes; 0 when it cannot be read.
int64_t PeakResidentBytes();

// Starts the high-water mark again from the resident set now ("5" written to /proc/self/clear_refs).
void ResetPeakResident();

} // namespace orv::bench
