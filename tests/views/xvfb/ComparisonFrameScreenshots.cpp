// The Compare Spatial frame on a real X server (Xvfb), on each of its three tabs: the test scan, the
// reference scan and the comparison with its own header. The screen is written out as pictures.

#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CSpatialScanData.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/ProjectWindowOnXServer.h"
#include "views/spatial/CSpatialComparisonView.h"
#include "views/spatial/CViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orv {
namespace {

// A 6 x 8 board at 150 MHz: a slope of levels, and in the test a hot spot 9 dB up around (2, 5).
std::unique_ptr<CSpatialScanData> Board(int32_t id, bool test, QNodeMediator* owner) {
    // Levels rise by 25 a row and 15 a column from 300, so cell (0, 0) holds 300 and cell (5, 7)
    // holds 300 + 125 + 105 = 530. The test board adds 90 at its centre (2, 5) and 45 at each of
    // the eight cells around it.
    auto scan = std::make_unique<CSpatialScanData>();
    scan->m_ScanId = static_cast<uint32_t>(id);
    scan->m_Rows = 6;
    scan->m_Columns = 8;
    scan->m_CenterFrequency = 150.0F;
    scan->m_ResolutionBandwidth = 0.12F;
    scan->m_ModuleText = test ? "HX-2 test" : "HX-2 reference";
    scan->m_DateText = "2026-12-11 17:00";
    // The probe pattern is given the same 6 x 8 as the row and column counts above.
    scan->SetProbeScanPatternSize(6, 8);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 8; ++c) {
            int level = 300 + 25 * r + 15 * c;
            if (test && std::abs(r - 2) <= 1 && std::abs(c - 5) <= 1) {
                level += (r == 2 && c == 5) ? 90 : 45;
            }
            // Values go in row by row with the column varying fastest, so cell (r, c) sits at
            // index r * 8 + c of the 48.
            scan->m_Values.push_back(static_cast<int16_t>(level));
        }
    }
    scan->m_Mediator = owner;
    return scan;
}

class ComparisonFrameScreenshots : public testing::ProjectWindowOnXServerTest {
protected:
    ComparisonFrameScreenshots()
        : ProjectWindowOnXServerTest("ComparisonFrameScreenshots", QRect(0, 0, 1280, 1000)) {}

    // The base tear-down runs first; then the frame drop-target hook is cleared so that no hook
    // set during the test is left for the next one.
    void TearDown() override {
        ProjectWindowOnXServerTest::TearDown();
        CViewFrame::SetDropTargetHook({});
    }

    // Grabbing window 0 takes the whole screen, so picture coordinates are global screen
    // coordinates.
    static QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    static void Save(const QImage& screen, const std::string& name) {
        // The directory is created when it is missing; an existing one is left as it is.
        std::filesystem::create_directories(ORV_SCREENSHOT_DIR);
        EXPECT_TRUE(screen.save(QString::fromStdString(std::string(ORV_SCREENSHOT_DIR) + "/" + name)));
    }
};

TEST_F(ComparisonFrameScreenshots, EachTabOfTheCompareSpatialFrame) {
    QNodeMediator& node = AddNode(kTypeSpatialComparisonNode);
    // Board 1, without the hot spot, is passed with true and board 2, with it, with false; the tab
    // checks below expect tab 0 to show the hot-spot board's module text and tab 1 the other
    // board's.
    ASSERT_TRUE(node.SetComparedScan(true, Board(1, false, &node)));
    ASSERT_TRUE(node.SetComparedScan(false, Board(2, true, &node)));
    node.ViewNode();
    // The cast answers null when the node's spatial view is not a comparison view, and the
    // assertion then stops the test.
    auto* view = dynamic_cast<CSpatialComparisonView*>(node.GetSpatialView());
    ASSERT_NE(view, nullptr);
    QWidget* window = view->window();
    CTabCtrlEx* tabs = view->GetTabStrip(CSpatialView::TabStrip::Comparison);
    ASSERT_NE(tabs, nullptr);
    // Indexed by tab, so each tab's picture is saved under its own name.
    const char* names[] = {"spatial-comparison-test.png", "spatial-comparison-reference.png",
                           "spatial-comparison-result.png"};
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        tabs->setCurrentIndex(tab);
        // The hot spot's centre cell on the screen in a colour other than the view's background,
        // once the tab's map is drawn.
        QImage screen;
        // The lambda stays false until the view shows the requested tab and cell (2, 5) holds
        // data. Then it grabs the screen and requires the cell's centre pixel to differ from the
        // background and at least one legend text to exist.
        auto drawn = [&] {
            if (view->GetComparisonPane() != tab || !view->isVisible()) {
                return false;
            }
            const CSpatialCell& cell = view->GetCell(2, 5);
            if (cell.m_HasData == 0) {
                return false;
            }
            screen = Screen();
            // The cell rectangle is in view coordinates; its midpoint is mapped to global
            // coordinates to index the full-screen grab.
            const QPoint centre =
                view->mapToGlobal(QPoint((cell.m_ViewRect.left + cell.m_ViewRect.right) / 2,
                                         (cell.m_ViewRect.top + cell.m_ViewRect.bottom) / 2));
            return (screen.pixel(centre) & 0xFFFFFFU) != 0xE8E8E8U && !view->GetLegendTexts().empty();
        };
        // Events are processed until the tab is drawn, or the hang guard's time runs out and the
        // assertion fails.
        ASSERT_TRUE(testing::ProcessEventsUntil(drawn, orv::test::kHangGuard));
        // Once the pending events are flushed, the screen is grabbed again so the saved picture
        // shows the final paint.
        testing::FlushEvents();
        screen = Screen();
        // The frame lies wholly on the screen.
        const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
        // A frame reaching past the screen edge would be cut off in the saved picture; its origin
        // is printed on failure.
        EXPECT_TRUE(screen.rect().contains(frame)) << frame.x() << "," << frame.y();
        // The boards differ only around the hot spot, by 0, 45 or 90 tenths, so the comparison
        // legend runs from 0.00 to 9.00 dB.
        if (tab == 2) {
            ASSERT_EQ(view->GetLegendTexts().size(), 2U);
            EXPECT_EQ(view->GetLegendTexts()[0].text, CSpatialComparisonView::kTitle);
            EXPECT_EQ(view->GetLegendTexts()[1].text,
                      "      Comparison Amplitude[0.00    to  9.00   dB]      ");
        } else {
            // The scan tabs carry five legend texts, and the fourth is the module line, which
            // tells the two boards apart.
            ASSERT_EQ(view->GetLegendTexts().size(), 5U);
            EXPECT_EQ(view->GetLegendTexts()[3].text, tab == 0 ? "     Scanner Module: HX-2 test     "
                                                               : "     Scanner Module: HX-2 reference     ");
        }
        Save(screen, names[tab]);
    }
}

} // namespace
} // namespace orv
