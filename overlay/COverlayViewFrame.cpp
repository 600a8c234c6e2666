/*
 * Hosts the overlay editor window: a splitter holding the units pane and the grid view. The panes
 * are built once, in the first Create, which links them to each other, the project, the owner and
 * the title before it refills the units and loads the owner's placement. The frame and its owner
 * point at each other. SetOwner and the destructor keep the owner's back-link in step, while
 * ForgetOwner drops the frame's side without calling the owner. In modal mode, Create disables the
 * main window and the destructor enables it again.
 */
#include "overlay/COverlayViewFrame.h"

#include "app/controls/CUsefulSplitterWnd.h"
#include "app/controls/ClipboardFormats.h"
#include "overlay/COverlayUnitView.h"
#include "overlay/COverlayUnitWnd.h"
#include "overlay/COverlayView.h"
#include "overlay/COverlayViewOwner.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/workspace/TfrmMainApp.h"

#include <QHBoxLayout>
#include <QPointer>

namespace orv {

COverlayViewFrame::COverlayViewFrame() : COverlayViewFrame(nullptr, std::string(), 0) {}

COverlayViewFrame::COverlayViewFrame(TfrmMainApp* project, std::string title, int32_t value)
    : m_pProject(project), m_title(std::move(title)), m_value(value) {
    // The frame deletes itself when closed, so closing runs the destructor's unlinking.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(m_title));
    m_pSplitter = new CUsefulSplitterWnd(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pSplitter);
    m_clipboard.AddFormat(kDrawModelFormat, "CF_TEXT");
    resize(kInitialWidth, kInitialHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
}

COverlayViewFrame::~COverlayViewFrame() {
    // The owner is told the frame is gone, so it keeps no pointer to a deleted frame.
    if (m_pOwner != nullptr) {
        m_pOwner->SetOverlayFrame(nullptr);
    }
    // Enables the main window again, after Create disabled it in modal mode.
    if (m_bModal) {
        if (QWidget* main = MainWindow()) {
            main->setEnabled(true);
        }
    }
    // The panes go before the owner link does: the grid view tells a spatial owner it closed.
    delete m_pSplitter;
    m_pSplitter = nullptr;
}

QWidget* COverlayViewFrame::MainWindow() const {
    // The cast yields null when the main frame is not a QWidget, and callers check for that.
    return m_pProject != nullptr ? dynamic_cast<QWidget*>(&m_pProject->GetMainFrame()) : nullptr;
}

void COverlayViewFrame::SetOwner(COverlayViewOwner* owner) {
    // The old owner is unlinked before the new one is linked, and the grid view is given the same
    // owner.
    if (m_pOwner != nullptr) {
        m_pOwner->SetOverlayFrame(nullptr);
    }
    m_pOwner = owner;
    if (m_pOwner != nullptr) {
        m_pOwner->SetOverlayFrame(this);
    }
    if (m_pOverlayView != nullptr) {
        m_pOverlayView->SetOwner(owner);
    }
}

void COverlayViewFrame::ForgetOwner() {
    m_pOwner = nullptr;
    // The grid view drops its owner as well.
    if (m_pOverlayView != nullptr) {
        m_pOverlayView->SetOwner(nullptr);
    }
}

void COverlayViewFrame::Create() {
    // Later calls skip the pane setup and only show the frame, focus the grid view and apply the
    // modal state.
    if (!m_bPanesCreated) {
        m_pUnitView = new COverlayUnitView();
        m_pOverlayView = new COverlayView();
        m_pSplitter->addWidget(m_pUnitView);
        m_pSplitter->addWidget(m_pOverlayView);
        m_pSplitter->SetColumnInfo(0, kUnitPaneWidth, 0);
        // The grid pane gets the rest of the width, clamped at 0 when the frame is narrower than
        // the units pane.
        m_pSplitter->setSizes({kUnitPaneWidth, std::max(width() - kUnitPaneWidth, 0)});
        m_pSplitter->setStretchFactor(0, 0);
        m_pSplitter->setStretchFactor(1, 1);
        m_bPanesCreated = true;

        m_pUnitView->SetFrame(this);
        m_pUnitView->SetOverlayView(m_pOverlayView);
        m_pUnitView->SetProject(m_pProject);
        m_pOverlayView->SetFrame(this);
        m_pOverlayView->SetUnitView(m_pUnitView);
        m_pOverlayView->SetOwner(m_pOwner);
        m_pOverlayView->SetProject(m_pProject);
        m_pOverlayView->SetTitle(m_title, m_value);
        // Every link is in place before the units refill and the placement loads, since both read
        // them.
        m_pUnitView->RefillUnits();
        RegisterDropTarget(*m_pOverlayView, true);
        m_pOverlayView->show();
        m_pOverlayView->LoadPlacementFromOwner();
        // The arrows move the overlay from the start, without a click on the grid first.
        setFocusProxy(m_pOverlayView);
    }
    show();
    m_pOverlayView->setFocus(Qt::OtherFocusReason);
    if (m_bModal) {
        if (QWidget* main = MainWindow()) {
            main->setEnabled(false);
        }
    }
}

void COverlayViewFrame::PrepareDragImage(const COverlayUnitWnd& unit) {
    const QImage& thumbnail = unit.GetThumbnail();
    // A null thumbnail gives an empty drag pixmap.
    m_dragImage = thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(thumbnail);
}

void COverlayViewFrame::RelayoutOverlayView() {
    // Nothing is laid out again without a view or an owner, or for a spatial-view owner.
    if (m_pOverlayView == nullptr || m_pOwner == nullptr ||
        m_pOwner->GetOverlayOwnerKind() == COverlayViewOwner::Kind::SpatialView) {
        return;
    }
    m_pOverlayView->RelayoutLater();
}

void COverlayViewFrame::ReloadPlacementLater() {
    // The QPointer lets the queued call do nothing if the frame was deleted, for example on close,
    // before the call runs.
    QPointer<COverlayViewFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self != nullptr && self->m_pOverlayView != nullptr) {
                self->m_pOverlayView->LoadPlacementFromOwner();
            }
        },
        Qt::QueuedConnection);
}

} // namespace orv
