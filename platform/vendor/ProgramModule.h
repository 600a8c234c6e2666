#pragma once

// The program's own modules: shared libraries installed beside the executable that hold the parts
// over large libraries (Qt Multimedia, OpenCV), opened on first use so that start-up does not load
// those libraries. A module is found in the process first (a test or a benchmark may link it), then
// as a file beside the executable. A module that is opened stays open until the process ends.

#include <string>

namespace orv {

// The media module: cameras (device list and capture) and sound effects through Qt Multimedia.
inline constexpr const char* kMediaModuleFileName = "libOrvilantMedia.so";
// The probe marker module: the marker detection over OpenCV.
inline constexpr const char* kMarkerModuleFileName = "libOrvilantMarkers.so";

struct ProgramModuleEntry {
    // The entry's address; nullptr when the module or the entry could not be found.
    void* m_address = nullptr;
    // Why it was not found (the loader's own text), empty when it was.
    std::string m_reason;
};

// The exported function `entry` of the module file. Thread-safe; each call looks again, so callers
// keep what they found.
ProgramModuleEntry FindProgramModuleEntry(const char* fileName, const char* entry);

} // namespace orv
