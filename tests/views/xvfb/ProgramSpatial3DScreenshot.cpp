// The real program on a real X server (Xvfb) with Mesa's software renderer: a Spectral/Spatial node
// scanned through the program's own commands, its map switched to 3D with a click on the "View 3D"
// box of its side panel, shows the coloured surface on the screen at once with its labels inside the
// pane, names a new scan in its header, and goes at once when the box is cleared. The screen is
// written out as pictures.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "core/QColourPalette.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "tests/views/support/SidePanelsInstalled.h"
#include "views/spatial/C3DSpatialView.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/HeatMapPalette.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <set>
#include <string>

namespace orv {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kScan = 32893;

class ProgramSpatial3DScreenshot : public testing::ProgramOnXServerTest {
protected:
    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        m_panels.emplace();
    }
    void TearDown() override {
        m_panels.reset();
        ProgramOnXServerTest::TearDown();
    }
    // The user's click on the map panel's "View 3D" box.
    static void ClickView3D(CSpatialView& map) {
        auto* panel = dynamic_cast<CSpatialSidePanel*>(map.GetFormView());
        ASSERT_NE(panel, nullptr);
        QWidget* box = panel->GetControl(CSpatialSidePanel::kView3D);
        ASSERT_TRUE(box != nullptr && box->isVisible());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // The share of sampled pixels where the screen shows `image` at `widget`'s place, in per cent.
    static int ScreenMatch(const QWidget& widget, const QImage& image) {
        const QImage drawn = image.convertToFormat(QImage::Format_RGB32);
        const QImage screen = testing::GrabScreen()
                                  .copy(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()))
                                  .convertToFormat(QImage::Format_RGB32);
        if (drawn.size() != screen.size()) {
            return 0;
        }
        int matching = 0;
        int compared = 0;
        for (int y = 0; y < screen.height(); y += 2) {
            for (int x = 0; x < screen.width(); x += 2) {
                matching += (screen.pixel(x, y) | 0xFF000000U) == (drawn.pixel(x, y) | 0xFF000000U) ? 1 : 0;
                ++compared;
            }
        }
        return compared > 0 ? matching * 100 / compared : 0;
    }

    std::optional<testing::SidePanelsInstalled> m_panels;
};

TEST_F(ProgramSpatial3DScreenshot, View3DShowsTheSurfaceAtOnceWithItsLabelsInsideAndGoesAtOnce) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();

    // A Spectral/Spatial node: scanned through the program's own commands with no further set-up, its
    // map is a spatial view like a Spatial node's.
    QNodeMediator* spatial =
        program.AddNodeAndScan(TreeCommand::kAddSpectralSpatial, kTypeSpectralSpatialScanNode);
    ASSERT_NE(spatial, nullptr);
    CSpatialView* map = testing::WaitForShownSpectralSpatialMap(*spatial);
    ASSERT_NE(map, nullptr);
    testing::FlushEvents();

    ClickView3D(*map);
    C3DSpatialView* view = map->Get3DView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(map->Is3DShown());
    // The palette every heat-map display takes.
    const QColourPalette* palette = HeatMapPalette(spatial);
    ASSERT_NE(palette, nullptr);
    std::set<QRgb> cellColours;
    for (int r = 0; r < kGridRows; ++r) {
        for (int c = 0; c < kGridColumns; ++c) {
            const CSpatialCell& cell = map->GetCell(r, c);
            if (cell.m_HasData != 0) {
                const int32_t index = cell.m_ColourIndex;
                cellColours.insert(
                    qRgb(palette->GetRed(index), palette->GetGreen(index), palette->GetBlue(index)));
            }
        }
    }
    // With no scan, resize or repaint asked for, the screen comes to show the view's own frame (the 2D
    // map under it has the same colours, so the colours alone do not tell them apart), and that frame
    // carries the cells' colours.
    int match = 0;
    size_t coloured = 0;
    const bool shown = testing::ProcessEventsUntil([&] {
        if (!view->isVisible() || view->GetFrameCount() == 0) {
            return false;
        }
        const QImage frameImage = view->GrabFrame().convertToFormat(QImage::Format_RGB32);
        coloured = 0;
        for (int y = 0; y < frameImage.height(); y += 2) {
            for (int x = 0; x < frameImage.width(); x += 2) {
                coloured += cellColours.count(frameImage.pixel(x, y) | 0xFF000000U);
            }
        }
        match = ScreenMatch(*view, frameImage);
        return coloured > 500 && match >= 95;
    });
    EXPECT_TRUE(shown) << coloured << " surface pixels; " << match << "% of the screen as the view drew it";
    EXPECT_EQ(view->GetLastError(), 0);
    // Every axis label lies whole inside the pane.
    EXPECT_FALSE(view->GetLabelRects().empty());
    for (const QRect& label : view->GetLabelRects()) {
        EXPECT_TRUE(view->rect().contains(label))
            << label.x() << "," << label.y() << " " << label.width() << "x" << label.height();
    }
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-spatial-3d-view.png")
              << "\n";

    // Another scan while the surface shows: the header names it.
    ASSERT_TRUE(frame.OnCommand(kScan));
    testing::AcceptanceDriver::WatchPaneOne(frame, [&] {
        return frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed" &&
               spatial->GetScanDataCount() == 2;
    });
    ASSERT_EQ(spatial->GetScanDataCount(), 2U);
    const CScanData* latest = spatial->GetCurrentSpectralSpatialScanData();
    ASSERT_NE(latest, nullptr);
    const std::string date = FormatC("     Date: %s     ", latest->m_DateText.c_str());
    EXPECT_TRUE(testing::ProcessEventsUntil([&] {
        const std::vector<CSpatialView::DrawnText>& texts = map->GetLegendTexts();
        return !texts.empty() && texts.back().text == date;
    })) << date
        << " / " << (map->GetLegendTexts().empty() ? "none" : map->GetLegendTexts().back().text);

    // Cleared: the surface goes at once and the screen shows the 2D map again.
    ClickView3D(*map);
    EXPECT_FALSE(map->Is3DShown());
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return ScreenMatch(*map, map->grab().toImage()) >= 95; },
                                            orv::test::kHangGuard));
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-spatial-3d-cleared.png")
              << "\n";
}

} // namespace
} // namespace orv
