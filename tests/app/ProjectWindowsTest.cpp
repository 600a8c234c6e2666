/*
 * Exercises the project-window layer: creating, opening, placing and closing project windows, each
 * window's document title, modified mark and save flow, the run-state rules that enable commands
 * against a scripted engine, and the project pane, dialog bars and scan list widgets on their own.
 * The fixture routes every Save As dialog through a queue of scripted answers and records each
 * proposed path, so a test must push an answer before the save that is meant to consume it. A
 * project is built only after its window's pane exists, and closed windows go away by deferred
 * deletion, so the helpers pump the event loop until a condition holds rather than checking at
 * once. Tests share the fixture's window manager, project array, MDI area, fake engine and sandbox
 * (prompt script and repository folder), and several reset the engine state at the end.
 */
#include "app/AppResources.h"
#include "app/UiMessagePump.h"
#include "app/controls/CDisplayTab.h"
#include "app/controls/CDlgbarSpatialView.h"
#include "app/controls/CDlgbarSpectralSpatialView.h"
#include "app/controls/CMainToolBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/TypeIds.h"
#include "platform/clock/FakeClock.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/workspace/TfrmProjectView.h"
#include "protocol/QUIBBStateController.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/ProjectWindowsFixture.h"
#include "tests/app/support/QtTestApplication.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

// Makes a spectral scan addition whose texts depend on the id: the first text is "board " plus the
// id, and the fourth is a timestamp whose last minute digit is the id. Id 2 therefore lists as
// "board 2" with minute 02. Only single-digit ids keep that timestamp well formed.
QSpectralScanAddition SpectralScan(int32_t id) {
    QSpectralScanAddition addition;
    addition.m_Record.m_ScanId = id;
    addition.m_Record.m_StartFrequency = 100.0F;
    addition.m_Record.m_StopFrequency = 200.0F;
    addition.m_Record.m_Rows = 29;
    addition.m_Record.m_Columns = 42;
    addition.m_Record.m_Texts = {"board " + std::to_string(id),
                                 "analyser",
                                 "module",
                                 "2026-12-10 10:0" + std::to_string(id) + ":00",
                                 "head",
                                 ""};
    addition.m_HasPoints = true;
    // Points are flagged present and given two entries, so the addition is not empty of points.
    addition.m_MirtPoints = {QSpectralPoint{10, 1, 2}, QSpectralPoint{20, 1, 2}};
    return addition;
}

// Adds a scripted Save As chooser and helpers that wait for windows to be built or deleted on top
// of the shared project-windows fixture.
class ProjectWindowsTest : public testing::ProjectWindowsFixture {
protected:
    ProjectWindowsTest() {
        // Gives the MDI area a known size, so window placement has a fixed client to cascade in.
        m_area.resize(1000, 800);
        // Each Save As records the proposed path and then answers with the oldest queued answer.
        // An empty queue answers nullopt, which the document treats as a cancelled dialog.
        m_windows.SetSaveAsChooser(
            [this](QWidget*, const std::string& proposed) -> std::optional<std::string> {
                m_saveAsProposals.push_back(proposed);
                if (m_saveAsAnswers.empty()) {
                    return std::nullopt;
                }
                std::optional<std::string> answer = m_saveAsAnswers.front();
                // Answers are consumed in push order: two pushed answers serve the next two saves,
                // and a third save sees an empty queue and cancels.
                m_saveAsAnswers.erase(m_saveAsAnswers.begin());
                return answer;
            });
    }

