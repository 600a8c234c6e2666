/*
 * Gives a node's settings pages a view of the probe camera through the node mediator: whether the
 * probe is being tracked, the newest captured frame, a preview painted into a rectangle and the
 * tracked marker's position.
 */
#include "dialogs/CNodeProbeCameraLayer.h"

#include "overlay/camera/CProbeMarkerTracker.h"
#include "overlay/camera/CVideoCap.h"
#include "project/nodes/QNodeMediator.h"

#include <QPainter>

namespace orv {

bool CNodeProbeCameraLayer::IsTracking() const {
    return m_mediator.HasProbeVideoTrack();
}

QImage CNodeProbeCameraLayer::GetLatestFrame() const {
    // The frame is read from the tracker's capture. An empty image stands for any of three cases:
    // no tracker, no capture, or no frame to read.
    const auto tracker = std::dynamic_pointer_cast<CProbeMarkerTracker>(m_mediator.GetProbeVideoTrack());
    QImage frame;
    if (tracker == nullptr || tracker->GetCapture() == nullptr || !tracker->GetCapture()->GetFrame(frame)) {
        return {};
    }
    return frame;
}

bool CNodeProbeCameraLayer::DrawPreview(QPainter& painter, const QRect& area) {
    // The tracker is pinned for the call: the node may stop its tracking meanwhile.
    const std::shared_ptr<CProbeVideoTrack> track = m_mediator.GetProbeVideoTrack();
    auto* preview = dynamic_cast<CProbeVideoPreview*>(track.get());
    // Without a current frame nothing is painted, and false tells the caller so.
    if (preview == nullptr || GetLatestFrame().isNull()) {
        return false;
    }
    ProbePreviewPlacement placement;
    InitProbePreviewPlacement(placement);
    // The whole area is handed to the preview, with no tint.
    preview->DrawPreview(painter, placement, area.x(), area.y(), area.width(), area.height(), 0.0F, 0.0F,
                         1.0F, 1.0F, CVideoCap::kNoTint);
    return true;
}

std::optional<QPointF> CNodeProbeCameraLayer::GetMarkerFraction() const {
    // Empty while the marker is not tracked, so callers never read an unset position.
    if (!m_mediator.IsProbeMarkerTracked()) {
        return std::nullopt;
    }
    float x = 0.0F;
    float y = 0.0F;
    m_mediator.GetProbeMarkerPosition(x, y);
    return QPointF(x, y);
}

} // namespace orv
