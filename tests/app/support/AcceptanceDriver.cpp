/*
 * Runs a whole application from a test through its menus, its windows and its status bar. The
 * constructor makes a repository folder under the environment's root and records it as the last
 * repository used. Options points the application at the environment's lock file, prompt and pipe.
 * MakeProject takes a snapshot of the project frames that already exist, triggers a menu item, and
 * then waits until a new frame has a finished view, a project pane with a tree, and a project.
 * Every wait runs the event loop through ProcessEventsUntil, so these calls belong on the thread
 * that owns the event loop.
 */
#include "tests/app/support/AcceptanceDriver.h"

#include "app/CClientConnectionLink.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CWndMainNotification.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectDocumentKind.h"
#include "core/WriteRegistryString.h"
#include "project/workspace/TfrmMainApp.h"
#include "tests/app/support/QtTestApplication.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <filesystem>

namespace orv::testing {

using namespace std::chrono_literals;

AcceptanceDriver::AcceptanceDriver() : m_repository(m_environment.Root() + "/repo") {
    // The repository and its Data folder exist before their path is stored as the last one used.
    std::filesystem::create_directories(m_repository + "/Data");
    WriteRegistryString(SettingsRoot::CurrentUser, TfrmMainApp::kRepositoriesKey,
                        TfrmMainApp::kLastRepositoryValue, m_repository);
}

CHalvionApp::Options AcceptanceDriver::Options() {
    CHalvionApp::Options options;
    options.lockPath = m_environment.LockPath();
    options.prompt = m_environment.GetPromptPointer();
    options.frame.pipePath = m_environment.PipePath();
    options.frame.makeIcmpPing = false;
    options.frame.makeConnectionLink = &CClientConnectionLink::MakeForFrame;
    return options;
}

bool AcceptanceDriver::TriggerMenuItem(CMainFrame& frame, uint32_t id) {
    for (QAction* menu : frame.menuBar()->actions()) {
        if (menu->menu() == nullptr) {
            continue;
        }
        // Handlers that fill or enable items when the menu opens run first, as they would if a
        // user opened it, so the enabled check below sees up-to-date state.
        emit menu->menu()->aboutToShow();
        for (QAction* item : menu->menu()->actions()) {
            // Items are matched by the unsigned value of their action data. A matching item that
            // is disabled is passed over, and the search goes on to the next menu.
            if (item->data().toUInt() == id && item->isEnabled()) {
                item->trigger();
                return true;
            }
        }
    }
    return false;
}

bool AcceptanceDriver::WaitForConnectedDevices(CMainFrame& frame) {
    // Told, and no longer being connected (the analyser identified and set up, or failed).
    return ProcessEventsUntil([&] {
        // Returns false when ProcessEventsUntil stops before all three conditions hold at the same
        // time.
        return frame.GetNotificationWindow() != nullptr &&
               !frame.GetNotificationWindow()->GetNoticeTexts().empty() &&
               frame.GetConnectionProgress() != CConnectionThread::Progress::Connecting;
    });
}

CChildFrame* AcceptanceDriver::WaitForBuiltProject(CProjectDocumentKind& kind,
                                                   const std::vector<CChildFrame*>& before) {
    CChildFrame* built = nullptr;
    const bool done = ProcessEventsUntil([&] {
        // Reset on every pass. Of the frames missing from `before`, the one that comes last in
        // GetFrames order is taken.
        built = nullptr;
        for (CChildFrame* frame : kind.GetWindows().GetFrames()) {
            if (std::find(before.begin(), before.end(), frame) == before.end()) {
                built = frame;
            }
        }
        return built != nullptr && built->GetView() != nullptr && !built->GetView()->IsBuildPending() &&
               built->GetProjectPane() != nullptr && built->GetProjectPane()->GetTree() != nullptr &&
               built->GetProject() != nullptr;
    });
    // Returns null on timeout, even when a new frame has appeared but is not finished.
    return done ? built : nullptr;
}

CChildFrame* AcceptanceDriver::MakeProject(CMainFrame& frame) {
    // Assumes the frame's document factory is a CProjectDocumentKind.
    auto& kind = static_cast<CProjectDocumentKind&>(*frame.GetDocumentFactory());
    // Snapshot taken before the trigger, so the new frame can be told apart from the old ones.
    const std::vector<CChildFrame*> before = kind.GetWindows().GetFrames();
    if (!TriggerMenuItem(frame, 57648)) {
        return nullptr;
    }
    return WaitForBuiltProject(kind, before);
}

std::vector<std::string> AcceptanceDriver::WatchPaneOne(CMainFrame& frame,
                                                        const std::function<bool()>& done) {
    std::vector<std::string> texts;
    CMainStatusBar& bar = *frame.GetMainStatusBar();
    // A text is kept only if it differs from the previous one. For example, "A", "A", "B", "A"
    // gives A, B, A.
    bar.SetPaneTextWatcher([&texts](int pane, const QString& text) {
        if (pane == 1 && (texts.empty() || texts.back() != text.toStdString())) {
            texts.push_back(text.toStdString());
        }
    });
    ProcessEventsUntil(done);
    // The watcher is removed before `texts` goes out of scope. The texts are returned whether or
    // not `done` ever held.
    bar.SetPaneTextWatcher(nullptr);
    return texts;
}

} // namespace orv::testing
