/*
 * Makes probe marker detections through the module's entry; when there is no entry or it makes
 * nothing, it falls back to a detection that never sees a marker. A tracker pairs a shared camera
 * capture with its own detection. Unless built with Thread::kNone, it runs ProcessFrame on its own
 * thread every kFrameIntervalMs until it is destroyed. The detection's state feeds
 * GetMarkerPosition and the preview's squares. AcquireProbeMarkerTracker keeps one live tracker
 * per device path in a table of weak references, and InstallProbeMarkerTracking hands that lookup
 * to the project model.
 */
#include "overlay/camera/CProbeMarkerTracker.h"

#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"
#include "platform/vendor/ProgramModule.h"

#include <QColor>
#include <QPainter>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace orv {

namespace {

// The detection's state at start, kept: what a tracker shows without the module.
class CNoProbeMarkerDetection final : public CProbeMarkerDetection {
public:
    void ProcessFrame(const uint8_t* /*pixels*/, int32_t /*width*/, int32_t /*height*/,
                      size_t /*stride*/) override {}
    void GetMarkerPosition(float& x, float& y) const override { x = y = 0.0F; }
    void GetMarkerCentre(float& x, float& y) const override { x = y = 0.0F; }
    // 100 attempts is above kSeenAttempts, so the preview draws the points as lost.
    int32_t GetAttemptsSinceDetection() const override { return kAttemptsAtStart; }

private:
    static constexpr int32_t kAttemptsAtStart = 100;
};

} // namespace

std::unique_ptr<CProbeMarkerDetection> MakeProbeMarkerDetection() {
    // The module is looked up only once. Each later call makes a new detection through the entry,
    // one per tracker.
    static const auto entry = ProgramModuleFunction<ProbeMarkerDetectionEntry>(
        kMarkerModuleFileName, kProbeMarkerDetectionEntry, "Probe marker tracking");
    if (entry == nullptr) {
        return std::make_unique<CNoProbeMarkerDetection>();
    }
    std::unique_ptr<CProbeMarkerDetection> detection(entry());
    if (detection == nullptr) {
        // Logged only on the first failed make; each failure still gets the empty detection.
        static std::once_flag logged;
        std::call_once(logged, [] {
            AddInformationMessage(0, std::string("Probe marker tracking unavailable: ") +
                                         kMarkerModuleFileName + ": no detection made");
        });
        return std::make_unique<CNoProbeMarkerDetection>();
    }
    return detection;
}

CProbeMarkerTracker::CProbeMarkerTracker(std::shared_ptr<CVideoCap> capture, Thread thread,
                                         std::unique_ptr<CProbeMarkerDetection> detection)
    : m_capture(std::move(capture)),
      m_detector(detection != nullptr ? std::move(detection) : MakeProbeMarkerDetection()) {
    if (thread == Thread::kRun) {
        // The thread starts in the body, after every member is made. Its token is the one the
        // destructor's request_stop signals.
        m_thread = std::thread([this, stop = m_stopSource.get_token()] { ThreadLoop(stop); });
    }
}

CProbeMarkerTracker::~CProbeMarkerTracker() {
    // m_stop ends the loop at its next check, and request_stop reaches the sleep through its
    // token. The join then waits for at most the frame in progress.
    m_stop = true;
    m_stopSource.request_stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Only now may the camera close: the thread no longer reads it.
    m_capture.reset();
}

void CProbeMarkerTracker::ThreadLoop(const std::stop_token& stop) {
    while (!m_stop.load()) {
        ProcessFrame();
        ClockSleep(std::chrono::milliseconds(kFrameIntervalMs), stop);
    }
}

// Runs only while the capture reports kFrame. m_frame is reused on each step and converted to
// three-byte blue-green-red, the layout the detection is given along with its stride.
void CProbeMarkerTracker::ProcessFrame() {
    if (m_capture == nullptr || m_capture->GetState() != CVideoCap::kFrame) {
        return;
    }
    if (!m_capture->GetFrame(m_frame) || m_frame.isNull()) {
        return;
    }
    if (m_frame.format() != QImage::Format_BGR888) {
        m_frame = m_frame.convertToFormat(QImage::Format_BGR888);
    }
    m_detector->ProcessFrame(m_frame.constBits(), m_frame.width(), m_frame.height(),
                             static_cast<size_t>(m_frame.bytesPerLine()));
}

void CProbeMarkerTracker::GetMarkerPosition(float& x, float& y) const {
    m_detector->GetMarkerPosition(x, y);
}

uint32_t CProbeMarkerTracker::GetFramesSinceDetected() const {
    return static_cast<uint32_t>(m_detector->GetAttemptsSinceDetection());
}

void CProbeMarkerTracker::DrawPreview(QPainter& painter, const ProbePreviewPlacement& /*placement*/,
                                      int32_t x, int32_t y, int32_t width, int32_t height, float sx, float sy,
                                      float sw, float sh, uint32_t colour) {
    if (m_capture == nullptr ||
        m_capture->Draw(painter, x, y, width, height, sx, sy, sw, sh, colour) != CVideoCap::kFrame) {
        return;
    }
    // From 0 to 3 attempts since the last sighting, the squares are green; from 4 on, they are
    // red.
    const QColor square = QColor::fromRgba(GetFramesSinceDetected() <= kSeenAttempts ? kSeenArgb : kLostArgb);
    float probeX = 0.0F;
    float probeY = 0.0F;
    float centreX = 0.0F;
    float centreY = 0.0F;
    m_detector->GetMarkerPosition(probeX, probeY);
    m_detector->GetMarkerCentre(centreX, centreY);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    // Positions are fractions of the rectangle. At x 10 with width 200 and probeX 0.25, the tip is
    // at 60, and its square spans 4 pixels each way.
    const int32_t tipX = x + static_cast<int32_t>(w * probeX);
    const int32_t tipY = y + static_cast<int32_t>(h * probeY);
    const int32_t markX = static_cast<int32_t>(static_cast<float>(x) + w * centreX);
    const int32_t markY = static_cast<int32_t>(static_cast<float>(y) + h * centreY);
    constexpr int32_t half = kSquareSide / 2;
    painter.fillRect(tipX - half, tipY - half, kSquareSide, kSquareSide, square);
    // One square only when both fall on one pixel: two would blend to a darker one.
    if (markX != tipX || markY != tipY) {
        painter.fillRect(markX - half, markY - half, kSquareSide, kSquareSide, square);
    }
}

std::shared_ptr<CProbeMarkerTracker> AcquireProbeMarkerTracker(const std::string& path) {
    static std::map<std::string, std::weak_ptr<CProbeMarkerTracker>> trackers;
    // Expired entries are dropped first, so a path whose tracker has died gets a new one below.
    std::erase_if(trackers, [](const auto& entry) { return entry.second.expired(); });
    if (auto found = trackers.find(path); found != trackers.end()) {
        if (std::shared_ptr<CProbeMarkerTracker> live = found->second.lock()) {
            return live;
        }
    }
    std::shared_ptr<CVideoCap> capture = AcquireVideoCap(path);
    if (capture == nullptr) {
        return nullptr;
    }
    // The default Thread::kRun starts tracking at once. The table keeps only a weak reference, so
    // the tracker lives as long as its holders do.
    auto tracker = std::make_shared<CProbeMarkerTracker>(std::move(capture));
    trackers[path] = tracker;
    return tracker;
}

void InstallProbeMarkerTracking() {
    SetProbeVideoTrackAcquirer([](const std::string& path) -> std::shared_ptr<CProbeVideoTrack> {
        return AcquireProbeMarkerTracker(path);
    });
}

} // namespace orv
