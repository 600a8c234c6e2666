#include "overlay/camera/CCameraMedia.h"

#include "platform/log/InformationLog.h"
#include "platform/vendor/ProgramModule.h"

namespace orv {

CCameraMedia* GetCameraMedia() {
    static CCameraMedia* const media = [] {
        const ProgramModuleEntry found = FindProgramModuleEntry(kMediaModuleFileName, kCameraMediaEntry);
        if (found.m_address == nullptr) {
            AddInformationMessage(0, "Video capture unavailable: " + found.m_reason);
            return static_cast<CCameraMedia*>(nullptr);
        }
        return reinterpret_cast<CameraMediaEntry>(
            found.m_address)(); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    }();
    return media;
}

} // namespace orv
