// The real program on a real X server (Xvfb): during a continuous run with "Replace Data When
// Running Continuously" off, the user turns the wheel down the scan-data list, clicks the scan a
// hundred rows below the newest and double-clicks it. Ten seconds of sweeps later that row is still
// the one selected, and the node's view still shows that scan: its title names it and its picture has
// not changed. Ctrl+End shows the newest sweep again, and each one after it. A Spectral node runs on
// the placeholder analyser; a Spatial node, which the placeholder cannot scan, takes its sweeps at the
// node's intake, as the scan run hands them over, while the node is marked as running continuously.
// The screen is written out as pictures.

#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/QViewFrame.h"
#include "scandata/display/CSpatialScanData.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "views/spatial/CSpatialView.h"
#include "views/spectral/CSpectralView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;

constexpr uint32_t kAddSpectral = TreeCommand::kAddSpectral;
constexpr uint32_t kAddSpatial = TreeCommand::kAddSpatial;
constexpr uint32_t kScanContinuously = CMainFrame::kScanContinuouslyCommand;
constexpr uint32_t kStopScan = ProjectCommand::kStop;

class ProgramRunDisplayXvfb : public testing::ProgramOnXServerTest {
protected:
    static void Shot(const std::string& name) {
        testing::FlushEvents();
        std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, name) << "\n";
    }

    // The node added under the project root by the command.
    static QNodeMediator* AddNode(CMainFrame& frame, CViewTreeWidget& tree, uint32_t command, uint16_t kind) {
        tree.SelectTreeNode(tree.GetRootItem());
        if (!frame.OnCommand(command)) {
            return nullptr;
        }
        CTreeItem* item = tree.GetSelectedTreeNode();
        return item != nullptr && item->m_kind == kind ? item->m_mediator : nullptr;
    }

    // The user's walk through a running node's list and view, `name` naming its pictures.
    static void PickAnOlderRowAndComeBack(QNodeMediator& node, CViewList& list, const std::string& name) {
        const bool spectral = node.GetKind() == kTypeSpectralScanNode;
        QViewFrame* frame = node.GetFrame(spectral ? QFrameClass::Spectral : QFrameClass::Spatial);
        ASSERT_NE(frame, nullptr);
        auto* view = spectral ? dynamic_cast<QWidget*>(node.GetSpectralView())
                              : dynamic_cast<QWidget*>(node.GetSpatialView());
        ASSERT_NE(view, nullptr);
        const auto shownId = [&]() -> int32_t {
            const CScanData* scan = spectral ? dynamic_cast<CSpectralView*>(view)->GetShownScanData()
                                             : node.GetCurrentSpatialScanData();
            return scan != nullptr ? static_cast<int32_t>(scan->m_ScanId) : -1;
        };
        const auto title = [&](int32_t id) {
            return FormatC("%s --- Scan ID: %-4d", node.GetName().c_str(), id);
        };
        const auto rowOf = [&](int32_t id) {
            for (int at = 0; at < list.GetRowCount(); ++at) {
                if (list.GetRowId(at) == id) {
                    return at;
                }
            }
            return -1;
        };

        // The wheel over the list until the scan a hundred rows below the newest is on show (the
        // sweeps move it on meanwhile: it is sought by its ID), a click on it, and a double click.
        const int32_t wanted = list.GetRowId(100);
        QWidget& port = *list.viewport();
        const QPointF over(port.width() / 2.0, port.height() / 2.0);
        for (int turn = 0; turn < 200 && !port.rect().contains(list.GetRowRect(rowOf(wanted)).center());
             ++turn) {
            QWheelEvent wheel(over, port.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&port, &wheel);
            testing::FlushEvents();
        }
        QRect row = list.GetRowRect(rowOf(wanted));
        ASSERT_TRUE(port.rect().contains(row.center()));
        QTest::mouseClick(&port, Qt::LeftButton, {}, row.topLeft() + QPoint(10, row.height() / 2));
        testing::FlushEvents();
        row = list.GetRowRect(rowOf(wanted));
        QTest::mouseDClick(&port, Qt::LeftButton, {}, row.topLeft() + QPoint(10, row.height() / 2));
        testing::FlushEvents();
        ASSERT_EQ(list.GetSelectedIds(), std::vector<int32_t>{wanted});
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return shownId() == wanted; }, orv::test::kHangGuard));
        testing::FlushEvents();
        const QImage picked = view->grab().toImage();
        const int rowsThen = list.GetRowCount();
        Shot(name + "-1-row-opened.png");

        // Ten seconds of sweeps.
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
            return clock.elapsed() >= 10000 && list.GetRowCount() >= rowsThen + 20;
        })) << list.GetRowCount() - rowsThen
            << " rows added";
        testing::FlushEvents();
        EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{wanted});
        EXPECT_TRUE(port.rect().contains(list.GetRowRect(rowOf(wanted)).center()))
            << "the row is off the list";
        EXPECT_EQ(node.GetDisplayedScanID(), wanted);
        EXPECT_EQ(frame->GetTitle(), title(wanted));
        EXPECT_EQ(shownId(), wanted);
        EXPECT_TRUE(view->grab().toImage() == picked) << "the view drew another picture";
        Shot(name + "-2-ten-seconds-later.png");

        // Ctrl+End: the newest sweep, and the sweeps after it.
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
        testing::FlushEvents();
        EXPECT_TRUE(node.FollowsNewestScan());
        const int rowsAtEnd = list.GetRowCount();
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return list.GetRowCount() >= rowsAtEnd + 5 && shownId() == list.GetRowId(0); }));
        EXPECT_EQ(frame->GetTitle(), title(list.GetRowId(0)));
        EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{list.GetRowId(0)});
        EXPECT_FALSE(view->grab().toImage() == picked) << "the view still draws the picked scan";
        Shot(name + "-3-following-again.png");
    }
};

