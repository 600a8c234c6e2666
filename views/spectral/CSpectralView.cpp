/*
 * Draws spectra in a scroll area whose viewport holds an option panel, up to three tab strips and
 * a zoom scroll bar, and turns node messages, tab changes, mouse and key events into reloads and
 * redraws. Node messages reach OnMessage through m_target. It sets the display mode and m_bReload,
 * in some cases loads the trace at once, and posts a relayout. That relayout, like a resize or a
 * scroll, runs OnSize, which places the child widgets, keeps an off-screen plot image sized to the
 * area and renders into it. The paint event then draws the view through PaintView. Each entry
 * point wraps its work in a ScanPointerScope given ForgetScanPointers and catches exceptions into
 * ReportFailure.
 */
#include "views/spectral/CSpectralView.h"

#include "app/QtConversions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "platform/debug/DebugOutput.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/windowinterfaces/QScanDataList.h"
#include "project/workspace/CViewTree.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "views/spectral/ComponentScanSelection.h"
#include "views/spectral/QLinkedSpatialPane.h"
#include "views/spectral/ScanPointerScope.h"
#include "views/spectral/ViewOptionPanel.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <exception>

namespace orv {

// Messages posted to m_target are handled by OnMessage.
CSpectralView::CSpectralView(MessageThread& thread, QWidget* parent)
    : QAbstractScrollArea(parent), m_scrollBar(nullptr),
      m_target(thread, [this](const Message& message) { return OnMessage(message); }) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport fills itself with the plot background, so a view with no mediator shows only
    // that colour.
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, ColorRefToQColor(m_crBackground));
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    m_scrollBar.SetBrush(QBrush(ColorRefToQColor(0xFF0000)));
    m_scrollBar.SetColour(0xFF0000);
    // The read-out follows the mouse without a button held; keys reach the view once clicked.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The default menu runner shows the menu modally at the given screen point. It is held in a
    // member so it can be replaced.
    m_menuRunner = [](QMenu& menu, const QPoint& globalPoint) { return menu.exec(globalPoint); };
    // The zoom scroll bar's actions map onto the view's scroll codes, and the slider position goes
    // with them. Actions not listed return without scrolling.
    QObject::connect(&m_scrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        ScrollCode code = ScrollCode::EndScroll;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            code = ScrollCode::LineLeft;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            code = ScrollCode::LineRight;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = ScrollCode::PageLeft;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = ScrollCode::PageRight;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = ScrollCode::Left;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = ScrollCode::Right;
            break;
        case QAbstractSlider::SliderMove:
            code = ScrollCode::ThumbTrack;
            break;
        default:
            return;
        }
        const ScanPointerScope scope([this] { ForgetScanPointers(); });
        try {
            OnZoomScroll(code, m_scrollBar.sliderPosition());
        } catch (const std::exception& failure) {
            ReportFailure("scroll", failure, true);
        }
    });
}

// OnDestroy checks m_bDestroyed, so destruction after an earlier OnDestroy does nothing more.
CSpectralView::~CSpectralView() {
    OnDestroy();
}

// Making a strip again replaces the old one in its slot. The header grows by the tab height only
// for the first strip the view makes.
CTabCtrlEx& CSpectralView::CreateTabStrip(TabStrip strip) {
    std::unique_ptr<CTabCtrlEx>& slot = strip == TabStrip::Overlay      ? m_tabOverlay
                                        : strip == TabStrip::Comparison ? m_tabComparison
                                                                        : m_tabComposite;
    // The strip stands below the header's lines: the header grows by its height once.
    if (m_tabOverlay == nullptr && m_tabComparison == nullptr && m_tabComposite == nullptr) {
        m_nHeaderHeight += m_nTabHeight;
    }
    slot = std::make_unique<CTabCtrlEx>(viewport());
    slot->setObjectName(QString::number(kTabControlId));
    // The strip itself is the connection's context, so the handler goes away with the strip.
    QObject::connect(slot.get(), &QTabBar::currentChanged, slot.get(),
                     [this, strip](int index) { OnTabChange(strip, index); });
    slot->show();
    return *slot;
}

// Any value other than Overlay or Comparison gives the composite strip, as in CreateTabStrip. The
// result is null when that strip was never made.
CTabCtrlEx* CSpectralView::GetTabStrip(TabStrip strip) const {
    switch (strip) {
    case TabStrip::Overlay:
        return m_tabOverlay.get();
    case TabStrip::Comparison:
        return m_tabComparison.get();
    default:
        return m_tabComposite.get();
    }
}

