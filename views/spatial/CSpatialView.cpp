/*
 * Shows a node's scans as a heat map, with its colour bar, tab strips, frequency list, option
 * panel and 3D view, and keeps them laid out and redrawn. Node messages reach OnMessage through
 * the message target: each picks a display mode, sets the rebuild, scan-changed and new-data flags
 * and invalidates or repaints, and paintEvent then draws through RedrawView. Spectral/spatial maps
 * are never drawn inside a paint: the paint queues a request, and the 50 ms request timer draws
 * only the last queued kind. OnSize derives the map area from the top, right and bottom margins,
 * the option panel adding its extra height. Children are placed only after OnInitialUpdate has set
 * m_bInitialised, and the destructor stops and joins the keep-alive worker before OnDestroy
 * releases the children.
 */
#include "views/spatial/CSpatialView.h"

#include "app/ArialFont.h"
#include "app/QtConversions.h"
#include "core/QOverlayOptions.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "platform/debug/DebugOutput.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/overlays/QOverlayControlList.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/windowinterfaces/QScanDataList.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialDataAtom.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralDataAtom.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "views/spectral/CSpectralView.h"
#include "views/spectral/ComponentScanSelection.h"
#include "views/spectral/ScanPointerScope.h"
#include "views/spectral/ViewOptionPanel.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <utility>

