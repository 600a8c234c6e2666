#pragma once

// The probe tracker's view of its marker detection: plain frames in, fractions of the frame out.
// Nothing of OpenCV shows here, so the tracker's side of the program does not load it: the detection
// itself (CProbeMarkerDetector) lives in the probe marker module, which the program opens on first
// use.

#include <cstddef>
#include <cstdint>

namespace orv {

class CProbeMarkerDetection {
public:
    virtual ~CProbeMarkerDetection() = default;
    // One frame: 8-bit blue-green-red, 3 bytes a pixel, rows `stride` bytes apart; it is only read
    // during the call. The tracker's thread.
    virtual void ProcessFrame(const uint8_t* pixels, int32_t width, int32_t height, size_t stride) = 0;
    // The probe tip and the marker centre last published, as fractions of the frame (0 at start).
    // Any thread.
    virtual void GetMarkerPosition(float& x, float& y) const = 0;
    virtual void GetMarkerCentre(float& x, float& y) const = 0;
    // Detection attempts since a marker was last accepted; 100 at start. Any thread.
    virtual int32_t GetAttemptsSinceDetection() const = 0;
};

// The module's entry: a new detection over the process's shared dictionaries; the caller owns it.
inline constexpr const char* kProbeMarkerDetectionEntry = "OrvilantMakeProbeMarkerDetection";
using ProbeMarkerDetectionEntry = CProbeMarkerDetection* (*)();

} // namespace orv
