/*
 * Opens, raises and deletes the overlay editor frame of a COverlayViewOwner, and selects an
 * overlay in that frame.
 */
#include "overlay/OverlayEditorWindow.h"

#include "app/stacking/WindowBesideOpener.h"
#include "overlay/COverlayView.h"
#include "overlay/COverlayViewFrame.h"
#include "overlay/COverlayViewOwner.h"
#include "platform/ui/WaitCursor.h"

#include <QApplication>
#include <QPoint>
#include <QRect>

namespace orv {

// Returns false when the owner has no frame. A minimized frame is restored before it is raised.
bool RaiseOverlayEditor(const COverlayViewOwner& owner) {
    COverlayViewFrame* frame = owner.GetOverlayFrame();
    if (frame == nullptr) {
        return false;
    }
    if (frame->isMinimized()) {
        frame->showNormal();
    }
    frame->raise();
    frame->activateWindow();
    return true;
}

COverlayViewFrame* OpenOverlayEditorOver(QWidget& over, COverlayViewOwner& owner, TfrmMainApp* project,
                                         const std::string& title) {
    const WaitCursorGuard wait;
    auto* frame = new COverlayViewFrame(project, title, 0);
    WindowBesideOpener::Place(*frame, over);
    frame->setWindowIcon(QApplication::windowIcon());
    frame->SetOwner(&owner);
    // The frame takes the global rectangle of `over`, set after WindowBesideOpener::Place.
    frame->setGeometry(QRect(over.mapToGlobal(QPoint(0, 0)), over.size()));
    frame->Create();
    frame->raise();
    frame->activateWindow();
    // The frame is not handed to the owner's SetOverlayFrame here.
    return frame;
}

void SelectOverlayInEditor(const COverlayViewOwner& owner, uint32_t overlayId) {
    if (COverlayViewFrame* frame = owner.GetOverlayFrame()) {
        if (COverlayView* view = frame->GetOverlayView()) {
            view->SelectOverlayControl(overlayId);
        }
    }
}

void DeleteOverlayEditor(COverlayViewOwner& owner) {
    if (COverlayViewFrame* frame = owner.GetOverlayFrame()) {
        // The frame forgets its owner and the owner forgets its frame before the delete.
        frame->ForgetOwner();
        owner.SetOverlayFrame(nullptr);
        delete frame;
    }
}

} // namespace orv
