/*
 * Builds the client of a frame that holds either one spectral view or one spatial view. Each frame
 * type makes its view and fills an optional tab strip from the captions it was given. It then
 * wires the view to the frame's mediator, project tree and scan list, puts it in the MDI
 * sub-window, shows it and runs its initial update. DestroyClient tears the view down through
 * OnDestroy and ReleaseClient. DropTargetView offers the view for drops only when the tab settings
 * ask for it. The spatial frame also hands over the overlay controls and a drawing source for the
 * project board.
 */
#include "views/spatial/CSingleViewFrame.h"

#include "project/nodes/QNodeMediator.h"
#include "views/spatial/ProjectBoardDrawingSource.h"

#include <QMdiSubWindow>

namespace orv {

// Adds one tab per caption, in order, while the strip's signals are blocked, so no handler reacts
// to the tabs being added. The tab fonts are made only once all the tabs exist.
void FillFrameTabs(CTabCtrlEx& tabs, const std::vector<std::string>& captions) {
    const QSignalBlocker quiet(&tabs);
    for (const std::string& caption : captions) {
        tabs.addTab(QString::fromStdString(caption));
    }
    tabs.CreateTabFonts();
    // The unselected tabs greyed, so the strip reads as tabs.
    tabs.SetGreyUnselectedTabs(true);
}

// --- One spectral view ---

CSpectralSingleViewFrame::CSpectralSingleViewFrame(const QFrameRequest& request, CHalvionView& formView,
                                                   uint16_t nodeKind, QSize initialSize, QSize minimumSize,
                                                   CSpectralView::TabStrip strip, FrameTabs tabs)
    : CViewFrame(request, formView, initialSize, minimumSize), m_nNodeKind(nodeKind), m_strip(strip),
      m_tabs(std::move(tabs)) {}

// Each call makes a fresh view on the frame's thread. CreateClient stores it in m_pView, which
// owns it from then on.
std::unique_ptr<CSpectralView> CSpectralSingleViewFrame::MakeView() {
    return std::make_unique<CSpectralView>(GetThread());
}

// The view is configured before it becomes the window's widget and is shown. OnInitialUpdate runs
// only after show(), and OnViewCreated comes last, when the view is fully wired and focused.
bool CSpectralSingleViewFrame::CreateClient(QMdiSubWindow& window) {
    m_pView = MakeView();
    CSpectralView& view = *m_pView;
    view.SetBorder(false);
    view.SetNodeKind(m_nNodeKind);
    if (!m_tabs.captions.empty()) {
        FillFrameTabs(view.CreateTabStrip(m_strip), m_tabs.captions);
        view.update();
    }
    view.SetFrame(this);
    view.SetMediator(GetMediator());
    view.SetFrameObject(this);
    view.SetProjectTree(GetTree());
    view.SetScanDataList(GetScanDataList());
    view.SetReady(true);
    window.setWidget(&view);
    MoveDropTarget();
    view.show();
    view.OnInitialUpdate();
    view.setFocus();
    OnViewCreated(view);
    return true;
}

// A frame whose client was never made has nothing to tear down.
void CSpectralSingleViewFrame::DestroyClient() {
    if (m_pView == nullptr) {
        return;
    }
    m_pView->OnDestroy();
    ReleaseClient(*m_pView);
}

// Null when the tab settings do not take drops, or before CreateClient has made the view.
QWidget* CSpectralSingleViewFrame::DropTargetView() {
    return m_tabs.takesDrops ? m_pView.get() : nullptr;
}

// --- One spatial view ---

CSpatialSingleViewFrame::CSpatialSingleViewFrame(const QFrameRequest& request, CHalvionView& formView,
                                                 uint16_t nodeKind, QSize initialSize, QSize minimumSize,
                                                 CSpatialView::TabStrip strip, FrameTabs tabs)
    : CViewFrame(request, formView, initialSize, minimumSize), m_nNodeKind(nodeKind), m_strip(strip),
      m_tabs(std::move(tabs)) {}

std::unique_ptr<CSpatialView> CSpatialSingleViewFrame::MakeView() {
    return std::make_unique<CSpatialView>(GetThread());
}

// Same order as the spectral frame, but no border or ready flag is set here. The project tree
// comes from the frame's request, not from GetTree.
bool CSpatialSingleViewFrame::CreateClient(QMdiSubWindow& window) {
    m_pView = MakeView();
    CSpatialView& view = *m_pView;
    view.SetNodeKind(m_nNodeKind);
    if (!m_tabs.captions.empty()) {
        FillFrameTabs(view.CreateTabStrip(m_strip), m_tabs.captions);
        view.update();
    }
    view.SetFrame(this);
    // Hands the mediator to the 3D view too and sets the node's overlay value.
    view.AttachNode(GetMediator());
    view.SetOverlayControls(GetOverlayControls());
    // The frame outlives its view, and answers the project the view is in at each ask.
    view.SetOverlayDrawLists(MakeProjectBoardDrawingSource([this] { return GetProject(); }));
    view.SetProjectTree(GetRequest().projectTree);
    view.SetScanDataList(GetScanDataList());
    window.setWidget(&view);
    MoveDropTarget();
    view.show();
    // The second wiring: what the first one set is in force again when the view updates.
    view.AttachNode(GetMediator());
    view.OnInitialUpdate();
    view.setFocus();
    return true;
}

// A frame whose client was never made has nothing to tear down.
void CSpatialSingleViewFrame::DestroyClient() {
    if (m_pView == nullptr) {
        return;
    }
    m_pView->OnDestroy();
    ReleaseClient(*m_pView);
}

// Null when the tab settings do not take drops, or before CreateClient has made the view.
QWidget* CSpatialSingleViewFrame::DropTargetView() {
    return m_tabs.takesDrops ? m_pView.get() : nullptr;
}

} // namespace orv
