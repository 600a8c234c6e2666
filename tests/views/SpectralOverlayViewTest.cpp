// The overlay view of a Spectral Overlay node: both scans over the range they share, their colours,
// legend, peak circles, read-out and header, and the overlay result the node keeps.

#include "app/QtConversions.h"
#include "app/controls/CTabCtrlEx.h"
#include "core/TypeIds.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "views/spectral/CSpectralOverlayView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using orv::testing::PixelAt;

constexpr int kInPlotY = 300;

// Converts the view's packed colour constants into QColor, so they can be compared with pixels
// read back from the plot image.
QColor Colour(uint32_t colorRef) {
    return ColorRefToQColor(colorRef);
}

// Levels (tenths of a dBuV) rising by 10 from `first`.
std::vector<int16_t> Ramp(size_t count, int16_t first) {
    // For example, Ramp(11, 100) gives 100, 110, … 200, which is 10.0 to 20.0 dBuV, and Ramp(16,
    // 400) gives 400 to 550. The index is cast to int before multiplying so the arithmetic is
    // signed; the sum is narrowed to int16_t without any range check.
    std::vector<int16_t> levels(count);
    for (size_t i = 0; i < count; ++i) {
        levels[i] = static_cast<int16_t>(first + 10 * static_cast<int>(i));
    }
    return levels;
}

class SpectralOverlayViewTest : public SpectralViewTest {
protected:
    // Installs the factory hook so that Open builds a CSpectralOverlayView rather than another
    // spectral view.
    SpectralOverlayViewTest() {
        factory.makeView = [](MessageThread& thread) {
            return std::make_unique<CSpectralOverlayView>(thread);
        };
    }

    // Opens a node of the overlay type and creates the overlay tab strip. The three captions are
    // added in order, so tab indexes 0, 1 and 2 are the test, reference and overlay tabs that
    // ShowTab selects below. The dynamic_cast to a reference throws std::bad_cast if the opened
    // view is of another type.
    CSpectralOverlayView& OpenOverlay() {
        Open(kTypeSpectralOverlayNode);
        auto& view = dynamic_cast<CSpectralOverlayView&>(View());
        CTabCtrlEx& tabs = view.CreateTabStrip(CSpectralView::TabStrip::Overlay);
        for (const char* caption : {"Test View", "Reference View", "Overlay View"}) {
            tabs.addTab(caption);
        }
        return view;
    }
    // A scan of the node (row = point index, column 7 on the test, 9 on the reference).
    std::unique_ptr<CSpectralScanData> Scan(const std::vector<int16_t>& levels, float start, float stop,
                                            uint16_t column) {
        // The scan points at the fixture's mediator. Each point records its level, its own index
        // as the row, and the given column, so tests can trace a drawn point back to its source
        // record.
        auto scan = std::make_unique<CSpectralScanData>();
        scan->m_Mediator = mediator.get();
        scan->m_StartFrequency = start;
        scan->m_StopFrequency = stop;
        scan->m_PointCount = static_cast<uint32_t>(levels.size());
        std::vector<QSpectralPoint> points;
        for (size_t i = 0; i < levels.size(); ++i) {
            points.push_back(QSpectralPoint{levels[i], static_cast<uint16_t>(i), column});
        }
        scan->SetMirtPoints(std::move(points));
        scan->m_DateText = "today";
        scan->m_ModuleText = "module";
        return scan;
    }
    // Slot false takes the test scan and slot true the reference. A failed ASSERT ends only this
    // helper, so the calling test carries on.
    void Compare(std::unique_ptr<CSpectralScanData> test, std::unique_ptr<CSpectralScanData> reference) {
        ASSERT_TRUE(mediator->SetComparedScan(false, std::move(test)));
        ASSERT_TRUE(mediator->SetComparedScan(true, std::move(reference)));
    }
    // Selects the tab, then posts the refresh message. The pump lets that message be handled
    // before the caller's assertions read the view.
    void ShowTab(int tab) {
        View().SetOverlayState(tab);
        View().GetMessageTarget().Post(NodeMessage::kRefreshSpectralOverlay);
        Pump();
    }
    // Moves the mouse over the viewport and pumps, so the view's hover handling has updated the
    // read-out before it is checked.
    void Hover(int x, int y = kInPlotY) {
        QTest::mouseMove(View().viewport(), QPoint(x, y));
        Pump();
    }
    // The client x of a point of the primary trace.
    int ClientX(int drawIndex) { return View().GetTrace()->m_Positions[static_cast<size_t>(drawIndex)].x(); }