TEST_F(ProgramRunDisplayXvfb, SpectralAnOlderRowOpenedStaysShownThroughTheRunUntilCtrlEnd) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewList& list = *program.Project()->GetProjectPane()->GetList();
    QNodeMediator* node = AddNode(frame, program.Tree(), kAddSpectral, kTypeSpectralScanNode);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetScanOptions(), nullptr);
    node->GetScanOptions()->SetReplaceDataContinuous(false);
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScanContinuously); }));
    ASSERT_TRUE(frame.OnCommand(kScanContinuously));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return list.GetRowCount() >= 150; }, 120s))
        << list.GetRowCount() << " rows";

    PickAnOlderRowAndComeBack(*node, list, "run-display-spectral");

    ASSERT_TRUE(frame.OnCommand(kStopScan));
    Driver::WatchPaneOne(
        frame, [&] { return frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Terminated"; });
    EXPECT_EQ(program.Close(), 0);
}

TEST_F(ProgramRunDisplayXvfb, SpatialAnOlderRowOpenedStaysShownThroughTheRunUntilCtrlEnd) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewList& list = *program.Project()->GetProjectPane()->GetList();
    QNodeMediator* node = AddNode(frame, program.Tree(), kAddSpatial, kTypeSpatialScanNode);
    ASSERT_NE(node, nullptr);

    // Each sweep a 6 x 8 map of its own levels.
    int32_t nextId = 1;
    const auto sweep = [&](bool live) {
        std::vector<int16_t> values;
        for (int cell = 0; cell < 48; ++cell) {
            values.push_back(static_cast<int16_t>(300 + (nextId * 37 + cell * 11) % 400));
        }
        return node->AddSpatialScanData(test::SpatialGrid(nextId++, 6, 8, std::move(values)), live, false);
    };
    node->PrepareScanRun(true);
    node->SetScanInProgress(true);
    ASSERT_TRUE(sweep(true));
    node->ViewNode();
    QTimer sweeps;
    sweeps.setInterval(40);
    QObject::connect(&sweeps, &QTimer::timeout, [&] { sweep(true); });
    sweeps.start();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return list.GetRowCount() >= 150; }, 120s))
        << list.GetRowCount() << " rows";

    PickAnOlderRowAndComeBack(*node, list, "run-display-spatial");

    sweeps.stop();
    node->SetScanInProgress(false);
    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
