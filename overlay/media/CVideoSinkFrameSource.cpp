/*
 * Keeps only the newest frame the QVideoSink delivers, in a mutex-guarded slot shared with the
 * frame handler. TakeFrame hands each frame out at most once, as a QImage.
 */
#include "overlay/media/CVideoSinkFrameSource.h"

#include <QImage>
#include <QThread>
#include <QVideoSink>

#include <utility>

namespace orv {

CVideoSinkFrameSource::CVideoSinkFrameSource()
    : m_latest(std::make_shared<Latest>()), m_sink(std::make_unique<QVideoSink>()) {
    // With a direct connection, the handler runs on whichever thread emits the frame, so the mutex
    // is what separates it from TakeFrame. The captured shared_ptr keeps the slot alive for the
    // connection's life.
    QObject::connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
        [latest = m_latest](const QVideoFrame& frame) {
            const std::lock_guard<std::mutex> lock(latest->m_mutex);
            // An untaken frame is overwritten, so slow readers skip frames.
            latest->m_frame = frame;
            latest->m_bFresh = true;
        },
        Qt::DirectConnection);
}

CVideoSinkFrameSource::~CVideoSinkFrameSource() = default;

void CVideoSinkFrameSource::MoveToThread(QThread& thread) {
    m_sink->moveToThread(&thread);
}

bool CVideoSinkFrameSource::TakeFrame(QImage& frame) {
    QVideoFrame taken;
    {
        const std::lock_guard<std::mutex> lock(m_latest->m_mutex);
        // False means no new frame since the last take, and clearing the flag here stops the same
        // frame being taken twice.
        if (!std::exchange(m_latest->m_bFresh, false)) {
            return false;
        }
        taken = std::exchange(m_latest->m_frame, QVideoFrame());
    }
    // Converted outside the lock: the device never waits for it.
    frame = taken.isValid() ? taken.toImage() : QImage();
    // An invalid frame still returns true, with a null image.
    return true;
}

void CVideoSinkFrameSource::LeaveThread() {
    m_sink->moveToThread(nullptr);
}

} // namespace orv
