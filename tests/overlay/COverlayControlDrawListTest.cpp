// The board drawing the heat map's layer paints: a control's drawing turned, painted run by run
// exactly as the whole drawing paints, and kept apart from the control it was made from.

#include "overlay/COverlayControlDrawList.h"

#include "core/drawing/DrawList.h"
#include "overlay/COverlayUtility.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/HPGLConvert.h"
#include "overlay/import/ImportSource.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/overlays/COverlayControl.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/core/support/DrawingFixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

class COverlayControlDrawListTest : public testing::QtWidgetTest {};

void Point(DrawList& list, int32_t kind, int32_t x, int32_t y) {
    auto* point = list.Append<DrawPoint_t>(kind);
    point->m_x = x;
    point->m_y = y;
}

void Repeat(DrawList& list, uint16_t columns, uint16_t rows, int16_t xStep, int16_t yStep) {
    auto* repeat = list.Append<DrawRepeat_t>(draw_kind::kRepeat);
    repeat->m_xRepeat = columns;
    repeat->m_yRepeat = rows;
    repeat->m_xStep = xStep;
    repeat->m_yStep = yStep;
}

// Tracks whose lines go on from where the one before stopped: across a repeat block of 3 x 2
// copies, out of it through a repeat of one copy (which ends the block), and on.
DrawList ChainedTracks() {
    DrawList list;
    Point(list, draw_kind::kMoveTo, 0, 0);
    Point(list, draw_kind::kLineTo, 300, 0);
    Point(list, draw_kind::kLineTo, 300, 200);
    Point(list, draw_kind::kMoveTo, 40, 260);
    Point(list, draw_kind::kLineTo, 90, 300);
    Repeat(list, 3, 2, 120, 90);
    Point(list, draw_kind::kLineTo, 120, 340);
    Point(list, draw_kind::kMoveTo, 60, 320);
    Point(list, draw_kind::kLineTo, 80, 380);
    Repeat(list, 1, 1, 0, 0);
    Point(list, draw_kind::kLineTo, 500, 600);
    Point(list, draw_kind::kMoveTo, 520, 40);
    Point(list, draw_kind::kLineTo, 560, 500);
    return list;
}

std::shared_ptr<const DrawList> Shared(DrawList list) {
    return std::make_shared<const DrawList>(std::move(list));
}

std::shared_ptr<const DrawList> FromFile(const std::string& name) {
    std::unique_ptr<ImportFileSource> source =
        ImportFileSource::Open(std::string(ORV_DRAWING_TEST_DATA) + "/" + name);
    EXPECT_NE(source, nullptr) << name;
    if (source == nullptr) {
        return nullptr;
    }
    const bool plotter = name.ends_with(".plt");
    return Shared(plotter ? HPGLConvert(*source) : GerberConvert(*source));
}

// The drawing as a control keeps it: its records, read in place.
DrawRecordView Stored(const std::shared_ptr<const DrawList>& drawing) {
    return DrawRecordView(
        std::make_shared<const std::vector<uint8_t>>(fake::WrittenRecords(drawing->Head())));
}

// The turned drawing's extent laid onto the picture as the heat map's layer lays a board: its
// window on a viewport inside the picture.
void MapExtent(QPainter& painter, const DrawBase_t* turned) {
    DrawExtentPoint minimum;
    DrawExtentPoint maximum;
    COverlayUtility::GetDrawListExtent(turned, minimum, maximum);
    painter.setWindow(minimum.x, minimum.y, std::max(maximum.x - minimum.x, 1),
                      std::max(maximum.y - minimum.y, 1));
    painter.setViewport(10, 10, 280, 220);
}

