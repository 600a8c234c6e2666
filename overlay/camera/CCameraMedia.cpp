/*
 * Looks up the media module's camera entry once, on the first call, and keeps what it returns, or
 * null, for the life of the process.
 */
#include "overlay/camera/CCameraMedia.h"

#include "platform/vendor/ProgramModule.h"

namespace orv {

CCameraMedia* GetCameraMedia() {
    static CCameraMedia* const media = [] {
        const auto entry =
            ProgramModuleFunction<CameraMediaEntry>(kMediaModuleFileName, kCameraMediaEntry, "Video capture");
        return entry != nullptr ? entry() : nullptr;
    }();
    return media;
}

} // namespace orv