// The option panel is made only when a maker has been installed. The scroll bar's geometry set
// here is replaced by OnSize, and its 0 to 100 range is the percentage that OnSize writes into it.
void CSpectralView::OnInitialUpdate() {
    m_nMinWidth = kMinWidth;
    m_nMinHeight = kMinHeight;
    if (const CFormViewSpectral::Maker& maker = CFormViewSpectral::GetMaker()) {
        MakeOptionPanel(m_pFormView, "CSpectralView", [&] { return maker(*this, viewport()); });
    }
    m_scrollBar.setParent(viewport());
    m_scrollBar.setOrientation(Qt::Horizontal);
    m_scrollBar.setGeometry(5, 5, 95, 25);
    m_scrollBar.setRange(0, 100);
    m_scrollBar.setPageStep(2);
    m_scrollBar.setValue(10);
    m_scrollBar.hide();
    // The first layout runs later, when the posted message is handled.
    PostRelayout();
}

// m_bDestroyed makes a second call return at once. The panel is released before the tab strips.
void CSpectralView::OnDestroy() {
    if (m_bDestroyed) {
        return;
    }
    m_bDestroyed = true;
    m_pFormView.reset();
    m_scrollBar.hide();
    m_tabComposite.reset();
    m_tabComparison.reset();
    m_tabOverlay.reset();
}

// Layout is deferred: each post makes OnMessage run OnSize once.
void CSpectralView::PostRelayout() {
    m_target.Post(kRelayoutMessage);
}

// Clears the five cached scan pointers, none of which the view owns.
void CSpectralView::ForgetScanPointers() {
    m_pScanData = nullptr;
    m_pSpectralData = nullptr;
    m_pSSData = nullptr;
    m_pHandHeldData = nullptr;
    m_pSecondData = nullptr;
}

// Every failure goes to debug output. Only failures during a user action also show an error
// prompt.
void CSpectralView::ReportFailure(const char* where, const std::exception& failure, bool userAction) {
    OutputDebugString(FormatC("CSpectralView: %s: %s\n", where, failure.what()));
    if (userAction) {
        ShowPrompt(failure.what(), "", PromptButtons::Ok, PromptIcon::Error);
    }
}

QSpectralDisplayOptions* CSpectralView::NodeOptions() const {
    return m_pMediator != nullptr ? m_pMediator->GetSpectralDisplayOptions() : nullptr;
}

// The correction setting comes from the preferences node's options, not from this view's node.
bool CSpectralView::CorrectionPreference() const {
    if (m_pMediator == nullptr) {
        return false;
    }
    QNodeMediator* preferences = m_pMediator->GetPreferencesMediator();
    QSpectralDisplayOptions* options =
        preferences != nullptr ? preferences->GetSpectralDisplayOptions() : nullptr;
    return options != nullptr && options->IsFieldStrengthCorrection();
}

// An amplitude unit of 1, or no node options at all, means dBuV. Any other value means dBm.
int CSpectralView::DisplayUnit() const {
    const QSpectralDisplayOptions* options = NodeOptions();
    const uint32_t unit = options != nullptr ? options->GetAmplitudeUnit() : 1U;
    return unit == 1U ? kAmplitudeUnitDbuV : kAmplitudeUnitDbm;
}

void CSpectralView::BringFrameToTop() {
    if (m_pFrame != nullptr && m_pFrame->HasWindow()) {
        m_pFrame->BringToTop();
    }
}

// --- Public operations ---

void CSpectralView::SetScanTitle(const std::string& title) {
    // Only the listed spectral node kinds set the frame title; other kinds leave it unchanged.
    switch (m_nNodeKind) {
    case kTypeSpectralScanNode:
    case kTypeSpectralSpatialScanNode:
    case kTypeSpectralSpatialUserCompositeNode:
    case kTypeSpectralComparisonNode:
    case kTypeSpectralOverlayNode:
    case kTypeSpectralSpatialScriptingModuleNode:
        if (m_pFrame != nullptr) {
            m_pFrame->SetTitle(title);
        }
        break;
    default:
        break;
    }
}

// The tab is stored even when the strip does not exist yet. An existing strip is set through
// SelectQuietly rather than by a user tab change.
void CSpectralView::SetComparisonState(int32_t state) {
    m_nComparisonTab = state;
    if (m_tabComparison != nullptr) {
        m_tabComparison->SelectQuietly(state);
    }
}

