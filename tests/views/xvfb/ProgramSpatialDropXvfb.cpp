// The real program on a real X server (Xvfb), driven as a user drives it: a Spatial node's scan is
// dragged with the real drag-and-drop from the scan-data list onto the test pane of a Compare Spatial
// node's view, which takes a copy of it and shows it.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CProjectDropTarget.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/QViewFrame.h"
#include "scandata/display/CScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/ScanListDrag.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;

// Counts the drag moves that reach a widget.
class DragMoveCounter : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::DragMove) {
            ++moves;
        }
        return false;
    }
    int moves = 0;
};

class ProgramSpatialDropXvfb : public testing::ProgramOnXServerTest {
protected:
    void TearDown() override {
        CViewFrame::SetDropTargetHook({});
        ProgramOnXServerTest::TearDown();
    }

    // Adds a node of the command's kind under the project as the tree's menu does; its mediator.
    static QNodeMediator* AddNode(CViewTreeWidget& tree, uint32_t command, uint16_t kind) {
        tree.SelectTreeNode(tree.GetRootItem());
        tree.OnMenuCommand(command);
        CTreeItem* node = tree.GetSelectedTreeNode();
        if (node == nullptr || node->m_mediator == nullptr || node->m_kind != kind) {
            ADD_FAILURE() << "no node of kind " << kind << " added";
            return nullptr;
        }
        return node->m_mediator;
    }
};

TEST_F(ProgramSpatialDropXvfb, ASpatialScanDraggedFromTheListBecomesTheComparisonsTestScan) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CChildFrame* project = program.Project();
    CViewTreeWidget& tree = program.Tree();
    CViewList& list = *project->GetProjectPane()->GetList();

    // A Spatial node holding a scan of a 3 x 4 grid.
    QNodeMediator* spatial = AddNode(tree, TreeCommand::kAddSpatial, kTypeSpatialScanNode);
    ASSERT_NE(spatial, nullptr);
    std::vector<int16_t> values;
    for (int16_t i = 0; i < 12; ++i) {
        values.push_back(static_cast<int16_t>(100 + 50 * i));
    }
    ASSERT_TRUE(spatial->AddSpatialScanData(test::SpatialGrid(7, 3, 4, values), false, false));
    testing::FlushEvents();

    // The Compare Spatial node, its view on the test pane; the project's drop target is that view.
    QNodeMediator* comparison = AddNode(tree, TreeCommand::kAddSpatialComparison, kTypeSpatialComparisonNode);
    ASSERT_NE(comparison, nullptr);
    CSpatialView* view = nullptr;
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        view = dynamic_cast<CSpatialView*>(comparison->GetSpatialView());
        return view != nullptr && view->isVisible();
    }));
    ASSERT_EQ(view->GetComparisonPane(), 0);
    ASSERT_EQ(CProjectDropTarget::GetCurrent(*comparison), view);

    // The Spatial node's scans listed, the comparison's frame on top again.
    tree.SelectTreeNode(tree.GetRecords().FindByMediator(spatial));
    spatial->FillScanDataList(kTypeSpatialScanNode);
    testing::FlushEvents();
    ASSERT_EQ(list.GetRowCount(), 1);
    comparison->GetFrame(QFrameClass::SpatialComparison)->BringToTop();
    testing::FlushEvents();

    DragMoveCounter counter;
    view->installEventFilter(&counter);
    const QPoint over = view->mapToGlobal(QPoint(view->width() / 2, view->height() / 2));
    ASSERT_EQ(QApplication::widgetAt(over), view);
    testing::DragScanListRow(list, 0, over, [&] { return counter.moves >= 2; });
    view->removeEventFilter(&counter);

    const CScanData* test = comparison->GetComparedScan(false);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->m_ScanId, 7U);
    EXPECT_NE(test, spatial->GetSpatialScanData(7));
    EXPECT_EQ(comparison->GetComparedScan(true), nullptr);
    // The test pane shows the scan.
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return view->GetCell(2, 3).m_HasData != 0; },
                                            orv::test::kHangGuard));
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-spatial-drop.png")
              << "\n";
}

} // namespace
} // namespace orv
