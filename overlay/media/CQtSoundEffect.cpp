#include "overlay/media/CQtSoundEffect.h"

#include <QAudioSink>
#include <QBuffer>

namespace orv {

CQtSoundEffect::CQtSoundEffect(const QUrl& source, WaveSound sound) : m_source(source) {
    m_format.setSampleRate(static_cast<int>(sound.sampleRate));
    m_format.setChannelCount(sound.channels);
    m_format.setSampleFormat(sound.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    m_samples = QByteArray(reinterpret_cast<const char*>(sound.samples.data()),
                           static_cast<qsizetype>(sound.samples.size()));
}

CQtSoundEffect::~CQtSoundEffect() {
    StopSink();
}

void CQtSoundEffect::StopSink() {
    if (m_sink != nullptr) {
        m_sink->stop();
        m_sink.reset();
    }
    m_buffer.reset();
}

void CQtSoundEffect::Play() {
    // A sound asked again starts over.
    StopSink();
    if (m_samples.isEmpty() || !m_format.isValid()) {
        return;
    }
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(m_samples);
    m_buffer->open(QIODevice::ReadOnly);
    // Without a sound device the sink reports an error and stays silent; nothing waits for it.
    m_sink = std::make_unique<QAudioSink>(m_format);
    QAudioSink* sink = m_sink.get();
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        // Played to the end: the device is let go at once rather than held until the next sound.
        if (state == QAudio::IdleState) {
            sink->stop();
        }
    });
    m_sink->start(m_buffer.get());
}

QUrl CQtSoundEffect::GetSource() const {
    return m_source;
}

} // namespace orv