void CSpectralView::SetOverlayState(int32_t state) {
    m_nOverlayTab = state;
    if (m_tabOverlay != nullptr) {
        m_tabOverlay->SelectQuietly(state);
    }
}

// The general and the spectral/spatial pointers both take the mediator's current scan. The result
// is false when there is none.
bool CSpectralView::ShowSpectralSpatialScanData() {
    if (m_pMediator == nullptr) {
        return false;
    }
    m_pSSData = m_pMediator->GetCurrentSpectralSpatialScanData();
    m_pScanData = m_pSSData;
    return m_pSSData != nullptr;
}

// The hand-held data also serves as the spectral/spatial data, so code that reads m_pSSData sees
// it.
bool CSpectralView::ShowHandHeldProbeScanData() {
    if (m_pMediator == nullptr) {
        return false;
    }
    m_pHandHeldData = m_pMediator->GetCurrentHandHeldScanData();
    m_pSSData = m_pHandHeldData;
    m_pScanData = m_pHandHeldData;
    return m_pHandHeldData != nullptr;
}

// A user composite is shown the same way as a spectral/spatial scan.
bool CSpectralView::ShowUserCompositeScanData() {
    return ShowSpectralSpatialScanData();
}

void CSpectralView::ActivateView() {
    if (m_pMediator == nullptr) {
        return;
    }
    // The tree selection moves to this view's node only when another item, or no item, is
    // selected.
    if (m_pProjectTree != nullptr) {
        CTreeItem* item = m_pProjectTree->GetSelectedItem();
        if (item == nullptr || m_pProjectTree->GetItemMediator(item) != m_pMediator) {
            m_pProjectTree->SelectNode(*m_pMediator);
        }
    }
    m_pMediator->SelectScanInList(m_pMediator->GetDisplayedScanID());
    BringFrameToTop();
}

void CSpectralView::SelectComponentScanData(int32_t mode) {
    if (m_pMediator == nullptr) {
        return;
    }
    // Only the spectral/spatial and hand-held modes have component data. Any other mode just drops
    // the current scan pointer, unless there is no mediator.
    if (mode != kModeSpectralSpatial && mode != kModeHandHeld) {
        m_pScanData = nullptr;
        return;
    }
    SelectComponentScan(*m_pMediator, mode == kModeHandHeld, {m_pScanData, m_pSSData, m_pHandHeldData});
    // The per-view spectrum objects of the data and the drawn marks of its cells belong to the
    // spectral/spatial spectrum view, which rebuilds them; the model's own objects stay.
}

// --- Messages ---