    // Runs the event loop, deferred deletions included, until `done`.
    static bool WaitFor(const std::function<bool()>& done) {
        return testing::ProcessEventsUntil([&done] {
            // Plain event processing does not deliver deferred deletions, so they are sent
            // explicitly on every round. Without this, a QPointer to a closed window would never
            // become null and the wait would time out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        });
    }
    // The window built its project, or went again.
    bool Built(CChildFrame* frame) {
        // A guarded pointer ends the wait if the frame is deleted, for example a window whose load
        // failed, instead of dereferencing a freed frame.
        QPointer<CChildFrame> watched = frame;
        return WaitFor([&] { return watched == nullptr || !watched->GetView()->IsBuildPending(); });
    }
    CChildFrame* NewWindow() {
        CChildFrame* frame = m_windows.NewDocument();
        // A new window's project is built only once its pane exists, so the frame is returned only
        // after the pending build has run.
        EXPECT_TRUE(Built(frame));
        return frame;
    }
    // Opens the path; the window answered may close itself again once its load failed.
    CChildFrame* OpenWindow(const std::string& path) {
        // OpenDocument returns an already open window for a path that is open, without adding a
        // frame. Only a newly added frame has a build to wait for.
        const size_t before = m_windows.GetFrames().size();
        CChildFrame* frame = m_windows.OpenDocument(path);
        if (m_windows.GetFrames().size() != before) {
            EXPECT_TRUE(Built(frame));
            // Gives a window whose load failed the chance to close itself before the caller looks
            // at the frame list.
            testing::FlushEvents();
        }
        return frame;
    }
    CViewTreeWidget& TreeOf(CChildFrame* frame) { return *frame->GetProjectPane()->GetTree(); }
    CViewList& ListOf(CChildFrame* frame) { return *frame->GetProjectPane()->GetList(); }
    // Yields null until the window's project has been built, as the first test checks.
    TfrmMainApp* ProjectOf(CChildFrame* frame) { return m_projects.FindProjectById(frame->GetProjectId()); }
    // Adds the node through the project model at the last position, then looks up the tree record
    // the tree made for the new mediator. The result is null if the tree holds no record for it.
    CTreeItem* AddNode(CChildFrame* frame, CTreeItem* parent, uint16_t kind) {
        QNodeMediator* mediator = ProjectOf(frame)->GetOpenProject()->AddNode(parent, CViewTree::kLast, kind);
        return TreeOf(frame).GetRecords().FindByMediator(mediator);
    }
    // Names come in the tree's record order, so two projects compare equal only if both names and
    // order match.
    std::vector<std::string> NodeNames(CChildFrame* frame) {
        std::vector<std::string> names;
        TreeOf(frame).GetRecords().ForEach([&names](CTreeItem& record) { names.push_back(record.m_name); });
        return names;
    }
    void CloseAndWait(CChildFrame* frame) {
        // Closes the MDI subwindow that holds the frame and waits until it is deleted. A close
        // that the save question refuses leaves the wait to time out, and its result is ignored.
        QPointer<QWidget> window = frame->parentWidget();
        window->close();
        WaitFor([&] { return window == nullptr; });
    }
    // A file in a folder of its own, as the Save As dialog answers it: in a folder that is there.
    std::string SaveTarget(const std::string& name) {
        // Every name gets its own folder under the repository's Data folder, and the folder is
        // created before the path is returned.
        const std::string folder = m_sandbox.Repository() + "/Data/" + name;
        std::filesystem::create_directories(folder);
        return folder + "/" + name;
    }

    std::vector<std::optional<std::string>> m_saveAsAnswers;
    std::vector<std::string> m_saveAsProposals;
};

TEST_F(ProjectWindowsTest, TheProjectIsBuiltOnceThePaneExistsAndTitlesCountOn) {
    CChildFrame* first = m_windows.NewDocument();
    // Straight after NewDocument, no events have run yet: no pane exists and no project is
    // registered.
    EXPECT_FALSE(first->IsPaneCreated());
    EXPECT_EQ(ProjectOf(first), nullptr);
    ASSERT_TRUE(Built(first));
    ASSERT_TRUE(first->IsPaneCreated());
    TfrmMainApp* project = ProjectOf(first);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetProjectTree(first->GetProjectId()), &TreeOf(first));
    EXPECT_EQ(project->GetProjectFormView(), first->GetView());
    EXPECT_EQ(TreeOf(first).GetProject(), project);
    EXPECT_EQ(m_projects.FindProjectById(TreeOf(first).GetProjectId()), project);
    EXPECT_EQ(&ListOf(first), project->GetProjectFormView()->GetScanDataList());
    ASSERT_NE(TreeOf(first).GetRootItem(), nullptr);
    EXPECT_EQ(TreeOf(first).GetRootItem()->m_kind, kTypeProjectNode);
    EXPECT_EQ(first->GetDocument().GetTitle(), "Project - 1");
    EXPECT_EQ(first->windowTitle().toStdString(), "Project - 1");
    EXPECT_EQ(first->GetView()->GetProjectId(), first->GetProjectId());
    // Each listed form control and the display tab exist on a fresh project's view but start
    // hidden.
    for (int id : {1013, 1014, 1010, 1011, CHalvionView::kDisplayTabId}) {
        ASSERT_NE(first->GetView()->GetFormControl(id), nullptr) << id;
        EXPECT_TRUE(first->GetView()->GetFormControl(id)->isHidden()) << id;
    }
    // The page is white with the picture in its middle.
    const QImage page = testing::Grab(*first->GetView());
    EXPECT_EQ(testing::PixelAt(page, 2, page.height() - 3), QColor(Qt::white));
    // The centre pixel of the grabbed view must equal the centre pixel of the view's picture,
    // which holds only if the picture is drawn centred.
    const QImage& picture = CHalvionView::Picture();
    const QPoint centre(page.width() / 2, page.height() / 2);
    EXPECT_EQ(testing::PixelAt(page, centre.x(), centre.y()),
              testing::PixelAt(picture, picture.width() / 2, picture.height() / 2));

    CChildFrame* second = NewWindow();
    EXPECT_EQ(second->GetDocument().GetTitle(), "Project - 2");
    EXPECT_NE(second->GetProjectId(), first->GetProjectId());
    // Closing a window removes its project from the array, but the title counter keeps going:
    // after windows 1 and 2, with 1 closed, the next new window is "Project - 3".
    CloseAndWait(first);
    EXPECT_EQ(m_projects.GetCount(), 1U);
    CChildFrame* third = NewWindow();
    EXPECT_EQ(third->GetDocument().GetTitle(), "Project - 3");
    EXPECT_EQ(m_windows.GetActiveFrame(), third);
}

// CascadeRect takes four fifths of the client, 800 by 560 here, and offsets each window from the
// previous one by the step, 22.
TEST(ProjectWindowPlacementTest, FourFifthsOfTheClientCascadedByATitleBarAndWrappingToTheTopLeft) {
    struct Case {
        std::optional<QRect> previous;
        QPoint expected;
    };
    const QSize client(1000, 700);
    // Traced: with no previous window the rect goes to the origin, and 110,110 moves on to
    // 132,132. From 132,132 the next top would be 154, and 154 + 560 = 714 is past the client's
    // 700-pixel height, so it wraps to 0,0.
    const Case cases[] = {
        {std::nullopt, {0, 0}},
        {QRect(0, 0, 800, 560), {22, 22}},
        {QRect(110, 110, 800, 560), {132, 132}},
        // The next step would reach past the client's bottom right: back at the top left.
        {QRect(132, 132, 800, 560), {0, 0}},
        // A window the user moved off the client's top left does not drag the next one out.
        {QRect(-40, 10, 800, 560), {0, 0}},
    };
    for (const Case& c : cases) {
        const QRect placed = CProjectWindows::CascadeRect(client, c.previous, 22);
        EXPECT_EQ(placed, QRect(c.expected, QSize(800, 560)));
        // Whatever the case, the placed rect never leaves the client.
        EXPECT_TRUE(QRect(QPoint(0, 0), client).contains(placed));
    }
}

TEST_F(ProjectWindowsTest, NewAndOpenedProjectWindowsLieWhollyInsideTheClientCascaded) {
    // A saved project is prepared first, so one of the four windows below comes from OpenDocument
    // rather than NewDocument.
    const std::string path = SaveTarget("placed");
    CChildFrame* maker = NewWindow();
    m_saveAsAnswers.push_back(path);
    ASSERT_TRUE(maker->GetDocument().DoSaveAs());
    CloseAndWait(maker);

    m_area.resize(1000, 700);
    testing::FlushEvents();
    // The viewport rect is used rather than the area size, because placement works inside the
    // viewport. Each side is divided by five before it is multiplied, as the code under test is
    // expected to do.
    const QRect client = m_area.viewport()->rect();
    const QSize size(4 * (client.width() / 5), 4 * (client.height() / 5));
    std::vector<CChildFrame*> frames = {NewWindow(), NewWindow(), NewWindow(), OpenWindow(path)};
    testing::FlushEvents();
    QPoint previous(-1, -1);
    for (CChildFrame* frame : frames) {
        const QRect placed = frame->parentWidget()->geometry();
        EXPECT_TRUE(client.contains(placed)) << frame->windowTitle().toStdString();
        EXPECT_EQ(placed.size(), size);
        // The cascade step is the title bar height from the subwindow's own style, so it follows
        // whatever style is active.
        const int step = frame->parentWidget()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr,
                                                                     frame->parentWidget());
        // The first window sits at the origin and each later one is one step further down and to
        // the right. Opened windows cascade like new ones.
        EXPECT_EQ(placed.topLeft(), previous.x() < 0 ? QPoint(0, 0) : previous + QPoint(step, step));
        previous = placed.topLeft();
        // The program's icon, not the toolkit's.
        EXPECT_EQ(frame->parentWidget()->windowIcon().pixmap(16, 16).toImage(),
                  ProgramIcon().pixmap(16, 16).toImage());
    }

