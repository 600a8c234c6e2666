#pragma once

#include "overlay/camera/CVideoFrameSource.h"

#include <QVideoFrame>

#include <memory>
#include <mutex>

class QVideoSink;

namespace orv {

// A frame source over a Qt video sink: whatever writes into the sink (the Qt camera, or a test's
// fake device) delivers there, the latest frame is kept, and only the one the capture takes is
// converted to an image.
class CVideoSinkFrameSource : public CVideoFrameSource {
public:
    CVideoSinkFrameSource();
    // The sink goes last, after whatever a derived source had write into it.
    ~CVideoSinkFrameSource() override;
    CVideoSinkFrameSource(const CVideoSinkFrameSource&) = delete;
    CVideoSinkFrameSource& operator=(const CVideoSinkFrameSource&) = delete;

    void MoveToThread(QThread& thread) override;
    bool TakeFrame(QImage& frame) override;
    void LeaveThread() override;

    QVideoSink& GetSink() { return *m_sink; }

private:
    // Shared with the sink's delivery, which runs on whichever thread the device delivers on.
    struct Latest {
        std::mutex m_mutex;
        QVideoFrame m_frame;
        bool m_bFresh = false;
    };

    std::shared_ptr<Latest> m_latest;
    std::unique_ptr<QVideoSink> m_sink;
};

} // namespace orv