int64_t CSpectralView::OnMessage(const Message& message) {
    const ScanPointerScope scope([this] { ForgetScanPointers(); });
    // LoadTraceData fills needsData, but this handler does not use it.
    bool needsData = false;
    try {
        // Every case sets the mode and m_bReload for the next render. The show cases and the
        // comparison and overlay refreshes also load the trace at once; the other cases only post
        // the relayout.
        switch (message.id) {
        case kRelayoutMessage:
            OnSize();
            break;
        case NodeMessage::kShowSpectralScan:
            if (m_pMediator != nullptr) {
                m_pMediator->SelectLiveScanInList(m_pMediator->GetDisplayedSpectralScanID());
            }
            m_bReload = 1;
            m_nDisplayMode = kModeSpectral;
            LoadTraceData(true, needsData);
            PostRelayout();
            break;
        case NodeMessage::kShowSpectralSpatialScan:
        case NodeMessage::kShowHandHeldScan: {
            // The mediator's wParam is the scan ID (from 1): the component data is always chosen
            // again, a live scan included.
            const bool handHeld = message.id == NodeMessage::kShowHandHeldScan;
            m_bReload = 1;
            // A newly shown scan starts on the first composite tab.
            m_nCompositeTab = 0;
            if (m_tabComposite != nullptr) {
                m_tabComposite->SelectQuietly(0);
            }
            m_nDisplayMode = handHeld ? kModeHandHeld : kModeSpectralSpatial;
            SelectComponentScanData(m_nDisplayMode);
            LoadTraceData(true, needsData);
            PostRelayout();
            break;
        }
        case NodeMessage::kRefreshSpectral:
            m_bReload = 1;
            m_nDisplayMode = m_nNodeKind == kTypeSpectralComparisonNode ? kModeComparison
                             : m_nNodeKind == kTypeSpectralOverlayNode  ? kModeOverlay
                                                                        : kModeSpectral;
            PostRelayout();
            break;
        case NodeMessage::kRefreshSpectralSpatial:
            m_bReload = 1;
            m_nDisplayMode = kModeSpectralSpatial;
            PostRelayout();
            break;
        case NodeMessage::kRefreshHandHeld:
            m_bReload = 1;
            m_nDisplayMode = kModeHandHeld;
            PostRelayout();
            break;
        case NodeMessage::kRefreshSpectralComparison:
            m_nDisplayMode = kModeComparison;
            m_bReload = 1;
            LoadTraceData(true, needsData);
            PostRelayout();
            break;
        case NodeMessage::kRefreshSpectralOverlay:
            m_nDisplayMode = kModeOverlay;
            m_bReload = 1;
            LoadTraceData(true, needsData);
            PostRelayout();
            break;
        case NodeMessage::kShowScripting:
            m_nDisplayMode = kModeScripting;
            m_bReload = 1;
            PostRelayout();
            break;
        case NodeMessage::kShowLinkedSpectralSpatial: {
            m_bReload = 1;
            // The linked view uses the third composite tab. It asks the frame's spatial view to
            // load the linked data only when that view is a linked spatial pane.
            m_nCompositeTab = 2;
            if (m_tabComposite != nullptr) {
                m_tabComposite->SelectQuietly(2);
            }
            QSpatialViewInterface* spatial = m_pFrame != nullptr ? m_pFrame->GetSpatialView() : nullptr;
            if (auto* pane = dynamic_cast<QLinkedSpatialPane*>(spatial)) {
                pane->LoadLinkedSpectralSpatialScanData();
            }
            m_nDisplayMode = kModeLinkedSpectralSpatial;
            PostRelayout();
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& failure) {
        ReportFailure("message", failure, false);
    }
    // Always returns 0. A failure here is reported without a prompt.
    return 0;
}

// A tab change counts only on the strip that belongs to the node kind. Composite tabs set the
// reload and relay out directly, while comparison and overlay tabs post their refresh message so
// that OnMessage reloads the trace.
void CSpectralView::OnTabChange(TabStrip strip, int index) {
    switch (m_nNodeKind) {
    case kTypeSpectralSpatialScanNode:
    case kTypeSpectralSpatialUserCompositeNode:
        if (strip == TabStrip::Composite) {
            m_nCompositeTab = index;
            m_bReload = 1;
            PostRelayout();
        }
        break;
    case kTypeSpectralComparisonNode:
        if (strip == TabStrip::Comparison) {
            m_nComparisonTab = index;
            m_target.Post(NodeMessage::kRefreshSpectralComparison);
        }
        break;
    case kTypeSpectralOverlayNode:
        if (strip == TabStrip::Overlay) {
            m_nOverlayTab = index;
            m_target.Post(NodeMessage::kRefreshSpectralOverlay);
        }
        break;
    default:
        break;
    }
    // The frame comes to the top on every tab change, whether or not the change was used.
    BringFrameToTop();
}

// --- Layout ---

void CSpectralView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    OnSize();
}

// OnSize reads the scroll bar values itself, so the offsets passed in are not needed.
void CSpectralView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    OnSize();
}

namespace {

// Turns the buttons held, and the Shift and Control modifiers, into the view's flag bits.
uint32_t MouseFlags(const QMouseEvent& event) {
    uint32_t flags = 0;
    flags |= (event.buttons() & Qt::LeftButton) != 0 ? CSpectralView::kMouseLeft : 0U;
    flags |= (event.buttons() & Qt::RightButton) != 0 ? CSpectralView::kMouseRight : 0U;
    flags |= (event.modifiers() & Qt::ShiftModifier) != 0 ? CSpectralView::kMouseShift : 0U;
    flags |= (event.modifiers() & Qt::ControlModifier) != 0 ? CSpectralView::kMouseControl : 0U;
    return flags;
}

} // namespace

