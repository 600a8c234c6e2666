/*
 * Wires the main frame's project windows to the frame and the application. The constructor builds
 * the project array over the frame's projects and the window set over its MDI area, then points
 * the window set's counters, start-up flag, closing flag and hooks at the frame and the
 * application. Register makes the node maker, file model and storage the kind needs, keeps the
 * model alive in the kind, routes each listed command of the frame's table to the active project
 * window, and hands the kind to the frame. NewDocument and OpenDocument report only whether a
 * window came.
 */
#include "app/projectwindows/CProjectDocumentKind.h"

#include "app/CAppProfile.h"
#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/UiMessagePump.h"
#include "app/projectwindows/CChildFrame.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QProjectFile.h"
#include "project/workspace/QMediatorProjectFileModel.h"

#include <QMdiSubWindow>

namespace orv {
namespace {

// The commands a project window handles, by its active frame's rules.
constexpr uint32_t kFrameCommands[] = {
    ProjectCommand::kConnect,
    ProjectCommand::kDisconnect,
    ProjectCommand::kRun,
    ProjectCommand::kStop,
    ProjectCommand::kDeleteNode,
    ProjectCommand::kDeleteScanData,
    ProjectCommand::kProperties,
    ProjectCommand::kSettings,
    ProjectCommand::kPreferences,
    ProjectCommand::kStitch,
    ProjectCommand::kSave,
    ProjectCommand::kSaveAs,
    32783,
    32784,
    32787,
    32790,
    32791,
    32792,
    32793,
    32794,
    32795,
    32796,
    32866,
    32868,
    32869,
};

} // namespace

// m_projects is declared before m_windows, so it is built first and the window set gets a finished
// array; m_model stays empty until Register fills it.
CProjectDocumentKind::CProjectDocumentKind(CMainFrame& frame,
                                           std::shared_ptr<QProjectStorageManagerFactory> storageFactory,
                                           QNodeFactory::FundamentalMediatorMaker makeFundamental)
    : m_projects(frame, frame.GetProjects(), std::move(storageFactory), std::move(makeFundamental)),
      m_windows(*frame.GetMdiArea(), m_projects) {
    // The frame's counters replace the window set's own, which then stay unused; the lambdas hold
    // the frame by reference, so the frame has to outlive this kind.
    m_windows.SetCounters([&frame] { return frame.TakeNextProjectId(); },
                          [&frame] { return static_cast<int32_t>(frame.TakeNextProjectTitleNumber()); });
    // With no application object the flag reads false; once this source is set, the window set's
    // own start-up flag is never read.
    m_windows.SetStartupDocumentSource([] {
        CHalvionApp* app = CHalvionApp::GetApp();
        return app != nullptr && app->TakeStartupDocumentFlag();
    });
    m_windows.SetClosingSource([&frame] { return frame.IsClosing(); });
    // Pane 0 names the analyser of the active project's preferences.
    m_windows.SetActivationHook([&frame](QMdiSubWindow* window) {
        frame.SetActiveProjectFrame(window);
        frame.RefreshStatusText();
    });
    // Runs after both a successful and a failed build, since ProjectBuilt calls it before it looks
    // at the outcome.
    m_windows.SetBuiltHook([&frame] { frame.RefreshStatusText(); });
    // ProjectBuilt passes false for a project that failed to build, so a file that could not be
    // read leaves the list.
    m_windows.SetRecentFileHook([](const std::string& path, bool opened) {
        if (opened) {
            CAppProfile::AddToRecentFileList(path);
        } else {
            CAppProfile::RemoveFromRecentFileList(path);
        }
    });
}

// Members go in reverse order: the windows first, then the projects, and last the model that the
// storage's project file refers to.
CProjectDocumentKind::~CProjectDocumentKind() = default;

// True once a window exists; the project is built later, when the window's pane exists, so true
// does not mean the build succeeded.
bool CProjectDocumentKind::NewDocument() {
    return m_windows.NewDocument() != nullptr;
}

// Also true when a window already showing the path is activated instead.
bool CProjectDocumentKind::OpenDocument(const std::string& path) {
    return m_windows.OpenDocument(path) != nullptr;
}

void CProjectDocumentKind::Register(CMainFrame& frame) {
    MessageThread& thread = GetUiMessageThread();
    QNodeFactory::FundamentalMediatorMaker maker = QFundamentalNodeMediator::MakeMaker(thread, &frame);
    // The model takes the maker before it is moved into the kind below; the other order would give
    // the model a moved-from maker.
    auto model = std::make_unique<QMediatorProjectFileModel>(maker);
    auto storage =
        std::make_shared<QFileSystemProjectStorageManagerFactory>(std::make_shared<QProjectFile>(*model));
    auto kind = std::make_unique<CProjectDocumentKind>(frame, std::move(storage), std::move(maker));
    kind->m_model = std::move(model);
    // The project window's commands in the frame's table act on the active project window.
    CProjectWindows* windows = &kind->m_windows;
    for (uint32_t id : kFrameCommands) {
        frame.GetCommandTable().SetHandler(
            id,
            [windows, id] {
                if (CChildFrame* active = windows->GetActiveFrame()) {
                    active->OnCommand(id);
                }
            },
            [windows, id] {
                CChildFrame* active = windows->GetActiveFrame();
                // No active project window, or no answer from it, counts as disabled.
                return active != nullptr && active->IsCommandEnabled(id).value_or(false);
            });
    }
    frame.SetDocumentFactory(std::move(kind));
}

} // namespace orv
