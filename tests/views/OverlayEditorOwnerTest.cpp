/*
 * Tests a spatial scan view acting as the owner of the overlay editor. It reads the shown scan's
 * area record into an overlay placement, writes a placement back into that record and draws its
 * heat map into an image for the editor. Show opens a Spatial node, adds a 3 x 4 grid whose record
 * carries the given area, shows it and draws the map once. Area reaches the record the view writes
 * into. The second test opens the editor as a window of its own, parented to the view, and checks
 * that it goes away once the view is dropped.
 */
#include "app/QtConversions.h"
#include "core/TypeIds.h"
#include "overlay/COverlayView.h"
#include "overlay/COverlayViewFrame.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "scandata/display/CSpatialScanData.h"
#include "tests/views/support/SpatialViewFixture.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <vector>

namespace orv::test {
namespace {

using orv::testing::PixelAt;

// Three rows by four columns of values, so that every cell has its own colour.
std::vector<int16_t> Values() {
    std::vector<int16_t> values;
    for (int16_t i = 0; i < 12; ++i) {
        // Cell i gets (i + 1) * 100, so 100 for the first cell and 1200 for the twelfth, and no
        // two cells share a value.
        values.push_back(static_cast<int16_t>((i + 1) * 100));
    }
    return values;
}

class OverlayEditorOwnerTest : public SpatialViewTest {
protected:
    CSpatialView& Show(const CScanAreaRecord& area) {
        Open(kTypeSpatialScanNode);
        // The area is set on the addition's record before it is added, so the scan shown next
        // already holds the placement under test.
        QSpatialScanAddition addition = SpatialGrid(1, 3, 4, Values());
        addition.m_Record.m_Area = area;
        EXPECT_TRUE(mediator->AddSpatialScanData(addition, false, false));
        mediator->ShowScanData(1);
        // Pump lets the messages from showing the scan be handled before the map is drawn, so the
        // view works on the new scan.
        Pump();
        View().RedrawView(nullptr, CSpatialView::kRedrawMap);
        return View();
    }
    // A reference, so the tests see what WriteOverlayPlacement stored in the current scan's
    // record.
    CScanAreaRecord& Area() { return mediator->GetCurrentSpatialScanData()->m_ScanArea; }
};

TEST_F(OverlayEditorOwnerTest, TheShownScanGivesAndTakesThePlacement) {
    CScanAreaRecord picture;
    // Variant 1 is read as a picture: the checks below find the rotation count as the picture's
    // quarter turns, the first and fourth of the other values as its left and height, and the
    // other word as its opacity.
    picture.m_Variant = 1;
    picture.m_OverlayId = 7;
    picture.m_RotationCount = 3;
    picture.m_OtherValues = {0.1F, 0.2F, 0.3F, 0.4F};
    picture.m_OtherWord = 60;
    CSpatialView& view = Show(picture);
    EXPECT_EQ(view.GetOverlayOwnerKind(), COverlayViewOwner::Kind::SpatialView);
    COverlayPlacement placement;
    ASSERT_TRUE(view.ReadOverlayPlacement(placement));
    EXPECT_EQ(placement.m_overlayId, 7U);
    EXPECT_EQ(placement.m_pictureQuarterTurns, 3);
    EXPECT_EQ(placement.m_pictureLeft, 0.1F);
    EXPECT_EQ(placement.m_pictureHeight, 0.4F);
    EXPECT_EQ(placement.m_opacity, 60);

    // A drawing placed back: its origin and extent, and the node's placement flag.
    COverlayPlacement drawing;
    drawing.m_overlayId = 9;
    drawing.m_drawingQuarterTurns = -1;
    drawing.m_originX = 0.5F;
    drawing.m_originY = 0.25F;
    drawing.m_extentX1 = 300;
    drawing.m_extentY2 = -100;
    view.WriteOverlayPlacement(drawing, true);
    // Writing a drawing sets variant 0, puts origin X in the first value, extent X1 in Left and Y2
    // in Bottom, and the true argument sets the first picture flag of the mediator's overlay.
    EXPECT_EQ(Area().m_Variant, 0);
    EXPECT_EQ(Area().m_OverlayId, 9U);
    EXPECT_EQ(Area().m_RotationCount, -1);
    EXPECT_EQ(Area().m_Values[0], 0.5F);
    EXPECT_EQ(Area().m_Left, 300);
    EXPECT_EQ(Area().m_Bottom, -100);
    EXPECT_EQ(mediator->overlay.m_pictureFlags[0], 1);
    // The editor's Apply ends with the notice: the project is marked modified.
    window.target.received.clear();
    view.OnOverlayPlacementApplied();
    Pump();
    const std::vector<uint32_t> ids = window.target.Ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), NodeMessage::kProjectModified), 1);
    COverlayPlacement again;
    ASSERT_TRUE(view.ReadOverlayPlacement(again));
    // The record now round-trips: reading back gives exactly the drawing placement that was
    // written.
    EXPECT_EQ(again, drawing);
}

