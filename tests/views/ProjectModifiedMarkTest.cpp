// The project window's unsaved-changes mark, walked through the actions a user takes in a real
// project window with real nodes and views: after each, the window's title carries " *" exactly
// when the project holds changes that no save has written.

#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/views/support/ProjectViewsFixture.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "views/spectral/CSpectralView.h"

#include <QMdiSubWindow>
#include <QPointer>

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

// The mark is a space followed by an asterisk at the end of the title: "name *" carries it and
// "name*" does not.
bool EndsWithMark(const QString& title) {
    return title.endsWith(QStringLiteral(" *"));
}

// The fixture logs the form-view sheets it builds into m_sheetLog. Each Save As dialog is answered
// with whatever m_saveAsAnswer holds at the moment it is asked, so a step sets that answer before
// it saves.
class ProjectModifiedMarkTest : public testing::ProjectViewsFixture {
protected:
    ProjectModifiedMarkTest() {
        RecordSheetsInto(m_sheetLog);
        m_windows.SetSaveAsChooser(
            [this](QWidget*, const std::string&) -> std::optional<std::string> { return m_saveAsAnswer; });
    }

    // This waits until the view's build is no longer pending, or until the frame has been
    // destroyed, which the QPointer shows as null. It then flushes and returns the pointer as
    // given. A timeout fails the expectation but still returns.
    CChildFrame* Built(CChildFrame* frame) {
        QPointer<CChildFrame> watched = frame;
        EXPECT_TRUE(testing::ProcessEventsUntil(
            [&] { return watched == nullptr || !watched->GetView()->IsBuildPending(); }));
        testing::FlushEvents();
        return frame;
    }
    CViewTreeWidget& Tree() { return *m_window->GetProjectPane()->GetTree(); }
    CViewList& List() { return *m_window->GetProjectPane()->GetList(); }
    // The lookup result is dereferenced unchecked, so the window's project id must be registered
    // with m_projects.
    TfrmMainApp& Project() { return *m_projects.FindProjectById(m_window->GetProjectId()); }
    CHalvionDoc& Document() { return m_window->GetDocument(); }
    // A file in a folder of its own, as the Save As dialog answers it: in a folder that is there.
    std::string SaveTarget(const std::string& name) {
        // The folder takes the file's name, so "marked" gives <repository>/Data/marked/marked.
        const std::string folder = m_sandbox.Repository() + "/Data/" + name;
        std::filesystem::create_directories(folder);
        return folder + "/" + name;
    }
    // This selects the node's tree record and then lists its scans, as a click on the node would.
    void Select(QNodeMediator* node) {
        Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(node));
        Tree().ShowSelectedNodeScanData();
    }

    // What the user reads: the document's title, the frame's and the sub-window's (the tab's and the
    // main frame's when maximised) all carry the mark, and only while the document is modified.
    void ExpectMark(bool shown, const std::string& action) {
        SCOPED_TRACE(action);
        EXPECT_EQ(Document().IsModified(), shown);
        EXPECT_EQ(EndsWithMark(QString::fromStdString(Document().GetTitle())), shown)
            << Document().GetTitle();
        EXPECT_EQ(EndsWithMark(m_window->windowTitle()), shown) << m_window->windowTitle().toStdString();
        // Only a frame that sits in a sub-window has an outer title to check.
        if (QWidget* outer = m_window->parentWidget()) {
            EXPECT_EQ(EndsWithMark(outer->windowTitle()), shown) << outer->windowTitle().toStdString();
        }
    }

    CChildFrame* m_window = nullptr;
    testing::FactoryLog m_sheetLog;
    // Empty until a step sets it, in which case the chooser answers std::nullopt.
    std::optional<std::string> m_saveAsAnswer;
};

struct Step {
    const char* action;
    // Whether the step starts from a saved project (the mark cleared by a save) or from wherever
    // the step before left it.
    bool fromSaved;
    // Runs the user's action; the loop flushes events before it checks markAfter.
    std::function<void()> act;
    bool markAfter;
};

