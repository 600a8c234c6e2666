/*
 * Looks up the media module's entry function on first call and keeps the CSoundMedia it returns,
 * or null if the entry is not found.
 */
#include "app/CSoundMedia.h"

#include "platform/vendor/ProgramModule.h"

namespace orv {

CSoundMedia* GetSoundMedia() {
    // The static is initialised once per process, safely across threads, so a failed lookup stays
    // null and is never retried.
    static CSoundMedia* const media = [] {
        const auto entry =
            ProgramModuleFunction<SoundMediaEntry>(kMediaModuleFileName, kSoundMediaEntry, "Sounds");
        return entry != nullptr ? entry() : nullptr;
    }();
    return media;
}

} // namespace orv