    // Lists the scan index behind each overlay point, to show which records of each scan made it
    // into the common range.
    static std::vector<int32_t> Sources(const std::vector<TracePoint>& points) {
        std::vector<int32_t> out;
        for (const TracePoint& point : points) {
            out.push_back(point.m_SourceIndex);
        }
        return out;
    }
};

// The common range is 150 to 200 MHz, which is six points of each scan at the 10 MHz step.
TEST_F(SpectralOverlayViewTest, BothScansOverTheCommonRangeInTheirColoursWithTheLegendAndHeader) {
    CSpectralOverlayView& view = OpenOverlay();
    // Test 100-200 MHz and reference 150-300 MHz, both 10 MHz apart.
    Compare(Scan(Ramp(11, 100), 100.0F, 200.0F, 7), Scan(Ramp(16, 400), 150.0F, 300.0F, 9));
    ShowTab(2);

    ASSERT_NE(mediator->GetComparedResult(), nullptr);
    // Test points 150 to 200 MHz are its indexes 5 to 10; the reference starts at 150 MHz, so it
    // contributes indexes 0 to 5.
    EXPECT_EQ(Sources(view.GetPoints()), (std::vector<int32_t>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Sources(view.GetSecondPoints()), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(view.GetPoints().front().m_Frequency, 150.0F);
    EXPECT_FLOAT_EQ(view.GetPoints().back().m_Frequency, 200.0F);
    EXPECT_FLOAT_EQ(view.GetSecondPoints().back().m_Frequency, 200.0F);
    // Levels in dBuV, the row and column of each scan's record.
    EXPECT_FLOAT_EQ(view.GetPoints().front().m_Amplitude, 15.0F);
    EXPECT_FLOAT_EQ(view.GetSecondPoints().back().m_Amplitude, 45.0F);
    // m_Words carries the source record's row (point index 2) and then its column (9 for the
    // reference).
    EXPECT_EQ(view.GetSecondPoints()[2].m_Words[0], 2);
    EXPECT_EQ(view.GetSecondPoints()[2].m_Words[1], 9);
    EXPECT_TRUE(view.AreBothTracesShown());
    // The amplitude range spans both traces: 15.0 at the test's first shared point and 45.0 at the
    // reference's last.
    EXPECT_FLOAT_EQ(view.GetAmpMin(), 15.0F);
    EXPECT_FLOAT_EQ(view.GetAmpMax(), 45.0F);

    // Drawn: the primary's draw points carry their scan's index, the reference's its own.
    const CSpectralDrawPoint* test = view.GetTrace();
    const CSpectralDrawPoint* reference = view.GetSecondTrace();
    ASSERT_NE(test, nullptr);
    ASSERT_NE(reference, nullptr);
    // Six draw points each, one per shared point. The index maps below show the test's draw point
    // 0 is scan point 5, while the reference's indexes run unshifted.
    ASSERT_EQ(test->m_Count, 6);
    ASSERT_EQ(reference->m_Count, 6);
    EXPECT_EQ(test->m_PointIndexes[0], 5);
    EXPECT_EQ(reference->m_PointIndexes[5], 5);
    EXPECT_EQ(view.GetSecondFirstVisible(), 0);
    EXPECT_EQ(view.GetSecondLastVisible(), 5);
    // The two lines between their first two points: blue and green, half-way along.
    const QImage& plot = view.GetPlotImage();
    // The midpoint of each trace's first segment lies on the drawn line but away from either end
    // point.
    auto midpoint = [](const CSpectralDrawPoint& set) {
        return (set.m_Positions[0] + set.m_Positions[1]) / 2;
    };
    // Accepts the colour anywhere in the 3×3 block around the spot, allowing for the rasterised
    // line passing a pixel off the exact midpoint.
    auto near = [&](QPoint at, uint32_t colour) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (PixelAt(plot, at.x() + dx, at.y() + dy) == Colour(colour)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(near(midpoint(*test), CSpectralView::kTraceColour));
    EXPECT_TRUE(near(midpoint(*reference), CSpectralView::kSecondTraceColour));
    // The test trace's segment must not be overdrawn in the reference colour there.
    EXPECT_FALSE(near(midpoint(*test), CSpectralView::kSecondTraceColour));
    // The legend at the axis width (700): the two 2-pixel lines and their texts, in black, right of
    // them.
    const int w = view.GetAxisBox().width();
    // The legend is placed relative to the axis box width. The two 2-pixel-thick lines sit at x =
    // w − 35, on rows 10–11 and 25–26.
    ASSERT_EQ(w, 700);
    for (const int y : {10, 11}) {
        EXPECT_EQ(PixelAt(plot, w - 35, y), Colour(CSpectralView::kTraceColour)) << y;
    }
    for (const int y : {25, 26}) {
        EXPECT_EQ(PixelAt(plot, w - 35, y), Colour(CSpectralView::kSecondTraceColour)) << y;
    }
    // Counts pixels with lightness below 100 in the half-open box [left, right) × [top, bottom),
    // as evidence that text was drawn there.
    auto darkIn = [&](int left, int top, int right, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                dark += PixelAt(plot, x, y).lightness() < 100 ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_GT(darkIn(w - 20, 4, w + 30, 18), 10);  // "Test Spectral"
    EXPECT_GT(darkIn(w - 20, 19, w + 30, 33), 10); // "Reference Spectral"
    // The strip above and left of the legend lines must stay free of dark pixels.
    EXPECT_EQ(darkIn(w - 45, 0, w - 22, 8), 0);

    // The header of the common ranges, in any locale.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A locale such as de_DE would write decimal commas. The expected lines use dots in every
    // locale. If a locale is not installed, setlocale fails and leaves the current one in place.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        const std::vector<std::string> expected = {
            "             Spectral Overlay            ",
            "      Overlay Amplitude[15.0  to 45.0  dBuV]      ",
            "     Overlay Frequency[150.000  to 200.000  MHz]      ",
        };
        EXPECT_EQ(view.BuildHeaderLines(), expected) << locale;
    }
    // Restores the saved locale so later tests format numbers as before.
    std::setlocale(LC_ALL, previous.c_str());
    // With m_modeA set to 2, the amplitude line's unit becomes dBm. "dBm]" plus the six trailing
    // spaces accounts for the 10 characters counted from the end.
    mediator->spectralDisplay.m_modeA = 2;
    EXPECT_EQ(view.BuildHeaderLines()[1].find("dBm]"), view.BuildHeaderLines()[1].size() - 10);
}

// On the single-scan tabs the whole scan is shown, not just the shared range: 11 test points or 16
// reference points, with no second trace.
TEST_F(SpectralOverlayViewTest, TheTestAndReferenceTabsShowOneTraceEachBlueAndGreen) {
    CSpectralOverlayView& view = OpenOverlay();
    Compare(Scan(Ramp(11, 100), 100.0F, 200.0F, 7), Scan(Ramp(16, 400), 150.0F, 300.0F, 9));
    struct Row {
        int tab;
        size_t points;
        uint32_t colour;
    };
    for (const Row& row :
         {Row{0, 11, CSpectralView::kTraceColour}, Row{1, 16, CSpectralView::kSecondTraceColour}}) {
        SCOPED_TRACE(row.tab);
        ShowTab(row.tab);
        EXPECT_EQ(view.GetPoints().size(), row.points);
        EXPECT_TRUE(view.GetSecondPoints().empty());
        EXPECT_EQ(view.GetSecondTrace(), nullptr);
        const CSpectralDrawPoint& set = *view.GetTrace();
        // Draw point 3 is scan point 3, because nothing is clipped from the front.
        EXPECT_EQ(set.m_PointIndexes[3], 3);
        const QPoint at = (set.m_Positions[0] + set.m_Positions[1]) / 2;
        EXPECT_EQ(PixelAt(view.GetPlotImage(), at.x(), at.y()), Colour(row.colour));
        // No legend.
        EXPECT_EQ(PixelAt(view.GetPlotImage(), 700 - 35, 11), Colour(0xFFFFFF));
        // The base header of the scan.
        ASSERT_FALSE(view.BuildHeaderLines().empty());
        EXPECT_EQ(view.BuildHeaderLines()[0], "             Spectral             ");
    }
}

// Only the test scan is loaded, so the reference slot stays empty.
TEST_F(SpectralOverlayViewTest, AMissingScanShowsTheHintOnItsTabAndNothingOnTheOverlayTab) {
    CSpectralOverlayView& view = OpenOverlay();
    ASSERT_TRUE(mediator->SetComparedScan(false, Scan(Ramp(11, 100), 100.0F, 200.0F, 7)));
    struct Row {
        int tab;
        bool loaded;
        bool hint;
    };
    for (const Row& row : {Row{0, true, false}, Row{1, false, true}, Row{2, false, false}}) {
        SCOPED_TRACE(row.tab);
        ShowTab(row.tab);
        // needsData starts true, so the false expected on tab 0 and tab 2 shows that LoadTraceData
        // cleared it.
        bool needsData = true;
        EXPECT_EQ(view.LoadTraceData(true, needsData), row.loaded);
        EXPECT_EQ(needsData, row.hint);
        if (row.loaded) {
            continue;
        }
        // The hint's text in its colour across the middle of the plot.
        bool hinted = false;
        const QImage& plot = view.GetPlotImage();
        // Searches a 20-row band around the vertical middle of the plot for any pixel in the hint
        // colour.
        for (int y = plot.height() / 2 - 10; y < plot.height() / 2 + 10 && !hinted; ++y) {
            for (int x = 0; x < plot.width() && !hinted; ++x) {
                hinted = PixelAt(plot, x, y) == Colour(CSpectralView::kHintColour);
            }
        }
        EXPECT_EQ(hinted, row.hint);
    }
    // The loop ends on tab 2. With one scan missing, the overlay tab has no header, no trace and
    // no compared result.
    EXPECT_TRUE(view.BuildHeaderLines().empty());
    EXPECT_EQ(view.GetTrace(), nullptr);
    EXPECT_EQ(mediator->GetComparedResult(), nullptr);
}

TEST_F(SpectralOverlayViewTest, ACorrectionTheScansRefuseLeavesBothTracesInTheNodesUnit) {
    // The Preferences node asks for field strengths; the scans have no correction data.
    preferences->spectralDisplay.m_switch8 = 1;
    CSpectralOverlayView& view = OpenOverlay();
    Compare(Scan(Ramp(11, 100), 100.0F, 200.0F, 7), Scan(Ramp(16, 400), 150.0F, 300.0F, 9));
    ShowTab(2);
    // Because the correction is refused, amplitudes stay the raw dBuV values (15.0 and 45.0, as in
    // the overlay test) and the caption names dBuV.
    EXPECT_FALSE(view.IsCorrectionApplied());
    EXPECT_FLOAT_EQ(view.GetPoints().front().m_Amplitude, 15.0F);
    EXPECT_FLOAT_EQ(view.GetSecondPoints().back().m_Amplitude, 45.0F);
    EXPECT_EQ(view.GetAmplitudeCaption(), "Amplitude(dBuV)  Auto");
    const std::vector<std::string> header = view.BuildHeaderLines();
    ASSERT_EQ(header.size(), 3U);
    EXPECT_EQ(header[0], "             Spectral Overlay            ");
    EXPECT_EQ(header[1], "      Overlay Amplitude[15.0  to 45.0  dBuV]      ");
}

// The scans cover 100–200 and 300–400 MHz, so no point lies in both ranges.
TEST_F(SpectralOverlayViewTest, ScansWithoutASharedRangeGiveTwoEmptyTraces) {
    CSpectralOverlayView& view = OpenOverlay();
    Compare(Scan(Ramp(11, 100), 100.0F, 200.0F, 7), Scan(Ramp(11, 100), 300.0F, 400.0F, 9));
    ShowTab(2);
    EXPECT_EQ(mediator->GetComparedResult(), nullptr);
    EXPECT_TRUE(view.GetPoints().empty());
    EXPECT_TRUE(view.GetSecondPoints().empty());
    EXPECT_EQ(view.GetTrace(), nullptr);
    EXPECT_EQ(view.GetSecondTrace(), nullptr);
    // The header shows the larger start (300) and the smaller stop (200) as given, unswapped, even
    // though the range is empty.
    EXPECT_EQ(view.BuildHeaderLines()[2], "     Overlay Frequency[300.000  to 200.000  MHz]      ");
}

// In the offset-grid rows the shared range is 105–195 MHz. The reference's 110 to 190 MHz points
// (indexes 1–9) form its nine draw points.
TEST_F(SpectralOverlayViewTest, TheReadoutNamesTheSecondPointOnlyForEqualStepsAndWhereItExists) {
    struct Row {
        const char* name;
        float referenceStart;
        float referenceStop;
        size_t referencePoints;
        bool both;
        // Hovered draw point of the test trace, and the second line then expected ("" none).
        int hovered;
        std::string second;
    };
    // Test 105-195 MHz (10 points, 10 MHz apart). Reference 25 MHz apart: no second line. Reference
    // on the 10 MHz grid offset by 5 MHz: nine points in the common range, the second line gives the
    // reference's own frequency, and beyond its ninth point none.
    const Row rows[] = {
        {"different steps", 100.0F, 200.0F, 5, false, 3, ""},
        {"offset grid", 100.0F, 200.0F, 11, true, 3, "Row:4  Col:9   Amp:54.00  Freq:140.000 "},
        {"offset grid past the shorter set", 100.0F, 200.0F, 11, true, 9, ""},
    };
    CSpectralOverlayView& view = OpenOverlay();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row replaces both scans before refreshing, so no trace data carries over from the
        // previous row.
        Compare(Scan(Ramp(10, 100), 105.0F, 195.0F, 7),
                Scan(Ramp(row.referencePoints, 500), row.referenceStart, row.referenceStop, 9));
        ShowTab(2);
        EXPECT_EQ(view.AreBothTracesShown(), row.both);
        // Every test point lies within the shared range in all three rows, so the test trace keeps
        // all ten points.
        ASSERT_EQ(view.GetTrace()->m_Count, 10);
        if (row.both) {
            EXPECT_EQ(view.GetSecondTrace()->m_Count, 9);
        }
        // Test draw point 3 is 135 MHz. The second line then names reference index 4 at its own
        // 140 MHz, with level 500 + 40 = 540, shown as 54.00. Draw point 9 (195 MHz) is beyond the
        // reference's nine draw points, so no second line appears.
        Hover(ClientX(row.hovered));
        ASSERT_TRUE(view.GetReadout().shown);
        EXPECT_EQ(view.GetReadout().hasSecond, !row.second.empty());
        EXPECT_EQ(view.GetReadout().secondText, row.second);
    }
}

TEST_F(SpectralOverlayViewTest, PeakCirclesOnBothTracesAtTheirSourceIndexes) {
    CSpectralOverlayView& view = OpenOverlay();
    // Only index 7 rises above the flat level of the test scan, and only index 3 in the reference
    // scan; each is also given a measured frequency.
    std::vector<int16_t> testLevels(11, 100);
    testLevels[7] = 500;
    auto test = Scan(testLevels, 100.0F, 200.0F, 7);
    test->SetMeasuredFrequencies({{7, 170.0F}});
    std::vector<int16_t> referenceLevels(16, 100);
    referenceLevels[3] = 500;
    auto reference = Scan(referenceLevels, 150.0F, 300.0F, 9);
    reference->SetMeasuredFrequencies({{3, 180.0F}});
    Compare(std::move(test), std::move(reference));
    ShowTab(2);

    const CSpectralDrawPoint& first = *view.GetTrace();
    const CSpectralDrawPoint& second = *view.GetSecondTrace();
    // Test point 7 is draw point 2 (from 150 MHz); reference point 3 is draw point 3.
    auto flags = [](const CSpectralDrawPoint& set) {
        return std::vector<uint8_t>(set.m_PeakFlags.begin(), set.m_PeakFlags.begin() + set.m_Count);
    };
    EXPECT_EQ(flags(first), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(flags(second), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0}));
    EXPECT_FLOAT_EQ(second.m_PeakFrequencies[3], 180.0F);
    const QImage& plot = view.GetPlotImage();
    const QPoint blue = first.m_Positions[2];
    const QPoint green = second.m_Positions[3];
    // A pixel 7 above each peak point, in its trace's colour, shows that the circle was drawn on
    // that trace.
    EXPECT_EQ(PixelAt(plot, blue.x(), blue.y() - 7), Colour(CSpectralView::kTraceColour));
    EXPECT_EQ(PixelAt(plot, green.x(), green.y() - 7), Colour(CSpectralView::kSecondTraceColour));

    // Peak marking off: no circle.
    mediator->spectralDisplay.m_switch2 = 0;
    // The relayout message makes the view rebuild its draw points with the new switch value before
    // the check.
    view.GetMessageTarget().Post(CSpectralView::kRelayoutMessage);
    Pump();
    EXPECT_EQ(view.GetTrace()->m_PeakFlags[2], 0);
    // With peak marking off, the reference's circle spot is back to white.
    EXPECT_EQ(PixelAt(view.GetPlotImage(), green.x(), green.y() - 7), Colour(0xFFFFFF));
}