    // The client grows (the main window maximised): the windows keep four fifths of it, cascaded;
    // one the user moved stays where the user put it.
    frames[3]->parentWidget()->move(5, 9);
    // After the area grows, the first window is sized to four fifths of the new viewport at the
    // origin, while the moved window keeps its position.
    m_area.resize(1200, 900);
    testing::FlushEvents();
    const QRect grown = m_area.viewport()->rect();
    EXPECT_EQ(frames[0]->parentWidget()->geometry(),
              QRect(0, 0, 4 * (grown.width() / 5), 4 * (grown.height() / 5)));
    EXPECT_TRUE(grown.contains(frames[2]->parentWidget()->geometry()));
    EXPECT_EQ(frames[3]->parentWidget()->pos(), QPoint(5, 9));
}

TEST_F(ProjectWindowsTest, OpeningClosesTheBlankStartUpProjectOnlyAndOpenPathsAreActivated) {
    // Two saved projects.
    const std::string pathA = SaveTarget("alpha");
    const std::string pathB = SaveTarget("beta");
    // Each saved project has the root plus one spectral node, which is why the reopened alpha
    // later has two names.
    for (const std::string& path : {pathA, pathB}) {
        CChildFrame* maker = NewWindow();
        AddNode(maker, TreeOf(maker).GetRootItem(), kTypeSpectralScanNode);
        m_saveAsAnswers.push_back(path);
        ASSERT_TRUE(maker->GetDocument().DoSaveAs());
        CloseAndWait(maker);
    }
    ASSERT_TRUE(std::filesystem::exists(pathA));

    // Each project read puts its file first in the recent list; a file that could not be read is taken
    // out of it, so the list never offers it again.
    std::vector<std::pair<std::string, bool>> recent;
    // The hook records every recent-list update as a path plus whether the open succeeded.
    m_windows.SetRecentFileHook(
        [&recent](const std::string& path, bool opened) { recent.emplace_back(path, opened); });

    // A corrupt file right after start-up: its box, no window, nothing kept, the blank project stays.
    m_windows.SetStartupDocumentFlag(true);
    CChildFrame* blank = NewWindow();
    ASSERT_TRUE(blank->GetDocument().IsStartupDocument());
    const std::string corrupt = SaveTarget("broken");
    std::filesystem::create_directories(std::filesystem::path(corrupt).parent_path());
    // Writes bytes that are not a project into the target, so the open fails while reading.
    std::ofstream(corrupt, std::ios::binary) << "not a project at all";
    const size_t prompts = m_sandbox.Prompt().Texts().size();
    OpenWindow(corrupt);
    // The window answered for the corrupt file closes itself, so only the blank window is left,
    // after at least one message box.
    EXPECT_TRUE(WaitFor([&] { return m_windows.GetFrames().size() == 1; }));
    EXPECT_GT(m_sandbox.Prompt().Texts().size(), prompts);
    EXPECT_EQ(m_projects.GetCount(), 1U);
    EXPECT_EQ(m_windows.GetFrames().front(), blank);

    // The first opened project closes the blank one.
    CChildFrame* alpha = OpenWindow(pathA);
    EXPECT_TRUE(WaitFor([&] { return m_windows.GetFrames().size() == 1; }));
    EXPECT_EQ(m_windows.GetFrames().front(), alpha);
    EXPECT_EQ(alpha->GetDocument().GetTitle(), "alpha");
    EXPECT_EQ(NodeNames(alpha).size(), 2U);
    // A second one keeps the first.
    CChildFrame* beta = OpenWindow(pathB);
    EXPECT_EQ(m_windows.GetFrames().size(), 2U);
    EXPECT_EQ(m_windows.GetActiveFrame(), beta);
    // A path already open activates its window: never two projects on one folder.
    EXPECT_EQ(OpenWindow(pathA), alpha);
    EXPECT_EQ(m_windows.GetFrames().size(), 2U);
    EXPECT_EQ(m_windows.GetActiveFrame(), alpha);
    EXPECT_EQ(recent, (std::vector<std::pair<std::string, bool>>{
                          {corrupt, false}, {pathA, true}, {pathB, true}, {pathA, true}}));
    // Titles counted for new projects only.
    EXPECT_EQ(NewWindow()->GetDocument().GetTitle(), "Project - 4");
}

