// The real program on an X server of its own under a desktop's window manager (openbox, or xfwm4 as
// Xfce starts it: $ORV_WINDOW_MANAGER), read from what the window manager reports:
//  - Its main window, maximised, stays the one window it was from its start as a Spectral/Spatial
//    node's view opens (its map holds the 3D view), the 3D view is shown with the real pointer, and
//    the report generator's sheet and the map's overlay editor open: the same id in _NET_CLIENT_LIST,
//    the same place, _NET_WM_STATE still maximised, and every window the program shows transient for a
//    window that exists.
//  - With two projects open, the second closed (by Ctrl+W, its close button, or No to its save
//    question), the first takes the keys: F5 scans its node.
//  - A Compare Spectral node's settings sheet, whose one page is small, opens wide enough for the
//    window manager to show its title whole.
// The screen is written out in each.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "overlay/COverlayViewFrame.h"
#include "project/nodes/QNodeMediator.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/ProgramUnderWindowManager.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/dialogs/support/ScannedMap.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "tests/views/support/SidePanelsInstalled.h"
#include "views/spatial/C3DSpatialView.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComplex>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

class ProgramWindowManagersXvfb : public testing::ProgramUnderWindowManagerTest {
protected:
    void SetUp() override {
        ProgramUnderWindowManagerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // As the program's start installs them (the view frames are the fixture's).
        CSettingsSheetMaker::Install();
        m_panels.emplace();
    }
    void TearDown() override {
        m_panels.reset();
        CFormViewFactory::SetSettingsMaker({});
        ProgramUnderWindowManagerTest::TearDown();
    }

    bool Maximised(WindowId window) const {
        const std::vector<std::string> state = m_manager->State(window);
        const auto has = [&](const char* atom) {
            return std::find(state.begin(), state.end(), atom) != state.end();
        };
        return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    // The main window as the window manager had it at the start, still the same: `step` names when.
    void ExpectStillTheOneMainWindow(const CMainFrame& frame, WindowId started,
                                     const WindowManager::Placement& place, const std::string& step) {
        testing::FlushEvents();
        EXPECT_EQ(Id(frame), started) << step << ": the main window was made anew";
        const std::vector<WindowId> clients = m_manager->Clients();
        EXPECT_NE(std::find(clients.begin(), clients.end(), started), clients.end()) << step;
        EXPECT_TRUE(Maximised(started)) << step;
        const auto text = [](const WindowManager::Placement& at) {
            return std::to_string(at.x) + "," + std::to_string(at.y) + " " + std::to_string(at.width) + "x" +
                   std::to_string(at.height);
        };
        EXPECT_EQ(text(m_manager->PlacementOf(started)), text(place)) << step;
        // Every window shown is transient for a window there is (or for none).
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->windowHandle() == nullptr || !m_manager->IsManaged(Id(*top))) {
                continue;
            }
            const WindowId owner = m_manager->TransientFor(Id(*top));
            if (owner != WindowManager::kNoWindow) {
                // (A sheet that stands on its own is transient for the program's group leader.)
                EXPECT_TRUE(m_manager->Exists(owner)) << step << ": '" << top->windowTitle().toStdString()
                                                      << "' is transient for " << owner << ", which is gone";
            }
        }
    }

    // A window drawing through OpenGL would have every repaint of every pane in it composed so.
    static void ExpectNoWindowDrawsThroughOpenGL(const std::string& step) {
        for (QWindow* window : QGuiApplication::allWindows()) {
            EXPECT_NE(window->surfaceType(), QSurface::OpenGLSurface)
                << step << ": '" << window->title().toStdString() << "' draws through OpenGL";
        }
    }

    std::optional<testing::SidePanelsInstalled> m_panels;
};