bool CSpectralView::viewportEvent(QEvent* event) {
    // Painting is done here and reported as handled, so the base class never paints the viewport.
    // With no mediator only the background shows.
    if (event->type() == QEvent::Paint) {
        QPainter painter(viewport());
        if (m_pMediator != nullptr) {
            const ScanPointerScope scope([this] { ForgetScanPointers(); });
            m_bPainting = true;
            try {
                PaintView(painter);
            } catch (const std::exception& failure) {
                ReportFailure("paint", failure, false);
            }
            m_bPainting = false;
        }
        return true;
    }
    // The mouse slots take client coordinates and the mouse flags; each event picks the shown scan
    // again.
    auto handle = [&](const char* where, bool userAction, const std::function<void()>& handler) {
        const ScanPointerScope scope([this] { ForgetScanPointers(); });
        try {
            handler();
        } catch (const std::exception& failure) {
            ReportFailure(where, failure, userAction);
        }
    };
    // Left press and left release go to the plot handlers, and a right release opens the context
    // menu. Hover and leave failures show no prompt.
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        const QPoint at = mouse.position().toPoint();
        handle("hover", false, [&] { TrackHover(MouseFlags(mouse), at.x(), at.y()); });
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        const QPoint at = mouse.position().toPoint();
        if (mouse.button() == Qt::LeftButton) {
            handle("button down", true, [&] { OnButtonDown(at.x(), at.y()); });
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        const QPoint at = mouse.position().toPoint();
        if (mouse.button() == Qt::LeftButton) {
            handle("button up", true, [&] { OnPlotButtonUp(MouseFlags(mouse), at.x(), at.y()); });
        } else if (mouse.button() == Qt::RightButton) {
            handle("context menu", true, [&] { ShowContextMenu(MouseFlags(mouse), at.x(), at.y()); });
        }
        break;
    }
    case QEvent::Leave:
        handle("leave", false, [&] { OnMouseLeave(); });
        break;
    default:
        break;
    }
    // Every event other than paint still reaches the base scroll area.
    return QAbstractScrollArea::viewportEvent(event);
}

void CSpectralView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // A press of Ctrl or Shift on its own only sets that key's flag.
    if (key == Qt::Key_Control || key == Qt::Key_Shift) {
        (key == Qt::Key_Control ? m_bCtrlDown : m_bShiftDown) = 1;
        event->accept();
        return;
    }
    // A modifier pressed while another window had the keyboard still counts.
    m_bCtrlDown = (event->modifiers() & Qt::ControlModifier) != 0 ? 1 : 0;
    m_bShiftDown = (event->modifiers() & Qt::ShiftModifier) != 0 ? 1 : 0;
    if (key == Qt::Key_Space || key == Qt::Key_Left || key == Qt::Key_Right) {
        // The arrows move the zoom window, not the scroll area.
        const ScanPointerScope scope([this] { ForgetScanPointers(); });
        try {
            OnKeyDown(key);
        } catch (const std::exception& failure) {
            ReportFailure("key", failure, true);
        }
        event->accept();
        return;
    }
    // Keys other than space and the left and right arrows fall through to the scroll area, which
    // scrolls on them.
    QAbstractScrollArea::keyPressEvent(event);
}