TEST_F(ProjectWindowsTest, TheModifiedMarkAndTheSaveQuestion) {
    CChildFrame* frame = NewWindow();
    CHalvionDoc& document = frame->GetDocument();
    // Setting the flag twice still shows a single " *", so the mark is not appended again.
    document.SetModifiedFlag(true);
    document.SetModifiedFlag(true);
    EXPECT_EQ(document.GetTitle(), "Project - 1 *");
    EXPECT_EQ(frame->windowTitle().toStdString(), "Project - 1 *");
    document.SetModifiedFlag(false);
    EXPECT_EQ(document.GetTitle(), "Project - 1");

    // NodeMessage::kProjectModified from the tree marks the document.
    TreeOf(frame).SelectTreeNode(TreeOf(frame).GetRootItem());
    // The command is sent with the root selected, and the document is marked only after the posted
    // message is handled, hence the wait.
    TreeOf(frame).OnMenuCommand(32899);
    ASSERT_TRUE(WaitFor([&] { return document.IsModified(); }));
    EXPECT_EQ(document.GetTitle(), "Project - 1 *");

    // No: the plain title in the question, the mark on the window all along, the window may close.
    {
        // A prompt that records the question text and the window title at the moment it is asked,
        // then answers No.
        struct TitleWhileAsked : Prompt {
            explicit TitleWhileAsked(CChildFrame& frame) : frame(frame) {}
            PromptAnswer Ask(const PromptRequest& request, std::stop_token, PromptAnswer) override {
                text = request.text;
                title = frame.windowTitle().toStdString();
                return PromptAnswer::No;
            }
            CChildFrame& frame;
            std::string text;
            std::string title;
        };
        auto asked = std::make_shared<TitleWhileAsked>(*frame);
        // Replaces the sandbox prompt only within this block. The scripted sandbox prompt is back
        // for the Cancel steps below.
        const ScopedPromptInstall install(asked);
        EXPECT_TRUE(document.SaveModified());
        EXPECT_EQ(asked->text, "Save changes to Project - 1?");
        EXPECT_EQ(asked->title, "Project - 1 *");
    }
    // No lets the window close but saves nothing, so the document keeps its mark.
    EXPECT_EQ(document.GetTitle(), "Project - 1 *");
    // Cancel keeps the window.
    m_sandbox.Prompt().Script(PromptAnswer::Cancel);
    EXPECT_FALSE(document.SaveModified());
    EXPECT_EQ(document.GetTitle(), "Project - 1 *");
    // Cancel in the closing question refuses the close, so the frame count stays at one.
    m_sandbox.Prompt().Script(PromptAnswer::Cancel);
    frame->parentWidget()->close();
    testing::FlushEvents();
    EXPECT_EQ(m_windows.GetFrames().size(), 1U);
    // A framework save in mode 1 is skipped and reports success: nothing is written, the mark stays.
    EXPECT_EQ(document.GetSaveMode(), CHalvionDoc::kSaveSkip);
    // The target folder is created by SaveTarget, yet no file appears, because this save mode
    // skips writing.
    EXPECT_TRUE(document.OnSaveDocument(SaveTarget("skipped")));
    EXPECT_FALSE(std::filesystem::exists(SaveTarget("skipped")));
    EXPECT_TRUE(document.IsModified());
}

TEST_F(ProjectWindowsTest, SaveSaveAsAndTheQuestionsYesWriteTheProject) {
    CChildFrame* frame = NewWindow();
    CTreeItem* root = TreeOf(frame).GetRootItem();
    AddNode(frame, root, kTypeSpectralScanNode);
    frame->GetDocument().SetModifiedFlag(true);

    // Save without a path is Save As, proposed in the repository under the project's own title;
    // cancelling it changes nothing.
    const std::string title = frame->GetDocument().GetTitle();
    // With no path, Save opens Save As. The answer queue is empty here, so the dialog is
    // cancelled: the command still reports handled, and the mark stays.
    EXPECT_TRUE(frame->OnCommand(ProjectCommand::kSave));
    EXPECT_TRUE(frame->GetDocument().IsModified());
    ASSERT_EQ(m_saveAsProposals.size(), 1U);
    // The proposal is the repository folder plus the title without its " *" mark plus ".ovp". Both
    // sides are normalized, so separator differences do not matter.
    EXPECT_EQ(std::filesystem::path(m_saveAsProposals.back()).lexically_normal(),
              std::filesystem::path(m_sandbox.Repository() + "/" + title.substr(0, title.find(" *")) + ".ovp")
                  .lexically_normal());
    const std::string path = SaveTarget("saved");
    m_saveAsAnswers.push_back(path);
    // This time the queued path is consumed: the document takes it as its path, its title becomes
    // the file's stem, and the mark is cleared.
    frame->OnCommand(ProjectCommand::kSave);
    EXPECT_FALSE(frame->GetDocument().IsModified());
    EXPECT_EQ(frame->GetDocument().GetPathName(), path);
    EXPECT_EQ(frame->GetDocument().GetTitle(), "saved");
    ASSERT_TRUE(std::filesystem::exists(path));

    // Save with a path writes to it.
    AddNode(frame, root, kTypeModuleNode);
    frame->GetDocument().SetModifiedFlag(true);
    // Now that a path exists, Save writes straight to it and no Save As proposal is made.
    frame->OnCommand(ProjectCommand::kSave);
    EXPECT_FALSE(frame->GetDocument().IsModified());

    // Yes in the closing question writes too.
    AddNode(frame, root, kTypeSpatialScanNode);
    frame->GetDocument().SetModifiedFlag(true);
    const std::vector<std::string> written = NodeNames(frame);
    // Yes in the closing question saves to the existing path before the window goes, so the
    // reopened project has the same node names.
    m_sandbox.Prompt().Script(PromptAnswer::Yes);
    CloseAndWait(frame);
    EXPECT_EQ(m_projects.GetCount(), 0U);
    CChildFrame* reopened = OpenWindow(path);
    EXPECT_EQ(NodeNames(reopened), written);
    EXPECT_FALSE(reopened->GetDocument().IsModified());

    // A save that cannot be written keeps the mark, answers false and keeps a closing window open.
    const std::string blocker = m_sandbox.Folder() + "/blocker";
    // A plain file stands where the project's folder would have to be, so writing beneath it
    // fails.
    std::ofstream(blocker) << "a file where the project folder should be";
    reopened->GetDocument().SetModifiedFlag(true);
    m_saveAsAnswers.push_back(blocker + "/project.ovp");
    EXPECT_FALSE(reopened->GetDocument().DoSaveAs());
    // A saved project is proposed where it is.
    EXPECT_EQ(m_saveAsProposals.back(), path);
    EXPECT_TRUE(reopened->GetDocument().IsModified());
    EXPECT_EQ(reopened->GetDocument().GetTitle(), "saved *");
    EXPECT_EQ(reopened->GetDocument().GetPathName(), path);
}

