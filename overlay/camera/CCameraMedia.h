#pragma once

// The cameras of the media module (Qt Multimedia), which the program opens on first use. Nothing of
// Qt Multimedia shows here: the program itself does not load it.

#include "overlay/camera/CVideoFrameSource.h"
#include "overlay/camera/CameraDevices.h"

#include <memory>
#include <vector>

namespace orv {

class CCameraMedia {
public:
    // The machine's video inputs, in the order the system lists them.
    virtual std::vector<CameraDevice> ListVideoInputs() = 0;
    // A source over the Qt camera; made on the user-interface thread.
    virtual std::unique_ptr<CVideoFrameSource> MakeCameraSource() = 0;

protected:
    virtual ~CCameraMedia() = default;
};

// The module's entry: returns its one CCameraMedia, which lives as long as the process.
inline constexpr const char* kCameraMediaEntry = "OrvilantCameraMedia";
using CameraMediaEntry = CCameraMedia* (*)();

// The module's cameras; null when the module cannot be opened, which is logged once: the machine
// then has no camera to the program.
CCameraMedia* GetCameraMedia();

} // namespace orv
