#pragma once

// The program's own modules: shared libraries installed beside the executable that hold the parts
// over large libraries (Qt Multimedia, OpenCV), opened on first use so that start-up does not load
// those libraries. A module is found in the process first (a test or a benchmark may link it), then
// as a file beside the executable. A module that is opened stays open until the process ends.

#include <cstdint>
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

// Each module exports this entry, returning the interface version it was built with. Raise the
// constant whenever an interface a module implements or an entry's type changes: a module left from
// another build is then refused instead of having its functions called through the wrong layout.
inline constexpr uint32_t kProgramModuleInterfaceVersion = 2;
inline constexpr const char* kProgramModuleVersionEntry = "OrvilantModuleInterfaceVersion";
using ProgramModuleVersionEntry = uint32_t (*)();

// The exported function `entry` of the module file, once its interface version matches. A module is
// only looked for in the program's own folder: nothing when that folder is unknown. Thread-safe; each
// call looks again, so callers keep what they found.
ProgramModuleEntry FindProgramModuleEntry(const char* fileName, const char* entry);

// FindProgramModuleEntry as the program's parts use it: a missing entry logs "<what> unavailable:
// <reason>" and gives nullptr. Callers keep the result, so each part logs once.
void* FindProgramModuleFunction(const char* fileName, const char* entry, const char* what);
template <class Fn> Fn ProgramModuleFunction(const char* fileName, const char* entry, const char* what) {
    return reinterpret_cast<Fn>( // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        FindProgramModuleFunction(fileName, entry, what));
}

} // namespace orv
