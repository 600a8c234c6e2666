// The real program on an X server of its own (Xvfb), driven through its menus, tool bars and keys:
// Disconnect then Connect gives back a program that scans (F5), from the Scan menu, the project tool
// bar and a project made while disconnected; a Connect the engine never answers says why and offers
// Connect again. A report handed to a desktop opener that takes 20 s (as xdg-open does while the word
// processor it started is open) survives the project, or the whole program, closed meanwhile, and
// the log names the report written.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CMainToolBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/panes/TTreeNodeList.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CProjectDocumentKind.h"
#include "core/TypeIds.h"
#include "dialogs/CDesktopOpener.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPageReportGenerator.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "engine/CEngineObjects.h"
#include "engine/CSocketCommandEngine.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/platform/support/ScopedEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;
namespace fs = std::filesystem;

constexpr uint32_t kAddSpectral = TreeCommand::kAddSpectral;
constexpr uint32_t kScanOnce = 32893;
constexpr int kRounds = 10;

class ProgramConnectAndHandOver : public testing::QtWidgetTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "runs on an X server (Xvfb)";
        }
    }

    // The command's menu entry, chosen; the menus then close, as a click on an entry closes them (a
    // closed menu's entries take their shortcuts again).
    static bool ChooseFromMenu(CMainFrame& frame, uint32_t command) {
        const bool chosen = Driver::TriggerMenuItem(frame, command);
        CloseMenus(frame);
        return chosen;
    }
    static void CloseMenus(CMainFrame& frame) {
        for (QAction* menu : frame.menuBar()->actions()) {
            if (menu->menu() != nullptr) {
                emit menu->menu()->aboutToHide();
            }
        }
    }

    // The command's entry in the Scan menu, or the project tool bar's button, as a user chooses it.
    static bool Choose(CMainFrame& frame, CChildFrame& project, uint32_t command, bool fromToolBar) {
        if (!fromToolBar) {
            return ChooseFromMenu(frame, command);
        }
        project.GetToolBar()->UpdateCommandUI();
        QAction* button = project.GetToolBar()->FindCommandButton(command);
        if (button == nullptr || !button->isEnabled()) {
            return false;
        }
        button->trigger();
        return true;
    }

    static bool NoWaitCursor() {
        return testing::ProcessEventsUntil([] { return QGuiApplication::overrideCursor() == nullptr; });
    }

    // Connect is offered (the controller is idle).
    static bool ConnectOffered(CChildFrame& project) {
        return testing::ProcessEventsUntil(
            [&] { return project.IsCommandEnabled(ProjectCommand::kConnect) == std::optional<bool>(true); });
    }
    // The project is connected and the program can scan.
    static bool Connected(CMainFrame& frame, CChildFrame& project) {
        return testing::ProcessEventsUntil([&] {
            return project.GetRunState() == CChildFrame::kConnectedIdle &&
                   frame.GetCommandTable().IsEnabled(kScanOnce);
        });
    }

    // Disconnect, then Connect: the program is back where a start leaves it.
    static void DisconnectAndConnect(CMainFrame& frame, CChildFrame& project, bool fromToolBar) {
        ASSERT_TRUE(Choose(frame, project, ProjectCommand::kDisconnect, fromToolBar));
        EXPECT_EQ(project.GetRunState(), CChildFrame::kDisconnected);
        ASSERT_TRUE(ConnectOffered(project));
        EXPECT_FALSE(frame.GetCommandTable().IsEnabled(kScanOnce));
        ASSERT_TRUE(Choose(frame, project, ProjectCommand::kConnect, fromToolBar));
        ASSERT_TRUE(Connected(frame, project)) << "run state " << project.GetRunState();
        EXPECT_EQ(project.IsCommandEnabled(ProjectCommand::kConnect), std::optional<bool>(false));
        EXPECT_TRUE(NoWaitCursor());
    }

    // F5 on the main window scans the selected node once more.
    static void ScanWithF5(CMainFrame& frame, QNodeMediator& node) {
        const size_t before = node.GetScanDataCount();
        frame.activateWindow();
        ASSERT_TRUE(
            testing::ProcessEventsUntil([&] { return frame.isActiveWindow(); }, orv::test::kHangGuard));
        QTest::keyClick(&frame, Qt::Key_F5);
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
            return node.GetScanDataCount() == before + 1 &&
                   frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed" &&
                   frame.GetCommandTable().IsEnabled(kScanOnce);
        }));
    }

    static QNodeMediator* AddSpectralNode(CMainFrame& frame, CChildFrame& project) {
        CViewTreeWidget& tree = *project.GetProjectPane()->GetTree();
        tree.SelectTreeNode(tree.GetRootItem());
        EXPECT_TRUE(frame.OnCommand(kAddSpectral));
        CTreeItem* node = tree.GetSelectedTreeNode();
        return node != nullptr && node->m_kind == kTypeSpectralScanNode ? node->m_mediator : nullptr;
    }
};

