#pragma once

#include "app/CSoundMedia.h"

#include <QAudioFormat>
#include <QByteArray>

#include <memory>

class QAudioSink;
class QBuffer;

namespace orv {

// A sound effect played from memory through Qt Multimedia's QAudioSink over a buffer: the samples
// were decoded by the program, so no decoding thread of the sound system is involved. The sink is
// made at the first Play and goes with the effect.
class CQtSoundEffect final : public CSoundEffect {
public:
    CQtSoundEffect(const QUrl& source, WaveSound sound);
    ~CQtSoundEffect() override;
    CQtSoundEffect(const CQtSoundEffect&) = delete;
    CQtSoundEffect& operator=(const CQtSoundEffect&) = delete;

    void Play() override;
    QUrl GetSource() const override;

private:
    void StopSink();

    QUrl m_source;
    QAudioFormat m_format;
    QByteArray m_samples;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace orv
