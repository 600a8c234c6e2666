/*
 * Connects one project-tree node to its view frames, settings sheet, scan thread and comparison
 * sources. Frames are kept one per frame class, and m_pSpectralView and m_pSpatialView point into
 * whichever frame last set them; the Show, Refresh and Relayout methods act only on frames and
 * views whose windows are still live. Two static atomics name the mediator of the current scan run
 * and of the last one, and are shared by every mediator. Pins count short uses by the scan run;
 * Retire marks the mediator as going, runs the destroyed hook, waits for all pins to be released
 * and then stops the worker, and the destructor calls it first. Comparison nodes name two source
 * mediators, and each source lists its users so that either side can unlink the other.
 */
#include "project/nodes/QNodeMediator.h"
#include "project/residency/QScanResidency.h"
#include "project/residency/QScanSlot.h"

#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "platform/msg/MessageTarget.h"
#include "platform/sync/Event.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeContainer.h"
#include "project/nodes/QScanThread.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/windowinterfaces/QProjectTree.h"
#include "project/windowinterfaces/QProjectWindow.h"
#include "project/windowinterfaces/QScanDataList.h"
#include "project/windowinterfaces/QViewFrame.h"
#include "scandata/containers/QComparisonScanContainer.h"
#include "scandata/containers/QScanContainer.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/scans/QMeasuredFrequencyData.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace orv {

// Set by StartScanThread and moved into s_previousScanningMediator by StopWorker; the destructor
// clears either slot only while it still names this mediator, so a newer run's mediator is left
// alone.
std::atomic<QNodeMediator*> QNodeMediator::s_scanningMediator{nullptr};
std::atomic<QNodeMediator*> QNodeMediator::s_previousScanningMediator{nullptr};