TEST_F(ProgramConnectAndHandOver, DisconnectThenConnectGivesBackAProgramThatScansTenTimesOutOfTen) {
    Driver driver;
    testing::ProgramRun program(driver.Options(), testing::ProgramRun::Layout::AsOpened);
    ASSERT_TRUE(program.IsUp());
    CChildFrame* project = program.Project();
    CMainFrame& frame = program.Frame();
    QNodeMediator* node = AddSpectralNode(frame, *project);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScanOnce); }));

    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        DisconnectAndConnect(frame, *project, round % 2 == 0);
        ScanWithF5(frame, *node);
    }
    EXPECT_EQ(node->GetScanDataCount(), static_cast<size_t>(kRounds));

    // A project made while disconnected connects from its own tool bar, and scans.
    ASSERT_TRUE(Choose(frame, *project, ProjectCommand::kDisconnect, false));
    project->GetDocument().SetModifiedFlag(false);
    CChildFrame* later = Driver::MakeProject(frame);
    ASSERT_NE(later, nullptr);
    CloseMenus(frame);
    QNodeMediator* laterNode = AddSpectralNode(frame, *later);
    ASSERT_NE(laterNode, nullptr);
    ASSERT_TRUE(ConnectOffered(*later));
    ASSERT_TRUE(Choose(frame, *later, ProjectCommand::kConnect, true));
    ASSERT_TRUE(Connected(frame, *later));
    ScanWithF5(frame, *laterNode);

    later->GetDocument().SetModifiedFlag(false);
    EXPECT_EQ(program.App().ExitInstance(), 0);
}

TEST_F(ProgramConnectAndHandOver, AConnectTheEngineNeverAnswersSaysWhyAndOffersConnectAgain) {
    Driver driver;
    testing::ProgramRun program(driver.Options(), testing::ProgramRun::Layout::AsOpened);
    ASSERT_TRUE(program.IsUp());
    CChildFrame* project = program.Project();
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] { return project->IsCommandEnabled(ProjectCommand::kDisconnect) == std::optional<bool>(true); }));
    ASSERT_TRUE(Choose(frame, *project, ProjectCommand::kDisconnect, false));
    // The engine reads no command now.
    CSocketCommandEngine& engine = frame.GetEngineObjects()->GetCommandEngine();
    engine.SetEnabled(false);
    ScriptedPrompt& prompt = driver.GetEnvironment().GetPrompt();
    const size_t boxes = prompt.Requests().size();
    ASSERT_TRUE(Choose(frame, *project, ProjectCommand::kConnect, false));
    EXPECT_EQ(project->GetRunState(), CChildFrame::kConnecting);
    const auto said = [&] {
        const std::vector<PromptRequest> requests = prompt.Requests();
        return std::any_of(
            requests.begin() + static_cast<std::ptrdiff_t>(boxes), requests.end(),
            [](const PromptRequest& box) { return box.caption == CChildFrame::kConnectFailedCaption; });
    };
    ASSERT_TRUE(testing::ProcessEventsUntil(said, CChildFrame::kConnectBound + orv::test::kHangGuard));
    EXPECT_NE(prompt.Requests().back().text.find("the scan engine did not answer"), std::string::npos)
        << prompt.Requests().back().text;
    EXPECT_EQ(project->GetRunState(), CChildFrame::kDisconnected);
    EXPECT_TRUE(ConnectOffered(*project));
    EXPECT_TRUE(NoWaitCursor());
    // An engine that answers again: the next Connect takes.
    engine.SetEnabled(true);
    ASSERT_TRUE(Choose(frame, *project, ProjectCommand::kConnect, true));
    EXPECT_TRUE(Connected(frame, *project));

    EXPECT_EQ(program.Close(), 0);
}

// A desktop opener ("xdg-open" first on the path) that takes 20 s and records its process.
class SlowDesktopOpener {
public:
    SlowDesktopOpener() {
        fs::create_directories(m_folder);
        const fs::path opener = fs::path(m_folder) / CDesktopOpener::kOpenerProgram;
        std::ofstream(opener) << "#!/bin/sh\necho $$ >> '" << PidFile()
                              << "'\nexec sleep 20 >/dev/null 2>&1\n";
        fs::permissions(opener, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_path.emplace("PATH", m_folder + ":" + (path != nullptr ? path : ""));
    }
    ~SlowDesktopOpener() {
        m_path.reset();
        for (const pid_t pid : Started()) {
            ::kill(pid, SIGKILL);
        }
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    SlowDesktopOpener(const SlowDesktopOpener&) = delete;
    SlowDesktopOpener& operator=(const SlowDesktopOpener&) = delete;

    std::vector<pid_t> Started() const {
        std::vector<pid_t> pids;
        std::ifstream file(PidFile());
        for (pid_t pid = 0; file >> pid;) {
            pids.push_back(pid);
        }
        return pids;
    }

private:
    std::string PidFile() const { return m_folder + "/started"; }

    std::string m_folder =
        (fs::temp_directory_path() / ("orv-slow-opener-" + std::to_string(::getpid()))).string();
    std::optional<test::ScopedEnvironment> m_path;
};

// In the program: a report node's sheet open on a new project, Generate Report clicked, and the
// opener started. The report written, from the log.
std::string GenerateReportInto(CMainFrame& frame, CChildFrame& project, const SlowDesktopOpener& opener,
                               Driver& driver) {
    CViewTreeWidget& tree = *project.GetProjectPane()->GetTree();
    tree.SelectTreeNode(tree.GetRootItem());
    QNodeMediator* report = project.GetProject()->AddNodeToSelected(kTypeWordReportNode);
    EXPECT_NE(report, nullptr);
    if (report == nullptr) {
        return {};
    }
    tree.SelectTreeNode(tree.GetRecords().FindByMediator(report));
    tree.OpenReportGenerator();
    auto* page = dynamic_cast<CPageReportGenerator*>(report->FindPage(QSettingsPageKind::ReportGenerator));
    EXPECT_NE(page, nullptr);
    if (page == nullptr) {
        return {};
    }
    const size_t started = opener.Started().size();
    QTest::mouseClick(&page->GetGenerateButton(), Qt::LeftButton);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return opener.Started().size() == started + 1; },
                                            orv::test::kHangGuard));
    // The window stays live while the desktop takes the report.
    EXPECT_FALSE(frame.isMinimized());
    const std::string log = driver.GetEnvironment().LogText();
    const std::string mark = "The report was written to '";
    const size_t at = log.rfind(mark);
    EXPECT_NE(at, std::string::npos) << log;
    if (at == std::string::npos) {
        return {};
    }
    const size_t from = at + mark.size();
    return log.substr(from, log.find("'.", from) - from);
}