TEST_F(ProjectModifiedMarkTest, TheMarkShowsAfterEveryChangeAndGoesOnlyWithASuccessfulSave) {
    m_window = Built(m_windows.NewDocument());
    // Maximised before the first check, so every check covers the maximised titles as well.
    m_window->parentWidget()->showMaximized();
    testing::FlushEvents();
    ExpectMark(false, "a new project");

    const std::string path = SaveTarget("marked");
    QNodeMediator* spectral = nullptr;
    QNodeMediator* module = nullptr;
    // Every clean save writes to the same path. A failed ASSERT_TRUE here exits only this lambda,
    // and the test goes on with the failure recorded.
    auto saveClean = [&] {
        m_saveAsAnswer = path;
        ASSERT_TRUE(Document().DoSaveAs());
        testing::FlushEvents();
    };
    const std::string blocker = m_sandbox.Folder() + "/blocker";
    // A plain file named "blocker" stands where Save As will want a folder, so writing to
    // blocker/project.ovp fails.
    std::ofstream(blocker) << "a file where the project folder should be";

    // Steps run in order and share spectral and module, which the first two steps create. Moving
    // or removing those steps leaves null pointers for the later ones.
    const std::vector<Step> steps = {
        {"a node added from the tree", false,
         [&] {
             // Selecting the root first puts the new node under it and makes the new node the
             // selection, which the next step reads back.
             Tree().SelectTreeNode(Tree().GetRootItem());
             ASSERT_TRUE(Tree().AddNode(kTypeSpectralScanNode));
             spectral = Tree().GetSelectedTreeNode()->m_mediator;
         },
         true},
        {"a node added by the project itself (as a copied branch, a scripting node's children)", true,
         [&] {
             // This adds the node through the open project, not the tree, so the mark has to come
             // from the project itself.
             module =
                 Project().GetOpenProject()->AddNode(Tree().GetRootItem(), CViewTree::kLast, kTypeModuleNode);
         },
         true},
        {"a node selected and its scans listed", true, [&] { Select(spectral); }, false},
        {"its view opened", true,
         [&] {
             bool created = false;
             spectral->OpenView(spectral->GetKind(), created, true);
         },
         false},
        {"a live sweep", true,
         [&] {
             // A live sweep adds scan 1 with three points; a new scan is a change that needs
             // saving.
             ASSERT_TRUE(spectral->AddSpectralScanData(test::MirtSpectrum(1, {400, 600, 500}), true, false));
         },
         true},
        {"a second live sweep", true,
         [&] {
             ASSERT_TRUE(spectral->AddSpectralScanData(test::MirtSpectrum(2, {410, 610, 510}), true, false));
         },
         true},
        {"an older row picked in the list", true, [&] { spectral->SelectScanInList(1); }, false},
        {"the scan shown in the view", true, [&] { spectral->ShowSpectralScanData(1); }, false},
        {"a delete of the root refused", true,
         [&] {
             // The root is refused, so nothing is deleted and the mark stays off.
             Tree().SelectTreeNode(Tree().GetRootItem());
             m_window->OnCommand(ProjectCommand::kDeleteNode);
         },
         false},
        {"a delete of a node cancelled", true,
         [&] {
             Select(module);
             m_sandbox.Prompt().Script(PromptAnswer::Cancel);
             m_window->OnCommand(ProjectCommand::kDeleteNode);
         },
         false},
        {"a node deleted", true,
         [&] {
             Select(module);
             m_sandbox.Prompt().Script(PromptAnswer::Ok);
             m_window->OnCommand(ProjectCommand::kDeleteNode);
         },
         true},
        {"a scan deleted", true,
         [&] {
             Select(spectral);
             // Scan 2 comes from the second live sweep; deleting it leaves scan 1.
             List().SelectScanDataById(2);
             m_sandbox.Prompt().Script(PromptAnswer::Ok);
             m_window->OnCommand(ProjectCommand::kDeleteScanData);
         },
         true},
        {"a Save As that cannot be written", false,
         [&] {
             // This step does not start from a save, so the mark left on by the scan delete must
             // survive the failed Save As.
             m_saveAsAnswer = blocker + "/project.ovp";
             EXPECT_FALSE(Document().DoSaveAs());
         },
         true},
        {"a Save whose file cannot be written", false,
         [&] {
             // A folder where the project file goes: the write fails as on a read-only file.
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
             EXPECT_TRUE(m_window->OnCommand(ProjectCommand::kSave));
             // The folder is removed again so the next clean save can write a file at path.
             std::filesystem::remove(path);
         },
         true},
        {"the closing question cancelled", false,
         [&] {
             // Cancel keeps the window open, so m_window stays valid for the steps that follow.
             m_sandbox.Prompt().Script(PromptAnswer::Cancel);
             m_window->parentWidget()->close();
         },
         true},
        {"Save As", false, [&] { saveClean(); }, false},
        {"Save after a change", false,
         [&] {
             ASSERT_TRUE(spectral->AddSpectralScanData(test::MirtSpectrum(3, {420, 620, 520}), true, false));
             testing::FlushEvents();
             // Confirms the mark is on before Save, so the false expected after Save shows that
             // Save cleared it.
             ExpectMark(true, "the change before Save");
             EXPECT_TRUE(m_window->OnCommand(ProjectCommand::kSave));
         },
         false},
    };
    for (const Step& step : steps) {
        // Saving first clears the mark, so markAfter shows only what this step's own action did.
        if (step.fromSaved) {
            saveClean();
            ExpectMark(false, std::string("saved before: ") + step.action);
        }
        step.act();
        testing::FlushEvents();
        ExpectMark(step.markAfter, step.action);
    }

    // The saved project opened again: nothing changed yet.
    m_sandbox.Prompt().Script(PromptAnswer::No);
    // The sub-window is deleted later, not at once; the loop below delivers DeferredDelete events
    // until the QPointer reads null. The old window is therefore gone before the project opens
    // again.
    QPointer<QWidget> closing = m_window->parentWidget();
    closing->close();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closing == nullptr;
    }));
    // The file opened here is the one the final Save wrote.
    m_window = Built(m_windows.OpenDocument(path));
    ASSERT_NE(m_window, nullptr);
    ExpectMark(false, "the saved project opened");
}

} // namespace
} // namespace orv