TEST_F(OverlayEditorOwnerTest, TheEditorShowsTheViewsHeatMapAtItsOwnScaleAndGoesWithTheView) {
    CSpatialView& view = Show(CScanAreaRecord());
    const QColor first = ColorRefToQColor(view.GetCell(0, 0).m_Colour);
    const QColor last = ColorRefToQColor(view.GetCell(2, 3).m_Colour);
    ASSERT_NE(first, last);

    // Only the cells with data cover what lies under them.
    QImage target(500, 400, QImage::Format_RGB32);
    target.fill(Qt::gray);
    // At 10 pixels a cell, cell (0, 0) covers x and y 0..9 and cell (2, 3) covers x 30..39 and y
    // 20..29. The grid ends at 40 x 30, so (55, 55) keeps the gray fill.
    ASSERT_TRUE(view.DrawOverlayHeatMap(target, QPoint(0, 0), 10.0F, 29, 42));
    EXPECT_EQ(PixelAt(target, 5, 5), first);
    EXPECT_EQ(PixelAt(target, 35, 25), last);
    EXPECT_EQ(PixelAt(target, 55, 55), QColor(Qt::gray));

    view.OpenOverlayEditor();
    QPointer<COverlayViewFrame> frame = view.GetOverlayFrame();
    ASSERT_NE(frame, nullptr);
    // A window of its own owned by the view: above the view's window, and in front again after its
    // boxes close.
    EXPECT_TRUE(frame->isWindow());
    EXPECT_EQ(frame->parentWidget(), &view);
    // The editor window is shown and painted through queued events, which must run before its
    // contents are grabbed.
    orv::testing::FlushEvents();
    COverlayView& editor = *frame->GetOverlayView();
    const QImage painted = orv::testing::Grab(editor);
    const float scale = editor.GetScale();
    // Column 2, row 1 at the editor's own scale, 3 pixels in from that cell's corner. With a scale
    // of 20 this is the area's top left plus (43, 23).
    const QPoint cell = editor.GetAreaRect().topLeft() +
                        QPoint(static_cast<int>(2 * scale) + 3, static_cast<int>(1 * scale) + 3);
    EXPECT_EQ(PixelAt(painted, cell.x(), cell.y()), ColorRefToQColor(view.GetCell(1, 2).m_Colour));

    // Asked again, the same editor comes to the top.
    view.OpenOverlayEditor();
    EXPECT_EQ(view.GetOverlayFrame(), frame.data());
    // Drops the view held by the last view frame. The editor frame is a child widget of that view,
    // and the QPointer turns null once the frame is destroyed.
    factory.viewFrames.back()->spatialView.reset();
    EXPECT_TRUE(orv::testing::ProcessEventsUntil([&frame] { return frame.isNull(); }));
}

} // namespace
} // namespace orv::test
