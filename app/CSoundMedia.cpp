#include "app/CSoundMedia.h"

#include "platform/log/InformationLog.h"
#include "platform/vendor/ProgramModule.h"

namespace orv {

CSoundMedia* GetSoundMedia() {
    static CSoundMedia* const media = [] {
        const ProgramModuleEntry found = FindProgramModuleEntry(kMediaModuleFileName, kSoundMediaEntry);
        if (found.m_address == nullptr) {
            AddInformationMessage(0, "Sounds unavailable: " + found.m_reason);
            return static_cast<CSoundMedia*>(nullptr);
        }
        return reinterpret_cast<SoundMediaEntry>(
            found.m_address)(); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    }();
    return media;
}

} // namespace orv
