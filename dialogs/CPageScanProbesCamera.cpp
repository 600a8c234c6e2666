// The scan probes page's camera for hand-held probe nodes: the camera choice, the node's tracking
// started and stopped from the page, the preview's refresh, the two control layouts, the focus and
// the still that becomes the node's overlay on Apply.

#include "core/QProbeScanPatternOptions.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeProbeCameraLayer.h"
#include "dialogs/CPageScanProbes.h"
#include "overlay/camera/CProbeMarkerTracker.h"
#include "overlay/camera/CVideoCap.h"
#include "overlay/camera/CameraDevices.h"
#include "platform/CLocale.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/overlays/NewOverlayId.h"
#include "project/workspace/TfrmMainApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace orv {

// Only hand-held probe nodes get camera tracking. For any other node the check box is hidden and
// m_bTrackingAtStart is cleared, so the page keeps no record of tracking having been on.
void CPageScanProbes::SetUpCamera() {
    if (m_nodeKind != kTypeHandHeldProbeScanNode) {
        m_cameraTracking->setVisible(false);
        m_bTrackingAtStart = 0;
        return;
    }
    m_cameraTracking->setVisible(true);
    FillCameraComboBox(*m_cameraList);
    const QProbeScanPatternOptions* options = GetPatternOptions();
    if (options == nullptr || !options->IsProbeCameraTracking()) {
        return;
    }
    m_cameraTracking->setChecked(true);
    // RestoreCameraTracking reads this flag to decide whether to stop the preview or bring it back
    // when the page is left.
    m_bTrackingAtStart = 1;
    if (m_cameraList->count() == 0) {
        return;
    }
    const int32_t stored = m_trackingCameraIndex;
    // A stored index that no longer fits the list falls back to the first camera. For example, a
    // stored 3 with two cameras listed selects entry 0.
    m_cameraList->setCurrentIndex(stored >= 0 && stored < m_cameraList->count() ? stored : 0);
    if (!m_pMediator->HasProbeVideoTrack()) {
        StartCameraPreview(-1);
    } else {
        // Tracking that runs already is refreshed too: its camera is the one the node opened.
        m_cameraIndex = FindCameraIndexByPath(m_pMediator->GetProbeCameraPath());
    }
}

// An index of -1 means the combo box's current entry. The entry's item data is a device index into
// the paths, and the paths are enumerated afresh on every start.
void CPageScanProbes::StartCameraPreview(int32_t index) {
    const int entry = index == -1 ? m_cameraList->currentIndex() : index;
    if (entry < 0 || entry >= m_cameraList->count()) {
        return;
    }
    // Any running preview is stopped first, so only one video track is started at a time.
    StopCameraPreview();
    m_cameraPaths.clear();
    EnumerateCameraDevicePaths(m_cameraPaths);
    const int32_t device = m_cameraList->itemData(entry).toInt();
    // The device index is checked against the fresh enumeration, so a camera that has gone away
    // starts nothing.
    if (device < 0 || static_cast<size_t>(device) >= m_cameraPaths.size()) {
        return;
    }
    m_cameraIndex = device;
    m_pMediator->StartProbeVideoTrack(m_cameraPaths[static_cast<size_t>(device)]);
    // The timer's ticks call OnCameraTimer, which redraws the grid from the live frame.
    m_cameraTimer->start(kPreviewStartMs);
}

// Does nothing without a video track. The current list entry is saved in m_savedCameraIndex for
// RestoreCameraTracking.
void CPageScanProbes::StopCameraPreview() {
    if (!m_pMediator->HasProbeVideoTrack()) {
        return;
    }
    m_savedCameraIndex = m_cameraList->currentIndex();
    if (m_cameraIndex != -1) {
        m_cameraIndex = -1;
        m_cameraTimer->stop();
        m_pMediator->StopProbeVideoTrack();
        // The grid is re-rendered without marking the page modified.
        RenderGridOnly(false);
        update();
    }
}

