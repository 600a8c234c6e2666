// The right-click menu of CSpatialView (menu 317), the commands it carries out, and the copy of the
// view as it is on screen.

#include "app/CDlgScanDataDescription.h"
#include "app/CMainFrame.h"
#include "app/controls/RemoveDuplicateMenuSeparators.h"
#include "app/panes/CViewContextMenu.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "core/QProbeScanPattern.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/windowinterfaces/QSettingsSheet.h"
#include "project/workspace/TfrmMainApp.h"
#include "scandata/display/CScanData.h"
#include "views/spatial/CGLEnabledView.h"
#include "views/spatial/CSpatialView.h"
#include "views/spectral/CSpectralView.h"
#include "views/spectral/ViewSharedCommands.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>

#include <initializer_list>

namespace orv {

namespace {

using namespace SpatialCommand;

// Removes whatever stands at the position (command or separator); nothing past the end.
void RemoveAt(QMenu& menu, int position) {
    // The list is taken as the menu stands now, separators included, so each removal shifts every
    // later position down by one.
    const QList<QAction*> actions = menu.actions();
    if (position < 0 || position >= actions.size()) {
        return;
    }
    QAction* action = actions[position];
    menu.removeAction(action);
    // Only actions that the menu itself parents are deleted; an action owned elsewhere is only
    // detached from this menu.
    if (action->parent() == &menu) {
        delete action;
    }
}

} // namespace

// --- Where the view's commands go ---

CViewTreeWidget* CSpatialView::GetTreeWidget() const {
    // The view's own project tree comes first, and the mediator's tree is used only when the view
    // has none; the result is null when neither exists or the tree is not a CViewTreeWidget.
    QProjectTree* tree = m_pProjectTree;
    if (tree == nullptr && m_pMediator != nullptr) {
        tree = m_pMediator->GetProjectTree();
    }
    return dynamic_cast<CViewTreeWidget*>(tree);
}

// Null whenever no CViewTreeWidget is found, which callers such as GetMenuState check before they
// use the project.
TfrmMainApp* CSpatialView::GetProject() const {
    CViewTreeWidget* tree = GetTreeWidget();
    return tree != nullptr ? tree->GetProject() : nullptr;
}

int32_t CSpatialView::WorkflowState() const {
    return CViewTreeWidget::ProjectWorkflowState(GetTreeWidget());
}

// -1 means that no scan is shown; the hint that PickScanData fills in is not used.
int32_t CSpatialView::ShownScanId() {
    bool hint = false;
    const CScanData* shown = PickScanData(hint);
    return shown != nullptr ? static_cast<int32_t>(shown->m_ScanId) : -1;
}

bool CSpatialView::IsExcludeSelection() {
    // A user composite node reads its include/exclude flag from the mediator; every other node
    // kind reads the point flag of the shown scan, and gives false when no scan is shown.
    if (m_pMediator != nullptr && m_nNodeKind == kTypeSpectralSpatialUserCompositeNode) {
        return m_pMediator->GetPointFlag() != 0;
    }
    bool hint = false;
    const CScanData* shown = PickScanData(hint);
    return shown != nullptr && shown->m_PointFlag != 0;
}

// --- Building the menu ---

CSpatialView::MenuState CSpatialView::GetMenuState() {
    // Collects every condition the menu depends on before the menu is built, so BuildContextMenu
    // works only from this value.
    MenuState state;
    state.nodeKind = m_nNodeKind;
    bool hint = false;
    state.hasData = PickScanData(hint) != nullptr;
    state.workflowState = WorkflowState();
    // Stop is offered only when a project is found; otherwise stopOffered keeps the default from
    // MenuState.
    if (TfrmMainApp* project = GetProject()) {
        state.stopOffered =
            project->GetMainFrame().IsStopOfProjectOffered(static_cast<int32_t>(project->GetProjectId()));
    }
    state.threeD = m_b3DShown != 0;
    state.singleSelect = m_bSingleCellSelect != 0;
    state.exclude = IsExcludeSelection();
    state.zoomed = m_bZoomed != 0;
    const QScanOptions* options = m_pMediator != nullptr ? m_pMediator->GetScanOptions() : nullptr;
    state.interleaved = options != nullptr && options->GetInterleavedScan() != 0;
    // Clear Selected Cells is enabled only when a selection list exists and holds at least one
    // cell.
    const std::vector<CScanPoint>* cells = SelectedCellList();
    state.cellsSelected = cells != nullptr && !cells->empty();
    return state;
}

std::unique_ptr<QMenu> CSpatialView::BuildContextMenu(const MenuState& state) {
    // The popup starts as the full menu for this node kind and data state; every step below only
    // removes, checks or disables entries in it.
    std::unique_ptr<QMenu> menu =
        CViewContextMenu::BuildViewPopup(CViewContextMenu::kSpatialViewMenu, state.hasData, state.nodeKind,
                                         state.workflowState, state.stopOffered);

    // In 3D the zoom and cell-selection commands are removed before the removals by position
    // below, whose positions assume that these entries are already gone.
    if (state.threeD) {
        CViewTreeMenu::RemoveCommands(*menu, {kResetZoom, kPreviousZoom, kSingleCellSelect, kMultiCellsSelect,
                                              kSingleCellExcluding, kMultiCellsExcluding, kClearSelectedCells,
                                              kEditOverlay, kSelectZoomCells});
        // The separators the map's groups leave behind, or, in the short menus, what follows them.
        RemoveAt(*menu, 3);
        // Removing at 3 twice takes the entry at 3 and then the entry that has moved up into its
        // place.
        RemoveAt(*menu, 3);
    }

    if (state.hasData) {
        // The four selection modes form one group: single or multi comes from singleSelect, and
        // select or exclude comes from exclude, so exactly one is checked; for example,
        // singleSelect false and exclude true checks only Multi Cells Excluding.
        CViewContextMenu::CheckCommand(*menu, kSingleCellSelect, state.singleSelect && !state.exclude);
        CViewContextMenu::CheckCommand(*menu, kMultiCellsSelect, !state.singleSelect && !state.exclude);
        CViewContextMenu::CheckCommand(*menu, kSingleCellExcluding, state.singleSelect && state.exclude);
        CViewContextMenu::CheckCommand(*menu, kMultiCellsExcluding, !state.singleSelect && state.exclude);
    }

    switch (state.nodeKind) {
    case kTypeSpatialScanNode:
        // By position, as counted in the menu at this point: in 2D a separator and Single Cell
        // Excluding, in 3D also Export Spectral/Spatial Full Scan Data and Copy Scan Data.
        RemoveAt(*menu, 6);
        // Position 6 is removed first, so 8 counts in the menu after that removal; swapping the
        // two calls would remove different entries.
        RemoveAt(*menu, 8);
        // For this node kind, Run Continuously is dropped only when the scan is interleaved.
        if (state.interleaved) {
            CViewTreeMenu::RemoveCommands(*menu, {kRunContinuously});
        }
        CViewTreeMenu::RemoveCommands(*menu, {kMultiCellsSelect, kSingleCellSelect, kMultiCellsExcluding,
                                              kSingleCellExcluding, kClearSelectedCells, kPaste,
                                              kExportSpectralSpatialFull});
        break;
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode:
        CViewTreeMenu::RemoveCommands(*menu, {kMultiCellsExcluding, kSingleCellExcluding, kRunContinuously,
                                              kCopyScanData, kPaste, kExportSpectralSpatialFull});
        break;
    default:
        break;
    }

    // The zoom commands stay in the menu but are greyed out while the view is not zoomed.
    if (!state.zoomed) {
        CViewTreeMenu::EnableCommand(*menu, kResetZoom, false);
        CViewTreeMenu::EnableCommand(*menu, kPreviousZoom, false);
        CViewTreeMenu::EnableCommand(*menu, kSelectZoomCells, false);
    }
    CViewTreeMenu::EnableCommand(*menu, kClearSelectedCells, state.cellsSelected);
    // The removals above can leave separators next to each other or at an end; this runs last, so
    // it sees the final set of commands.
    RemoveDuplicateMenuSeparators(menu.get());
    return menu;
}

void CSpatialView::ShowContextMenu(uint32_t /*flags*/, int32_t x, int32_t y) {
    // The view's node is selected in the project pane before the menu opens, so commands that act
    // through the tree work on this view's node.
    SelectOwnNodeInProjectPane();
    std::unique_ptr<QMenu> menu = BuildContextMenu(GetMenuState());
    // The scan may go while the menu is open: the commands look for it again.
    ForgetScanPointers();
    // kMenuOffsetX shifts the menu to the right of the click; the point is mapped to screen
    // coordinates because the popup is placed in global ones.
    const QPoint screen = mapToGlobal(QPoint(x + kMenuOffsetX, y));
    // When m_menuRunner is set, it replaces the modal exec; either way the result is the chosen
    // action, or null when the menu is dismissed.
    QAction* chosen = m_menuRunner ? m_menuRunner(*menu, screen) : menu->exec(screen);
    const uint32_t command = CViewTreeMenu::CommandOf(chosen);
    // The menu is destroyed before the command runs; the command id has already been read out, so
    // chosen is not used after this.
    menu.reset();
    // A command of 0 means that nothing was chosen.
    if (command != 0) {
        OnContextCommand(command);
    }
}

// --- The commands ---

void CSpatialView::OnContextCommand(uint32_t command) {
    // Commands shared with the spectral view are tried first, and a true return means that one was
    // handled; without a mediator nothing runs, since several cases below use it directly.
    if (m_pMediator == nullptr ||
        RunSharedViewCommand(CViewContextMenu::kSpatialViewMenu, command, *m_pMediator, GetTreeWidget(),
                             [this] { return ShownScanId(); })) {
        return;
    }
    switch (command) {
    case kResetZoom:
        // Reset is skipped when the view is not zoomed, so the zoom history is not cleared and the
        // view is not redrawn for nothing.
        if (m_bZoomed != 0) {
            ResetZoom();
        }
        break;
    case kPreviousZoom:
        PreviousZoom();
        break;
    case kSingleCellSelect:
    case kMultiCellsSelect:
    case kSingleCellExcluding:
    case kMultiCellsExcluding:
        // A change of mode can empty the selected cells, so the view is laid out again and
        // redrawn.
        SetSelectionMode(command);
        RelayoutAndRedraw();
        break;
    case kClearSelectedCells:
        // A view without a selection list still redraws.
        if (std::vector<CScanPoint>* list = SelectedCellList()) {
            list->clear();
        }
        RelayoutAndRedraw();
        break;
    case kExportSpatialData:
    case kExportSpectralSpatialFull:
        // Both export commands export the spatial data of the shown scan; the id is -1 when no
        // scan is shown.
        m_pMediator->ExportSpatialTo(ShownScanId());
        break;
    case kOpenScanDataDescription:
        OpenScanDataDescription();
        break;
    case kEditOverlay:
        EditOverlay();
        break;
    case kSelectZoomCells:
        SelectZoomCellsForNewScan();
        break;
    case kCopyImage:
        CopyImage();
        break;
    case kAddUserComposite:
        CSpectralView::AddUserCompositeNode(GetTreeWidget());
        break;
    default:
        // Paste belongs to the comparison and blind-spot views.
        break;
    }
}

void CSpatialView::SetSelectionMode(uint32_t command) {
    // Both flags come from the command; for example, kMultiCellsExcluding gives single false and
    // exclude true.
    const bool single = command == kSingleCellSelect || command == kSingleCellExcluding;
    const bool exclude = command == kSingleCellExcluding || command == kMultiCellsExcluding;
    // The old exclude state is read before the point flag is written at the end, or a switch
    // between select and exclude would go unnoticed.
    const bool wasExclude = IsExcludeSelection();
    m_bSingleCellSelect = single ? 1 : 0;
    // Cells chosen to show mean nothing as cells to leave out, and the other way round.
    if (single || wasExclude != exclude) {
        // The list is emptied when a single-cell mode is chosen, or when select and exclude trade
        // places; a change between the multi modes of the same kind keeps the cells.
        if (std::vector<CScanPoint>* list = SelectedCellList()) {
            list->clear();
        }
    }
    bool hint = false;
    // Composite nodes keep the flag on the mediator, which is not written here, so for them only
    // the single flag and the list change.
    if (CScanData* shown = PickScanData(hint);
        shown != nullptr && m_nNodeKind != kTypeSpectralSpatialUserCompositeNode) {
        shown->m_PointFlag = exclude ? 1 : 0;
    }
}

bool CSpatialView::OpenScanDataDescription() {
    // Only comparison and blind-spot nodes pass a pane index; every other node kind passes pane 0.
    const int32_t pane = m_nNodeKind == kTypeSpatialComparisonNode    ? m_nComparisonPane
                         : m_nNodeKind == kTypeBlindSpotReductionNode ? m_nBlindSpotPane
                                                                      : 0;
    // Needs a mediator; OnContextCommand returns before it gets here when there is none.
    return CDlgScanDataDescription::Run(*m_pMediator, ShownScanId(), pane, CMainFrame::GetMainFrame());
}

void CSpatialView::EditOverlay() {
    // Without the form view there is nothing to edit, and the command does nothing.
    CFormViewSpatial* panel = m_pFormView.get();
    if (panel == nullptr) {
        return;
    }
    // The overlay is shown before it is edited.
    if (!panel->IsOverlayChecked()) {
        panel->ClickOverlay();
    }
    panel->EditOverlay();
}

void CSpatialView::SelectZoomCellsForNewScan() {
    // Cancel leaves both the scan pattern and the project's modified state untouched.
    if (ShowPrompt(kSelectZoomCellsText, kSelectZoomCellsCaption, PromptButtons::OkCancel,
                   PromptIcon::Warning) != PromptAnswer::Ok) {
        return;
    }
    if (m_nNodeKind == kTypeSpatialScanNode || m_nNodeKind == kTypeSpectralSpatialScanNode ||
        m_nNodeKind == kTypeHandHeldProbeScanNode) {
        bool hint = false;
        const CScanData* shown = PickScanData(hint);
        QProbeScanPatternOptions* options = m_pMediator->GetFirstProbePatternOptions();
        // The pattern is replaced only for a zoomed view that has a shown scan and probe options;
        // in every other case after an accepted prompt the project is still marked modified below.
        if (shown != nullptr && options != nullptr && m_bZoomed != 0) {
            QProbeScanPattern pattern(shown->m_Rows, shown->m_Columns, 0, 100);
            // The pattern covers the scan's full grid and is then limited to the zoom window, from
            // its first row and column to its last.
            pattern.SetProbeInRange(m_nZoomFirstRow, m_nZoomFirstColumn, m_nZoomLastRow, m_nZoomLastColumn,
                                    1);
            options->SetPattern(pattern);
        }
    }
    m_pMediator->MarkProjectModified();
}

// --- The copy of the view as it is on screen ---

bool CSpatialView::CopyImage() {
    const int copyWidth = width();
    // The copy spans the full width and the height less the bottom margin, plus two pixels; for
    // example, a height of 600 with a margin of 40 copies 562 rows.
    const int copyHeight = height() - m_nBottomMargin + 2;
    // A pane too small for a one-pixel image gives false and leaves the clipboard unchanged.
    if (copyWidth < 1 || copyHeight < 1) {
        return false;
    }
    QImage image = grab(QRect(0, 0, copyWidth, copyHeight)).toImage();
    if (image.isNull()) {
        return false;
    }
    if (m_b3DShown != 0) {
        // The surface is drawn afresh below the header in place of whatever the screen holds there.
        if (auto* surface = dynamic_cast<CGLEnabledView*>(m_p3DView.get())) {
            QPainter painter(&image);
            // The surface is drawn two pixels below the top margin, and two pixels narrower and
            // shorter than the map.
            surface->CopyToDC(painter, 0, m_nTopMargin + 2, m_nMapWidth - 2, m_nMapHeight - 2);
        }
    }
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

} // namespace orv
