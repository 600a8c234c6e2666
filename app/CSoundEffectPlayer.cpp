#include "app/CSoundEffectPlayer.h"

#include "app/AppResources.h"
#include "platform/log/InformationLog.h"
#include "platform/sound/WaveFile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QUrl>

#include <span>

#include <utility>

namespace orv {

namespace {

QEvent::Type PlayEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class PlayEvent final : public QEvent {
public:
    explicit PlayEvent(int32_t soundId) : QEvent(PlayEventType()), m_soundId(soundId) {}
    int32_t GetSoundId() const { return m_soundId; }

private:
    int32_t m_soundId;
};

} // namespace

const char* CSoundEffectPlayer::WaveFileOf(int32_t soundId) {
    switch (soundId) {
    case kDeviceConnectSound:
        return kSoundDeviceConnect;
    case kSetupSound:
        return kSoundSetup;
    case kScanEndSound:
        return kSoundScanEnd;
    default:
        return "";
    }
}

CSoundEffectPlayer::CSoundEffectPlayer() : m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->receiver = this;
    m_installed = std::make_unique<ScopedSoundPlayer>([mailbox = m_mailbox](int32_t soundId) {
        // Held while posting, so the receiver cannot go between the test and the post.
        std::lock_guard guard(mailbox->lock);
        if (mailbox->receiver != nullptr) {
            QCoreApplication::postEvent(mailbox->receiver, new PlayEvent(soundId));
        }
    });
}

CSoundEffectPlayer::~CSoundEffectPlayer() {
    m_installed.reset();
    std::lock_guard guard(m_mailbox->lock);
    m_mailbox->receiver = nullptr;
}

void CSoundEffectPlayer::LoadEffects() {
    if (!m_effects.empty()) {
        return;
    }
    // Without the module this stays empty; the media is looked for once per run, so asking again is cheap.
    CSoundMedia* media = GetSoundMedia();
    if (media == nullptr) {
        return;
    }
    EnsureAppResources();
    for (const int32_t id : {kDeviceConnectSound, kSetupSound, kScanEndSound}) {
        // Decoded here, at once: nothing is left loading on a thread of the sound system.
        QFile file(WaveFileOf(id));
        QByteArray bytes;
        if (file.size() <= static_cast<qint64>(kMaxWaveSampleBytes) && file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
        }
        WaveReadResult wave = ReadWaveFile(
            std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())),
            WaveFileOf(id));
        if (!wave.ok) {
            // That sound stays silent; the others play.
            AddInformationMessage(0, wave.error);
            m_effects[id] = nullptr;
            continue;
        }
        m_effects[id] = media->MakeSoundEffect(QUrl(QString("qrc") + WaveFileOf(id)), std::move(wave.sound));
    }
}

void CSoundEffectPlayer::Play(int32_t soundId) {
    if (WaveFileOf(soundId)[0] == '\0') {
        return;
    }
    ++m_playCounts[soundId];
    LoadEffects();
    // Without a sound device the effect reports an error and stays silent; nothing waits for it.
    if (const auto found = m_effects.find(soundId); found != m_effects.end() && found->second != nullptr) {
        found->second->Play();
    }
}

uint32_t CSoundEffectPlayer::GetPlayCount(int32_t soundId) const {
    const auto found = m_playCounts.find(soundId);
    return found != m_playCounts.end() ? found->second : 0;
}

const CSoundEffect* CSoundEffectPlayer::GetEffect(int32_t soundId) {
    LoadEffects();
    const auto found = m_effects.find(soundId);
    return found != m_effects.end() ? found->second.get() : nullptr;
}

bool CSoundEffectPlayer::event(QEvent* event) {
    if (event->type() == PlayEventType()) {
        Play(static_cast<PlayEvent*>(event)->GetSoundId());
        return true;
    }
    return QObject::event(event);
}

} // namespace orv