int CPageScanProbes::GetCameraTimerInterval() const {
    // Returns 0 while the timer is stopped.
    return m_cameraTimer->isActive() ? m_cameraTimer->interval() : 0;
}

void CPageScanProbes::OnCameraTimer() {
    if (m_cameraIndex == -1) {
        return;
    }
    if (m_pMediator->HasProbeVideoTrack()) {
        // The grid picture is rebuilt from the current frame only while a track exists. Either
        // way, only the grid rectangle is repainted.
        RenderGridOnly(false);
    }
    update(GetGridRect());
}

void CPageScanProbes::OnCameraTrackingClicked(bool checked) {
    // Every click marks the page modified, whichever way the box goes.
    SetModified(true);
    if (!checked) {
        StopCameraPreview();
        ShowArmControls();
        return;
    }
    StartCameraPreview(-1);
    ShowCameraControls();
}

void CPageScanProbes::ShowCameraControls() {
    for (QWidget* control : m_armControls) {
        control->setVisible(false);
    }
    for (QWidget* button : m_jogButtons) {
        button->setVisible(false);
    }
    // The camera options control stays hidden in this layout; only the camera list and the focus
    // controls show.
    m_cameraOptions->setVisible(false);
    for (QWidget* control : {static_cast<QWidget*>(m_cameraList), static_cast<QWidget*>(m_focusSlider),
                             static_cast<QWidget*>(m_focusValue), static_cast<QWidget*>(m_focusLabel)}) {
        control->setVisible(true);
    }
}

void CPageScanProbes::ShowArmControls() {
    for (QWidget* control : m_armControls) {
        // Arm controls and jog buttons return only when an arm is present; every camera control is
        // hidden.
        control->setVisible(IsArmPresent());
    }
    for (QWidget* button : m_jogButtons) {
        button->setVisible(IsArmPresent());
    }
    for (QWidget* control : {static_cast<QWidget*>(m_cameraList), static_cast<QWidget*>(m_cameraOptions),
                             static_cast<QWidget*>(m_focusSlider), static_cast<QWidget*>(m_focusValue),
                             static_cast<QWidget*>(m_focusLabel)}) {
        control->setVisible(false);
    }
}

void CPageScanProbes::OnCameraOptions() {
    const int entry = m_cameraList->currentIndex();
    // With no camera chosen, the user is told to pick one and nothing else happens.
    if (entry < 0) {
        ShowPrompt(kChooseCameraText, "", PromptButtons::Ok, PromptIcon::Information);
        return;
    }
    const int32_t device = m_cameraList->itemData(entry).toInt();
    // A device index past the current enumeration means the list is stale, so it is refilled and
    // the user is told.
    if (device < 0 || static_cast<size_t>(device) >= GetCameraDevicePaths().size()) {
        FillCameraComboBox(*m_cameraList);
        ShowPrompt(kCameraListRefreshedText, "", PromptButtons::Ok, PromptIcon::Information);
    }
}

// Slider position -2 selects auto focus and -1 holds manual focus where it is. Any other position
// n shows 2n percent and sends 5n as the focus, clamped to 0..255. For example, 25 shows "50%" and
// sends 125; 60 sends 255.
void CPageScanProbes::OnFocusSlider(int position) {
    if (position == -2) {
        m_focusValue->setText(QStringLiteral("Auto"));
    } else if (position == -1) {
        m_focusValue->setText(QStringLiteral("Set"));
    } else {
        m_focusValue->setText(QString::fromStdString(FormatC("%i%%", 2 * position)));
    }
    // The label above is updated even when no CProbeMarkerTracker is running, in which case
    // nothing is sent to a camera.
    const auto tracker = std::dynamic_pointer_cast<CProbeMarkerTracker>(m_pMediator->GetProbeVideoTrack());
    if (tracker == nullptr || tracker->GetCapture() == nullptr) {
        return;
    }
    CVideoCap& capture = *tracker->GetCapture();
    if (position == -2) {
        tracker->SetAutoFocus(true);
        capture.SetProperty(CVideoCap::kPropertyAutoFocus, 1.0);
    } else if (position == -1) {
        // Manual focus where the camera stands now.
        tracker->SetAutoFocus(false);
        capture.SetProperty(CVideoCap::kPropertyAutoFocus, 0.0);
    } else {
        const auto focus = static_cast<uint8_t>(std::clamp(5 * position, 0, 255));
        // Auto focus is switched off before the focus value is written.
        capture.SetProperty(CVideoCap::kPropertyAutoFocus, 0.0);
        tracker->SetFocusValue(focus);
        capture.SetProperty(CVideoCap::kPropertyFocus, focus);
    }
}