TEST_F(SpectralOverlayViewTest, TheOverlayResultIsBuiltOncePerStaleMarkAndHoldsTheZoom) {
    CSpectralOverlayView& view = OpenOverlay();
    Compare(Scan(Ramp(11, 100), 100.0F, 200.0F, 7), Scan(Ramp(16, 400), 150.0F, 300.0F, 9));
    ShowTab(2);
    CScanData* result = mediator->GetComparedResult();
    ASSERT_NE(result, nullptr);
    // Building the result clears the stale mark. The loop then shows that later refreshes reuse
    // the same object instead of rebuilding it.
    EXPECT_FALSE(mediator->IsComparedResultChanged());
    for (int i = 0; i < 2; ++i) {
        ShowTab(2);
        EXPECT_EQ(mediator->GetComparedResult(), result);
    }

    // The result's zoom window is the primary's, clamped to its points; one that is empty then is
    // dropped.
    result->m_SpectralZoomed = 1;
    result->m_SpectralZoomFirst = 1;
    result->m_SpectralZoomLast = 4;
    result->m_SpectralZoomHistory = {CScanPoint{1, 4}};
    ShowTab(2);
    EXPECT_TRUE(view.IsZoomed());
    EXPECT_EQ(view.GetZoomFirst(), 1);
    EXPECT_EQ(view.GetZoomLast(), 4);
    EXPECT_EQ(view.GetZoomHistory().size(), 1U);
    // The reference follows by frequency: 160 to 190 MHz.
    EXPECT_EQ(view.GetSecondFirstVisible(), 1);
    EXPECT_EQ(view.GetSecondLastVisible(), 4);
    // A first index beyond the last leaves an empty window. It is dropped: the view is unzoomed,
    // the result's flag is reset, and the last index returns to the final draw point, 5.
    result->m_SpectralZoomFirst = 4;
    result->m_SpectralZoomLast = 2;
    ShowTab(2);
    EXPECT_FALSE(view.IsZoomed());
    EXPECT_EQ(result->m_SpectralZoomed, 0);
    EXPECT_EQ(view.GetZoomLast(), 5);

    // A new scan marks the result stale: one new build.
    ASSERT_TRUE(mediator->SetComparedScan(true, Scan(Ramp(16, 300), 150.0F, 300.0F, 9)));
    ASSERT_TRUE(mediator->IsComparedResultChanged());
    ShowTab(2);
    EXPECT_FALSE(mediator->IsComparedResultChanged());
    ASSERT_NE(mediator->GetComparedResult(), nullptr);
    EXPECT_FLOAT_EQ(view.GetSecondPoints().front().m_Amplitude, 30.0F);
}