TEST_F(ProjectWindowsTest, AFailedSaveOnClosingKeepsTheWindowAndAScanRefusesClosing) {
    CChildFrame* frame = NewWindow();
    frame->GetDocument().SetModifiedFlag(true);
    const std::string blocker = m_sandbox.Folder() + "/blocker";
    std::ofstream(blocker) << "x";
    m_sandbox.Prompt().Script(PromptAnswer::Yes);
    // Yes to the closing question on an unsaved project leads to Save As. The queued answer points
    // beneath the blocking file, so the save fails and the close is refused.
    m_saveAsAnswers.push_back(blocker + "/project.ovp");
    frame->parentWidget()->close();
    testing::FlushEvents();
    EXPECT_EQ(m_windows.GetFrames().size(), 1U);
    EXPECT_EQ(frame->GetDocument().GetTitle(), "Project - 1 *");

    // Every state in which a run may be using the project's nodes, the set-up among them: the
    // project stays whole.
    const TfrmMainApp* project = ProjectOf(frame);
    // For each listed engine state, the close is refused with one warning box and the project
    // object stays the same one. State 14 gets the stopping text instead of the scan-in-progress
    // text.
    for (const int32_t state : {3, 7, 8, 12, 13, 14}) {
        SCOPED_TRACE(state);
        m_frame.engine.SetState(state);
        const size_t prompts = m_sandbox.Prompt().Texts().size();
        frame->parentWidget()->close();
        testing::FlushEvents();
        ASSERT_EQ(m_windows.GetFrames().size(), 1U);
        EXPECT_EQ(ProjectOf(frame), project);
        ASSERT_EQ(m_sandbox.Prompt().Texts().size(), prompts + 1);
        // A stop under way is never called a scan in progress.
        EXPECT_EQ(m_sandbox.Prompt().Texts().back(), state == 14 ? QUIBBStateController::kScanStoppingText
                                                                 : QUIBBStateController::kScanInProgressText);
        EXPECT_EQ(m_sandbox.Prompt().Requests().back().caption, "Warning");
    }
    // Returns the engine to state 0 so that later closes in teardown are not refused.
    m_frame.engine.SetState(0);
}

TEST_F(ProjectWindowsTest, TwoWindowsGetTheirOwnTreeAndListAndNewScansReachTheListShowingTheirNode) {
    // Both windows are requested before either is built, so each build must find its own pane and
    // project id.
    CChildFrame* first = m_windows.NewDocument();
    CChildFrame* second = m_windows.NewDocument();
    ASSERT_TRUE(Built(first));
    ASSERT_TRUE(Built(second));
    EXPECT_NE(&TreeOf(first), &TreeOf(second));
    EXPECT_EQ(ProjectOf(first)->GetProjectTree(first->GetProjectId()), &TreeOf(first));
    EXPECT_EQ(ProjectOf(second)->GetProjectTree(second->GetProjectId()), &TreeOf(second));
    EXPECT_EQ(ProjectOf(first)->GetProjectFormView(), first->GetView());
    EXPECT_EQ(ProjectOf(second)->GetProjectFormView(), second->GetView());

    CTreeItem* spectral = AddNode(first, TreeOf(first).GetRootItem(), kTypeSpectralScanNode);
    QNodeMediator* mediator = spectral->m_mediator;
    EXPECT_EQ(mediator->GetContainer() != nullptr, true);
    TreeOf(first).SelectTreeNode(spectral);
    // Showing the selected node's scan data hands the list to that node's mediator. The list is
    // then the owner that new scans for this node reach.
    TreeOf(first).ShowSelectedNodeScanData();
    EXPECT_EQ(ListOf(first).GetOwner(), mediator);
    ASSERT_TRUE(mediator->AddSpectralScanData(SpectralScan(1), true, false));
    ASSERT_EQ(ListOf(first).GetRowCount(), 1);
    // The list shows the scan's id in column 0, its timestamp text in column 1 and its first text
    // in column 2.
    EXPECT_EQ(ListOf(first).GetRowText(0, 0), "1");
    // The live scan's row is dated and described at once, with no view of the node opened.
    EXPECT_EQ(ListOf(first).GetRowText(0, 1), "2026-12-10 10:01:00");
    EXPECT_EQ(ListOf(first).GetRowText(0, 2), "board 1");
    EXPECT_EQ(ListOf(second).GetRowCount(), 0);
    // Adding the scan also made it the view's current spectral scan and the node's displayed scan.
    EXPECT_EQ(first->GetView()->GetCurrentSpectral(), mediator->FindSpectralScanData(1));
    EXPECT_EQ(mediator->GetDisplayedScanID(), 1);
    // A live scan marks the project modified.
    EXPECT_TRUE(WaitFor([&] { return first->GetDocument().IsModified(); }));

    // While the list shows another node, the new scan waits for its node's selection.
    TreeOf(first).SelectTreeNode(TreeOf(first).GetRootItem());
    TreeOf(first).ShowSelectedNodeScanData();
    ASSERT_TRUE(mediator->AddSpectralScanData(SpectralScan(2), false, false));
    EXPECT_EQ(ListOf(first).GetRowCount(), 0);
    TreeOf(first).SelectTreeNode(spectral);
    TreeOf(first).ShowSelectedNodeScanData();
    // Reselecting the node refills the list from the mediator with the newest scan first: id 2 in
    // row 0, id 1 in row 1.
    ASSERT_EQ(ListOf(first).GetRowCount(), 2);
    EXPECT_EQ(ListOf(first).GetRowText(0, 0), "2");
    EXPECT_EQ(ListOf(first).GetRowText(1, 0), "1");
    // The refilled list dates and describes every row, the one never shown included.
    EXPECT_EQ(ListOf(first).GetRowText(0, 1), "2026-12-10 10:02:00");
    EXPECT_EQ(ListOf(first).GetRowText(0, 2), "board 2");
    EXPECT_EQ(ListOf(first).GetRowText(1, 1), "2026-12-10 10:01:00");
}