namespace {

// Named null target for the compare_exchange calls in the destructor.
constexpr QNodeMediator* kNone = nullptr;

// Sizes must match before any character is compared, and each byte goes through tolower as
// unsigned char, because a negative char is not a valid tolower argument; "preference123" and
// "Preference123" compare equal.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const std::string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

template <class T> QNodeMediator::ComparedScans<T>::ComparedScans() = default;
template <class T> QNodeMediator::ComparedScans<T>::~ComparedScans() = default;

// The residency gets references to both sections and to this mediator, so it must not outlive the
// mediator that owns it.
QNodeMediator::QNodeMediator()
    : m_scanResidency(std::make_unique<QScanResidency>(m_firstSection, m_secondSection, *this)) {}

namespace {

// Function-local statics are built on first use, so SetDestroyedHook and Retire always find the
// lock and the hook however static initialisation is ordered.
std::mutex& DestroyedHookLock() {
    static std::mutex lock;
    return lock;
}

QNodeMediator::DestroyedHook& DestroyedHookFunction() {
    static QNodeMediator::DestroyedHook hook;
    return hook;
}

} // namespace

// The hook is swapped under the same lock Retire holds while calling it, so a call never sees a
// half-assigned hook.
void QNodeMediator::SetDestroyedHook(DestroyedHook hook) {
    std::lock_guard<std::mutex> lock(DestroyedHookLock());
    DestroyedHookFunction() = std::move(hook);
}

// A pin made from null counts nothing, and releasing it does nothing.
QNodeMediator::Pin::Pin(QNodeMediator* mediator) : m_mediator(mediator) {
    if (m_mediator != nullptr) {
        std::lock_guard<std::mutex> lock(m_mediator->m_pinLock);
        ++m_mediator->m_nPins;
    }
}

QNodeMediator::Pin::~Pin() {
    Release();
}

// The pin held so far is released before the other is taken over, so no count is left behind; a
// self-move changes nothing.
QNodeMediator::Pin& QNodeMediator::Pin::operator=(Pin&& other) noexcept {
    if (this != &other) {
        Release();
        m_mediator = std::exchange(other.m_mediator, nullptr);
    }
    return *this;
}

void QNodeMediator::Pin::Release() {
    // Nulling the member first makes Release safe to call twice, for example by the destructor
    // after a move.
    QNodeMediator* mediator = std::exchange(m_mediator, nullptr);
    if (mediator == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mediator->m_pinLock);
    // Only the last release wakes Retire, which waits for the count to reach zero.
    if (--mediator->m_nPins == 0) {
        mediator->m_pinsGone.notify_all();
    }
}

// Only the first call does the work; later calls return at once because m_bRetiring is already
// set.
void QNodeMediator::Retire() {
    {
        std::lock_guard lock(m_scanThreadMutex);
        if (m_bRetiring) {
            return;
        }
        // Set under m_scanThreadMutex, which StartScanThread also checks, so no run can make this
        // mediator the scanning one once retiring starts.
        m_bRetiring = true;
    }
    {
        std::lock_guard<std::mutex> lock(DestroyedHookLock());
        if (DestroyedHookFunction()) {
            DestroyedHookFunction()(this);
        }
    }
    // Nobody can take a new pin now (the hook made every holder forget this mediator); the ones
    // taken are short calls of the scan run.
    {
        std::unique_lock<std::mutex> lock(m_pinLock);
        // The predicate guards against spurious wakeups and returns at once when no pins are held.
        m_pinsGone.wait(lock, [this] { return m_nPins == 0; });
    }
    // The worker is stopped only after every pin is gone.
    StopScanThread();
}

QNodeMediator::~QNodeMediator() {
    // Retire comes first, so no worker or pin still uses this mediator while its state is torn
    // down below.
    Retire();
    DropComparisonLinks();
    // On failure compare_exchange_strong writes the slot's current value into self, which is why
    // self is reset before the second exchange.
    QNodeMediator* self = this;
    s_scanningMediator.compare_exchange_strong(self, kNone);
    self = this;
    s_previousScanningMediator.compare_exchange_strong(self, kNone);

    ClearScanData();
    SetLinkedScan(nullptr);
    // Frame windows are destroyed before the view pointers are cleared and before the frames
    // themselves are freed further down.
    for (auto& frame : m_frames) {
        if (frame != nullptr && frame->HasWindow()) {
            frame->DestroyWindow();
        }
    }
    m_pSpectralView = nullptr;
    m_pSpatialView = nullptr;
    if (m_pSettingsSheet != nullptr && m_pSettingsSheet->HasWindow()) {
        m_pSettingsSheet->DestroyWindow();
    }
    m_pSettingsSheet.reset();
    m_pages.clear();
    for (auto& frame : m_frames) {
        frame.reset();
    }
}

// --- Views ---

const QNodeMediator::ViewKind* QNodeMediator::FindViewKind(uint16_t kind) {
    // Each row maps a node kind to a frame class, window title, icon resource and three view
    // flags; several kinds share the SpectralSpatial frame and so share one frame slot.
    static const ViewKind kKinds[] = {
        {kTypeSpectralScanNode, QFrameClass::Spectral, "Spectral View", 438, true, false, true},
        {kTypeSpatialScanNode, QFrameClass::Spatial, "Spatial View", 439, false, true, false},
        {kTypeSpectralSpatialScanNode, QFrameClass::SpectralSpatial, "SpectralSpatial View", 440, true, true,
         true},
        {kTypeSpectralSpatialUserCompositeNode, QFrameClass::SpectralSpatial, "SpectralSpatial View", 440,
         true, true, true},
        {kTypeHandHeldProbeScanNode, QFrameClass::SpectralSpatial, "SpectralSpatial View", 441, true, true,
         true},
        {kTypeSpectralComparisonNode, QFrameClass::SpectralComparison, "Spectral Comparison View", 462, true,
         false, true},
        {kTypeSpatialComparisonNode, QFrameClass::SpatialComparison, "Spatial Comparison View", 464, false,
         true, false},
        {kTypeSpectralOverlayNode, QFrameClass::SpectralOverlay, "Spectral Overlay View", 463, true, false,
         true},
        {kTypeSpectralSpatialScriptingModuleNode, QFrameClass::Scripting, "Spectral/Spatial Scripting View",
         465, true, false, true},
        {kTypeBlindSpotReductionNode, QFrameClass::BlindSpotReduction, "BlindSpot Reduction View", 461, false,
         true, false},
    };
    for (const ViewKind& entry : kKinds) {
        if (entry.kind == kind) {
            return &entry;
        }
    }
    // An unlisted kind yields null, and OpenView then opens nothing.
    return nullptr;
}

QViewFrame* QNodeMediator::LiveFrame(QFrameClass frameClass) const {
    QViewFrame* frame = m_frames[Index(frameClass)].get();
    // A frame whose window has closed counts as absent, even though its object is kept in
    // m_frames.
    return frame != nullptr && frame->HasWindow() ? frame : nullptr;
}

bool QNodeMediator::LiveView(const QNodeView* view) {
    return view != nullptr && view->HasWindow();
}

// created is false unless a new frame was made; an existing live frame is restored from minimised,
// brought to the top and reused, and the view returned is the frame's spectral or spatial one,
// depending on the row's flag.
QNodeView* QNodeMediator::OpenView(uint16_t kind, bool& created, bool show) {
    created = false;
    const ViewKind* viewKind = FindViewKind(kind);
    if (viewKind == nullptr) {
        return nullptr;
    }
    auto mainView = [&]() -> QNodeView* {
        return viewKind->mainIsSpectral ? static_cast<QNodeView*>(m_pSpectralView)
                                        : static_cast<QNodeView*>(m_pSpatialView);
    };
    if (QViewFrame* frame = LiveFrame(viewKind->frame)) {
        if (frame->GetShowState() == QShowState::Minimised) {
            frame->SetShowState(QShowState::Normal);
        }
        frame->BringToTop();
        return mainView();
    }
    // With no factory, only existing frames can be shown.
    if (m_pViewFactory == nullptr) {
        return nullptr;
    }

    QFrameRequest request;
    request.frameClass = viewKind->frame;
    request.mediator = this;
    request.parent = m_pMainWnd;
    request.projectTree = m_pProjectTree;
    request.scanDataList = m_pScanListWnd;
    request.iconResource = viewKind->icon;
    request.title = viewKind->title;
    if (viewKind->frame == QFrameClass::SpectralSpatial) {
        // Only the user composite keeps its own kind; the scan node and the hand-held probe node
        // both ask for a kTypeSpectralSpatialScanNode frame.
        request.spectralSpatialKind = kind == kTypeSpectralSpatialUserCompositeNode
                                          ? kTypeSpectralSpatialUserCompositeNode
                                          : kTypeSpectralSpatialScanNode;
    }
    std::unique_ptr<QViewFrame> frame = m_pViewFactory->CreateFrame(request);
    if (frame == nullptr) {
        return nullptr;
    }
    // A frame kept from a closed window is replaced; its views went with it.
    auto& slot = m_frames[Index(viewKind->frame)];
    if (slot != nullptr) {
        // A pointer is cleared only if it came from the old frame, so a view owned by another
        // frame class stays put.
        if (viewKind->setsSpectral && m_pSpectralView == slot->GetSpectralView()) {
            m_pSpectralView = nullptr;
        }
        if (viewKind->setsSpatial && m_pSpatialView == slot->GetSpatialView()) {
            m_pSpatialView = nullptr;
        }
    }
    slot = std::move(frame);
    if (viewKind->setsSpectral) {
        m_pSpectralView = slot->GetSpectralView();
    }
    if (viewKind->setsSpatial) {
        m_pSpatialView = slot->GetSpatialView();
    }
    created = true;
    if (show) {
        // Showing also fills the scan data list for the kind; when show is false the frame is
        // created without either step.
        slot->Show();
        FillScanDataListForKind(kind);
    }
    return mainView();
}

std::string QNodeMediator::ScanTitle(int32_t scanID) {
    // For a node named "A" and scan 7 this gives "A --- Scan ID: 7   ", because the ID is
    // left-justified in four columns.
    return FormatC("%s --- Scan ID: %-4d", GetName().c_str(), scanID);
}

// Nothing is shown until the frame and each of its views are live; the views learn of the scan by
// message.
bool QNodeMediator::ShowInFrame(QFrameClass frameClass, std::initializer_list<QNodeView*> views,
                                int32_t& displayedID, int32_t scanID, uint32_t message, uint64_t wParam,
                                int64_t lParam) {
    QViewFrame* frame = LiveFrame(frameClass);
    if (frame == nullptr || !std::all_of(views.begin(), views.end(), LiveView)) {
        return false;
    }
    // displayedID is the per-kind record that RefreshAllViews reads; m_nDisplayedScanID is shared
    // by all kinds.
    displayedID = scanID;
    m_nDisplayedScanID = scanID;
    frame->SetTitle(ScanTitle(scanID));
    frame->BringToTop();
    for (QNodeView* view : views) {
        // Each view gets the same posted message and parameters; the scan itself is loaded by the
        // view when the message is handled.
        view->GetMessageTarget().Post(message, wParam, lParam);
    }
    return true;
}

void QNodeMediator::ShowSpectralScanData(int32_t scanID) {
    if (ShowInFrame(QFrameClass::Spectral, {m_pSpectralView}, m_nDisplayedSpectralScanID, scanID,
                    NodeMessage::kShowSpectralScan)) {
        // The current-scan pointer changes only when something was actually shown.
        m_pCurrentSpectral = GetSpectralScanData(scanID);
    }
}

void QNodeMediator::ShowSpatialScanData(int32_t scanID) {
    if (ShowInFrame(QFrameClass::Spatial, {m_pSpatialView}, m_nDisplayedSpatialScanID, scanID,
                    NodeMessage::kShowSpatialScan)) {
        m_pCurrentSpatial = GetSpatialScanData(scanID);
    }
}

void QNodeMediator::ShowSpectralSpatialScanData(int32_t scanID, bool flag) {
    if (ShowInFrame(QFrameClass::SpectralSpatial, {m_pSpectralView, m_pSpatialView},
                    m_nDisplayedSpectralSpatialScanID, scanID, NodeMessage::kShowSpectralSpatialScan,
                    static_cast<uint64_t>(static_cast<int64_t>(scanID)), flag ? 1 : 0)) {
        m_pCurrentSpectralSpatial = GetSpectralSpatialScanData(scanID);
    }
}

void QNodeMediator::ShowHandHeldProbeScanData(int32_t scanID, bool flag) {
    if (ShowInFrame(QFrameClass::SpectralSpatial, {m_pSpectralView, m_pSpatialView},
                    m_nDisplayedHandHeldScanID, scanID, NodeMessage::kShowHandHeldScan,
                    static_cast<uint64_t>(static_cast<int64_t>(scanID)), flag ? 1 : 0)) {
        m_pCurrentHandHeld = GetHandHeldProbeScanData(scanID);
    }
}

void QNodeMediator::ShowScanData(int32_t scanID) {
    // Node kinds without a scan frame show nothing.
    switch (m_nKind) {
    case kTypeSpectralScanNode:
        ShowSpectralScanData(scanID);
        break;
    case kTypeSpatialScanNode:
        ShowSpatialScanData(scanID);
        break;
    case kTypeSpectralSpatialScanNode:
        ShowSpectralSpatialScanData(scanID, false);
        break;
    case kTypeHandHeldProbeScanNode:
        ShowHandHeldProbeScanData(scanID, false);
        break;
    default:
        break;
    }
}

void QNodeMediator::ShowNewestScan(uint16_t kind) {
    // A scan the user picked stays on show, its frame where the user left it, while scans come.
    if (!m_bFollowNewest) {
        return;
    }
    bool created = false;
    // The view is opened for any kind, but only the four scan kinds go on to show a scan.
    OpenView(kind, created, true);
    if (kind != kTypeSpectralScanNode && kind != kTypeSpatialScanNode &&
        kind != kTypeSpectralSpatialScanNode && kind != kTypeHandHeldProbeScanNode) {
        return;
    }
    size_t count = 0;
    // count receives the number of scans; when it is zero, scanID means nothing and is not used.
    const int32_t scanID = NewestScanID(kind, count);
    if (count == 0) {
        return;
    }
    switch (kind) {
    case kTypeSpectralScanNode:
        ShowSpectralScanData(scanID);
        break;
    case kTypeSpatialScanNode:
        ShowSpatialScanData(scanID);
        break;
    case kTypeSpectralSpatialScanNode:
        ShowSpectralSpatialScanData(scanID, true);
        break;
    default:
        // Only the hand-held kind reaches default, since the filter above let through four kinds.
        ShowHandHeldProbeScanData(scanID, true);
        break;
    }
    m_nDisplayedScanID = scanID;

    // The tree is repainted only when the node has its first scan; for example, a continuous run
    // at its third scan returns here.
    if (count != 1 || m_pProjectTree == nullptr) {
        return;
    }
    if (kind == kTypeSpectralSpatialScanNode || kind == kTypeHandHeldProbeScanNode) {
        // Spectral/spatial and hand-held nodes repaint only when the last cell index is 1.
        if (m_nLastCellIndex != 1) {
            return;
        }
    } else if (m_bContinuousRun == 1 && m_nScansThisRun >= 2) {
        return;
    }
    m_pProjectTree->Repaint();
}

// The view takes the refresh of each live frame that shows it: its own frame's, then a
// spectral/spatial frame's (of the node's kind), then the two comparison frames'.
void QNodeMediator::PostRefresh(QNodeView* view, const std::array<FrameRefresh, 3>& frames) {
    auto post = [this, view](const FrameRefresh& refresh) {
        // The frame class and the view must both be live; a closed window takes no message.
        if (LiveFrame(refresh.first) != nullptr && LiveView(view)) {
            view->GetMessageTarget().Post(refresh.second);
        }
    };
    post(frames[0]);
    // The spectral/spatial refresh also goes to the view passed in, and only for the two node
    // kinds that use that frame.
    if (LiveFrame(QFrameClass::SpectralSpatial) != nullptr && LiveView(m_pSpectralView) &&
        LiveView(m_pSpatialView)) {
        if (m_nKind == kTypeSpectralSpatialScanNode) {
            view->GetMessageTarget().Post(NodeMessage::kRefreshSpectralSpatial);
        } else if (m_nKind == kTypeHandHeldProbeScanNode) {
            view->GetMessageTarget().Post(NodeMessage::kRefreshHandHeld);
        }
    }
    post(frames[1]);
    post(frames[2]);
}

void QNodeMediator::RefreshSpectralView() {
    PostRefresh(m_pSpectralView, {{{QFrameClass::Spectral, NodeMessage::kRefreshSpectral},
                                   {QFrameClass::SpectralComparison, NodeMessage::kRefreshSpectralComparison},
                                   {QFrameClass::SpectralOverlay, NodeMessage::kRefreshSpectralOverlay}}});
}

void QNodeMediator::RefreshSpatialView() {
    PostRefresh(m_pSpatialView,
                {{{QFrameClass::Spatial, NodeMessage::kRefreshSpatial},
                  {QFrameClass::SpatialComparison, NodeMessage::kRefreshSpatialComparison},
                  {QFrameClass::BlindSpotReduction, NodeMessage::kRefreshBlindSpotReduction}}});
}

void QNodeMediator::RefreshAllViews() {
    const std::string name = GetName();
    // -1 means no scan is shown, so the title is just the node name.
    auto retitle = [&](QFrameClass frameClass, int32_t displayed) {
        if (QViewFrame* frame = LiveFrame(frameClass)) {
            frame->SetTitle(displayed != -1 ? ScanTitle(displayed) : FormatC("%s", name.c_str()));
        }
    };
    // Hand-held nodes record their shown scan in a separate field although they use the same
    // frame.
    const int32_t spectralSpatialShown = m_nKind == kTypeHandHeldProbeScanNode
                                             ? m_nDisplayedHandHeldScanID
                                             : m_nDisplayedSpectralSpatialScanID;
    retitle(QFrameClass::Spectral, m_nDisplayedSpectralScanID);
    retitle(QFrameClass::Spatial, m_nDisplayedSpatialScanID);
    retitle(QFrameClass::SpectralSpatial, spectralSpatialShown);
    for (QFrameClass frameClass :
         {QFrameClass::SpectralComparison, QFrameClass::SpatialComparison, QFrameClass::SpectralOverlay,
          QFrameClass::Scripting, QFrameClass::BlindSpotReduction}) {
        retitle(frameClass, -1);
    }
    RefreshSpectralView();
    RefreshSpatialView();
    // The spatial side of a spectral/spatial frame redraws its peak map as well.
    if (LiveFrame(QFrameClass::SpectralSpatial) != nullptr && LiveView(m_pSpatialView) &&
        spectralSpatialShown != -1) {
        // Sent only when a spectral/spatial scan is shown, so an empty frame is not asked to
        // redraw a peak map.
        m_pSpatialView->GetMessageTarget().Post(NodeMessage::kRefreshSpatial, 0, 1);
    }
}

// Each frame is nudged out and back, so it lays itself out again where it was.
void QNodeMediator::RelayoutViews() {
    auto nudge = [](QViewFrame& frame) {
        frame.GetMessageTarget().Post(NodeMessage::kRelayoutFrame, 1);
        // The two posts are queued in order, so the frame handles them one after the other.
        frame.GetMessageTarget().Post(NodeMessage::kRelayoutFrame, NodeMessage::kMinusOne);
    };
    // The spectral frame also needs a live spectral view; the other two frames are nudged as long
    // as their window is live.
    if (QViewFrame* frame = LiveFrame(QFrameClass::Spectral); frame != nullptr && LiveView(m_pSpectralView)) {
        nudge(*frame);
    }
    for (QFrameClass frameClass : {QFrameClass::Spatial, QFrameClass::SpectralSpatial}) {
        if (QViewFrame* frame = LiveFrame(frameClass)) {
            nudge(*frame);
        }
    }
}

void QNodeMediator::ReapplyPlacement() {
    for (QFrameClass frameClass :
         {QFrameClass::Spectral, QFrameClass::Spatial, QFrameClass::SpectralSpatial}) {
        QViewFrame* frame = LiveFrame(frameClass);
        if (frame == nullptr) {
            continue;
        }
        const QShowState state = frame->GetShowState();
        // Switching to Normal and back makes a maximised or minimised frame apply that state
        // again; Normal frames are left alone.
        if (state == QShowState::Maximised || state == QShowState::Minimised) {
            frame->SetShowState(QShowState::Normal);
            frame->SetShowState(state);
        }
    }
}

bool QNodeMediator::ParentIsKind(uint16_t kind) {
    return m_pParent != nullptr && m_pParent->GetKind() == kind;
}

void QNodeMediator::ViewNode() {
    // A user composite that is not under a spectral/spatial scan node needs its linked scan data
    // resolved; if that fails, a warning is shown instead of a view.
    if (m_nKind == kTypeSpectralSpatialUserCompositeNode && !ParentIsKind(kTypeSpectralSpatialScanNode) &&
        !ResolveLinkedScanData()) {
        ShowPrompt("The linked san data can't be found. The scan info can't be opened any more in the view !",
                   "Warning", PromptButtons::Ok, PromptIcon::Information);
        return;
    }
    // Report nodes open a report file through the factory rather than a frame, and each failure
    // gets its own warning.
    if (m_nKind == kTypeWordReportNode) {
        if (m_pViewFactory == nullptr) {
            return;
        }
        switch (m_pViewFactory->OpenReportFile(*this)) {
        case QReportOpenResult::FileMissing:
            ShowPrompt("The report file can't be found.", "Warning", PromptButtons::Ok, PromptIcon::Warning);
            break;
        case QReportOpenResult::WordProcessorFailed:
            ShowPrompt("There is a problem with MS Word when initializing.", "Warning", PromptButtons::Ok,
                       PromptIcon::Warning);
            break;
        case QReportOpenResult::Opened:
            break;
        }
        return;
    }
    bool created = false;
    OpenView(m_nKind, created, true);
    // Only a newly made frame is filled with the newest scan and followed by the comparison
    // refreshes; an existing frame was just brought to the top and keeps what it shows.
    if (!created) {
        return;
    }
    size_t count = 0;
    switch (m_nKind) {
    case kTypeSpectralScanNode:
    case kTypeSpatialScanNode:
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode: {
        const int32_t scanID = NewestScanID(m_nKind, count);
        if (count == 0) {
            break;
        }
        if (m_nKind == kTypeSpectralScanNode) {
            ShowSpectralScanData(scanID);
        } else if (m_nKind == kTypeSpatialScanNode) {
            ShowSpatialScanData(scanID);
        } else if (m_nKind == kTypeSpectralSpatialScanNode) {
            ShowSpectralSpatialScanData(scanID, false);
        } else {
            ShowHandHeldProbeScanData(scanID, false);
        }
        break;
    }
    default:
        break;
    }
    RefreshComparedViews();
}

void QNodeMediator::RefreshComparedViews() {
    // Spectral-side frames post to the spectral view and spatial-side frames to the spatial view,
    // each only while both frame and view are live.
    if (LiveFrame(QFrameClass::SpectralComparison) != nullptr && LiveView(m_pSpectralView)) {
        m_pSpectralView->GetMessageTarget().Post(NodeMessage::kRefreshSpectralComparison);
    }
    if (LiveFrame(QFrameClass::SpatialComparison) != nullptr && LiveView(m_pSpatialView)) {
        m_pSpatialView->GetMessageTarget().Post(NodeMessage::kRefreshSpatialComparison);
    }
    if (LiveFrame(QFrameClass::SpectralOverlay) != nullptr && LiveView(m_pSpectralView)) {
        m_pSpectralView->GetMessageTarget().Post(NodeMessage::kRefreshSpectralOverlay);
    }
    if (LiveFrame(QFrameClass::BlindSpotReduction) != nullptr && LiveView(m_pSpatialView)) {
        m_pSpatialView->GetMessageTarget().Post(NodeMessage::kRefreshBlindSpotReduction);
    }
}

// --- Settings sheet ---

QSettingsPage* QNodeMediator::AddPage(QSettingsPageKind kind, uint16_t scanKind) {
    // Both m_pViewFactory and m_pSettingsSheet are dereferenced, so callers must have checked
    // them, as OpenNodeSettings does. The sheet gets a reference while m_pages owns the page,
    // which is why every teardown clears m_pages only after the sheet is gone.
    std::unique_ptr<QSettingsPage> page = m_pViewFactory->CreateSettingsPage(kind, *this, scanKind);
    if (page == nullptr) {
        return nullptr;
    }
    m_pSettingsSheet->AddPage(*page);
    m_pages.push_back(std::move(page));
    return m_pages.back().get();
}

// True only for a spectral/spatial scan node whose parent is a scripting module node.
bool QNodeMediator::IsScriptMade(const QNodeMediator* mediator) {
    return mediator != nullptr && mediator->m_nKind == kTypeSpectralSpatialScanNode &&
           mediator->m_pParent != nullptr &&
           mediator->m_pParent->m_nKind == kTypeSpectralSpatialScriptingModuleNode;
}

void QNodeMediator::AddNodeKindPages() {
    using Kind = QSettingsPageKind;
    // Cases that break end with a NodeDescription page; cases that return, such as preferences and
    // scripted children, get none.
    switch (m_nKind) {
    case kTypePreferencesNode:
        AddPage(Kind::PreferenceAnalyzer, 0);
        AddPage(Kind::PreferenceScannerType, 0);
        AddPage(Kind::PreferenceSpectralDisplay, 0);
        return;
    case kTypeModuleNode:
    case kTypeProjectNode:
        AddPage(Kind::SpectralScan, 0);
        AddPage(Kind::ScanProbes, kTypeSpectralScanNode);
        AddPage(Kind::SpatialScan, 0);
        AddPage(Kind::ScanProbes, kTypeSpatialScanNode);
        AddPage(Kind::AmplitudeAdjust, 0);
        break;
    case kTypeSpectralScanNode:
        AddPage(Kind::SpectralScan, 0);
        AddPage(Kind::ScanProbes, kTypeSpectralScanNode);
        AddPage(Kind::AmplitudeAdjust, 0);
        break;
    case kTypeSpatialScanNode:
        // The spatial children of a scripted Spectral/Spatial node scan what their script says.
        if (!IsScriptMade(m_pParent)) {
            AddPage(Kind::SpatialScan, 0);
            AddPage(Kind::ScanProbes, kTypeSpatialScanNode);
            AddPage(Kind::AmplitudeAdjust, 0);
        }
        break;
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode:
        // Under a scripting node the sweep and the description come from the script.
        if (ParentIsKind(kTypeSpectralSpatialScriptingModuleNode)) {
            AddPage(Kind::ScanProbes, kTypeSpectralSpatialScanNode);
            return;
        }
        AddPage(Kind::SpectralScan, 0);
        AddPage(Kind::ScanProbes, m_nKind);
        AddPage(Kind::AmplitudeAdjust, 0);
        break;
    case kTypeSpectralSpatialScriptingModuleNode:
        AddPage(Kind::SpectralScan, 0);
        AddPage(Kind::ScanProbes, kTypeSpectralSpatialScriptingModuleNode);
        AddPage(Kind::DefineScripting, 0);
        AddPage(Kind::AmplitudeAdjust, 0);
        break;
    case kTypeWordReportNode:
        // The report page also gets the sheet it sits in.
        if (QSettingsPage* report = AddPage(Kind::ReportGenerator, 0)) {
            report->SetSheet(*m_pSettingsSheet);
        }
        break;
    case kTypeSpectralComparisonNode:
    case kTypeSpatialComparisonNode:
    case kTypeSpectralOverlayNode:
    case kTypeBlindSpotReductionNode:
    case kTypeSpectralSpatialUserCompositeNode:
        break;
    default:
        // Notes, overlays and the other kinds have nothing to set.
        return;
    }
    AddPage(Kind::NodeDescription, 0);
}

QSettingsSheet* QNodeMediator::OpenNodeSettings(const std::string& sheetName, int32_t firstPage) {
    // A live sheet is reused as it is; one whose window has closed is destroyed and built again.
    if (m_pSettingsSheet != nullptr) {
        if (m_pSettingsSheet->HasWindow()) {
            return m_pSettingsSheet.get();
        }
        DestroyNodeSettings();
    }
    if (m_pViewFactory == nullptr) {
        return nullptr;
    }
    const std::string name = sheetName.empty() ? GetName() : sheetName;
    // An empty sheetName falls back to the node's name; a name matching "Preference123" in any
    // case gets the caption "Preferences", and "Probe" gets "Node Settings - Probe".
    const std::string caption =
        EqualsIgnoringCase(name, "Preference123") ? std::string("Preferences") : "Node Settings - " + name;
    m_pSettingsSheet = m_pViewFactory->CreateSettingsSheet(caption, m_pMainWnd, firstPage);
    if (m_pSettingsSheet == nullptr) {
        return nullptr;
    }
    m_pSettingsSheet->SetNodeMediator(this);
    // Any pages the new sheet arrived with, and any kept from before, are dropped before this
    // kind's pages are added.
    m_pSettingsSheet->RemoveAllPages();
    m_pages.clear();
    AddNodeKindPages();
    return m_pSettingsSheet.get();
}

void QNodeMediator::DestroyNodeSettings() {
    if (m_pSettingsSheet != nullptr && m_pSettingsSheet->HasWindow()) {
        m_pSettingsSheet->DestroyWindow();
    }
    // The sheet is freed before the pages it referred to.
    m_pSettingsSheet.reset();
    m_pages.clear();
}

QSettingsPage* QNodeMediator::FindPage(QSettingsPageKind kind) const {
    for (const auto& page : m_pages) {
        if (page->GetKind() == kind) {
            return page.get();
        }
    }
    return nullptr;
}

void QNodeMediator::EnableScanPages() {
    for (const QSettingsPageKind kind : {QSettingsPageKind::SpatialScan, QSettingsPageKind::SpectralScan,
                                         QSettingsPageKind::AmplitudeAdjust}) {
        // Pages that were never added, or whose window is closed, are skipped.
        QSettingsPage* page = FindPage(kind);
        if (page != nullptr && page->HasWindow()) {
            page->EnableControls(true);
        }
    }
}

// --- Project window and tree ---

void QNodeMediator::RefreshAllNodeViews() {
    if (m_pContainer != nullptr) {
        m_pContainer->RefreshAllNodeViews();
    }
}

void QNodeMediator::RebuildAllNodeViews(bool rebuild) {
    if (m_pContainer != nullptr) {
        m_pContainer->RebuildAllNodeViews(rebuild);
    }
}

void QNodeMediator::MarkProjectModified() {
    PostProjectModified(m_pMainWnd);
}

void QNodeMediator::ResetDisplayedScanIds() {
    // -1 in each field means nothing is shown, which RefreshAllViews turns into a title without a
    // scan ID.
    m_viewState = {};
    m_nDisplayedSpectralScanID = -1;
    m_nDisplayedSpatialScanID = -1;
    m_nDisplayedSpectralSpatialScanID = -1;
    m_nDisplayedHandHeldScanID = -1;
}

QNodeMediator* QNodeMediator::GetPreferencesMediator() {
    return m_pContainer != nullptr ? m_pContainer->GetPreferencesMediator() : nullptr;
}

void QNodeMediator::SelectInProjectTree() {
    if (m_pProjectTree != nullptr) {
        m_pProjectTree->SelectNode(*this);
    }
}

// --- Scan run hooks ---

QNodeMediator* QNodeMediator::GetScanningMediator() {
    return s_scanningMediator.load();
}

QNodeMediator* QNodeMediator::GetPreviousScanningMediator() {
    return s_previousScanningMediator.load();
}

bool QNodeMediator::StartScanThread(QScanThreadHost& controller, int64_t argument) {
    Event& scanEvent = controller.GetScanEvent();
    // The event is cleared before anything else, even when the call ends up failing.
    scanEvent.Clear();
    {
        std::lock_guard lock(m_scanThreadMutex);
        // A mediator that has started to go is never made the scanning one.
        if (m_bRetiring) {
            return false;
        }
        // This mediator becomes the scanning one even when a worker already exists, in which case
        // it is reused and true is returned.
        s_scanningMediator.store(this);
        if (m_pScanThread != nullptr) {
            return true;
        }
    }
    // The worker is created with the lock released; the lock is taken again below because Retire
    // may have begun in the meantime.
    std::unique_ptr<QScanThread> thread = controller.CreateScanThread(1, scanEvent, argument, *this);
    if (thread == nullptr) {
        return false;
    }
    std::lock_guard lock(m_scanThreadMutex);
    // Started under the lock: a mediator that starts to go meanwhile gets no worker.
    if (m_bRetiring || !thread->Start()) {
        return false;
    }
    m_pScanThread = std::move(thread);
    return true;
}

bool QNodeMediator::HasScanThread() const {
    std::lock_guard lock(m_scanThreadMutex);
    return m_pScanThread != nullptr;
}

void QNodeMediator::SignalEvent() {
    // The lock keeps StopScanThread from taking the worker away in the middle of a signal.
    std::lock_guard lock(m_scanThreadMutex);
    if (m_pScanThread != nullptr) {
        m_pScanThread->SignalEvent();
    }
}

void QNodeMediator::StopScanThread() {
    std::unique_ptr<QScanThread> thread;
    {
        std::lock_guard lock(m_scanThreadMutex);
        // Once it has been moved out, HasScanThread and SignalEvent see null even while the old
        // worker is still ending.
        thread = std::move(m_pScanThread);
    }
    // Joined outside the lock: the worker may still signal through this mediator while it ends.
    thread.reset();
}

void QNodeMediator::StopWorker() {
    StopScanThread();
    // The current scanning mediator becomes the previous one and the current slot becomes null,
    // both in one atomic exchange.
    s_previousScanningMediator.store(s_scanningMediator.exchange(nullptr));
    m_bScanInProgress.store(false);
    PostEnableScanPages();
}

void QNodeMediator::SetScanInProgress(bool running) {
    m_bScanInProgress.store(running);
    if (!running) {
        // Only stopping posts the re-enabling of the scan pages; starting leaves them as they are.
        PostEnableScanPages();
    }
}

void QNodeMediator::PrepareScanRun(bool continuous) {
    // These per-run counters are what ShowNewestScan reads; following the newest scan is switched
    // back on for each run.
    m_bFollowNewest = true;
    m_nScansThisRun = 0;
    m_bContinuousRun = continuous ? 1 : 0;
    m_scanError.store(0);
}

// --- Settings copy ---

void QNodeMediator::CopyNodeSettingsFrom(QNodeMediator& source) {
    TakeSettingsFrom(source);
    // Definitions are appended, not replaced; a copy from itself is skipped, since a vector may
    // not insert its own range into itself.
    if (m_nKind == kTypeSpectralSpatialScriptingModuleNode && &source != this) {
        const auto& definitions = source.GetScriptDefinitions();
        m_scriptDefinitions.insert(m_scriptDefinitions.end(), definitions.begin(), definitions.end());
    }
    m_bSettingsCopied = 1;
    m_nSettingsSourceID = source.GetNodeID();
    // The source ID is recorded on the mediator and also on the node when there is one.
    if (QNode* node = GetNode()) {
        node->SetSettingsCopied(true);
        node->SetSettingsSourceID(m_nSettingsSourceID);
    }
}

uint16_t QNodeMediator::GetNodeTypeId() const {
    return m_nKind;
}

// --- The node's container, as its mediator hands it out ---

QScanContainer* QNodeMediator::LockScanContainer() {
    // With no node there is no container; each of these calls hands the request on to the node.
    QNode* node = GetNode();
    return node != nullptr ? node->LockScanContainer() : nullptr;
}

QScanContainer* QNodeMediator::AcquireScanContainer() {
    QNode* node = GetNode();
    return node != nullptr ? node->AcquireScanContainer() : nullptr;
}

void QNodeMediator::UnlockScanContainer() {
    // With no node there is nothing to unlock; this call pairs with LockScanContainer.
    if (QNode* node = GetNode()) {
        node->UnlockScanContainer();
    }
}

QHeldScanContainer QNodeMediator::AcquireHeldScanContainer() {
    QNode* node = GetNode();
    return node != nullptr ? node->AcquireHeldScanContainer() : QHeldScanContainer{};
}

bool QNodeMediator::IsComparisonNode() {
    // A node counts as a comparison when it implements QComparisonOwner.
    return dynamic_cast<QComparisonOwner*>(GetNode()) != nullptr;
}

uint32_t QNodeMediator::GetLinkedNodeID() const {
    // The node ID is read through the (non-const) mediator slot that every kind answers.
    return const_cast<QNodeMediator*>(this)->GetNodeID();
}

// --- Comparison links ---

void QNodeMediator::AttachComparisonLink(QNodeMediator*& slot, QNodeMediator* link) {
    // slot is m_pFirstLink or m_pSecondLink. The old source drops this user only if neither slot
    // still names it; for example, with first and second both A, moving first to B leaves this in
    // A's users. A new source never gets this mediator twice.
    QNodeMediator* old = slot;
    slot = link;
    // A mediator linked as both sources keeps this one among its users until neither link names it.
    if (old != nullptr && m_pFirstLink != old && m_pSecondLink != old) {
        std::erase(old->m_comparisonUsers, this);
    }
    if (link != nullptr && std::find(link->m_comparisonUsers.begin(), link->m_comparisonUsers.end(), this) ==
                               link->m_comparisonUsers.end()) {
        link->m_comparisonUsers.push_back(this);
    }
}

void QNodeMediator::DropComparisonLinks() {
    // Clearing both slots removes this mediator from its sources' user lists.
    AttachComparisonLink(m_pFirstLink, nullptr);
    AttachComparisonLink(m_pSecondLink, nullptr);
    // The comparisons that borrow this node's container lose the link rather than keep a dangling one.
    const std::vector<QNodeMediator*> users = std::move(m_comparisonUsers);
    m_comparisonUsers.clear();
    for (QNodeMediator* user : users) {
        if (user->m_pFirstLink == this) {
            user->m_pFirstLink = nullptr;
        }
        if (user->m_pSecondLink == this) {
            user->m_pSecondLink = nullptr;
        }
    }
}

bool QNodeMediator::LinkComparisonSources(QNodeMediator* first, QNodeMediator* second) {
    AttachComparisonLink(m_pFirstLink, first);
    AttachComparisonLink(m_pSecondLink, second);
    // A null source returns false but leaves the other source attached.
    if (m_pFirstLink == nullptr || m_pSecondLink == nullptr) {
        return false;
    }
    return CheckComparisonCompatibility();
}

bool QNodeMediator::CheckComparisonCompatibility() {
    QComparisonScanContainer* comparison = nullptr;
    bool compatible = false;
    {
        // Lock hierarchy: the comparison node's own lock first; its outermost lock resolves the
        // sources (taking their locks) and the matching unlock releases them, so everything is
        // given back before a box is shown.
        QAcquiredScanContainer own(this);
        comparison = own.As<QComparisonScanContainer>();
        if (comparison == nullptr) {
            return false;
        }
        compatible = comparison->CheckCompatibility(true);
    }
    // Messages are shown only after the scope above has given back every lock.
    comparison->ShowPendingMessages();
    return compatible;
}

// --- Child nodes ---

void QNodeMediator::DeleteChildNodes() {
    if (m_pContainer == nullptr) {
        return;
    }
    // Each child goes with its own subtree; the list is taken before anything is deleted.
    for (QNodeMediator* child : m_pContainer->GetChildMediators(*this)) {
        // The child list is taken before anything is deleted.
        m_pContainer->DeleteChildNode(*child);
    }
}

void QNodeMediator::CreateSpatialSubNodes() {
    if (m_pContainer == nullptr) {
        return;
    }
    std::vector<float> frequencies;
    {
        // Only the frequencies are copied while the container is held.
        QAcquiredScanContainer own(this);
        if (QScanContainer* container = own.Get()) {
            const QMeasuredFrequencyData& measured = container->GetMeasuredFrequencyData();
            for (uint32_t k = 0; k < measured.GetEntryCount(); ++k) {
                frequencies.push_back(measured.GetEntryFrequency(k));
            }
        }
    }
    // The children are made with the own lock given back: a new node syncs its options from here.
    for (const float frequency : frequencies) {
        QNodeMediator* child = m_pContainer->AddChildNode(*this, kTypeSpatialScanNode);
        if (child == nullptr) {
            continue;
        }
        // A frequency of 100.5 gives the name "spatial -  100.500 MHz" (eight columns with three
        // decimals); start and stop are both set to that one frequency.
        child->SetName(FormatC("spatial - %8.3f MHz", static_cast<double>(frequency)));
        if (QScanOptions* options = child->GetScanOptions()) {
            options->SetStartFrequency(frequency);
            options->SetStopFrequency(frequency);
        }
        // Children that could not be added are skipped, so there can be fewer children than
        // frequencies.
        m_pContainer->UpdateNodeItem(*child, 5);
    }
}

void QNodeMediator::ClearForSpatialSubNodes() {
    ClearScanData();
    DeleteChildNodes();
    // The scan list is cleared only while this mediator owns it.
    if (m_pScanListWnd != nullptr && m_pScanListWnd->GetOwner() == this) {
        m_pScanListWnd->Clear();
        m_bScanListFilled = 0;
    }
}

void QNodeMediator::RebuildScriptNodes() {
    // Only scripting module nodes are rebuilt; their existing children are deleted first, then one
    // spectral/spatial child is made per definition.
    if (m_pContainer == nullptr || m_nKind != kTypeSpectralSpatialScriptingModuleNode) {
        return;
    }
    DeleteChildNodes();
    // Copied first: making a child may reach back into this mediator.
    const std::vector<SpectralSpatialScriptsDefinition> scripts = m_scriptDefinitions;
    for (const SpectralSpatialScriptsDefinition& script : scripts) {
        QNodeMediator* child = m_pContainer->AddChildNode(*this, kTypeSpectralSpatialScanNode);
        if (child == nullptr) {
            continue;
        }
        // With start 10, stop 20 and text "1 kHz" the label is "Start Freq: 10.00   ; Stop Freq:
        // 20.00   ; RBW: 1 kHz".
        child->SetLabel(FormatC("Start Freq: %-8.2f; Stop Freq: %-8.2f; RBW: %s",
                                static_cast<double>(script.m_startFrequency),
                                static_cast<double>(script.m_stopFrequency), script.m_text.c_str()));
        if (QScanOptions* options = child->GetScanOptions()) {
            options->SetStartFrequency(script.m_startFrequency);
            options->SetStopFrequency(script.m_stopFrequency);
        }
        // The child keeps the script's range and value, which AddNodeKindPages relies on for a
        // child under a scripting node.
        child->SetScriptRange(script.m_startFrequency, script.m_stopFrequency, script.m_value);
        m_pContainer->UpdateNodeItem(*child, 5);
    }
}

} // namespace orv