void CPageScanProbes::TakeCameraStill() {
    // A still is taken only while a track runs, while the node has no overlay yet (m_overlayId is
    // 0) and while a camera layer exists.
    if (!m_pMediator->HasProbeVideoTrack() || m_overlayId != 0 || m_nodeCameraLayer == nullptr) {
        return;
    }
    TfrmMainApp* project = GetProject();
    const QImage frame = m_nodeCameraLayer->GetLatestFrame();
    if (project == nullptr || frame.isNull()) {
        return;
    }
    // The capture's frames are blue-green-red, 3 bytes a pixel: the still keeps them so.
    const QImage still =
        frame.convertToFormat(QImage::Format_BGR888)
            .scaled(kStillWidth, kStillHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Format_BGR888 has a depth of 24 bits, giving 3 channels.
    const uint8_t channels = static_cast<uint8_t>(still.depth() / 8);
    std::vector<uint8_t> pixels;
    const auto rowBytes = static_cast<size_t>(kStillWidth) * channels;
    pixels.reserve(rowBytes * kStillHeight);
    // Rows are copied one at a time because QImage pads each scanline to a 4-byte boundary.
    // Copying only rowBytes per row drops that padding.
    for (int y = 0; y < kStillHeight; ++y) {
        const uchar* line = still.constScanLine(y);
        pixels.insert(pixels.end(), line, line + rowBytes);
    }
    auto control = std::make_unique<COverlayControl>();
    control->SetSourceKind(COverlayControl::kPixelImage);
    const uint32_t id = MakeNewOverlayId(project->GetOverlayControls());
    control->SetOverlayId(id);
    // If the pixels are refused, the control is discarded and no id is kept.
    if (!control->SetPixels(pixels.data(), kStillWidth, kStillHeight, channels)) {
        return;
    }
    // The project's overlay list takes ownership of the control.
    project->GetOverlayControls().Add(std::move(control), false);
    m_overlayId = id;
    // The new overlay starts at 50 opacity, with no offset, unit scale and no flags. The draw list
    // and the cached bitmap are emptied as well.
    m_opacity = 50;
    m_offsetX = 0.0F;
    m_offsetY = 0.0F;
    m_scaleX = 1.0F;
    m_scaleY = 1.0F;
    m_pictureFlags = {0, 0, 0};
    m_drawList.Clear();
    m_overlayBitmap = QImage();
}

void CPageScanProbes::RestoreCameraTracking() {
    if (m_nodeKind != kTypeHandHeldProbeScanNode) {
        return;
    }
    // Tracking goes back to how it stood at setup. It is stopped if it was off. It is restarted on
    // the saved camera if it was on and no track runs now.
    if (m_bTrackingAtStart == 0) {
        StopCameraPreview();
    } else if (!m_pMediator->HasProbeVideoTrack() && m_savedCameraIndex != -1) {
        StartCameraPreview(m_savedCameraIndex);
    }
    // The timer is stopped in every case for hand-held nodes.
    m_cameraTimer->stop();
}

} // namespace orv
