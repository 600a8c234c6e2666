/*
 * Matches a menu command id against the fields of ids in a fixed order, so if two ids are equal
 * the earlier branch wins. Each branch uses only what it needs: the tree to run, the project
 * reached through the tree to stop and copy, and the mediator for settings. A matched command
 * counts as handled even when its tree or project is null and nothing is done.
 */
#include "views/spectral/ViewSharedCommands.h"

#include "app/panes/CViewTreeWidget.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/windowinterfaces/QSettingsSheet.h"
#include "project/workspace/TfrmMainApp.h"

namespace orv {

bool RunSharedViewCommand(const CViewContextMenu::ViewMenu& ids, uint32_t command, QNodeMediator& mediator,
                          CViewTreeWidget* tree, const std::function<int32_t()>& shownScanId) {
    TfrmMainApp* project = tree != nullptr ? tree->GetProject() : nullptr;
    if (command == ids.runOnce || command == ids.runContinuously) {
        if (tree != nullptr) {
            tree->CanRunSelectedNode(command == ids.runContinuously);
        }
    } else if (command == ids.stopScan || (ids.stopScanNoData != 0 && command == ids.stopScanNoData)) {
        if (project != nullptr) {
            project->GetMainFrame().StopScanOfProject(static_cast<int32_t>(project->GetProjectId()));
        }
    } else if (command == ids.copyScanData) {
        if (project != nullptr) {
            project->SetCopiedScanData(&mediator, shownScanId());
        }
    } else if (command == ids.settings) {
        if (QSettingsSheet* sheet = mediator.OpenNodeSettings(mediator.GetName())) {
            sheet->ShowModal();
        }
    } else {
        return false;
    }
    return true;
}

} // namespace orv