TEST_F(ProjectWindowsTest,
       AConnectThatDoesNotReachReadyWithinItsBoundSaysWhyDropsTheRunAskedMeanwhileAndOffersConnectAgain) {
    CChildFrame* frame = NewWindow();
    FakeClock clock;
    const ScopedClockInstall install(clock);
    struct Row {
        const char* what;
        bool channelsStart;
        int32_t stuckIn;
        const char* why;
    };
    // The first row fails at once, because the channels do not start. The other two start and then
    // stay in a detection state until the connect bound runs out.
    const Row rows[] = {
        {"channels refused", false, QUIBBStateController::kIdle, "could not be made"},
        {"no engine answer", true, QUIBBStateController::kDetectingEngineVersion, "did not answer"},
        {"no scan head", true, QUIBBStateController::kDetectingScanner, "scan head was not detected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_frame.engine.SetState(0);
        // The state is reset to 0 and the engine's connect result is set on every row, so each row
        // starts from a disconnected frame.
        m_frame.engine.connectResult = row.channelsStart;
        const int disconnections = m_frame.engine.driverDisconnections;
        const size_t boxes = m_sandbox.Prompt().Requests().size();
        ASSERT_TRUE(frame->OnCommand(ProjectCommand::kConnect));
        // The run count is kept so the final Ready can be checked to start nothing.
        const size_t runs = m_frame.engine.runs.size();
        if (row.channelsStart) {
            m_frame.engine.SetState(row.stuckIn);
            EXPECT_EQ(frame->GetRunState(), CChildFrame::kConnecting);
            // Run chosen meanwhile waits for the connection.
            EXPECT_EQ(frame->IsCommandEnabled(ProjectCommand::kRun), true);
            EXPECT_TRUE(frame->OnCommand(ProjectCommand::kRun));
            EXPECT_TRUE(frame->HasRunWaitingForConnect());
            // One millisecond short of the bound, no box may appear yet; the last millisecond
            // below then triggers the timeout.
            clock.Advance(CChildFrame::kConnectBound - std::chrono::milliseconds(1));
            testing::FlushEvents();
            EXPECT_EQ(m_sandbox.Prompt().Requests().size(), boxes) << "not before the bound";
            // The half-made connection is let go, which puts the controller back to idle.
            m_frame.engine.onDestroy = [&] { m_frame.engine.SetState(0); };
            clock.Advance(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(WaitFor([&] { return m_sandbox.Prompt().Requests().size() > boxes; }));
        m_frame.engine.onDestroy = nullptr;
        const PromptRequest box = m_sandbox.Prompt().Requests().back();
        EXPECT_EQ(box.caption, CChildFrame::kConnectFailedCaption);
        EXPECT_NE(box.text.find(row.why), std::string::npos) << box.text;
        EXPECT_EQ(frame->GetRunState(), CChildFrame::kDisconnected);
        // A failed connect disconnects the driver exactly once per row.
        EXPECT_EQ(m_frame.engine.driverDisconnections, disconnections + 1);
        EXPECT_EQ(frame->IsCommandEnabled(ProjectCommand::kConnect), true);
        // The run that waited is dropped, and the same box says so; a later Ready starts nothing.
        EXPECT_EQ(box.text.find(CChildFrame::kRunDroppedText) != std::string::npos, row.channelsStart)
            << box.text;
        EXPECT_FALSE(frame->HasRunWaitingForConnect());
        // Even a later Ready must not start the run that was dropped, so the run count must stay
        // the same.
        m_frame.engine.SetState(QUIBBStateController::kReady);
        testing::FlushEvents();
        EXPECT_EQ(m_frame.engine.runs.size(), runs);
    }
}

TEST_F(ProjectWindowsTest, RunStatesAndCommandEnabling) {
    CChildFrame* frame = NewWindow();
    using namespace ProjectCommand;
    struct Row {
        int32_t state;
        bool connect;
        bool disconnect;
        bool run;
        bool stop;
    };
    // Traced per row: state 0 enables only Connect, and state 2 enables Disconnect and Run. States
    // 12 and 3 enable only Stop, and state 14 enables none of the four.
    for (const Row& row : {Row{0, true, false, false, false}, Row{2, false, true, true, false},
                           Row{12, false, false, false, true}, Row{3, false, false, false, true},
                           Row{14, false, false, false, false}}) {
        m_frame.engine.SetState(row.state);
        EXPECT_EQ(frame->IsCommandEnabled(kConnect), row.connect) << row.state;
        EXPECT_EQ(frame->IsCommandEnabled(kDisconnect), row.disconnect) << row.state;
        EXPECT_EQ(frame->IsCommandEnabled(kRun), row.run) << row.state;
        EXPECT_EQ(frame->IsCommandEnabled(kStop), row.stop) << row.state;
        // Deleting nodes and scan data, and the command 32790, stay enabled in every listed state.
        EXPECT_EQ(frame->IsCommandEnabled(kDeleteNode), true);
        EXPECT_EQ(frame->IsCommandEnabled(kDeleteScanData), true);
        EXPECT_EQ(frame->IsCommandEnabled(32790), true);
    }
    // The tool bar follows the same rules.
    m_frame.engine.SetState(12);
    // The tool bar re-reads its enabled state only when asked, so UpdateCommandUI must run before
    // its buttons are checked.
    frame->GetToolBar()->UpdateCommandUI();
    EXPECT_FALSE(frame->GetToolBar()->FindCommandButton(kRun)->isEnabled());
    EXPECT_TRUE(frame->GetToolBar()->FindCommandButton(kStop)->isEnabled());

    m_frame.engine.SetState(0);
    m_frame.engine.connectResult = true;
    // Connect leaves the frame in Connecting until the controller reaches state 2, which the frame
    // takes as connected and idle.
    frame->OnCommand(kConnect);
    // Connected only once the controller is Ready (the engine answered its detections).
    EXPECT_EQ(frame->GetRunState(), CChildFrame::kConnecting);
    m_frame.engine.SetState(2);
    EXPECT_TRUE(WaitFor([&] { return frame->GetRunState() == CChildFrame::kConnectedIdle; }));
    // A controller that goes back to idle elsewhere leaves no frame that says it is connected.
    m_frame.engine.SetState(0);
    EXPECT_EQ(frame->GetRunState(), CChildFrame::kDisconnected);
    m_frame.engine.SetState(2);
    CTreeItem* spectral = AddNode(frame, TreeOf(frame).GetRootItem(), kTypeSpectralScanNode);
    TreeOf(frame).SelectTreeNode(spectral);
    // A Run the engine refuses leaves the frame connected and idle, and only an accepted Run moves
    // it to Scanning.
    m_frame.engine.runResult = false;
    frame->OnCommand(kRun);
    EXPECT_EQ(frame->GetRunState(), CChildFrame::kConnectedIdle);
    m_frame.engine.runResult = true;
    frame->OnCommand(kRun);
    EXPECT_EQ(frame->GetRunState(), CChildFrame::kScanning);
    ASSERT_FALSE(m_frame.engine.runs.empty());
    // The run is started on the mediator of the selected tree node.
    EXPECT_EQ(m_frame.engine.runs.back().first, spectral->m_mediator);
    frame->SetIdleState();
    EXPECT_EQ(frame->GetRunState(), CChildFrame::kConnectedIdle);
    frame->OnCommand(kDisconnect);
    EXPECT_EQ(frame->GetRunState(), CChildFrame::kDisconnected);
    EXPECT_EQ(m_frame.engine.driverDisconnections, 1);
    m_frame.engine.SetState(12);
    frame->OnCommand(kStop);
    EXPECT_EQ(m_frame.engine.stops, 1);
    EXPECT_EQ(frame->GetActiveDocumentTitle(), frame->GetDocument().GetTitle());

    // Forwarding to an id the array does not hold does nothing.
    const int connections = m_frame.engine.driverConnections;
    // Each forwarding call with an unknown project id answers false and reaches the engine not at
    // all: the connection and stop counters stay the same.
    EXPECT_FALSE(m_projects.ConnectProject(999));
    EXPECT_FALSE(m_projects.RunProject(999));
    EXPECT_FALSE(m_projects.SaveProject(999));
    EXPECT_FALSE(m_projects.StopScanOfProject(999));
    EXPECT_EQ(m_frame.engine.driverConnections, connections);
    EXPECT_EQ(m_frame.engine.stops, 1);

    // Delete Node: a refused delete (the root) posts no NodeMessage::kProjectModified.
    m_frame.engine.SetState(0);
    // The mark is cleared only after the node added earlier has had its posted modified message
    // handled. Otherwise that message could set the mark again and spoil the check below.
    TreeOf(frame).SelectTreeNode(TreeOf(frame).GetRootItem());
    testing::FlushEvents(); // the node added above has marked the project by now
    frame->GetDocument().SetModifiedFlag(false);
    // Deleting the root is refused and posts no modified message. Deleting the spectral node is
    // allowed and marks the project, which leaves only the root.
    frame->OnCommand(kDeleteNode);
    testing::FlushEvents();
    EXPECT_FALSE(frame->GetDocument().IsModified());
    TreeOf(frame).SelectTreeNode(spectral);
    frame->OnCommand(kDeleteNode);
    EXPECT_TRUE(WaitFor([&] { return frame->GetDocument().IsModified(); }));
    EXPECT_EQ(TreeOf(frame).GetRecords().GetCount(), 1U);
    // Stitch shows its box.
    frame->OnCommand(kStitch);
    EXPECT_EQ(m_sandbox.Prompt().Texts().back(), "TEST");
}

TEST(ProjectPaneTest, APaneWhoseSecondViewFailsHasNoLinksAndResizingLeavesTheViewsToTheSplitter) {
    testing::EnsureTestApplication();
    CProjectView failed;
    // The second factory returns null, so creation still finishes, but no tree or list is linked
    // and no tree widget is left among the pane's children.
    failed.Create(
        nullptr, nullptr, nullptr,
        {[](QWidget* parent) { return new CViewTreeWidget(parent); }, [](QWidget*) { return nullptr; }});
    EXPECT_TRUE(failed.IsCreated());
    EXPECT_EQ(failed.GetTree(), nullptr);
    EXPECT_EQ(failed.GetList(), nullptr);
    EXPECT_TRUE(failed.findChildren<CViewTreeWidget*>().isEmpty());

    CProjectView pane;
    CViewTreeWidget* handed = nullptr;
    // The tree hook receives the tree the pane creates, and the relayout hook counts relayouts
    // after a resize.
    pane.SetTreeCreatedHook([&handed](CViewTreeWidget* tree) { handed = tree; });
    int relayouts = 0;
    pane.SetRelayoutHook([&relayouts] { ++relayouts; });
    pane.resize(300, 600);
    pane.Create(nullptr, nullptr, nullptr);
    pane.show();
    testing::FlushEvents();
    ASSERT_NE(pane.GetTree(), nullptr);
    ASSERT_NE(pane.GetList(), nullptr);
    EXPECT_EQ(handed, pane.GetTree());
    EXPECT_EQ(pane.GetTree()->windowTitle().toStdString(), "Project Nodes");
    EXPECT_EQ(pane.GetList()->windowTitle().toStdString(), "Scan Data List");
    EXPECT_EQ(pane.GetSplitter()->orientation(), Qt::Vertical);
    // The tree and the list each sit under their own splitter widget: the tree in the first and
    // the list in the second.
    EXPECT_TRUE(pane.GetSplitter()->widget(0)->isAncestorOf(pane.GetTree()));
    EXPECT_TRUE(pane.GetSplitter()->widget(1)->isAncestorOf(pane.GetList()));
    pane.resize(400, 700);
    testing::FlushEvents();
    // After a resize the pane keeps a resize marked pending and has asked for at least one
    // relayout.
    EXPECT_TRUE(pane.IsResizePending());
    EXPECT_GT(relayouts, 0);
    // The splitter fills the inner frame and shares it out; the pane placed neither view itself.
    EXPECT_EQ(pane.GetSplitter()->geometry(), pane.GetInnerFrame()->rect());
    // The tree's width does not follow a width the pane would set itself, which shows the splitter
    // placed it.
    EXPECT_NE(pane.GetTree()->width(), pane.contentsRect().width() + 3);
    // In a vertical splitter, the two children's heights plus the handle add up to the splitter's
    // whole height.
    const int shared = pane.GetSplitter()->widget(0)->height() + pane.GetSplitter()->widget(1)->height() +
                       pane.GetSplitter()->handleWidth();
    EXPECT_EQ(shared, pane.GetSplitter()->height());
}

TEST(DialogBarTest, TheSpatialBarStartsItsScrollBarAtFiftyAndStepsByItsRules) {
    testing::EnsureTestApplication();
    QWidget frame;
    QWidget other;
    auto* bar = new CDlgbarSpatialView(&frame);
    QScrollBar* scroll = bar->GetScrollBar();
    ASSERT_NE(scroll, nullptr);
    // The bar sets up its scroll bar from a timer, so the range and value are checked only after
    // the timer has stopped.
    EXPECT_TRUE(bar->IsTimerRunning());
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !bar->IsTimerRunning(); }));
    EXPECT_EQ(scroll->minimum(), 0);
    EXPECT_EQ(scroll->maximum(), 100);
    EXPECT_EQ(scroll->pageStep(), 15);
    EXPECT_EQ(scroll->value(), 50);
    struct Step {
        QAbstractSlider::SliderAction action;
        int value;
    };
    // The bar handles slider actions itself rather than leaving them to the slider. Traced from
    // 50: single add gives 55, page sub gives 45, to-minimum gives 40, page add gives 50,
    // to-maximum gives 55 and single sub gives 50. Its steps are 5 and 10 even though the page
    // step is 15 and the range is 0 to 100.
    for (const Step& step :
         {Step{QAbstractSlider::SliderSingleStepAdd, 55}, Step{QAbstractSlider::SliderPageStepSub, 45},
          Step{QAbstractSlider::SliderToMinimum, 40}, Step{QAbstractSlider::SliderPageStepAdd, 50},
          Step{QAbstractSlider::SliderToMaximum, 55}, Step{QAbstractSlider::SliderSingleStepSub, 50}}) {
        scroll->triggerAction(step.action);
        EXPECT_EQ(scroll->value(), step.value) << step.action;
    }
    // Template 359 in dialog units of the bar's font; the lilac background; 16-pixel Arial edits.
    EXPECT_EQ(bar->height(), bar->DialogRect(0, 0, 1026, 33).height());
    EXPECT_EQ(bar->GetControlAs<QLineEdit>(1154)->font().pixelSize(), 16);
    EXPECT_EQ(bar->GetControlAs<QLineEdit>(1154)->font().family().toStdString(), "Arial");
    // At its minimum width, the pixel near the top right edge shows the bar's background colour,
    // and the scroll bar is hidden.
    bar->resize(bar->minimumWidth(), bar->height());
    const QImage picture = testing::Grab(*bar);
    EXPECT_EQ(testing::PixelAt(picture, picture.width() - 2, 1), CDlgbarSpatialView::kBackground);
    EXPECT_TRUE(scroll->isHidden());

    CDlgbarSpectralSpatialView spectralSpatial;
    EXPECT_NE(spectralSpatial.GetDisplayTab(), nullptr);
    // The display tab is the control registered under the bar's tab id, and controls 1029 and 1030
    // start hidden.
    EXPECT_EQ(spectralSpatial.GetControl(CDlgbarSpectralSpatialView::kTabId),
              spectralSpatial.GetDisplayTab());
    EXPECT_TRUE(spectralSpatial.GetControl(1029)->isHidden());
    EXPECT_TRUE(spectralSpatial.GetControl(1030)->isHidden());
    EXPECT_EQ(spectralSpatial.height(), spectralSpatial.DialogRect(0, 0, 480, 36).height());
}