void CSpectralView::keyReleaseEvent(QKeyEvent* event) {
    // Releasing Ctrl or Shift clears that key's flag; other keys change neither flag.
    if (event->key() == Qt::Key_Control) {
        m_bCtrlDown = 0;
    } else if (event->key() == Qt::Key_Shift) {
        m_bShiftDown = 0;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

// Lays the viewport out over a logical area of at least the minimum size, then re-renders the plot
// image.
void CSpectralView::OnSize() {
    const ScanPointerScope scope([this] { ForgetScanPointers(); });
    const QSize client = viewport()->size();
    // The panel stays in sight when the plot scrolls sideways, its controls whole in the width shown.
    QWidget* panel = m_pFormView != nullptr ? m_pFormView->GetWidget() : nullptr;
    // The panel's height is its fixed height plus what it needs to fit the current width.
    const int panelHeight =
        m_nPanelHeight +
        (panel != nullptr ? m_pFormView->PanelExtraHeightFor(std::max(client.width(), 1)) : 0);
    // The zoom scroll bar takes room under the plot only while zoomed. m_nBottomArea has to be set
    // before UpdatePlotRect runs, because that method reads it.
    m_nBottomArea = panelHeight + (m_bZoomed != 0 ? m_nScrollBarHeight : 0);
    // Below the minimum size the view scrolls over a 450 x 350 area.
    horizontalScrollBar()->setRange(0, std::max(0, m_nMinWidth - client.width()));
    // A client 300 px wide under a 450 px minimum gives a range of 0 to 150 with a page step of
    // 300.
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_nMinHeight - client.height()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    const int width = std::max(client.width(), m_nMinWidth);
    const int height = std::max(client.height(), m_nMinHeight);
    const int sx = horizontalScrollBar()->value();
    const int sy = verticalScrollBar()->value();
    m_nClientWidth = width;
    m_nClientHeight = height;
    // The plot height is never below 1, so the image made below is never empty.
    const int plotHeight = std::max(1, height - m_nHeaderHeight - m_nBottomArea);
    UpdatePlotRect();
    // The image is remade only when the width, the height or the plot height has changed.
    const bool changed =
        width != m_nPrevClientWidth || height != m_nPrevClientHeight || plotHeight != m_nLastBitmapHeight;
    m_nPrevClientWidth = width;
    m_nPrevClientHeight = height;
    m_nLastBitmapHeight = plotHeight;

    if (panel != nullptr) {
        // The panel sits at the bottom of the logical area. It moves with the vertical scroll but
        // not the horizontal one.
        panel->setGeometry(0, height - panelHeight - sy, std::max(client.width(), 1), panelHeight);
    }
    for (CTabCtrlEx* tabs : {m_tabComposite.get(), m_tabComparison.get(), m_tabOverlay.get()}) {
        if (tabs != nullptr) {
            // The strip stays in sight when the plot scrolls sideways: its captions fit the width shown.
            tabs->setGeometry(1, m_nHeaderHeight - m_nTabHeight - sy, std::max(client.width() - 1, 1),
                              m_nTabHeight);
        }
    }
    // Unlike the panel, the zoom scroll bar moves with the plot in both directions and spans the
    // whole logical width.
    m_scrollBar.setGeometry(1 - sx, height - m_nBottomArea - sy, width - 1, m_nScrollBarHeight);
    if (m_bZoomed != 0) {
        const auto count = static_cast<int64_t>(m_pPoints.size());
        if (count > 0) {
            const int64_t span = static_cast<int64_t>(m_nZoomLast) - m_nZoomFirst;
            // The slider value is the zoom start as a percentage of the range it can move over.
            // 1000 points zoomed to 200..399 give a span of 199, a denominator of 1000 - 2 * 99 =
            // 802 and a value of 200 * 100 / 802 = 24, clamped to 0..100. A denominator of 0 or
            // less leaves the slider unchanged.
            const int64_t denominator = count - 2 * (span / 2);
            if (denominator > 0) {
                m_scrollBar.setValue(static_cast<int>(
                    std::clamp<int64_t>(static_cast<int64_t>(m_nZoomFirst) * 100 / denominator, 0, 100)));
            }
        }
        m_scrollBar.show();
    } else {
        m_scrollBar.hide();
    }
    if (changed || m_bmpPlot.isNull()) {
        m_nBitmapWidth = width;
        m_nBitmapHeight = plotHeight;
        // A new image is filled with the background before the plot is rendered over it.
        m_bmpPlot = QImage(m_nBitmapWidth, m_nBitmapHeight, QImage::Format_RGB32);
        m_bmpPlot.fill(ColorRefToQColor(m_crBackground));
    }
    // Rendering may change the zoom state, and the zoom state decides whether the scroll bar and
    // its bottom space are shown.
    const uint8_t zoomedBefore = m_bZoomed;
    RenderIntoPlotImage();
    // The screen shows the new image: a drag band goes, a read-out in progress is made again over it.
    m_bBandShown = false;
    m_readout.shown = false;
    if (m_bReadoutPending != 0 && m_bMouseInPlot != 0) {
        DrawReadout(m_ptHover.x(), m_ptHover.y());
    }
    viewport()->update();
    if (m_bZoomed != zoomedBefore) {
        // The scroll bar is shown or hidden by the next layout.
        PostRelayout();
    }
}

// Renders into the off-screen image. With no image nothing happens, and a failure is reported
// without a prompt.
void CSpectralView::RenderIntoPlotImage() {
    if (m_bmpPlot.isNull()) {
        return;
    }
    QPainter painter(&m_bmpPlot);
    try {
        RenderPlot(painter, false);
    } catch (const std::exception& failure) {
        ReportFailure("render", failure, false);
    }
}

// Uses the same logical size as OnSize. The plot runs from the left margin to 34 px short of the
// right edge, and from below the header and top margin down to above the bottom area and bottom
// margin.
void CSpectralView::UpdatePlotRect() {
    const int width = std::max(viewport()->width(), m_nMinWidth);
    const int height = std::max(viewport()->height(), m_nMinHeight);
    m_rcPlot = QRect(QPoint(m_nMarginLeft, m_nHeaderHeight + m_nMarginTop),
                     QPoint(width - 34, height - m_nBottomArea - m_nMarginBottom));
}

} // namespace orv
