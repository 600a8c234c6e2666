/*
 * Builds, finds, forwards commands to and removes the windows' projects, which it holds in a
 * vector that it takes by reference and in which each project is found by its id. Build gives the
 * new project to the view, the frame and the pane before building it, and keeps it in the vector
 * only when the build got through. On failure it takes the project back from all three and lets
 * the project be destroyed. Each command looks up its id and answers false for an unknown id.
 * Removing or destroying the array closes the projects.
 */
#include "app/projectwindows/CProjectArray.h"

#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionView.h"
#include "platform/ui/WaitCursor.h"
#include "project/storage/QProjectStorageManagerFactory.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/workspace/TfrmMainApp.h"

#include <algorithm>

namespace orv {
namespace {

// Where the project of the id stands, or the end.
template <typename Projects> auto FindPosition(Projects& projects, uint32_t projectId) {
    // Null entries are skipped, and the first project with a matching id wins.
    return std::find_if(projects.begin(), projects.end(), [projectId](const auto& project) {
        return project != nullptr && project->GetProjectId() == projectId;
    });
}

} // namespace

CProjectArray::CProjectArray(QMainFrame& mainFrame, std::vector<std::unique_ptr<TfrmMainApp>>& projects,
                             std::shared_ptr<QProjectStorageManagerFactory> storageFactory,
                             QNodeFactory::FundamentalMediatorMaker makeFundamental)
    : m_mainFrame(mainFrame), m_projects(projects), m_storageFactory(std::move(storageFactory)),
      m_makeFundamental(std::move(makeFundamental)) {}

CProjectArray::~CProjectArray() {
    // Every project is closed before the vector, which is owned elsewhere, is emptied.
    for (auto& project : m_projects) {
        project->CloseProject();
    }
    m_projects.clear();
}

QScanEngineLink* CProjectArray::GetController() const {
    // Every project gets the same scan-engine link, the one the main frame holds.
    return m_mainFrame.GetScanEngineLink();
}

TfrmMainApp* CProjectArray::Build(uint32_t projectId, CHalvionView& view, const std::string* path) {
    CChildFrame* frame = view.GetFrame();
    CProjectView* pane = frame != nullptr ? frame->GetProjectPane() : nullptr;
    CViewTreeWidget* tree = pane != nullptr ? pane->GetTree() : nullptr;
    // Without a pane or a tree nothing is made, and none of the three is touched.
    if (tree == nullptr) {
        return nullptr;
    }
    // An opened project brings its own Preferences node.
    auto project =
        std::make_unique<TfrmMainApp>(m_mainFrame, path != nullptr, m_storageFactory, m_makeFundamental);
    project->SetProjectId(projectId);
    // The tree is registered before the build.
    project->RegisterProjectTree(projectId, tree);
    QScanEngineLink* controller = GetController();
    // The view, the frame and the pane all get the project before it is built.
    view.SetProject(project.get(), controller);
    frame->SetProject(project.get(), controller);
    pane->SetProject(project.get(), controller);
    bool built = false;
    if (path == nullptr) {
        built = project->NewProject(projectId, &view);
    } else {
        // The wait cursor is shown only while a file is being opened.
        const WaitCursorGuard wait;
        built = project->OpenProject(projectId, *path, &view);
    }
    // On failure all three are given null again, and the unique_ptr destroys the project when the
    // function returns; the array stays as it was.
    if (!built) {
        view.SetProject(nullptr, controller);
        frame->SetProject(nullptr, controller);
        pane->SetProject(nullptr, controller);
        return nullptr;
    }
    // The project lives on the heap, so the pointer returned stays valid while the project stays
    // in the vector, even if the vector grows.
    m_projects.push_back(std::move(project));
    return m_projects.back().get();
}

TfrmMainApp* CProjectArray::NewProject(uint32_t projectId, CHalvionView& view) {
    return Build(projectId, view, nullptr);
}

TfrmMainApp* CProjectArray::OpenProject(uint32_t projectId, CHalvionView& view, const std::string& path) {
    return Build(projectId, view, &path);
}

TfrmMainApp* CProjectArray::FindProjectById(uint32_t projectId) const {
    return FindProjectById(m_projects, projectId);
}

TfrmMainApp* CProjectArray::FindProjectById(const std::vector<std::unique_ptr<TfrmMainApp>>& projects,
                                            uint32_t projectId) {
    const auto found = FindPosition(projects, projectId);
    // An unknown id gives null.
    return found != projects.end() ? found->get() : nullptr;
}

void CProjectArray::RemoveProject(uint32_t projectId) {
    const auto found = FindPosition(m_projects, projectId);
    if (found == m_projects.end()) {
        return;
    }
    // The project is moved out and erased first, so the array no longer lists it while
    // CloseProject runs. It is destroyed when this function returns.
    std::unique_ptr<TfrmMainApp> project = std::move(*found);
    m_projects.erase(found);
    project->CloseProject();
}

bool CProjectArray::ConnectProject(uint32_t projectId) {
    TfrmMainApp* project = FindProjectById(projectId);
    // This answers false both for an unknown id and for a call that failed; the command methods
    // below follow the same pattern.
    return project != nullptr && project->ConnectScanEngine();
}

bool CProjectArray::DisconnectProject(uint32_t projectId) {
    TfrmMainApp* project = FindProjectById(projectId);
    return project != nullptr && project->DisconnectScanEngine();
}

bool CProjectArray::RunProject(uint32_t projectId) {
    TfrmMainApp* project = FindProjectById(projectId);
    return project != nullptr && project->RunScan();
}

bool CProjectArray::StopScanOfProject(uint32_t projectId) {
    TfrmMainApp* project = FindProjectById(projectId);
    return project != nullptr && project->StopScan();
}

bool CProjectArray::SaveProject(uint32_t projectId) {
    TfrmMainApp* project = FindProjectById(projectId);
    // Saving goes to the project's own path; SaveProjectAs below takes a new path.
    return project != nullptr && project->SaveProject();
}

bool CProjectArray::SaveProjectAs(uint32_t projectId, const std::string& path) {
    TfrmMainApp* project = FindProjectById(projectId);
    return project != nullptr && project->SaveProjectAs(path);
}

} // namespace orv
