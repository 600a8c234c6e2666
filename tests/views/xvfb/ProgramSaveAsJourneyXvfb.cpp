// The journey after which the program once vanished at Save As: the real program started under a
// desktop's window manager (openbox), a project with a Spectral and a Spectral/Spatial node opened
// from the File menu's recent list, both nodes' views opened from the project tree (the map makes its
// 3D view as it opens; with $ORV_JOURNEY_3D the 3D view is also shown), and Ctrl+Shift+S, all with the
// X server's own keyboard and pointer. The Save As dialog comes, over the main window the program
// started with, and Escape closes it. Run many times in a row (a program built with AddressSanitizer
// reports what it finds on its own output and ends with an error there).

#include "app/CAppProfile.h"
#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/MessageBoxPrompt.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CProjectDocumentKind.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/TypeIds.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/ProgramUnderWindowManager.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "tests/views/support/SidePanelsInstalled.h"
#include "views/spatial/C3DSpatialView.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spectral/CSpectralSidePanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace orv {
namespace {

using namespace std::chrono_literals;

class ProgramSaveAsJourneyXvfb : public testing::ProgramUnderWindowManagerTest {
protected:
    ProgramSaveAsJourneyXvfb() : ProgramUnderWindowManagerTest(WindowManager::Kind::Openbox) {}

    void SetUp() override {
        ProgramUnderWindowManagerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_panels.emplace();
    }
    void TearDown() override {
        m_panels.reset();
        ProgramUnderWindowManagerTest::TearDown();
    }

    // The project of the journey, in a folder of the test's own, saved by a program of its own; its
    // path.
    std::string MakeBoard() {
        const std::string folder = m_driver.GetEnvironment().Root() + "/boards";
        std::filesystem::create_directories(folder + "/repository");
        const std::string board = folder + "/Board.ovp";
        const std::string command = std::string("'") + ORV_JOURNEY_BOARD_PATH + "' '" + board + "' '" +
                                    folder + "/repository' '" + folder + "/user.settings' > '" + folder +
                                    "/board.out' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return board;
    }

    // Presses the key and waits until `moved` says it acted; false when it did not in time.
    bool PressUntil(unsigned long key, const std::function<bool()>& moved) {
        m_keys.Press(key);
        return testing::ProcessEventsUntil(moved);
    }
    // The node's views opened from the keyboard: into the tree (Tab from the project window just
    // opened; where Tab leads from a view just opened depends on what that view took, and there a
    // click on the tree's root item), the arrows to the node's item, Return.
    void OpenViewsOf(CViewTreeWidget& tree, QNodeMediator& node) {
        if (!tree.hasFocus()) {
            const QWidget* before = QApplication::focusWidget();
            PressUntil(XK_Tab, [&] { return QApplication::focusWidget() != before; });
        }
        if (!tree.hasFocus()) {
            ClickAt(*tree.viewport(), tree.visualItemRect(tree.GetRootItem()->m_item).center(),
                    [&] { return tree.hasFocus(); });
            ASSERT_TRUE(testing::ProcessEventsUntil([&] { return tree.hasFocus(); }, orv::test::kHangGuard));
        }
        CTreeItem* record = tree.GetRecords().FindByMediator(&node);
        ASSERT_NE(record, nullptr);
        for (int step = 0; step < 10 && tree.currentItem() != record->m_item; ++step) {
            const QTreeWidgetItem* before = tree.currentItem();
            ASSERT_TRUE(PressUntil(XK_Down, [&] { return tree.currentItem() != before; }));
        }
        ASSERT_EQ(tree.currentItem(), record->m_item);
        m_keys.Press(XK_Return);
    }

