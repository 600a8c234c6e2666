// The real program on a real X server (Xvfb) of the screen size the run names (1680 x 1050 and
// 1280 x 800), in its default layout (the project window as it opens), driven as a user drives it:
// New Project, a Spectral node set up in its settings sheet and scanned, a Spectral/Spatial node
// scanned with the pointer over its map and its spectrum, its map's option pages, and the overlay
// editor. At every step each visible text is measured in its own font against the room its widget
// gives it, and every window must lie inside the screen or its MDI client. The screen is written out
// at each step.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/project/CChildFrame.h"
#include "app/project/CFormViewFactory.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "project/QNodeMediator.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/TextFitCheck.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralSidePanel.h"
#include "views/spectral/CSpectralView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;

constexpr uint32_t kScan = 32893;

class ProgramTextFit : public testing::QtWidgetTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "runs on an X server (Xvfb)";
        }
        // As the program's start installs them.
        CViewFrameMaker::Install();
        CSettingsSheetMaker::Install();
        m_previousSpatial = CFormViewSpatial::GetMaker();
        m_previousSpectral = CFormViewSpectral::GetMaker();
        CSpatialSidePanel::Install();
        CSpectralSidePanel::Install();
        const QSize screen = QGuiApplication::primaryScreen()->size();
        m_prefix = "text-fit-" + std::to_string(screen.width()) + "x" + std::to_string(screen.height());
    }
    void TearDown() override {
        CFormViewSpatial::InstallMaker(m_previousSpatial);
        CFormViewSpectral::InstallMaker(m_previousSpectral);
        CFormViewFactory::SetFrameMaker({});
        CFormViewFactory::SetSettingsMaker({});
    }

    // Every window on the screen whole and in place; the screen written out as `step`.
    void ExpectAllWhole(const std::string& step) {
        testing::FlushEvents();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) {
                const std::vector<testing::CutText> cuts = testing::FindCutTexts(*top);
                EXPECT_TRUE(cuts.empty()) << step << ", " << testing::Describe(*top) << ":\n"
                                          << testing::Report(cuts);
            }
        }
        EXPECT_EQ(testing::FindWindowsOutside(), std::vector<std::string>{}) << step;
        std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, m_prefix + "-" + step + ".png")
                  << "\n";
    }

    // Adds a node of the command's kind, looks over its settings sheet as it opens and closes it with
    // OK; the node is selected afterwards.
    QNodeMediator* AddWithSheet(CMainFrame& frame, CViewTreeWidget& tree, uint32_t command, uint16_t kind,
                                const std::string& step) {
        tree.SelectTreeNode(tree.GetRootItem());
        const bool shown = testing::WithModalSheet(
            [&] { EXPECT_TRUE(frame.OnCommand(command)); },
            [&](CNodeOptionsSheet& sheet) {
                EXPECT_TRUE(testing::ProcessEventsUntil(
                    [&] { return sheet.isVisible() && sheet.isActiveWindow(); }, 10s));
                ExpectAllWhole(step);
                QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId), Qt::LeftButton);
            });
        EXPECT_TRUE(shown) << step;
        CTreeItem* node = tree.GetSelectedTreeNode();
        if (node == nullptr || node->m_kind != kind) {
            ADD_FAILURE() << "no node of kind " << kind;
            return nullptr;
        }
        return node->m_mediator;
    }

    void Scan(CMainFrame& frame, QNodeMediator& node) {
        EXPECT_TRUE(
            testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScan); }, 60s));
        EXPECT_TRUE(frame.OnCommand(kScan));
        Driver::WatchPaneOne(frame, [&] {
            return frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed" &&
                   node.GetScanDataCount() == 1;
        });
        EXPECT_EQ(node.GetScanDataCount(), 1U);
    }

    Driver m_driver;
    std::string m_prefix;
    CFormViewSpatial::Maker m_previousSpatial;
    CFormViewSpectral::Maker m_previousSpectral;
};

TEST_F(ProgramTextFit, EveryTextIsWholeAndEveryWindowInsideInTheDefaultLayout) {
    CHalvionApp app({"-NoSA"}, m_driver.Options());
    CChildFrame* project = testing::StartWithNewProject(app);
    ASSERT_NE(project, nullptr);
    CMainFrame& frame = *app.GetMainFrame();
    CViewTreeWidget& tree = *project->GetProjectPane()->GetTree();
    ExpectAllWhole("1-new-project");

    QNodeMediator* spectral =
        AddWithSheet(frame, tree, TreeCommand::kAddSpectral, kTypeSpectralScanNode, "2-spectral-settings");
    ASSERT_NE(spectral, nullptr);
    Scan(frame, *spectral);
    CSpectralView* plot = nullptr;
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] {
            plot = dynamic_cast<CSpectralView*>(spectral->GetSpectralView());
            return plot != nullptr && plot->isVisible() && plot->GetRenderCount() > 0;
        },
        30s));
    // The pointer over the middle of the spectrum: the read-out lies inside the plot's pane.
    QTest::mouseMove(plot->viewport(), plot->GetPlotRect().center());
    testing::FlushEvents();
    if (plot->GetReadout().shown) {
        EXPECT_TRUE(plot->viewport()->rect().contains(plot->GetReadout().box));
    }
    ExpectAllWhole("3-spectral-scan");

    QNodeMediator* composite = AddWithSheet(frame, tree, TreeCommand::kAddSpectralSpatial,
                                            kTypeSpectralSpatialScanNode, "4-spectral-spatial-settings");
    ASSERT_NE(composite, nullptr);
    Scan(frame, *composite);
    CSpatialView* map = testing::WaitForShownSpectralSpatialMap(*composite);
    ASSERT_NE(map, nullptr);
    // The pointer over the map's first and last cells: the read-out whole inside the map's pane.
    for (const QPoint at :
         {map->GetMapRect().topLeft() + QPoint(3, 3), map->GetMapRect().bottomRight() - QPoint(3, 3)}) {
        QTest::mouseMove(map, at);
        testing::FlushEvents();
        const QRect readout = map->GetReadout().rect;
        if (map->GetReadout().shown) {
            EXPECT_TRUE(map->rect().contains(readout))
                << readout.x() << "," << readout.y() << " " << readout.width() << "x" << readout.height();
        }
    }
    ExpectAllWhole("5-spectral-spatial-scan");

    // The map's option pages, each laid out on the panel.
    auto* panel = dynamic_cast<CSpatialSidePanel*>(map->GetFormView());
    ASSERT_NE(panel, nullptr);
    panel->ShowPage(CSpatialSidePanel::kPageScale);
    ExpectAllWhole("6-scale-options");
    panel->ShowPage(CSpatialSidePanel::kPageOverlay);
    ExpectAllWhole("7-overlay-options");
    panel->ShowPage(CSpatialSidePanel::kPageView);

    // The overlay editor, as "Edit Overlay" opens it.
    map->OpenOverlayEditor();
    ASSERT_TRUE(testing::ProcessEventsUntil([] { return QApplication::activeWindow() != nullptr; }, 10s));
    ExpectAllWhole("8-overlay-editor");
}

} // namespace
} // namespace orv
