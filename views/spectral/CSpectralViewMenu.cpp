// The right-click menu of CSpectralView (menu 316) and the commands it carries out.

#include "app/CDlgScanDataDescription.h"
#include "app/CMainFrame.h"
#include "app/controls/RemoveDuplicateMenuSeparators.h"
#include "app/panes/CViewContextMenu.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "core/TypeIds.h"
#include "platform/ui/Prompt.h"
#include "project/export/QScanDataExportCommand.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/windowinterfaces/QProjectFormView.h"
#include "project/windowinterfaces/QSettingsSheet.h"
#include "project/workspace/TfrmMainApp.h"
#include "scandata/display/CScanData.h"
#include "views/spectral/CSpectralView.h"
#include "views/spectral/ViewSharedCommands.h"

#include <QAction>
#include <QMenu>

#include <initializer_list>

namespace orv {

namespace {

using namespace ViewCommand;

// A user composite takes the scan of a spectral/spatial or hand-held probe node: no other node offers
// to add one.
bool TakesUserComposite(uint16_t kind) {
    return kind == kTypeSpectralSpatialScanNode || kind == kTypeHandHeldProbeScanNode;
}

} // namespace

// --- Where the view's commands go ---

CViewTreeWidget* CSpectralView::GetTreeWidget() const {
    // Null when the project tree is absent or not a CViewTreeWidget. Every caller below allows for
    // that.
    return dynamic_cast<CViewTreeWidget*>(m_pProjectTree);
}

TfrmMainApp* CSpectralView::GetProject() const {
    CViewTreeWidget* tree = GetTreeWidget();
    return tree != nullptr ? tree->GetProject() : nullptr;
}

int32_t CSpectralView::WorkflowState() const {
    return CViewTreeWidget::ProjectWorkflowState(GetTreeWidget());
}

int32_t CSpectralView::ShownScanId() const {
    const CScanData* shown = FindShownScanData();
    // -1 stands for no scan shown.
    return shown != nullptr ? static_cast<int32_t>(shown->m_ScanId) : -1;
}

void CSpectralView::LeaveDeltaMarkerMode() {
    // The three marker modes are one choice: a frequency-marker mode takes the delta marker off, its
    // frequency kept for its next turn.
    m_bClickSetsDelta = 0;
    if (CScanData* shown = FindShownScanData()) {
        // Only the active flag is cleared. The frequency stays, so choosing the delta-marker
        // command later brings the same marker back.
        shown->m_DeltaMarkerActive = 0;
    }
}

// --- Building the menu ---

CSpectralView::MenuState CSpectralView::GetMenuState() {
    // Everything the menu depends on is gathered here first, so BuildContextMenu reads nothing but
    // this snapshot.
    MenuState state;
    state.nodeKind = m_nNodeKind;
    state.hasData = HasShownData();
    state.workflowState = WorkflowState();
    if (TfrmMainApp* project = GetProject()) {
        // Without a project, stopOffered keeps the value MenuState gives it.
        state.stopOffered =
            project->GetMainFrame().IsStopOfProjectOffered(static_cast<int32_t>(project->GetProjectId()));
    }
    const CScanData* shown = FindShownScanData();
    state.deltaActive = shown != nullptr && shown->m_DeltaMarkerActive != 0;
    state.singleMarker = m_bSingleMarker != 0;
    state.zoomed = m_bZoomed != 0;
    state.pointCount = m_pMediator != nullptr ? m_pMediator->GetCurrentScanPointCount() : 0U;
    // A frequency of -1 marks a cleared delta marker, so only a non-negative one enables its clear
    // command.
    state.deltaMarkerSet = shown != nullptr && shown->m_DeltaMarkerFrequency >= 0.0F;
    const std::vector<_FrequencyMarkerPoint>* markers = GetSelectedFrequencyList();
    state.frequencyMarkersSet = markers != nullptr && !markers->empty();
    return state;
}

std::unique_ptr<QMenu> CSpectralView::BuildContextMenu(const MenuState& state) {
    std::unique_ptr<QMenu> menu =
        CViewContextMenu::BuildViewPopup(CViewContextMenu::kSpectralViewMenu, state.hasData, state.nodeKind,
                                         state.workflowState, state.stopOffered);
    // Select and exclude are removed for every node kind.
    CViewTreeMenu::RemoveCommands(*menu, {kFrequencyMarkerSelect, kFrequencyMarkerExclude});

    // The three marker modes are checked as one choice. An active delta marker wins; otherwise the
    // single flag picks single or multiple markers.
    CViewContextMenu::CheckCommand(*menu, kDeltaMarker, state.deltaActive);
    CViewContextMenu::CheckCommand(*menu, kMultiFrequencyMarkers, !state.deltaActive && !state.singleMarker);
    CViewContextMenu::CheckCommand(*menu, kSingleFrequencyMarker, !state.deltaActive && state.singleMarker);

    switch (state.nodeKind) {
    case kTypeSpectralScanNode:
        CViewTreeMenu::RemoveCommands(*menu, {kDeltaMarker, kMultiFrequencyMarkers, kSingleFrequencyMarker,
                                              kClearFrequencyMarkers, kPaste, kExportSpectralSpatialFull});
        break;
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode:
        CViewTreeMenu::RemoveCommands(*menu,
                                      {kRunContinuously, kCopyScanData, kPaste, kExportSpectralSpatialFull});
        break;
    case kTypeSpectralSpatialScriptingModuleNode:
        CViewTreeMenu::RemoveCommands(*menu, {kDeltaMarker, kMultiFrequencyMarkers, kSingleFrequencyMarker,
                                              kClearFrequencyMarkers, kPaste, kRunContinuously, kCopyScanData,
                                              kOpenScanDataDescription, kExportSpectralSpatialFull});
        // The separators of the groups that went.
        CViewContextMenu::RemoveSeparatorAt(*menu, 5);
        CViewContextMenu::RemoveSeparatorAt(*menu, 8);
        CViewContextMenu::RemoveSeparatorAt(*menu, 8);
        break;
    default:
        break;
    }
    if (!TakesUserComposite(state.nodeKind)) {
        CViewTreeMenu::RemoveCommands(*menu, {kAddUserComposite});
    }

    if (!state.zoomed) {
        CViewTreeMenu::EnableCommand(*menu, kResetZoom, false);
        CViewTreeMenu::EnableCommand(*menu, kPreviousZoom, false);
    }
    if (state.pointCount == 0) {
        CViewTreeMenu::EnableCommand(*menu, kExportAllPeaks, false);
    }
    CViewTreeMenu::EnableCommand(*menu, kClearDeltaMarker, state.deltaMarkerSet);
    CViewTreeMenu::EnableCommand(*menu, kClearFrequencyMarkers, state.frequencyMarkersSet);
    // Run after every removal, so no two separators are left next to each other.
    RemoveDuplicateMenuSeparators(menu.get());
    return menu;
}

void CSpectralView::ShowContextMenu(uint32_t /*flags*/, int32_t x, int32_t y) {
    ActivateView();
    const QPoint screen = viewport()->mapToGlobal(QPoint(x, y));
    std::unique_ptr<QMenu> menu = BuildContextMenu(GetMenuState());
    // m_menuRunner shows the menu and returns the action chosen. A command of 0 means nothing to
    // carry out.
    QAction* chosen = m_menuRunner(*menu, screen + QPoint(kMenuOffsetX, 0));
    const uint32_t command = CViewTreeMenu::CommandOf(chosen);
    // The menu is destroyed before the command runs, so a command that opens a dialog finds no
    // menu still open.
    menu.reset();
    if (command != 0) {
        OnContextCommand(command);
    }
}

// --- The commands ---

void CSpectralView::OnContextCommand(uint32_t command) {
    // Commands shared with other views are handled first, and any one they take ends here. Without
    // a mediator nothing runs at all. The scan id is passed as a callable, so it is read only when
    // a shared command asks for it.
    if (m_pMediator == nullptr ||
        RunSharedViewCommand(CViewContextMenu::kSpectralViewMenu, command, *m_pMediator, GetTreeWidget(),
                             [this] { return ShownScanId(); })) {
        return;
    }
    switch (command) {
    case kResetZoom:
        ResetZoom();
        break;
    case kPreviousZoom:
        PreviousZoom();
        break;
    case kCopyImage:
        CopyWindowImage();
        break;
    case kPaste:
        // The variants that take a pasted scan carry it out.
        break;
    case kSingleFrequencyMarker: {
        LeaveDeltaMarkerMode();
        m_bSingleMarker = 1;
        std::vector<_FrequencyMarkerPoint>* list = GetSelectedFrequencyList();
        // Single-marker mode keeps a lone marker but clears a list of two or more.
        if (list != nullptr && list->size() > 1) {
            list->clear();
        }
        UpdateLinkedSpatialPane();
        PostRelayout();
        break;
    }
    case kMultiFrequencyMarkers:
        LeaveDeltaMarkerMode();
        m_bSingleMarker = 0;
        PostRelayout();
        break;
    case kDeltaMarker:
        // From now on clicks set the delta marker, and the active flag brings back any marker
        // already set.
        m_bClickSetsDelta = 1;
        if (CScanData* shown = FindShownScanData()) {
            shown->m_DeltaMarkerActive = 1;
        }
        PostRelayout();
        break;
    case kClearDeltaMarker:
        if (CScanData* shown = FindShownScanData()) {
            // Only the frequency is reset. The active flag stays, so the mode remains on with no
            // marker shown.
            shown->m_DeltaMarkerFrequency = -1.0F;
        }
        PostRelayout();
        break;
    case kClearFrequencyMarkers:
        if (std::vector<_FrequencyMarkerPoint>* list = GetSelectedFrequencyList();
            list != nullptr && !list->empty()) {
            list->clear();
            UpdateLinkedSpatialPane();
            PostRelayout();
        }
        break;
    case kExportAllData:
    case kExportSpectralSpatialFull:
        // m_pMediator cannot be null here, because the check at the top of this method returned
        // early.
        m_pMediator->ExportSpectralTo(ShownScanId());
        break;
    case kExportAllPeaks: {
        // The switch goes back however the export ends.
        const QExportAllPeaksGuard allPeaks(*m_pMediator);
        m_pMediator->ExportSpectralTo(ShownScanId());
        break;
    }
    case kOpenScanDataDescription:
        OpenScanDataDescription();
        break;
    case kAddUserComposite:
        AddUserCompositeNode(GetTreeWidget());
        break;
    default:
        break;
    }
}

void CSpectralView::OpenScanDataDescription() {
    // Only comparison and overlay nodes pass their tab. Every other node passes 0.
    const int32_t tab = m_nNodeKind == kTypeSpectralComparisonNode ? m_nComparisonTab
                        : m_nNodeKind == kTypeSpectralOverlayNode  ? m_nOverlayTab
                                                                   : 0;
    CDlgScanDataDescription::Run(*m_pMediator, ShownScanId(), tab, CMainFrame::GetMainFrame());
}

void CSpectralView::AddUserCompositeNode(CViewTreeWidget* tree) {
    // The user must confirm with OK before anything changes.
    if (ShowPrompt(kAddUserCompositeText, kAddUserCompositeCaption, PromptButtons::OkCancel,
                   PromptIcon::Information) != PromptAnswer::Ok) {
        return;
    }
    TfrmMainApp* project = tree != nullptr ? tree->GetProject() : nullptr;
    // The node is added only to the selected node of the project this tree shows. A tree and
    // project that disagree on the id stop it.
    if (tree == nullptr || tree->GetSelectedTreeNode() == nullptr || project == nullptr ||
        project->GetProjectId() != tree->GetProjectId()) {
        return;
    }
    QNodeMediator* added = project->AddNodeToSelected(kTypeSpectralSpatialUserCompositeNode);
    // The project marked itself modified as it added the node.
    if (added == nullptr) {
        return;
    }
    // The new node's options open at once.
    tree->OpenNodeOptions(added);
}

} // namespace orv
