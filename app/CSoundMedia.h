#pragma once

// The sound effects of the media module (Qt Multimedia), which the program opens on first use.
// Nothing of Qt Multimedia shows here: the program itself does not load it.

#include <QUrl>

#include <memory>

namespace orv {

// One loaded sound; user-interface thread only.
class CSoundEffect {
public:
    virtual ~CSoundEffect() = default;
    // Starts the sound; without a sound device it stays silent and nothing waits for it.
    virtual void Play() = 0;
    virtual QUrl GetSource() const = 0;
};

class CSoundMedia {
public:
    // A sound effect loading the wave file at that address.
    virtual std::unique_ptr<CSoundEffect> MakeSoundEffect(const QUrl& source) = 0;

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
