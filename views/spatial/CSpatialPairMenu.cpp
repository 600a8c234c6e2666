/*
 * Builds and runs the context menu of a paired spatial view, where panes 0 and 1 show the two
 * compared scans and pane 2 shows the result. Build picks a paste-only popup or the full popup
 * from a State snapshot. Run shows the menu and turns the choice into a command id. The paste
 * helpers check for, and carry out, a paste of the project's copied scan.
 */
#include "views/spatial/CSpatialPairMenu.h"

#include "app/controls/RemoveDuplicateMenuSeparators.h"
#include "app/panes/CViewContextMenu.h"
#include "app/panes/CViewTreeMenu.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"

#include <QAction>
#include <QMenu>

namespace orv {

using namespace SpatialCommand;

std::unique_ptr<QMenu> CSpatialPairMenu::Build(const State& state) {
    // The result pane needs both scans, and an input pane needs only its own. For example, pane 2
    // with one scan set gets no menu, while pane 0 without its scan gets the paste-only popup.
    const bool full = state.pane == 2 ? state.bothScans : state.paneScan;
    if (!full) {
        if (state.pane == 2) {
            return nullptr;
        }
        std::unique_ptr<QMenu> menu = CViewContextMenu::BuildPopup(
            CViewContextMenu::kSpatialMenu, CViewContextMenu::kSpatialComparisonPastePopup);
        CViewTreeMenu::EnableCommand(*menu, kPaste, state.pasteAllowed);
        return menu;
    }
    std::unique_ptr<QMenu> menu = CViewContextMenu::BuildPopup(CViewContextMenu::kSpatialMenu,
                                                               CViewContextMenu::kSpatialComparisonPopup);
    CViewTreeMenu::EnableCommand(*menu, kPaste, state.pasteAllowed);
    // In 3D the zoom commands are removed outright. In 2D they stay, but are greyed until the map
    // is zoomed.
    if (state.threeD) {
        CViewTreeMenu::RemoveCommands(*menu, {kResetZoom, kPreviousZoom});
    } else if (!state.zoomed) {
        CViewTreeMenu::EnableCommand(*menu, kResetZoom, false);
        CViewTreeMenu::EnableCommand(*menu, kPreviousZoom, false);
    }
    if (state.pane == 2) {
        // The result is made from the inputs: nothing is pasted into it and it has no description.
        CViewTreeMenu::RemoveCommands(*menu, {kPaste, kOpenScanDataDescription});
    }
    // Removing commands can leave separators side by side or at the top. The duplicates go first,
    // then the one left at index 0.
    RemoveDuplicateMenuSeparators(menu.get());
    CViewContextMenu::RemoveSeparatorAt(*menu, 0);
    return menu;
}

uint32_t CSpatialPairMenu::Run(QMenu& menu, const QPoint& screen, const CSpatialView::MenuRunner& runner) {
    // A given runner shows the menu in place of exec. No choice, or a disabled action, yields 0,
    // which the caller treats as nothing chosen.
    QAction* chosen = runner ? runner(menu, screen) : menu.exec(screen);
    return chosen != nullptr && chosen->isEnabled() ? CViewTreeMenu::CommandOf(chosen) : 0;
}

// Pasting needs a copied scan whose node is still in the project and is a spatial scan node.
bool CSpatialPairMenu::CanPasteCopiedScan(const TfrmMainApp* project) {
    QNodeMediator* copied = nullptr;
    int32_t scanId = -1;
    if (project == nullptr || !project->GetCopiedScanData(copied, scanId) ||
        !project->IsNodeMediatorInProject(copied)) {
        return false;
    }
    return copied->GetKind() == kTypeSpatialScanNode;
}

void CSpatialPairMenu::PasteCopiedScan(CSpatialView& view, const TfrmMainApp* project) {
    QNodeMediator* copied = nullptr;
    int32_t scanId = -1;
    // Reads the copied scan again, since CanPasteCopiedScan only answers yes or no.
    if (CanPasteCopiedScan(project) && project->GetCopiedScanData(copied, scanId)) {
        view.PasteScanData(copied, scanId);
    }
}

} // namespace orv
