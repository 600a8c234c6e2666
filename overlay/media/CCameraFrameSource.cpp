/*
 * Opens a camera by its index among Qt's video inputs and picks the offered format nearest the
 * wanted size and rate. It then connects the camera's error and active signals to the caller's
 * events and routes frames into the base class's sink. The session and camera are children of
 * m_objects, so they change threads and are destroyed together. SetProperty maps the two focus
 * properties onto QCamera focus modes, and only after Start has made a camera.
 */
#include "overlay/media/CCameraFrameSource.h"

#include "overlay/camera/CVideoCap.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace orv {
namespace {

// Gives how far 15 fps lies outside the format's range. A 24–30 range gives 9, a 5–10 range gives
// 5, and a 10–30 range gives 0.
float FrameRateDistance(const CCameraFrameSource::Format& format) {
    const float wanted = CCameraFrameSource::kFramesPerSecond;
    if (wanted < format.m_minFrameRate) {
        return format.m_minFrameRate - wanted;
    }
    if (wanted > format.m_maxFrameRate) {
        return wanted - format.m_maxFrameRate;
    }
    return 0.0F;
}

} // namespace

CCameraFrameSource::CCameraFrameSource() = default;

// The session goes before the camera (its first child), the camera then closes the device.
CCameraFrameSource::~CCameraFrameSource() = default;

// Ties keep the earlier index, because only a strictly smaller distance replaces the best. For
// example, 1280x720 scores 480+120=600 and 640x480 scores 160+120=280, so 640x480 wins. An 800x600
// at 30 fps (rate distance 15) still beats any other size at 15 fps.
int32_t CCameraFrameSource::ChooseNearestFormat(const std::vector<Format>& formats) {
    int32_t best = -1;
    int64_t bestSizeDistance = std::numeric_limits<int64_t>::max();
    float bestRateDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < formats.size(); ++i) {
        const QSize size = formats[i].m_resolution;
        // The differences are taken in 64 bits, so extreme reported sizes cannot overflow int.
        const int64_t sizeDistance = std::llabs(static_cast<int64_t>(size.width()) - kFrameWidth) +
                                     std::llabs(static_cast<int64_t>(size.height()) - kFrameHeight);
        const float rateDistance = FrameRateDistance(formats[i]);
        if (sizeDistance < bestSizeDistance ||
            (sizeDistance == bestSizeDistance && rateDistance < bestRateDistance)) {
            best = static_cast<int32_t>(i);
            bestSizeDistance = sizeDistance;
            bestRateDistance = rateDistance;
        }
    }
    return best;
}

void CCameraFrameSource::Start(int32_t deviceIndex, VideoSourceEvents events) {
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    // An index out of range reports failure at once, and nothing is created on this call.
    if (deviceIndex < 0 || deviceIndex >= devices.size()) {
        events.m_failed();
        return;
    }
    const QCameraDevice& device = devices[deviceIndex];
    m_objects = std::make_unique<QObject>();
    m_session = new QMediaCaptureSession(m_objects.get());
    m_camera = new QCamera(device, m_objects.get());

    const QList<QCameraFormat> offered = device.videoFormats();
    std::vector<Format> formats;
    formats.reserve(static_cast<size_t>(offered.size()));
    for (const QCameraFormat& format : offered) {
        formats.push_back({format.resolution(), format.minFrameRate(), format.maxFrameRate()});
    }
    // When the device offers no formats, -1 comes back and the camera keeps its own default
    // format.
    if (const int32_t chosen = ChooseNearestFormat(formats); chosen >= 0) {
        m_camera->setCameraFormat(offered[chosen]);
    }

    // The lambdas copy the callbacks, and m_objects is the context, so the connections end when
    // m_objects is destroyed.
    QObject::connect(m_camera, &QCamera::errorOccurred, m_objects.get(),
                     [failed = events.m_failed](QCamera::Error error, const QString& /*text*/) {
                         if (error != QCamera::NoError) {
                             failed();
                         }
                     });
    QObject::connect(m_camera, &QCamera::activeChanged, m_objects.get(),
                     [opened = events.m_opened, stopped = events.m_stopped](bool active) {
                         if (active) {
                             opened();
                         } else {
                             stopped();
                         }
                     });
    // The camera and sink are attached before start, so the first frames already reach the sink.
    m_session->setCamera(m_camera);
    m_session->setVideoSink(&GetSink());
    m_camera->start();
}

bool CCameraFrameSource::SetProperty(int32_t property, double value) {
    if (m_camera == nullptr) {
        return false;
    }
    if (property == CVideoCap::kPropertyAutoFocus) {
        // Any nonzero value means auto-focus on.
        const QCamera::FocusMode mode = value != 0.0 ? QCamera::FocusModeAuto : QCamera::FocusModeManual;
        if (!m_camera->isFocusModeSupported(mode)) {
            return false;
        }
        m_camera->setFocusMode(mode);
        return true;
    }
    if (property == CVideoCap::kPropertyFocus) {
        if (!m_camera->isFocusModeSupported(QCamera::FocusModeManual)) {
            return false;
        }
        // The value is divided by 250 and clamped to Qt's 0–1 focus distance: 125 gives 0.5, 300
        // gives 1, and a negative value gives 0. Manual mode is set first because the distance
        // applies only in that mode.
        constexpr double kNearestFocus = 250.0;
        m_camera->setFocusMode(QCamera::FocusModeManual);
        m_camera->setFocusDistance(static_cast<float>(std::clamp(value / kNearestFocus, 0.0, 1.0)));
        return true;
    }
    return false;
}

// The session and camera are detached from any thread before the base class detaches the sink.
void CCameraFrameSource::LeaveThread() {
    if (m_objects) {
        m_objects->moveToThread(nullptr);
    }
    CVideoSinkFrameSource::LeaveThread();
}

} // namespace orv
