#pragma once

// The sound effects of the media module (Qt Multimedia), which the program opens on first use.
// Nothing of Qt Multimedia shows here: the program itself does not load it. The program decodes its
// wave files itself (platform/sound/WaveFile.h) and the module plays them from memory, so no thread
// of the sound system is ever left decoding a file when the program ends.

#include "platform/sound/WaveFile.h"

#include <QUrl>

#include <memory>

namespace orv {

// One loaded sound; user-interface thread only. Destroying it stops it and frees all the sound
// system held for it.
class CSoundEffect {
public:
    virtual ~CSoundEffect() = default;
    // Starts the sound; without a sound device it stays silent and nothing waits for it.
    virtual void Play() = 0;
    virtual QUrl GetSource() const = 0;
};

class CSoundMedia {
public:
    // A sound effect playing `sound` from memory; `source` is the wave file it was read from. Nothing
    // of the sound system is made before the first Play.
    virtual std::unique_ptr<CSoundEffect> MakeSoundEffect(const QUrl& source, WaveSound sound) = 0;

protected:
    virtual ~CSoundMedia() = default;
};

// The module's entry: returns its one CSoundMedia, which lives as long as the process.
inline constexpr const char* kSoundMediaEntry = "OrvilantSoundMedia";
using SoundMediaEntry = CSoundMedia* (*)();

// The module's sounds; null when the module cannot be opened, which is logged once: the program then
// plays nothing, as on a machine without a sound device.
CSoundMedia* GetSoundMedia();

} // namespace orv