QImage White() {
    QImage image(300, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST_F(COverlayControlDrawListTest, RunByRunPaintsTheTurnedDrawingsPixels) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    struct Case {
        std::string name;
        std::shared_ptr<const DrawList> drawing;
        size_t leastRuns;
    };
    // The chained tracks are three runs: the block's contents stay with the block, and the move-to
    // after the block's end starts afresh.
    EXPECT_EQ(COverlayControlDrawList(Stored(Shared(ChainedTracks())), 0).GetPrimitiveCount(), 3U);
    const std::vector<Case> cases = {
        {"chained tracks", Shared(ChainedTracks()), 3},  {"every kind", Shared(fake::EveryKindList()), 0},
        {"apertures.gbr", FromFile("apertures.gbr"), 0}, {"arcs.gbr", FromFile("arcs.gbr"), 0},
        {"macros.gbr", FromFile("macros.gbr"), 0},       {"step_repeat.gbr", FromFile("step_repeat.gbr"), 1},
        {"plotter.plt", FromFile("plotter.plt"), 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.drawing, nullptr) << c.name;
        ASSERT_FALSE(c.drawing->IsEmpty()) << c.name;
        for (const int32_t turns : {0, -1, 1, 2, -7}) {
            SCOPED_TRACE(c.name + ", turns " + std::to_string(turns));
            const COverlayControlDrawList list(Stored(c.drawing), turns);
            EXPECT_GE(list.GetPrimitiveCount(), c.leastRuns);
            const DrawList turned = COverlayUtility::BuildDrawList(c.drawing->Head(), turns);
            QImage whole = White();
            {
                QPainter painter(&whole);
                MapExtent(painter, turned.Head());
                painter.setPen(QPen(Qt::black, 0));
                COverlayUtility::PaintDrawing(painter, turned.Head());
            }
            QImage runs = White();
            {
                QPainter painter(&runs);
                MapExtent(painter, turned.Head());
                // The layer's painter keeps its default pen: the list brings its own.
                COverlayUtility::PaintDrawList(painter, &list);
            }
            EXPECT_NE(whole, White());
            EXPECT_EQ(runs, whole);
        }
    }
    EXPECT_TRUE(prompt->Texts().empty());
}

// One track far from the chained tracks: another extent.
DrawList OneTrack() {
    DrawList list;
    Point(list, draw_kind::kMoveTo, 1000, 1100);
    Point(list, draw_kind::kLineTo, 1400, 1900);
    return list;
}

// The records' measure is kept between reads; every way the drawing changes drops it, so the read
// after a change measures the new drawing (and hands out its records), never the one read before.
TEST_F(COverlayControlDrawListTest, EveryChangeOfTheDrawingIsSeenByTheNextRead) {
    const DrawList tracks = ChainedTracks();
    const DrawList track = OneTrack();
    const std::vector<uint8_t> trackRecords = fake::WrittenRecords(track.Head());
    struct Row {
        const char* what;
        std::function<void(COverlayControl&)> change;
        bool drawing; // false: no drawing left
    };
    const Row rows[] = {
        {"a drawing imported", [&](COverlayControl& c) { ASSERT_TRUE(c.SetPcbDrawing(track.Head())); }, true},
        {"records copied in",
         [&](COverlayControl& c) {
             c.SetDrawingBlob(trackRecords.data(), static_cast<uint32_t>(trackRecords.size()));
         },
         true},
        {"records taken over",
         [&](COverlayControl& c) { c.SetDrawingBlob(std::vector<uint8_t>(trackRecords)); }, true},
        {"caches released, then records set",
         [&](COverlayControl& c) {
             c.ReleaseCaches();
             c.SetDrawingBlob(std::vector<uint8_t>(trackRecords));
         },
         true},
        {"an empty drawing", [&](COverlayControl& c) { c.SetDrawingBlob(std::vector<uint8_t>()); }, false},
        {"a camera still instead",
         [&](COverlayControl& c) {
             c.SetSourceKind(COverlayControl::kPixelImage);
             const std::vector<uint8_t> pixels(4 * 2 * 3, 0x80);
             ASSERT_TRUE(c.SetPixels(pixels.data(), 4, 2, 3));
         },
         false},
    };
    DrawExtentPoint tracksMinimum;
    DrawExtentPoint tracksMaximum;
    COverlayUtility::GetDrawListExtent(tracks.Head(), tracksMinimum, tracksMaximum);
    DrawExtentPoint minimum;
    DrawExtentPoint maximum;
    COverlayUtility::GetDrawListExtent(track.Head(), minimum, maximum);
    ASSERT_NE(minimum.x, tracksMinimum.x);
    DrawExtentPoint noneMinimum;
    DrawExtentPoint noneMaximum;
    GetDrawListExtent(DrawRecordView(), noneMinimum, noneMaximum);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        COverlayControl control;
        ASSERT_TRUE(control.SetPcbDrawing(tracks.Head()));
        for (int read = 0; read < 2; ++read) {
            EXPECT_FALSE(control.GetDrawingRecords().IsEmpty());
            EXPECT_EQ(control.GetExtentMinimum().x, tracksMinimum.x);
            EXPECT_EQ(control.GetExtentMaximum().y, tracksMaximum.y);
        }
        row.change(control);
        const DrawRecordView after = control.GetDrawingRecords();
        EXPECT_EQ(after.IsEmpty(), !row.drawing);
        const DrawExtentPoint low = row.drawing ? minimum : noneMinimum;
        const DrawExtentPoint high = row.drawing ? maximum : noneMaximum;
        EXPECT_EQ(control.GetExtentMinimum().x, low.x);
        EXPECT_EQ(control.GetExtentMinimum().y, low.y);
        EXPECT_EQ(control.GetExtentMaximum().x, high.x);
        EXPECT_EQ(control.GetExtentMaximum().y, high.y);
        if (row.drawing) {
            ASSERT_NE(after.GetRecords(), nullptr);
            EXPECT_EQ(*after.GetRecords(), control.GetDrawingBlob());
        }
    }
}

TEST_F(COverlayControlDrawListTest, TheListOutlivesItsControlAndKnowsTheDrawingItWasMadeFrom) {
    auto control = std::make_unique<COverlayControl>();
    const DrawList tracks = ChainedTracks();
    ASSERT_TRUE(control->SetPcbDrawing(tracks.Head()));
    const DrawRecordView drawing = control->GetDrawingRecords();
    ASSERT_FALSE(drawing.IsEmpty());
    const COverlayControlDrawList list(drawing, -1);
    EXPECT_TRUE(list.IsMadeFrom(drawing, -1));
    EXPECT_FALSE(list.IsMadeFrom(drawing, 1));
    EXPECT_FALSE(list.IsMadeFrom(DrawRecordView(), -1));

    const DrawList turned = COverlayUtility::BuildDrawList(tracks.Head(), -1);
    QImage expected = White();
    {
        QPainter painter(&expected);
        MapExtent(painter, turned.Head());
        painter.setPen(QPen(Qt::black, 0));
        COverlayUtility::PaintDrawing(painter, turned.Head());
    }
    // Dropping the control's caches leaves its records: the list still is their drawing. Records set
    // again are another drawing, even the same bytes.
    control->ReleaseCaches();
    EXPECT_TRUE(list.IsMadeFrom(control->GetDrawingRecords(), -1));
    control->SetDrawingBlob(std::vector<uint8_t>(control->GetDrawingBlob()));
    EXPECT_FALSE(list.IsMadeFrom(control->GetDrawingRecords(), -1));

    // The project drops the overlay while the list is still about: it paints its own copy.
    control.reset();
    QImage painted = White();
    {
        QPainter painter(&painted);
        MapExtent(painter, turned.Head());
        COverlayUtility::PaintDrawList(painter, &list);
    }
    EXPECT_EQ(painted, expected);
}

} // namespace
} // namespace orv