    std::optional<testing::SidePanelsInstalled> m_panels;
};

TEST_F(ProgramSaveAsJourneyXvfb, SaveAsAfterTheViewsOfAProjectOpenedFromTheRecentList) {
    const bool show3D = std::getenv("ORV_JOURNEY_3D") != nullptr;
    const std::string board = MakeBoard();
    ASSERT_TRUE(std::filesystem::exists(board));
    CAppProfile::AddToRecentFileList(board);

    CHalvionApp::Options options = m_driver.Options();
    // The program's own boxes, as a user meets them.
    options.prompt = std::make_shared<MessageBoxPrompt>();
    // Started as the user starts it: its blank project, its devices connected.
    CHalvionApp program({"-NoSA"}, options);
    ASSERT_TRUE(program.InitInstance());
    CMainFrame& frame = *program.GetMainFrame();
    ASSERT_TRUE(testing::AcceptanceDriver::WaitForConnectedDevices(frame));
    ASSERT_TRUE(Managed(frame));
    const WindowId started = Id(frame);
    frame.activateWindow();
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return m_manager->Active() == started; }, orv::test::kHangGuard));

    // File, then the first file of the recent list.
    auto& kind = static_cast<CProjectDocumentKind&>(*frame.GetDocumentFactory());
    const std::vector<CChildFrame*> before = kind.GetWindows().GetFrames();
    m_keys.Chord({XK_Alt_L, XK_f});
    ASSERT_TRUE(testing::ProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; },
                                            orv::test::kHangGuard));
    m_keys.Press(XK_1);
    CChildFrame* opened = testing::AcceptanceDriver::WaitForBuiltProject(kind, before);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->GetDocument().GetPathName(), board);

    // The two nodes' views, opened from the tree.
    CViewTreeWidget& tree = *opened->GetProjectPane()->GetTree();
    std::vector<QNodeMediator*> nodes;
    for (CTreeItem* child = tree.GetFirstChildItem(tree.GetRootItem()); child != nullptr;
         child = tree.GetNextSiblingItem(child)) {
        nodes.push_back(child->m_mediator);
    }
    ASSERT_EQ(nodes.size(), 2U);
    ASSERT_NO_FATAL_FAILURE(OpenViewsOf(tree, *nodes[0]));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        return nodes[0]->GetFrame(QFrameClass::Spectral) != nullptr &&
               nodes[0]->GetFrame(QFrameClass::Spectral)->IsVisible();
    }));
    ASSERT_NO_FATAL_FAILURE(OpenViewsOf(tree, *nodes[1]));
    CSpatialView* map = nullptr;
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        auto* views =
            dynamic_cast<CSpectralSpatialViewFrame*>(nodes[1]->GetFrame(QFrameClass::SpectralSpatial));
        map = views != nullptr ? views->GetSpatialPane() : nullptr;
        return map != nullptr && map->isVisible() && map->Get3DView() != nullptr;
    }));
    if (show3D) {
        // A scan of the node (F5 where it is chosen), then its map in 3D.
        m_keys.Press(XK_F5);
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return nodes[1]->GetScanDataCount() == 1; }));
        ASSERT_EQ(testing::WaitForShownSpectralSpatialMap(*nodes[1]), map);
        auto* panel = dynamic_cast<CSpatialSidePanel*>(map->GetFormView());
        ASSERT_NE(panel, nullptr);
        QWidget* box = panel->GetControl(CSpatialSidePanel::kView3D);
        ASSERT_TRUE(box != nullptr && box->isVisible());
        // The notice box in the corner of the main window may lie over it: a click takes the notices
        // away, as the user's would. Then a click on its box, not beside its text.
        ClearNotices(frame);
        ClickAt(*box, QPoint(8, box->height() / 2), [&] { return map->Is3DShown(); });
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return map->Is3DShown() && map->Get3DView()->GetFrameCount() > 0; }));
    }
    const WindowId beforeSaveAs = Id(frame);
    std::cout << "main window " << started << (beforeSaveAs == started ? ", the same" : ", made anew as ")
              << (beforeSaveAs == started ? "" : std::to_string(beforeSaveAs))
              << " when the views had opened\n";

    // Ctrl+Shift+S: the dialog comes over the main window; Escape closes it.
    bool seen = false;
    WindowId dialogOwner = WindowManager::kNoWindow;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Once the window manager has it and has given it the keyboard (it is drawn by then).
        if (seen || dialog == nullptr || dialog->windowTitle() != CProjectWindows::kSaveAsTitle ||
            !m_manager->IsManaged(Id(*dialog)) || QApplication::activeWindow() != dialog) {
            return;
        }
        seen = true;
        dialogOwner = m_manager->TransientFor(Id(*dialog));
        std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-save-as-journey.png")
                  << "\n";
        m_keys.Press(XK_Escape);
    });
    watch.start(50);
    m_keys.Chord({XK_Control_L, XK_Shift_L, XK_s});
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        return seen && QApplication::activeModalWidget() == nullptr;
    })) << "no Save As dialog";
    watch.stop();
    EXPECT_EQ(dialogOwner, Id(frame));
    EXPECT_EQ(Id(frame), started);
    opened->GetDocument().SetModifiedFlag(false);
    EXPECT_EQ(program.ExitInstance(), 0);
}

} // namespace
} // namespace orv