TEST_F(SpectralOverlayViewTest, AClickOnASpikeNarrowerThanAPixelMarksTheSpike) {
    CSpectralOverlayView& view = OpenOverlay();
    // 2251 points over 100 MHz is far more points than the 700-pixel plot has columns, so one
    // column covers several points.
    Compare(Scan(SpikyLevels(2251), 100.0F, 200.0F, 7), Scan(SpikyLevels(2251), 100.0F, 200.0F, 9));
    for (const int tab : {0, 2}) {
        SCOPED_TRACE(tab);
        ShowTab(tab);
        // In this mode a left click places the delta marker instead of doing whatever else a click
        // would do.
        view.SetClickSetsDelta(true);
        int x = 0;
        int32_t spike = -1;
        // Fills in a client column and the index of the spike drawn within it.
        ASSERT_TRUE(ColumnWithHiddenSpike(view, x, spike));
        // The spike's frequency is read before the click so the marker can be compared with it
        // exactly.
        const float frequency = view.GetTrace()->m_Frequencies[static_cast<size_t>(spike)];
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(x, kInPlotY));
        Pump();
        // On both the test tab and the overlay tab, the marker lands in the scan data currently
        // shown.
        const CScanData* shown = view.GetShownScanData();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->m_DeltaMarkerActive, 1);
        EXPECT_EQ(shown->m_DeltaMarkerFrequency, frequency);
        EXPECT_FLOAT_EQ(shown->m_DeltaMarkerAmplitude, 3276.0F);
    }
}

} // namespace
} // namespace orv::test
