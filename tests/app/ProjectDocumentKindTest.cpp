/*
 * A main frame is built on its own repository with a connection link that only keeps a state, the
 * project document kind is registered as its document factory, and project windows are made
 * through that factory. The test then reads what the frame hands out for each window: the project
 * id and title, its project array, its active project frame and the enabled project commands, and
 * finally the save question its close asks. Each window's view is built after NewDocument returns,
 * so Built waits until no build is pending before anything is read.
 */
#include "app/CConnectionLink.h"
#include "app/CMainFrame.h"
#include "app/CProjectDocument.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectDocumentKind.h"
#include "support/MainFrameTestEnvironment.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <atomic>

namespace orv {
namespace {

using testing::MainFrameTestEnvironment;

// A connection link that answers that the driver connection is made, drops every queued command,
// reports an empty queue and has no scan engine link; only its state is kept. It starts at 0, the
// state under which the test below finds Connect enabled and Run and Stop disabled.
class StateLink final : public CConnectionLink {
public:
    int32_t GetState() const override { return m_state.load(); }
    void SetState(int32_t state) override { m_state = state; }
    bool CreateDriverConnection() override { return true; }
    void QueueCommand(uint16_t, uint8_t, uint32_t) override {}
    bool IsCommandQueueEmpty() const override { return true; }
    void SignalCommandEvent() override {}
    QScanEngineLink* GetScanEngineLink() override { return nullptr; }
    std::atomic<int32_t> m_state{0};
};

class ProjectDocumentKindTest : public testing::QtWidgetTest {
protected:
    ProjectDocumentKindTest() {
        CMainFrame::Options options = m_environment.FrameOptionsWithOwnRepository();
        // The frame makes its link through this factory, so the link it owns is a StateLink.
        options.makeConnectionLink = [](CEngineObjects&, CMainFrame&) {
            return std::make_unique<StateLink>();
        };
        m_frame = std::make_unique<CMainFrame>(std::move(options));
        EXPECT_TRUE(m_frame->OnCreate());
        // No connection of the frame's own: the commands follow the link's state alone.
        m_frame->SetConnectionDevices(nullptr);
        // Registering makes this kind the frame's document factory, which Kind casts back to
        // CProjectDocumentKind.
        CProjectDocumentKind::Register(*m_frame);
    }

    CProjectDocumentKind& Kind() {
        // The static_cast holds because the constructor registered this kind as the factory.
        return static_cast<CProjectDocumentKind&>(*m_frame->GetDocumentFactory());
    }
    CChildFrame* Built() {
        // The newest document becomes the active frame, so this is called right after each
        // NewDocument.
        CChildFrame* active = Kind().GetWindows().GetActiveFrame();
        EXPECT_NE(active, nullptr);
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return !active->GetView()->IsBuildPending(); }));
        return active;
    }

    // Declared before m_frame, so the frame built from its options is destroyed first.
    MainFrameTestEnvironment m_environment;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(ProjectDocumentKindTest, TheMainFrameMakesProjectWindowsIntoItsArrayAndCommandTable) {
    ASSERT_NE(m_frame->GetDocumentFactory(), nullptr);
    ASSERT_TRUE(m_frame->GetDocumentFactory()->NewDocument());
    CChildFrame* first = Built();
    // The frame's counters, its array and its active project frame.
    EXPECT_EQ(first->GetProjectId(), 1U);
    EXPECT_EQ(first->GetDocument().GetTitle(), "Project - 1");
    ASSERT_EQ(m_frame->GetProjects().size(), 1U);
    EXPECT_EQ(m_frame->FindProjectById(1), first->GetProject());
    EXPECT_EQ(m_frame->GetActiveProjectFrame(), first->parentWidget());

    // The project window's commands in the frame's table follow the active window's rules.
    CCommandTable& commands = m_frame->GetCommandTable();
    EXPECT_TRUE(commands.IsEnabled(ProjectCommand::kConnect));
    EXPECT_FALSE(commands.IsEnabled(ProjectCommand::kRun));
    EXPECT_FALSE(commands.IsEnabled(ProjectCommand::kStop));
    EXPECT_TRUE(commands.IsEnabled(ProjectCommand::kDeleteScanData));
    EXPECT_TRUE(commands.IsEnabled(ProjectCommand::kPreferences));

    ASSERT_TRUE(m_frame->GetDocumentFactory()->NewDocument());
    CChildFrame* second = Built();
    EXPECT_EQ(second->GetProjectId(), 2U);
    EXPECT_EQ(second->GetDocument().GetTitle(), "Project - 2");
    EXPECT_EQ(m_frame->GetProjects().size(), 2U);
    EXPECT_EQ(m_frame->GetActiveProjectFrame(), second->parentWidget());

    // The frame's save walk asks the windows; No leaves the changes unsaved and the frame closes.
    first->GetDocument().SetModifiedFlag(true);
    // The answer is scripted before OnClose; only the first project is modified, so the last
    // question is about it.
    m_environment.GetPrompt().Script(PromptAnswer::No);
    EXPECT_TRUE(m_frame->OnClose());
    EXPECT_EQ(m_environment.GetPrompt().Texts().back(), "Save changes to Project - 1?");
    // Torn down with its windows open: every project goes with them.
    m_frame.reset();
}

} // namespace
} // namespace orv
