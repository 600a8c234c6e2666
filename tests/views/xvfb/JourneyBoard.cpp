// Saves the project the Save As journey opens: a Spectral and a Spectral/Spatial node at its top,
// written by the program's own file model. A program of its own: the model's fake project tree it
// stands on and the program's tree cannot meet in one program.
//   orv_journey_board <project file> <repository folder> <user settings file>
// Exit status 0 when the project was saved.

#include "core/TypeIds.h"
#include "core/WriteRegistryString.h"
#include "platform/registry/SettingsStore.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QProjectFile.h"
#include "project/workspace/QMediatorProjectFileModel.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/project/support/FileModelMediator.h"
#include "tests/project/support/ProjectContainerFakes.h"

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    using namespace orv;
    if (argc != 4) {
        std::fputs("usage: orv_journey_board <project file> <repository folder> <user settings file>\n",
                   stderr);
        return 2;
    }
    const std::string path = argv[1];
    SettingsStore::Instance().SetLocations(std::string(argv[3]) + ".machine", argv[3]);
    WriteRegistryString(SettingsRoot::CurrentUser, TfrmMainApp::kRepositoriesKey,
                        TfrmMainApp::kLastRepositoryValue, argv[2]);
    QMediatorProjectFileModel model([] { return std::make_unique<filemodeltest::LinkKeepingMediator>(); });
    containertest::FakeMainFrame frame;
    containertest::FakeViewTree tree;
    auto app = std::make_unique<TfrmMainApp>(
        frame, false,
        std::make_shared<QFileSystemProjectStorageManagerFactory>(std::make_shared<QProjectFile>(model)),
        [] { return std::make_unique<filemodeltest::LinkKeepingMediator>(); });
    constexpr uint32_t kWindow = 1;
    app->RegisterProjectTree(kWindow, &tree);
    if (!app->NewProject(kWindow, nullptr)) {
        return 1;
    }
    TfrmProjectView& view = *app->GetOpenProject();
    const bool added =
        view.AddNode(tree.GetRootItem(), CViewTree::kLast, kTypeSpectralScanNode) != nullptr &&
        view.AddNode(tree.GetRootItem(), CViewTree::kLast, kTypeSpectralSpatialScanNode) != nullptr;
    const bool saved = added && app->SaveProjectAs(path);
    app->CloseProject();
    return saved ? 0 : 1;
}