namespace orv {

// Counts the keep-alive workers running in all views: each worker adds one when it starts and
// takes one off when its loop ends.
std::atomic<int32_t> CSpatialView::s_liveWorkers{0};

namespace {

// The scan shown last by any spatial view: one value, read and written on the user-interface thread.
int32_t g_lastSpatialScanId = -1;

// Longest single wait of the worker, so a cleared m_bRunning is seen within about 100 ms even when
// no stop is requested.
constexpr std::chrono::milliseconds kWorkerWait{100};

} // namespace

// Every message the target receives is handled by OnMessage on the target's thread.
CSpatialView::CSpatialView(MessageThread& thread, QWidget* parent)
    : QWidget(parent), m_colourBar(this), m_frequencyList(this),
      m_target(thread, [this](const Message& message) { return OnMessage(message); }) {
    // Resets every cell to a default-constructed value before the view is used.
    for (CSpatialCell& cell : m_cells) {
        cell = CSpatialCell{};
    }
    // Bar and list stay hidden until OnSize of an initialised view places and shows them.
    m_colourBar.hide();
    m_frequencyList.hide();
    QPalette background = palette();
    background.setColor(QPalette::Window, ColorRefToQColor(m_crBackground));
    setPalette(background);
    // paintEvent covers the whole view itself, with m_viewImage or a fill of m_crBackground, so Qt
    // need not fill it first.
    setAutoFillBackground(false);
    // The read-out follows the pointer without a button held; the arrow keys need the keyboard.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Read once here; OnDisplayChange reads it again when the screen changes.
    ReadBytesPerPixel();
    // The timers are only configured here; OnInitialUpdate starts them, so no tick runs before the
    // 3D view and the panel exist.
    m_requestTimer.setInterval(50);
    m_trackingTimer.setInterval(200);
    QObject::connect(&m_requestTimer, &QTimer::timeout, this, [this] { OnRequestTimer(); });
    QObject::connect(&m_trackingTimer, &QTimer::timeout, this, [this] { OnTrackingTimer(); });
    // The keep-alive worker: it only waits on the request event; stopping it wakes it at once.
    m_worker = std::jthread([this](const std::stop_token& stop) {
        s_liveWorkers.fetch_add(1);
        while (m_bRunning.load() && !stop.stop_requested()) {
            m_workerEvent.Wait(kWorkerWait, stop);
        }
        s_liveWorkers.fetch_sub(1);
    });
}

// The worker's lambda uses this, so it is stopped and joined while every member still exists;
// OnDestroy then releases the children.
CSpatialView::~CSpatialView() {
    CloseOverlayEditor();
    m_bRunning = false;
    m_worker.request_stop();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // OnDestroy does nothing on a second call, so running it here is harmless if it already ran.
    OnDestroy();
}

// --- Wiring ---

void CSpatialView::AttachNode(QNodeMediator* mediator) {
    // The 3D view, once created, follows the new mediator; before then OnInitialUpdate hands it
    // m_pMediator.
    m_pMediator = mediator;
    if (m_p3DView != nullptr) {
        m_p3DView->SetMediator(mediator);
    }
    if (mediator != nullptr) {
        if (QOverlayOptions* overlay = mediator->GetOverlayOptions()) {
            // Each attach resets the node's overlay m_pictureInt to 50.
            overlay->m_pictureInt = 50;
        }
    }
}

// A second call for the same strip replaces the earlier bar, which is destroyed with its
// connection.
CTabCtrlEx& CSpatialView::CreateTabStrip(TabStrip strip) {
    std::unique_ptr<CTabCtrlEx>& slot = strip == TabStrip::BlindSpot    ? m_tabBlindSpot
                                        : strip == TabStrip::Comparison ? m_tabComparison
                                                                        : m_tabSpectralSpatial;
    // The strip stands below the header's lines: the header grows by its height once.
    if (m_tabBlindSpot == nullptr && m_tabComparison == nullptr && m_tabSpectralSpatial == nullptr) {
        m_nTopMargin += m_nTabHeight;
    }
    slot = std::make_unique<CTabCtrlEx>(this);
    slot->setObjectName(QString::number(kTabControlId));
    // The strip is the connection's context object, so destroying the strip also ends the
    // connection.
    QObject::connect(slot.get(), &QTabBar::currentChanged, slot.get(),
                     [this, strip](int index) { OnTabChange(strip, index); });
    slot->show();
    return *slot;
}

// Null for a strip not created; any value other than BlindSpot and Comparison gives the
// spectral/spatial strip.
CTabCtrlEx* CSpatialView::GetTabStrip(TabStrip strip) const {
    switch (strip) {
    case TabStrip::BlindSpot:
        return m_tabBlindSpot.get();
    case TabStrip::Comparison:
        return m_tabComparison.get();
    default:
        return m_tabSpectralSpatial.get();
    }
}

void CSpatialView::CreateFrequencyList() {
    m_frequencyList.SetOwner(this, m_pFrame);
    // Placeholder geometry; once m_bFrequencyListCreated is set, OnSize places the list against
    // the right margin.
    m_frequencyList.setGeometry(10, 10, 30, 30);
    m_bFrequencyListCreated = true;
}

void CSpatialView::OnInitialUpdate() {
    // With no maker registered no panel is made and m_pFormView stays null, which every later use
    // checks.
    if (const CFormViewSpatial::Maker& maker = CFormViewSpatial::GetMaker()) {
        MakeOptionPanel(m_pFormView, "CSpatialView", [&] { return maker(*this, this); });
    }
    m_colourBar.SetOwner(this);
    // Range 0 to 100 with position 100: through SetOverlayTransparency that position means a
    // cut-off of 0.
    m_colourBar.SetRange(0, 100);
    m_colourBar.SetPosition(100);
    m_colourBar.SetPageStep(25);
    m_colourBar.SetLineStep(1);
    m_colourBar.SetThumbStyle(4);
    m_colourBar.SetThumbSize(1, 20);
    m_colourBar.SetDisabledColour(0x007F00);
    m_colourBar.Create(QRect(0, 0, 0, 0), this);
    m_colourBar.Redraw();
    // The 3D view shares the view's message thread and starts hidden with zero size; Show3DView
    // places it over the map.
    m_p3DView = std::make_unique<C3DSpatialView>(m_target.GetThread(), this);
    m_p3DView->SetOwner(this);
    m_p3DView->SetMediator(m_pMediator);
    m_p3DView->setGeometry(0, 0, 0, 0);
    m_p3DView->hide();
    m_bInitialised = 1;
    // Posted rather than run now, so the first layout happens from the message loop with the panel
    // in place.
    PostRelayout();
    m_requestTimer.start();
    m_trackingTimer.start();
}

// Guarded so the destructor and any earlier call release the children only once; the timers stop
// first so no tick touches a child being released.
void CSpatialView::OnDestroy() {
    if (m_bDestroyed) {
        return;
    }
    m_bDestroyed = true;
    m_requestTimer.stop();
    m_trackingTimer.stop();
    m_pFormView.reset();
    m_colourBar.hide();
    m_tabSpectralSpatial.reset();
    m_frequencyList.hide();
    m_p3DView.reset();
    m_tabBlindSpot.reset();
    m_tabComparison.reset();
}

void CSpatialView::ReadBytesPerPixel() {
    const QScreen* shown = screen();
    // With no screen a depth of 32 is assumed, giving 4.
    m_nBytesPerPixel = BytesPerPixelForDepth(shown != nullptr ? shown->depth() : 32);
}

int32_t CSpatialView::BytesPerPixelForDepth(int32_t depth) {
    // The view's own images are always 32-bit; this is what the screen shows them with.
    return depth >= 24 ? 4 : std::max(depth, 0) / 8;
}

void CSpatialView::OnDisplayChange() {
    ReadBytesPerPixel();
    // A new depth means the drawn images are rebuilt, then painted at once.
    m_bRebuild = 1;
    RepaintAndUpdate();
}

bool CSpatialView::event(QEvent* event) {
    // Qt's internal screen-change event; the event still goes on to QWidget::event so normal
    // handling continues.
    if (event->type() == QEvent::ScreenChangeInternal) {
        OnDisplayChange();
    }
    return QWidget::event(event);
}

// --- Layout ---

void CSpatialView::resizeEvent(QResizeEvent* event) {
    // Base handling first, so width() and height() already hold the new size when OnSize reads
    // them.
    QWidget::resizeEvent(event);
    OnSize();
}

void CSpatialView::PostRelayout() {
    m_target.Post(kRelayoutMessage);
}

// Returns early while the width is below the current right margin, keeping the previous layout for
// a pane that narrow.
void CSpatialView::OnSize() {
    if (width() < m_nRightMargin) {
        return;
    }
    const int w = width();
    const int h = height();
    m_nClientWidth = w;
    m_nClientHeight = h;
    // No list space unless the list is allowed.
    m_nListWidth = m_bListAllowed != 0 ? ListWidth() : 0;
    m_nRightMargin = kRightMargin;
    // The panel grows where the pane is too narrow for its controls on two lines.
    m_nBottomMargin = kBottomMargin;
    if (m_pFormView != nullptr && m_pFormView->GetWidget() != nullptr) {
        m_nBottomMargin += m_pFormView->PanelExtraHeightFor(w);
    }
    if (m_bInitialised != 0) {
        if (m_pFormView != nullptr && m_pFormView->GetWidget() != nullptr) {
            // The panel fills the bottom band of the view, one pixel in from the left.
            m_pFormView->GetWidget()->setGeometry(1, h - m_nBottomMargin, w, m_nBottomMargin);
            m_pFormView->GetWidget()->show();
        }
        // The colour bar is 33 pixels wide, 3 from the right edge, between the top and bottom
        // margins.
        m_colourBar.setGeometry(w - 36, m_nTopMargin, 33, h - m_nBottomMargin - m_nTopMargin);
        m_colourBar.show();
        for (CTabCtrlEx* tabs : {m_tabBlindSpot.get(), m_tabComparison.get(), m_tabSpectralSpatial.get()}) {
            if (tabs != nullptr) {
                // Each created strip fills the band just above the top margin, as tall as
                // m_nTabHeight.
                tabs->setGeometry(1, m_nTopMargin - m_nTabHeight, w - m_nRightMargin, m_nTabHeight);
                tabs->show();
            }
        }
        if (m_bFrequencyListCreated) {
            m_frequencyList.setGeometry(w - m_nRightMargin - ListWidth(), m_nTopMargin, ListWidth(),
                                        h - m_nBottomMargin - m_nTopMargin - 1);
            // The list shows only when shown, allowed and expanded, and never over the 3D view.
            m_frequencyList.setVisible(m_bListShown != 0 && m_bListAllowed != 0 && m_bListExpanded != 0 &&
                                       m_b3DShown == 0);
        }
    }
    // Example: a 600 by 400 view with a right margin of 50, a bottom margin of 60 and a top margin
    // of 40 gives a 550 by 300 map.
    const int mapWidth = w - m_nRightMargin;
    const int mapHeight = h - m_nBottomMargin - m_nTopMargin;
    // m_bSizeChanged is only set here, never cleared; the previous sizes keep it from being set by
    // a layout that changed nothing.
    if (w != m_nPrevClientWidth || h != m_nPrevClientHeight || mapWidth != m_nPrevMapWidth ||
        mapHeight != m_nPrevMapHeight) {
        m_bSizeChanged = 1;
        m_nPrevClientWidth = w;
        m_nPrevClientHeight = h;
        m_nPrevMapWidth = mapWidth;
        m_nPrevMapHeight = mapHeight;
    }
    m_nMapWidth = mapWidth;
    m_nMapHeight = mapHeight;
    // The 3D view tracks the map area only while it is shown.
    if (m_b3DShown != 0 && m_p3DView != nullptr) {
        m_p3DView->setGeometry(0, m_nTopMargin, mapWidth, mapHeight);
        m_p3DView->show();
    }
}

void CSpatialView::InvalidateWholeView() {
    // Records which kind of invalidation was asked for last.
    m_lastInvalidation = Invalidation::WholeView;
    update();
}

void CSpatialView::InvalidateMapRect() {
    if (m_b3DShown != 0) {
        // The map lies under the 3D view, which hides it from the paint: the whole view is painted,
        // and that paint redraws the surface and the header.
        InvalidateWholeView();
        return;
    }
    m_lastInvalidation = Invalidation::MapRect;
    update(m_rcMap);
}

// update() marks the whole view and repaint() paints it at once, rather than at the next
// event-loop pass.
void CSpatialView::RepaintAndUpdate() {
    InvalidateWholeView();
    repaint();
}

// --- Public operations ---

void CSpatialView::SetFrameTitle(const std::string& text) {
    // The text is always kept; the frame's title changes only for the four scan node kinds listed.
    m_frameTitle = text;
    switch (m_nNodeKind) {
    case kTypeSpatialScanNode:
    case kTypeSpectralSpatialScanNode:
    case kTypeSpatialComparisonNode:
    case kTypeBlindSpotReductionNode:
        if (m_pFrame != nullptr) {
            m_pFrame->SetTitle(text);
        }
        break;
    default:
        break;
    }
}

void CSpatialView::SetComparisonState(int32_t state) {
    // The pane is stored first; the strip, if created, shows it through SelectQuietly.
    m_nComparisonPane = state;
    if (m_tabComparison != nullptr) {
        m_tabComparison->SelectQuietly(state);
    }
}

void CSpatialView::SetBlindSpotState(int32_t state) {
    m_nBlindSpotPane = state;
    if (m_tabBlindSpot != nullptr) {
        m_tabBlindSpot->SelectQuietly(state);
    }
}

// Uses the current scan, or with none the one PickScanData gives; true when any overlay control
// carries the scan area's overlay ID, false with no scan or no control list.
bool CSpatialView::HasOverlayPicture() {
    CScanData* scan = m_pScanData;
    if (scan == nullptr && m_pMediator != nullptr) {
        bool hint = false;
        scan = PickScanData(hint);
    }
    if (scan == nullptr || m_pOverlayControls == nullptr) {
        return false;
    }
    const uint32_t id = scan->GetScanArea().m_OverlayId;
    const auto& controls = m_pOverlayControls->GetControls();
    return std::any_of(controls.begin(), controls.end(),
                       [id](const std::unique_ptr<COverlayControl>& control) {
                           return control != nullptr && control->GetOverlayId() == id;
                       });
}

// The scan pointers are valid for one message or paint only; ScanPointerScope clears them on
// leaving, whatever the path.
void CSpatialView::ForgetScanPointers() {
    m_pScanData = nullptr;
    m_pSpatialData = nullptr;
    m_pSSData = nullptr;
    m_pHandHeldData = nullptr;
}

void CSpatialView::SelectScanData(int32_t kind) {
    if (m_pMediator == nullptr) {
        return;
    }
    // Only spectral/spatial and hand-held kinds select component data; other kinds clear only
    // m_pScanData, and without a mediator nothing changes.
    if (kind != kModeSpectralSpatial && kind != kModeHandHeld) {
        m_pScanData = nullptr;
        return;
    }
    SelectComponentScan(*m_pMediator, kind == kModeHandHeld, {m_pScanData, m_pSSData, m_pHandHeldData});
    // The per-component peak cache is the view's own: it starts again with the new data. The
    // model's derived objects stay (nothing rebuilds them yet).
    m_unitPeaks.clear();
}

// A user composite node keeps its selection in the mediator; other nodes keep it in the scan's own
// points, and null means there is no scan.
std::vector<CScanPoint>* CSpatialView::SelectedCellList() {
    if (m_pMediator != nullptr && m_nNodeKind == kTypeSpectralSpatialUserCompositeNode) {
        return &m_pMediator->GetSelectedCells();
    }
    CScanData* scan = m_pScanData;
    if (scan == nullptr && m_pMediator != nullptr) {
        bool hint = false;
        scan = PickScanData(hint);
    }
    return scan != nullptr ? &scan->m_Points : nullptr;
}

std::vector<CScanPoint>* CSpatialView::GetSelectedCellList() {
    return SelectedCellList();
}

void CSpatialView::GetSelectedCells(std::vector<CScanPoint>& out) {
    const std::vector<CScanPoint>* list = SelectedCellList();
    if (list == nullptr) {
        return;
    }
    // out is left as it was when there is no list.
    out = *list;
}

// Toggles one cell: a cell already listed is removed, any other is added, after emptying the list
// in single-cell mode. Example: list {(1,2)} in single-cell mode, toggling (3,4) gives {(3,4)};
// toggling (3,4) again gives {}.
void CSpatialView::ToggleSelectedCell(int32_t row, int32_t column) {
    std::vector<CScanPoint>* list = SelectedCellList();
    if (list == nullptr) {
        return;
    }
    const CScanPoint cell{row, column};
    auto found = std::find(list->begin(), list->end(), cell);
    if (found != list->end()) {
        list->erase(found);
        return;
    }
    if (m_bSingleCellSelect != 0) {
        list->clear();
    }
    list->push_back(cell);
}

void CSpatialView::Show3DView(bool on) {
    m_b3DShown = on ? 1 : 0;
    if (on) {
        if (m_p3DView != nullptr) {
            m_p3DView->setGeometry(0, m_nTopMargin, m_nMapWidth, m_nMapHeight);
            m_p3DView->show();
            // Sent rather than posted, so the 3D view's timer is started before Show3DView
            // returns.
            m_p3DView->GetMessageTarget().Send(C3DSpatialView::kStartTimerMessage);
        }
        m_frequencyList.hide();
        // A paint of the whole view puts the newly shown surface on the screen with the next frame
        // (the window takes the view's first frame into its picture only when it paints).
        InvalidateWholeView();
        return;
    }
    if (m_p3DView != nullptr) {
        m_p3DView->hide();
    }
    // The 2D map comes back at the current size, so it is marked for redrawing at that size.
    m_bSizeChanged = 1;
    InvalidateWholeView();
    // The list comes back only under the same conditions OnSize uses, apart from the 3D view now
    // being hidden.
    if (m_bFrequencyListCreated && m_bListShown != 0 && m_bListAllowed != 0 && m_bListExpanded != 0) {
        m_frequencyList.show();
    }
}

// A position from the bar itself leaves the bar alone; any other caller moves it to match.
void CSpatialView::SetOverlayTransparency(int32_t position, bool fromBar) {
    if (!fromBar) {
        // Bar and map agree whoever moved the cut-off.
        m_colourBar.SetPosition(position);
        m_colourBar.Invalidate();
    }
    // Example: position 70 gives a cut-off of 30; an unchanged cut-off returns at once and posts
    // nothing.
    const int32_t cutOff = 100 - position;
    if (cutOff == m_nCutOff) {
        return;
    }
    m_nCutOff = cutOff;
    // The message that shows the mode's scan again, with the new cut-off.
    static constexpr std::array<std::pair<int32_t, uint32_t>, 6> kRefreshOfMode{{
        {kModeSpatial, NodeMessage::kShowSpatialScan},
        {kModeSpectralSpatial, NodeMessage::kShowSpectralSpatialScan},
        {kModeHandHeld, NodeMessage::kShowHandHeldScan},
        {kModeLinkedSpectralSpatial, NodeMessage::kShowLinkedSpectralSpatial},
        {kModeComparison, NodeMessage::kRefreshSpatialComparison},
        {kModeBlindSpot, NodeMessage::kRefreshBlindSpotReduction},
    }};
    for (const auto& [mode, message] : kRefreshOfMode) {
        if (mode == m_nDisplayMode) {
            // wParam 0 and lParam 1 make OnMessage take the redraw-only path; a mode missing from
            // the table stores the cut-off and posts nothing.
            m_target.Post(message, 0, 1);
            return;
        }
    }
}

void CSpatialView::QueueRedraw(int32_t kind) {
    {
        // The lock guards m_requests; the event is set after the lock is released, to wake the
        // worker.
        const CriticalSectionGuard guard(m_requestLock);
        m_requests.push_back(kind);
    }
    m_workerEvent.Set();
}

size_t CSpatialView::GetQueuedRedrawCount() {
    const CriticalSectionGuard guard(m_requestLock);
    return m_requests.size();
}

// Only the last queued kind is drawn and the rest are dropped. Example: a queue of map then paint
// draws one paint.
void CSpatialView::OnRequestTimer() {
    int32_t kind = -1;
    {
        const CriticalSectionGuard guard(m_requestLock);
        if (m_requests.empty()) {
            return;
        }
        kind = m_requests.back();
        m_requests.clear();
    }
    RedrawView(nullptr, kind);
    // The flag stops paintEvent from queuing another paint request for this repaint, which would
    // otherwise redraw on every tick.
    if (kind == kRedrawPaint && m_nDisplayMode == kModeSpectralSpatial) {
        // What the tick drew for a paint goes on the screen by one more paint.
        m_bShowingTickDrawing = true;
        repaint();
        m_bShowingTickDrawing = false;
    }
}

// Draws with the flag from the previous tick, then reads it again: a track found on one tick is
// drawn from the next tick on.
void CSpatialView::OnTrackingTimer() {
    if (m_bCameraTracking != 0) {
        DrawMapLocked(nullptr, 1);
    }
    m_bCameraTracking = m_pMediator != nullptr && m_pMediator->HasProbeVideoTrack() ? 1 : 0;
}

// m_drawingLock keeps one map drawing at a time.
void CSpatialView::DrawMapLocked(QImage* target, int32_t compose) {
    const CriticalSectionGuard guard(m_drawingLock);
    DrawMap(target, compose);
}

// Nothing happens unless the list is shown; the list is filled only when the frame's spectral view
// is a CSpectralView, from the hand-held or spectral/spatial scan by display mode.
void CSpatialView::UpdateSelectedFrequencies() {
    if (m_bListShown == 0) {
        return;
    }
    QSpectralViewInterface* spectral = m_pFrame != nullptr ? m_pFrame->GetSpectralView() : nullptr;
    if (auto* view = dynamic_cast<CSpectralView*>(spectral)) {
        std::vector<_FrequencyMarkerPoint> frequencies;
        view->GetSelectedFrequencies(frequencies);
        CScanData* scan = nullptr;
        if (m_pMediator != nullptr) {
            scan = m_nDisplayMode == kModeHandHeld ? m_pMediator->GetCurrentHandHeldScanData()
                                                   : m_pMediator->GetCurrentSpectralSpatialScanData();
        }
        m_frequencyList.Fill(frequencies, scan);
    }
    m_bRebuild = 1;
    InvalidateMapRect();
}

// The spectral view reloads and relays out later, by a posted message; the map's selection is
// redrawn now.
void CSpatialView::RelayoutAndRedraw() {
    QSpectralViewInterface* spectral = m_pFrame != nullptr ? m_pFrame->GetSpectralView() : nullptr;
    if (auto* view = dynamic_cast<CSpectralView*>(spectral)) {
        view->RequestReload();
        view->GetMessageTarget().Post(CSpectralView::kRelayoutMessage);
    }
    RedrawView(nullptr, kRedrawSelection);
}

void CSpatialView::LoadLinkedSpectralSpatialScanData() {
    SelectScanData(kModeSpectralSpatial);
    m_bRebuild = 1;
}

void CSpatialView::BringFrameToTop() {
    if (m_pFrame != nullptr && m_pFrame->HasWindow()) {
        m_pFrame->BringToTop();
    }
}

// --- Messages ---

size_t CSpatialView::NodeScanCount() const {
    // Zero without a mediator, which takes the fewer-than-two-scans paths below.
    return m_pMediator != nullptr ? m_pMediator->GetScanDataCount() : 0;
}

bool CSpatialView::BothComparedScansSet() const {
    // True only when both the first and the second compared scans exist.
    return m_pMediator != nullptr && m_pMediator->GetComparedScan(true) != nullptr &&
           m_pMediator->GetComparedScan(false) != nullptr;
}

// The panel's box is clicked only while checked, so the click can only turn reposition off.
void CSpatialView::ClearReposition() {
    m_bRepositionOverlay = 0;
    if (m_pFormView != nullptr && m_pFormView->IsRepositionOverlayChecked()) {
        m_pFormView->ClickRepositionOverlay();
    }
}

// The last ID is shared by all spatial views. Example: view A shows scan 5, then view B shows scan
// 5: B is not marked changed.
void CSpatialView::NoteScanId(int32_t scanId) {
    if (scanId != g_lastSpatialScanId) {
        g_lastSpatialScanId = scanId;
        m_bScanChanged = 1;
    }
}

// Every message returns 0; a thrown exception is logged and goes no further.
int64_t CSpatialView::OnMessage(const Message& message) {
    const ScanPointerScope scope([this] { ForgetScanPointers(); });
    // Matches the post that SetOverlayTransparency makes.
    const bool redrawOnly = message.wParam == 0 && message.lParam == 1;
    // A spectral/spatial scan shown afresh: its data read again, the frequency list emptied and the
    // tab (0 the map, 1 the list) chosen without a selection message of its own.
    const auto showSpectralSpatialTab = [this](int tab) {
        m_bRebuild = 1;
        m_bScanChanged = 1;
        m_frequencyList.DeleteAllItems();
        PostRelayout();
        m_bListShown = tab;
        if (m_tabSpectralSpatial != nullptr) {
            m_tabSpectralSpatial->SelectQuietly(tab);
        }
    };
    try {
        switch (message.id) {
        case kRelayoutMessage:
            OnSize();
            break;
        case kDisplayChangeMessage:
            OnDisplayChange();
            break;
        case NodeMessage::kShowSpatialScan:
            m_nDisplayMode = kModeSpatial;
            // lParam 1 only queues a map redraw: no reselection, no flags.
            if (message.lParam == 1) {
                QueueRedraw(kRedrawMap);
                break;
            }
            // Only a list that still shows this node's scans follows the view.
            if (m_pMediator != nullptr && m_pMediator->IsScanListOwner() && m_pMediator->IsScanListFilled()) {
                m_pMediator->SelectScanInList(m_pMediator->GetDisplayedSpatialScanID());
            }
            m_bRebuild = 1;
            ClearReposition();
            if (m_pMediator != nullptr) {
                NoteScanId(m_pMediator->GetDisplayedSpatialScanID());
            }
            m_bNewData = 1;
            // With fewer than two scans the whole view is painted at once; otherwise only the map
            // is invalidated.
            if (NodeScanCount() < 2) {
                RepaintAndUpdate();
            } else {
                InvalidateMapRect();
            }
            break;
        case NodeMessage::kShowSpectralSpatialScan:
        case NodeMessage::kShowHandHeldScan: {
            const bool handHeld = message.id == NodeMessage::kShowHandHeldScan;
            m_nDisplayMode = handHeld ? kModeHandHeld : kModeSpectralSpatial;
            // Only the cut-off's own post redraws without reading the data again; the mediator's
            // posts carry the scan ID and always reselect, a live scan's included.
            if (redrawOnly) {
                // Hand-held redraws now; spectral/spatial goes through the request queue, as its
                // maps are always drawn by a tick.
                if (handHeld) {
                    RedrawView(nullptr, kRedrawMap);
                } else {
                    QueueRedraw(kRedrawMap);
                }
                break;
            }
            showSpectralSpatialTab(0);
            SelectScanData(m_nDisplayMode);
            m_bNewData = 1;
            if (handHeld || NodeScanCount() < 2) {
                RepaintAndUpdate();
            } else {
                InvalidateMapRect();
            }
            break;
        }
        case NodeMessage::kRefreshSpatial:
            // Comparison needs lParam 1 and blind-spot lParam 2; for any other lParam these nodes
            // fall back to the spatial mode.
            if (m_nNodeKind == kTypeSpatialComparisonNode && message.lParam == 1) {
                m_nDisplayMode = kModeComparison;
            } else if (m_nNodeKind == kTypeBlindSpotReductionNode && message.lParam == 2) {
                m_nDisplayMode = kModeBlindSpot;
            } else if (m_nNodeKind == kTypeSpectralSpatialScanNode ||
                       m_nNodeKind == kTypeHandHeldProbeScanNode ||
                       m_nNodeKind == kTypeSpectralSpatialUserCompositeNode) {
                // The mediator's refresh of every view: the view keeps what it shows.
            } else {
                m_nDisplayMode = kModeSpatial;
            }
            m_bRebuild = 1;
            m_bScanChanged = 1;
            RepaintAndUpdate();
            if (m_pFormView != nullptr) {
                m_pFormView->RefreshCurrentOptionTab();
            }
            break;
        case NodeMessage::kRefreshSpectralSpatial:
        case NodeMessage::kRefreshHandHeld:
            m_nDisplayMode =
                message.id == NodeMessage::kRefreshSpectralSpatial ? kModeSpectralSpatial : kModeHandHeld;
            m_bRebuild = 1;
            m_bScanChanged = 1;
            InvalidateWholeView();
            if (m_pFormView != nullptr) {
                m_pFormView->RefreshCurrentOptionTab();
            }
            break;
        case kSpatialRepaintMessage:
            // lParam 2 picks the mode from the node kind and reads the data again; any other
            // lParam redraws the map only.
            if (message.lParam == 2) {
                if (m_nNodeKind == kTypeSpatialScanNode) {
                    m_nDisplayMode = kModeSpatial;
                } else if (m_nNodeKind == kTypeSpectralSpatialScanNode) {
                    m_nDisplayMode = kModeSpectralSpatial;
                } else if (m_nNodeKind == kTypeHandHeldProbeScanNode) {
                    m_nDisplayMode = kModeHandHeld;
                }
                m_bRebuild = 1;
                m_bScanChanged = 1;
                m_bNewData = 1;
                RepaintAndUpdate();
            } else {
                RedrawView(nullptr, kRedrawMap);
            }
            break;
        case NodeMessage::kRefreshSpatialComparison:
        case NodeMessage::kRefreshBlindSpotReduction:
            m_nDisplayMode =
                message.id == NodeMessage::kRefreshSpatialComparison ? kModeComparison : kModeBlindSpot;
            // lParam 1 redraws the map now and sets no flags.
            if (message.lParam == 1) {
                RedrawView(nullptr, kRedrawMap);
                break;
            }
            m_bRebuild = 1;
            m_bScanChanged = 1;
            // With both compared scans only the map is invalidated; otherwise the whole view, as
            // the header changes too; repaint then paints at once.
            if (BothComparedScansSet()) {
                InvalidateMapRect();
            } else {
                InvalidateWholeView();
            }
            repaint();
            break;
        case NodeMessage::kShowLinkedSpectralSpatial:
            m_nDisplayMode = kModeLinkedSpectralSpatial;
            if (message.lParam == 1) {
                QueueRedraw(kRedrawMap);
                break;
            }
            // Tab 1 sets m_bListShown, so the frequency list is filled below.
            showSpectralSpatialTab(1);
            m_bNewData = 1;
            if (NodeScanCount() < 2) {
                InvalidateWholeView();
            } else {
                InvalidateMapRect();
            }
            // Levels or frequencies edited on the node's panel apply to the linked spectrum too:
            // the frame's spectral view rebuilds its points.
            if (m_pMediator != nullptr && m_pMediator->IsRangeChanged() && m_pFrame != nullptr) {
                if (auto* spectral = dynamic_cast<CSpectralView*>(m_pFrame->GetSpectralView())) {
                    spectral->RequestReload();
                }
            }
            UpdateSelectedFrequencies();
            break;
        default:
            break;
        }
    } catch (const std::exception& failure) {
        OutputDebugString(FormatC("CSpatialView: message %u: %s\n", message.id, failure.what()));
    }
    return 0;
}

// Only the strip that belongs to the node kind acts; every call, any strip or kind, ends by
// bringing the frame to the top.
void CSpatialView::OnTabChange(TabStrip strip, int index) {
    switch (m_nNodeKind) {
    case kTypeSpectralSpatialScanNode:
    case kTypeSpectralSpatialUserCompositeNode:
        if (strip == TabStrip::SpectralSpatial) {
            // Tab 1 is the frequency list, any other the map.
            m_bListShown = index == 1 ? 1 : 0;
            m_bRebuild = 1;
            if (m_bListShown == 0) {
                InvalidateMapRect();
            } else {
                UpdateSelectedFrequencies();
            }
            PostRelayout();
        }
        break;
    case kTypeSpatialComparisonNode:
        if (strip == TabStrip::Comparison) {
            m_nComparisonPane = index;
            // The overlay cell size is reset to -1 before the posted refresh redraws the pane.
            m_fOverlayCellSize = -1.0F;
            m_target.Post(NodeMessage::kRefreshSpatialComparison);
        }
        break;
    case kTypeBlindSpotReductionNode:
        if (strip == TabStrip::BlindSpot) {
            m_nBlindSpotPane = index;
            m_fOverlayCellSize = -1.0F;
            m_target.Post(NodeMessage::kRefreshBlindSpotReduction);
        }
        break;
    default:
        break;
    }
    BringFrameToTop();
}

// --- Painting ---

void CSpatialView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Without a mediator nothing is drawn; the kept image or the background alone is shown.
    if (m_pMediator != nullptr) {
        const ScanPointerScope scope([this] { ForgetScanPointers(); });
        try {
            if (m_nDisplayMode == kModeSpectralSpatial) {
                // A spectral/spatial map is drawn by the next tick, never inside the paint; the
                // repaint that puts the tick's drawing on the screen asks for none.
                if (!m_bShowingTickDrawing) {
                    // Spectral/spatial drawing is left to the request timer.
                    QueueRedraw(kRedrawPaint);
                }
            } else {
                RedrawView(nullptr, kRedrawPaint);
            }
        } catch (const std::exception& failure) {
            OutputDebugString(FormatC("CSpatialView: paint: %s\n", failure.what()));
        }
    }
    // Before any drawing the image is null and the view is filled with the background colour.
    if (m_viewImage.isNull()) {
        painter.fillRect(rect(), ColorRefToQColor(m_crBackground));
    } else {
        painter.drawImage(0, 0, m_viewImage);
    }
    // Over the kept map: the cell read-out and the zoom band, until a refresh takes them away.
    if (m_readout.shown) {
        painter.setFont(ArialFont(m_readout.fontPixels));
        painter.fillRect(m_readout.rect, ColorRefToQColor(kReadoutBackground));
        painter.setPen(Qt::black);
        painter.drawText(m_readout.rect, Qt::AlignCenter | Qt::TextSingleLine,
                         CodePageToQString(m_readout.text));
    }
    // The zoom band is drawn only while it has an area.
    if (!m_rcBand.isEmpty()) {
        painter.fillRect(m_rcBand, QColor::fromRgba(kRubberBandArgb));
    }
    // The border is the view's outermost pixel on each side.
    if (m_bBorder != 0) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
}

} // namespace orv