class ScanListTest : public testing::QtWidgetTest {};

TEST_F(ScanListTest, RowsGoInAtTheTopAndAListedSpectralScanOnlyGetsItsDate) {
    CViewList list;
    EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString().toStdString(), "ID");
    EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal).toString().toStdString(), "Scan Date");
    EXPECT_EQ(list.model()->headerData(2, Qt::Horizontal).toString().toStdString(), "Description");
    EXPECT_EQ(list.columnWidth(0), 50);
    // 120 pixels, or what a whole date needs in the list's font.
    EXPECT_GE(list.columnWidth(1), 120);
    // The date column must be wider than a full date and time string in the list's font, and at
    // least 120 pixels.
    EXPECT_GT(list.columnWidth(1), list.fontMetrics().horizontalAdvance("2026-12-10,  20:17:09"));
    EXPECT_EQ(list.columnWidth(2), 250);
    // The rows show the scans' own date and description: none of these scans was ever prepared for
    // a view, so their description texts are empty.
    CSpectralScanData one;
    one.m_ScanId = 1;
    one.m_DateText = "01/02/2026 10:00";
    one.m_UserText = "first";
    CSpectralScanData two;
    two.m_ScanId = 2;
    two.m_DateText = "01/02/2026 11:00";
    list.AddSpectralScanData(one, true, false);
    list.AddSpectralScanData(two, true, false);
    ASSERT_EQ(list.GetRowCount(), 2);
    // Each new row goes in at the top and is selected, so scan 2 sits in row 0 and scan 1 in row
    // 1.
    EXPECT_EQ(list.GetRowId(0), 2);
    EXPECT_EQ(list.GetRowText(0, 1), "01/02/2026 11:00");
    EXPECT_EQ(list.GetRowText(1, 2), "first");
    EXPECT_EQ(list.GetSelectedRow(), 0);
    one.m_DateText = "later";
    // Adding a spectral scan whose id is already listed changes only that row's date. The row
    // count and its description stay the same.
    list.AddSpectralScanData(one, true, false);
    EXPECT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(list.GetRowText(1, 1), "later");
    EXPECT_EQ(list.GetDescriptionById(1), "first");

    CSpatialScanData spatial;
    spatial.m_ScanId = 7;
    spatial.m_DateText = "date";
    // Clearing the list also clears the selection, which reads as -1.
    list.RemoveAllScanData();
    EXPECT_EQ(list.GetSelectedRow(), -1);
    // A spatial scan added twice with both flags false gives two rows for the same id. With the
    // last flag true it updates the listed row at the top instead.
    list.AddSpatialScanData(spatial, false, false);
    list.AddSpatialScanData(spatial, false, false);
    EXPECT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(list.GetRowText(1, 1), "date");
    spatial.m_DateText = "updated";
    list.AddSpatialScanData(spatial, false, true);
    EXPECT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(list.GetRowText(0, 1), "updated");

    list.SelectScanDataById(7);
    EXPECT_EQ(list.GetSelectedRow(), 0);
    // Selecting an id that is not listed leaves no row selected.
    list.SelectScanDataById(99);
    EXPECT_TRUE(list.GetSelectedIds().empty());
}

} // namespace
} // namespace orv