TEST_F(ProgramConnectAndHandOver, AProjectClosedWhileItsReportIsHandedOverTenTimesOutOfTen) {
    const SlowDesktopOpener opener;
    Driver driver;
    CSettingsSheetMaker::Install();
    testing::ProgramRun program(driver.Options(), testing::ProgramRun::Layout::AsOpened);
    ASSERT_TRUE(program.IsUp());
    CChildFrame* project = program.Project();
    CMainFrame& frame = program.Frame();
    auto& kind = static_cast<CProjectDocumentKind&>(*frame.GetDocumentFactory());
    std::vector<std::string> written;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        if (round > 1) {
            project = Driver::MakeProject(frame);
            ASSERT_NE(project, nullptr);
        }
        const std::string report = GenerateReportInto(frame, *project, opener, driver);
        ASSERT_FALSE(report.empty());
        written.push_back(report);
        // Closed at once, well within the opener's 20 s and the program's bound.
        project->GetDocument().SetModifiedFlag(false);
        QPointer<CChildFrame> closing(project);
        ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(project->parentWidget())->close());
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
            testing::FlushEvents();
            const std::vector<CChildFrame*> frames = kind.GetWindows().GetFrames();
            return closing.isNull() ||
                   std::find(frames.begin(), frames.end(), closing.data()) == frames.end();
        }));
    }
    // Past every bound: each hand-over answers to a project that is gone, and nothing of it may fail
    // (a bound for what must not happen: load can only make it pass).
    testing::ProcessEventsUntil([] { return false; }, CDesktopOpener::kOpenerBound + 2s);
    EXPECT_EQ(opener.Started().size(), static_cast<size_t>(kRounds));
    EXPECT_FALSE(frame.isMinimized());
    for (const std::string& report : written) {
        EXPECT_TRUE(fs::is_regular_file(report)) << report;
    }
    // Still running at the bound: the user was told where each report is.
    const std::vector<std::string> texts = driver.GetEnvironment().GetPrompt().Texts();
    for (const std::string& report : written) {
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return text.find(report) != std::string::npos;
        })) << report;
    }
    EXPECT_EQ(program.App().ExitInstance(), 0);
    CFormViewFactory::SetSettingsMaker({});
}

TEST_F(ProgramConnectAndHandOver, TheProgramClosedWhileAReportIsHandedOverTenTimesOutOfTen) {
    const SlowDesktopOpener opener;
    CSettingsSheetMaker::Install();
    std::vector<std::string> written;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        Driver driver;
        testing::ProgramRun program(driver.Options(), testing::ProgramRun::Layout::AsOpened);
        ASSERT_TRUE(program.IsUp());
        CChildFrame* project = program.Project();
        CMainFrame& frame = program.Frame();
        const std::string report = GenerateReportInto(frame, *project, opener, driver);
        ASSERT_FALSE(report.empty());
        written.push_back(report);
        // File > Exit within the wait.
        project->GetDocument().SetModifiedFlag(false);
        ASSERT_TRUE(ChooseFromMenu(frame, CMainFrame::kExitCommand));
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !frame.isVisible(); }, orv::test::kHangGuard));
        EXPECT_EQ(program.App().ExitInstance(), 0);
        EXPECT_TRUE(fs::is_regular_file(report)) << report;
    }
    // Past every bound, with the programs gone: nothing of the hand-overs may fail
    // (a bound for what must not happen: load can only make it pass).
    testing::ProcessEventsUntil([] { return false; }, CDesktopOpener::kOpenerBound + 2s);
    EXPECT_EQ(opener.Started().size(), static_cast<size_t>(kRounds));
    CFormViewFactory::SetSettingsMaker({});
}

} // namespace
} // namespace orv
