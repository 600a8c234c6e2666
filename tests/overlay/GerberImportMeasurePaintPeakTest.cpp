// The most a board's Gerber import, the measuring of its records and their first paint, turned and
// not, hold at once, against the board's file (the path the overlay editor's load takes, run here
// without the editor's window): every allocation through operator new is counted (linked with the
// benchmarks' counter).
#include "bench/support/AllocationCounter.h"
#include "core/drawing/DrawingRecords.h"
#include "core/drawing/OverlayDrawingUtility.h"
#include "overlay/COverlayUtility.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/ImportSource.h"
#include "project/overlays/COverlayControl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace orv {
namespace {

// Routed copper: groups of a two-segment track and a pad, every coordinate written, as CAD tools
// write a dense board.
std::string RoutedBoard(int groups) {
    std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.008*%\n%ADD11C,0.060*%\n";
    char line[128];
    for (int group = 0; group < groups; ++group) {
        const int x = 10000 + (group * 41) % 60000;
        const int y = 10000 + (group * 59) % 60000;
        std::snprintf(line, sizeof line, "D10*\nX%dY%dD02*\nX%dY%dD01*\nX%dY%dD01*\nD11*\nX%dY%dD03*\n", x, y,
                      x + 300, y + 200, x + 700, y + 200, x + 700, y + 200);
        text += line;
    }
    return text + "M02*\n";
}

// The import hands its records to an overlay control, whose records are measured, turned and painted
// read in place: a board of about a megabyte never has more than twice its size held, where reading
// the drawing back beside its records held more than three times.
TEST(GerberImportMeasurePaintPeakTest, ImportMeasureAndFirstPaintHoldAtMostTwiceTheFile) {
    const std::string board = RoutedBoard(12000);
    const uint64_t before = bench::LiveBytes();
    bench::ResetPeakBytes();
    uint64_t painted = 0;
    {
        COverlayControl control;
        {
            ImportMemorySource source(board);
            control.SetDrawingBlob(GerberConvertToRecords(source));
        }
        for (const int32_t turns : {0, -1}) {
            const DrawRecordView drawing = control.GetDrawingRecords().Turned(turns);
            painted = CountPaintedPrimitives(drawing);
            DrawExtentPoint minimum;
            DrawExtentPoint maximum;
            GetDrawListExtent(drawing, minimum, maximum);
            QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(600.0 / std::max(1, maximum.x - minimum.x),
                          400.0 / std::max(1, maximum.y - minimum.y));
            painter.translate(-minimum.x, -minimum.y);
            painter.setPen(QPen(Qt::black, 0));
            ASSERT_TRUE(COverlayUtility::PaintDrawing(painter, drawing, {}));
            painter.end();
            int dark = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    dark += image.pixel(x, y) == 0xFF000000U ? 1 : 0;
                }
            }
            EXPECT_GT(dark, image.width() * image.height() / 10) << "turned " << turns;
        }
    }
    EXPECT_GE(painted, 48000U) << "every segment and pad is painted";
    const double peak = static_cast<double>(bench::PeakBytes() - before);
    EXPECT_LE(peak, 2.0 * static_cast<double>(board.size()))
        << peak / static_cast<double>(board.size()) << " times the file";
}

} // namespace
} // namespace orv