TEST_F(ProgramWindowManagersXvfb, TheMainWindowStaysOneWindowAsItsOpenGLViewsAndWindowsOpen) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(Managed(frame));
    const WindowId started = Id(frame);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Maximised(started); }, orv::test::kHangGuard))
        << "the window manager did not maximise the main window";
    // No window of the program draws through OpenGL, before or after its GL views came.
    ExpectNoWindowDrawsThroughOpenGL("the start");
    const WindowManager::Placement place = m_manager->PlacementOf(started);

    // A Spectral/Spatial node's view: its map makes its 3D view as it opens. The node's settings sheet
    // comes as it is added, taken with OK.
    const auto [node, map] = testing::AddShownScannedMap(program);
    ASSERT_NE(map, nullptr);
    ExpectStillTheOneMainWindow(frame, started, place, "the map opened");

    // The 3D view shown: the user's click on the map panel's "View 3D" box.
    auto* panel = dynamic_cast<CSpatialSidePanel*>(map->GetFormView());
    ASSERT_NE(panel, nullptr);
    QWidget* view3D = panel->GetControl(CSpatialSidePanel::kView3D);
    ASSERT_TRUE(view3D != nullptr && view3D->isVisible());
    // The notice box in the corner of the main window may lie over it: a click on it takes the
    // notices away, as the user's would.
    ClearNotices(frame);
    // On its box, not beside its text.
    ClickAt(*view3D, QPoint(8, view3D->height() / 2), [&] { return map->Is3DShown(); });
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] {
            return map->Is3DShown() && map->Get3DView() != nullptr && map->Get3DView()->GetFrameCount() > 0;
        },
        orv::test::kHangGuard))
        << "3D shown " << map->Is3DShown() << ", frames "
        << (map->Get3DView() != nullptr ? map->Get3DView()->GetFrameCount() : -1) << "; screenshot "
        << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-one-main-window-no-3d.png");
    ExpectStillTheOneMainWindow(frame, started, place, "the 3D view shown");
    ExpectNoWindowDrawsThroughOpenGL("the 3D view shown");

    // The report generator's sheet and the map's overlay editor, each a window of its own.
    const testing::ProgramRun::ReportSheet report = program.OpenNewReportSheet();
    ASSERT_NE(report.page, nullptr);
    auto* sheet = dynamic_cast<CNodeOptionsSheet*>(report.page->window());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return sheet->isVisible(); }, orv::test::kHangGuard));
    ASSERT_TRUE(Managed(*sheet));
    QPointer<COverlayViewFrame> editor = testing::OpenEditorOfMap(*map);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Managed(*editor));
    ExpectStillTheOneMainWindow(frame, started, place, "the report sheet and the overlay editor opened");
    EXPECT_EQ(m_manager->TransientFor(Id(*editor)), started);
    std::cout << "screenshot: "
              << testing::SaveScreen(ORV_SCREENSHOT_DIR, std::string("program-one-main-window-") +
                                                             WindowManager::NameOf(ChosenManager()) + ".png")
              << "\n";
    editor->close();
    sheet->DestroyWindow();
    testing::FlushEvents();
    EXPECT_EQ(program.Close(), 0);
}

// Two projects open, the second made by Ctrl+N and closed, five times by each way a user closes one:
// Ctrl+W, a click on its close button, and its save question answered No by a click. The first
// project's window is the active one again with the keyboard, and F5 typed then scans its node.
TEST_F(ProgramWindowManagersXvfb, TheProjectLeftOpenTakesTheKeysWhenAnotherCloses) {
    testing::ProgramRun program(WithRealBoxes());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(Managed(frame));
    CChildFrame* first = program.Project();
    program.Tree().SelectTreeNode(program.Tree().GetRootItem());
    QNodeMediator* node = nullptr;
    ASSERT_TRUE(testing::WithModalSheet(
        [&] { node = program.AddNodeAndScan(TreeCommand::kAddSpectral, kTypeSpectralScanNode); },
        [](CNodeOptionsSheet& sheet) { sheet.accept(); }));
    ASSERT_NE(node, nullptr);
    first->GetDocument().SetModifiedFlag(false);
    QMdiArea& area = *frame.GetMdiArea();
    // The close button of the active project window: in the menu bar's corner while it is maximised
    // (as a project window opened over a maximised one is), else in its title bar.
    const auto clickCloseButton = [&](QMdiSubWindow& window) {
        // Closed, or asking whether to save first.
        const QPointer<QMdiSubWindow> closing(&window);
        const auto closedOrAsked = [closing] {
            return closing == nullptr || !closing->isVisible() ||
                   QApplication::activeModalWidget() != nullptr;
        };
        QWidget* corner = frame.menuBar()->cornerWidget(Qt::TopRightCorner);
        if (window.isMaximized() && corner != nullptr && corner->isVisible()) {
            QStyleOptionComplex controls;
            controls.initFrom(corner);
            controls.subControls =
                QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
            const QRect close = corner->style()->subControlRect(QStyle::CC_MdiControls, &controls,
                                                                QStyle::SC_MdiCloseButton, corner);
            ClickAt(*corner, close.center(), closedOrAsked);
            return;
        }
        QStyleOptionTitleBar bar;
        bar.initFrom(&window);
        bar.subControls = QStyle::SC_TitleBarCloseButton;
        bar.titleBarFlags = window.windowFlags();
        bar.titleBarState = window.windowState();
        bar.rect = QRect(0, 0, window.width(),
                         window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window));
        ClickAt(window,
                window.style()
                    ->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, &window)
                    .center(),
                closedOrAsked);
    };
    struct Way {
        const char* name;
        std::function<void(QMdiSubWindow&)> close;
    };
    const Way ways[] = {
        {"Ctrl+W",
         [&](QMdiSubWindow&) {
             m_keys.Chord({XK_Control_L, XK_w});
         }},
        {"its close button", clickCloseButton},
        {"No to its save question",
         [&](QMdiSubWindow& window) {
             static_cast<CChildFrame*>(window.widget())->GetDocument().SetModifiedFlag(true);
             bool answered = false;
             EXPECT_TRUE(testing::WithModalWindow<QMessageBox>(
                 [&] {
                     clickCloseButton(window);
                     testing::ProcessEventsUntil([&] { return answered; });
                 },
                 [&](QMessageBox& box) {
                     EXPECT_EQ(box.text().toStdString().rfind("Save changes to ", 0), 0U);
                     EXPECT_TRUE(MadeActive(box));
                     QAbstractButton* no = box.button(QMessageBox::No);
                     ASSERT_NE(no, nullptr);
                     ClickAt(*no, no->rect().center(), [&] { return !box.isVisible(); });
                     answered = testing::ProcessEventsUntil([&] { return !box.isVisible(); });
                 }))
                 << "the save question";
         }},
    };
    constexpr int kTimes = 5;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        int scanned = 0;
        for (int time = 1; time <= kTimes; ++time) {
            SCOPED_TRACE("time " + std::to_string(time));
            ASSERT_TRUE(testing::ProcessEventsUntil(
                [&] { return frame.GetCommandTable().IsEnabled(CMainFrame::kScanCommand); }));
            ASSERT_TRUE(MadeActive(frame) || BroughtForward(frame));
            const qsizetype windows = area.subWindowList().size();
            m_keys.Chord({XK_Control_L, XK_n});
            ASSERT_TRUE(testing::ProcessEventsUntil([&] {
                auto* active = area.currentSubWindow();
                return area.subWindowList().size() == windows + 1 && active != nullptr &&
                       active->widget() != first && dynamic_cast<CChildFrame*>(active->widget()) != nullptr &&
                       active->isAncestorOf(QApplication::focusWidget());
            }));
            way.close(*area.currentSubWindow());
            ASSERT_TRUE(testing::ProcessEventsUntil([&] { return area.subWindowList().size() == windows; },
                                                    orv::test::kHangGuard));
            const bool active = testing::ProcessEventsUntil([&] {
                return area.currentSubWindow() == first->parentWidget() &&
                       first->parentWidget()->isAncestorOf(QApplication::focusWidget());
            });
            EXPECT_TRUE(active) << "the first project's window is the active one, with the keyboard";
            if (time == 1) {
                std::cout << "screenshot: "
                          << testing::SaveScreen(ORV_SCREENSHOT_DIR,
                                                 std::string("program-project-left-open-") +
                                                     WindowManager::NameOf(ChosenManager()) + "-" +
                                                     std::to_string(&way - ways) + ".png")
                          << "\n";
            }
            const size_t scans = node->GetScanDataCount();
            m_keys.Press(XK_F5);
            const bool ran =
                testing::ProcessEventsUntil([&] { return node->GetScanDataCount() == scans + 1; });
            EXPECT_TRUE(ran) << "F5 scans the first project's node";
            scanned += active && ran ? 1 : 0;
        }
        std::cout << way.name << ": the first project took the keys and F5 scanned its node " << scanned
                  << " of " << kTimes << "\n";
        EXPECT_EQ(scanned, kTimes);
    }
    first->GetDocument().SetModifiedFlag(false);
    EXPECT_EQ(program.Close(), 0);
}

