// The overlay editor's imports: a PCB or picture file, a webcam still, and a unit dropped on the view.

#include "app/stacking/WindowBesideOpener.h"
#include "overlay/COverlayView.h"

#include "app/controls/CClipboardObject.h"
#include "app/controls/ClipboardFormats.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "overlay/COverlayImport.h"
#include "overlay/COverlayImportFileChooser.h"
#include "overlay/COverlayUnitView.h"
#include "overlay/COverlayViewFrame.h"
#include "overlay/CWebcamDlg.h"
#include "project/windowinterfaces/QProjectFormView.h"
#include "project/workspace/TfrmMainApp.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

#include <optional>

namespace orv {

namespace {

// The overlay ID a drop carries.
class DroppedUnit : public CClipboardObject {
public:
    // The drop carries only the overlay ID, written and read as one unsigned 32-bit value; the
    // store and the load must stay in step with each other.
    void StoreClipboardData(QDataWriter& writer) const override { writer.WriteU32(m_overlayId); }
    void LoadClipboardData(QDataReader& reader) override { m_overlayId = reader.ReadU32(); }
    uint32_t m_overlayId = 0;
};

} // namespace

void COverlayView::ImportFile() {
    // Without a project there is nowhere to put an import, so the file chooser is not even shown;
    // a cancelled chooser leaves the optional empty and nothing changes.
    if (m_pProject == nullptr) {
        return;
    }
    COverlayImportFileRequest request;
    request.m_title = kImportTitle;
    request.m_filter = DrawingImportFilter();
    request.m_defaultExtension = kImportDefaultExtension;
    const std::optional<std::string> path = COverlayImportFileChooser::Get()->ChooseOpenFile(request, this);
    if (!path.has_value()) {
        return;
    }
    // The import keeps the window's events going while it works: the view may be gone after it.
    const QPointer<COverlayView> alive(this);
    const COverlayImport::Result result = COverlayImport::ImportFile(*m_pProject, *path, this);
    // An overlay ID of 0 is taken as nothing imported: no refill and no selection.
    if (alive.isNull() || result.m_overlayId == 0) {
        return;
    }
    m_bDropValid = false;
    // Only a newly added overlay refills the unit list and marks the project modified; an overlay
    // that was already there is just selected.
    if (result.m_added) {
        if (m_pUnitView != nullptr) {
            m_pUnitView->RefillUnits();
        }
        PostProjectModified(m_pProject->GetProjectFormView());
    }
    SelectOverlayControl(result.m_overlayId);
}

void COverlayView::ImportWebcamImage() {
    if (m_pProject == nullptr) {
        return;
    }
    // The dialog adds the snapshot and selects it here.
    CWebcamDlg dialog(*m_pProject, *this, this);
    // Placed beside the view before exec, which blocks in the dialog's own event loop until it
    // closes.
    WindowBesideOpener::Place(dialog, *this);
    dialog.exec();
}

// --- Drag and drop ---

bool COverlayView::AcceptDrag(QDropEvent& event) {
    const QMimeData* data = event.mimeData();
    // A drag is taken only when it offers the draw-model clipboard format; null mime data counts
    // as not offered.
    const bool offered = data != nullptr && data->hasFormat(ClipboardFormatMimeType(kDrawModelFormat));
    if (m_pFrame != nullptr) {
        // On every enter and move, the frame's clipboard helper learns whether that format is on
        // offer.
        m_pFrame->GetClipboardHelper().SetAnyFormatAvailable(offered);
    }
    if (offered) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.setDropAction(Qt::IgnoreAction);
        event.ignore();
    }
    return offered;
}

void COverlayView::dragEnterEvent(QDragEnterEvent* event) {
    // A drag entering again clears the flag that dragLeaveEvent set.
    m_bDragLeft = false;
    AcceptDrag(*event);
}

void COverlayView::dragMoveEvent(QDragMoveEvent* event) {
    AcceptDrag(*event);
}

void COverlayView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_bDragLeft = true;
    event->accept();
}

void COverlayView::dropEvent(QDropEvent* event) {
    DroppedUnit unit;
    // The unit is filled from the drop's data; if that fails, the drop is refused and the
    // selection stays as it was.
    if (!PasteDrawModelObjects(&unit, event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drop point is stored before SelectOverlayControl runs.
    SetDropPoint(event->position().toPoint());
    SelectOverlayControl(unit.m_overlayId);
    m_bDropValid = false;
}

} // namespace orv