TEST_F(ProgramWindowManagersXvfb, ACompareSpectralSheetShowsItsTitleWhole) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(Managed(frame));
    // A Spectral node, then a Compare Spectral node under it: each comes with its settings sheet.
    program.Tree().SelectTreeNode(program.Tree().GetRootItem());
    ASSERT_TRUE(testing::WithModalSheet([&] { ASSERT_TRUE(frame.OnCommand(TreeCommand::kAddSpectral)); },
                                        [](CNodeOptionsSheet& sheet) {
                                            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId),
                                                              Qt::LeftButton);
                                        }));
    CTreeItem* spectral = program.Tree().GetSelectedTreeNode();
    ASSERT_TRUE(spectral != nullptr && spectral->m_kind == kTypeSpectralScanNode);
    constexpr uint32_t kAddSpectralComparison = 32908;
    std::string title;
    int frameWidth = 0;
    int titleWidth = 0;
    ASSERT_TRUE(testing::WithModalSheet(
        [&] { ASSERT_TRUE(frame.OnCommand(kAddSpectralComparison)); },
        [&](CNodeOptionsSheet& sheet) {
            title = sheet.windowTitle().toStdString();
            // Drawn, framed and given the keyboard by the window manager.
            EXPECT_TRUE(Managed(sheet));
            EXPECT_TRUE(testing::ProcessEventsUntil([&] { return m_manager->Active() == Id(sheet); },
                                                    orv::test::kHangGuard));
            const WindowManager::Placement placed = m_manager->PlacementOf(Id(sheet));
            frameWidth = placed.frameLeft + placed.width + placed.frameRight;
            QFont bold = sheet.font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(sheet.windowTitle());
            std::cout << "screenshot: "
                      << testing::SaveScreen(ORV_SCREENSHOT_DIR,
                                             std::string("program-compare-spectral-sheet-") +
                                                 WindowManager::NameOf(ChosenManager()) + ".png")
                      << "\n";
            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId), Qt::LeftButton);
        }));
    EXPECT_EQ(title, "Node Settings - Compare Spectral");
    // Room for the title and, beside it, the window's icon and three buttons.
    constexpr int kTitleBarButtons = 110;
    EXPECT_GE(frameWidth, titleWidth + kTitleBarButtons) << title;
    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
