// The spectral pane of a spectral/spatial frame: the full and user composite traces of a scan made
// in the test, their bounds in the header per tab, the read-out lines under the mouse, and a scan
// whose last cells arrive while the pane shows it.

#include "app/QtConversions.h"
#include "core/QScannerContext.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "project/export/QExportTextSink.h"
#include "project/export/QSpatialScanDataExporter.h"
#include "project/export/QSpectralScanDataExporter.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "scandata/display/CSpectralDataAtom.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "views/spectral/CSpectralSSView.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace orv::test {
namespace {

// The nine cells of the 3 x 3 scan that Cell builds.
constexpr uint32_t kCells = 9;

// Interleaved cells pass a non-zero flag and level; plain cells pass 0, 0.
QScanDataRecord Record(uint8_t zelt, uint8_t level) {
    QScanDataRecord record;
    record.m_ScanId = 1;
    record.m_Texts = {"user", "analyser", "module", "2026-12-10", "head", ""};
    record.m_StartFrequency = 100.0F;
    record.m_StopFrequency = 200.0F;
    record.m_Rows = 3;
    record.m_Columns = 3;
    record.m_IsZeltData = zelt;
    record.m_ZeltLevel = level;
    return record;
}

// Cell k (row k / 3, column k % 3) of a 3 x 3 scan of five points: flat at 100 + 10k tenths, with
// 300 + 10k at point k % 5. The full composite is then 35, 36, 37, 38, 34 dBuV from cells
// (1, 2), (2, 0), (2, 1), (2, 2), (1, 1).
QCellAddition Cell(uint32_t k) {
    QCellAddition addition;
    addition.m_Record = Record(0, 0);
    addition.m_CellIndex = k + 1;
    addition.m_CellCount = kCells;
    addition.m_CellWord1 = static_cast<uint16_t>(k / 3);
    addition.m_CellWord2 = static_cast<uint16_t>(k % 3);
    addition.m_HasValues = true;
    for (uint32_t i = 0; i < 5; ++i) {
        addition.m_Values.push_back(static_cast<int16_t>((i == k % 5 ? 300 : 100) + 10 * k));
    }
    return addition;
}

// The one cell (0, 0) of a 1 x 1 scan with its spectrum.
QCellAddition SpectralSpatialCellOf(std::vector<int16_t> values) {
    QCellAddition addition;
    addition.m_Record = Record(0, 0);
    addition.m_Record.m_Rows = 1;
    addition.m_Record.m_Columns = 1;
    addition.m_CellIndex = 1;
    addition.m_CellCount = 1;
    addition.m_HasValues = true;
    addition.m_Values = std::move(values);
    return addition;
}

// The fixture's view factory makes the spectral/spatial pane in place of the plain spectral view.
class SpectralSSViewTest : public SpectralViewTest {
protected:
    SpectralSSViewTest() {
        factory.makeView = [](MessageThread& t) { return std::make_unique<CSpectralSSView>(t); };
    }
    // A Spectral/Spatial node with its pane open, the composite tabs as the frame makes them.
    void OpenNode() {
        Open(kTypeSpectralSpatialScanNode);
        mediator->spectralDisplay.m_switch2 = 0; // no peak circles
        // Tab indices follow this caption order: 0 shows the full composite, 1 shows full and
        // user, and 2 shows the user composite. SelectTab and every row table below rely on this
        // order.
        CTabCtrlEx& tabs = View().CreateTabStrip(CSpectralView::TabStrip::Composite);
        for (const char* caption :
             {"Full Composite View", "Full/User Composite View", "User Composite View"}) {
            tabs.addTab(QString::fromLatin1(caption));
        }
        // The relayout is posted and pumped so that the new tab strip is placed before any data is
        // shown.
        View().GetMessageTarget().Post(CSpectralView::kRelayoutMessage);
        Pump();
    }
    // A Spectral/Spatial node with the first `cells` cells of the scan, shown.
    CSpectralView& Show(uint32_t cells, std::vector<CScanPoint> selected = {}) {
        OpenNode();
        // The selection is set before the cells arrive, so the user composite is built on the
        // first show.
        factory.spectralFrames.back()->pane.selectedCells = std::move(selected);
        for (uint32_t k = 0; k < cells; ++k) {
            EXPECT_TRUE(mediator->AddSpectralSpatialScanData(Cell(k), false));
        }
        // Scan id 1 matches the m_ScanId of every record built here.
        mediator->ShowScanData(1);
        Pump();
        return View();
    }
    void SelectTab(int tab) {
        View().GetTabStrip(CSpectralView::TabStrip::Composite)->setCurrentIndex(tab);
        Pump();
    }
    CSpectralSpatialScanData& Scan() { return *mediator->GetCurrentSpectralSpatialScanData(); }
    static std::vector<float> Amplitudes(const std::vector<TracePoint>& points) {
        std::vector<float> out;
        for (const TracePoint& point : points) {
            out.push_back(point.m_Amplitude);
        }
        return out;
    }
    // The mouse over draw point k of the main trace, half-way down the plot.
    void HoverOver(int32_t k) {
        CSpectralView& view = View();
        // Draw positions are in content coordinates. They are shifted by the scroll bar values
        // into viewport coordinates for the mouse.
        const QPoint at = view.GetTrace()->m_Positions[static_cast<size_t>(k)];
        const QRect plot = view.GetPlotRect();
        // From outside the plot, so that a move to the same point is a move again.
        QTest::mouseMove(view.viewport(), QPoint(2, 2));
        QTest::mouseMove(view.viewport(), QPoint(at.x() - view.horizontalScrollBar()->value(),
                                                 plot.center().y() - view.verticalScrollBar()->value()));
    }
};

TEST_F(SpectralSSViewTest, TheFrameMakesThePaneAndOtherModesShowNothing) {
    CSpectralView& view = Show(kCells);
    EXPECT_NE(dynamic_cast<CSpectralSSView*>(&view), nullptr);
    EXPECT_EQ(view.GetDisplayMode(), CSpectralView::kModeSpectralSpatial);
    ASSERT_EQ(view.GetPoints().size(), 5U);
    bool needsData = true;
    view.GetMessageTarget().Post(NodeMessage::kRefreshSpectral);
    Pump();
    // After a spectral refresh, this pane reports no trace to load and clears needsData.
    EXPECT_FALSE(view.LoadTraceData(true, needsData));
    EXPECT_FALSE(needsData);
}

TEST_F(SpectralSSViewTest, BothTracesAreDrawnAndTheHeaderShowsTheBoundsOfEachTab) {
    CSpectralView& view = Show(kCells, {{0, 0}});
    EXPECT_EQ(Amplitudes(view.GetPoints()), (std::vector<float>{35, 36, 37, 38, 34}));
    const std::vector<TracePoint>& full = view.GetPoints();
    // The full composite keeps the cell each maximum came from. Point 0 comes from cell 5 at (1,
    // 2), and point 4 from cell 4 at (1, 1).
    EXPECT_EQ(full[0].m_Words, (std::array<uint16_t, 4>{1, 2, 0, 0}));
    EXPECT_EQ(full[4].m_Words, (std::array<uint16_t, 4>{1, 1, 0, 0}));
    // The five points span the record's 100 to 200 MHz, 25 MHz apart.
    EXPECT_EQ(full[0].m_Frequency, 100.0F);
    EXPECT_EQ(full[4].m_Frequency, 200.0F);
    // The user composite is cell (0, 0) alone: 300 then 100 tenths.
    EXPECT_EQ(Amplitudes(view.GetSecondPoints()), (std::vector<float>{30, 10, 10, 10, 10}));
    // The scan is complete: nothing is kept for the next refresh.
    EXPECT_EQ(Scan().m_FullComposite, nullptr);
    EXPECT_EQ(Scan().m_UserComposite, nullptr);

    auto header = [&](double low, double high) {
        return FormatC("      Amp[%-5.1f to %-5.1f %s]  Freq[%-8.3f to %-8.3f MHz]      ", low, high, "dBuV",
                       100.0, 200.0);
    };
    // Tab 0 bounds only the full composite, 34 to 38. Tab 1 adds the user trace, widening the
    // bounds to 10 to 38.
    EXPECT_EQ(view.BuildHeaderLines().at(1), header(34, 38));

    SelectTab(1);
    EXPECT_EQ(view.BuildHeaderLines().at(1), header(10, 38));
    ASSERT_NE(view.GetTrace(), nullptr);
    ASSERT_NE(view.GetSecondTrace(), nullptr);
    const QImage& image = view.GetPlotImage();
    const QColor blue = ColorRefToQColor(CSpectralView::kTraceColour);
    const QColor green = ColorRefToQColor(CSpectralView::kSecondTraceColour);
    // Interior points are sampled, and each trace's own draw position must carry its colour.
    for (int32_t k : {1, 2, 3}) {
        EXPECT_EQ(image.pixelColor(view.GetTrace()->m_Positions[static_cast<size_t>(k)]), blue) << k;
        EXPECT_EQ(image.pixelColor(view.GetSecondTrace()->m_Positions[static_cast<size_t>(k)]), green) << k;
    }

    // The user composite tab: each point is the last selected unit's, and only that trace is drawn.
    SelectTab(2);
    // The bounds now come from the user composite of (0, 0) alone, 10 to 30.
    EXPECT_EQ(view.BuildHeaderLines().at(1), header(10, 30));
    EXPECT_EQ(Amplitudes(view.GetPoints()), (std::vector<float>{18, 18, 18, 38, 18}));
    const QImage& user = view.GetPlotImage();
    EXPECT_EQ(user.pixelColor(view.GetSecondTrace()->m_Positions[2]), green);
    // The main trace is not painted on this tab.
    EXPECT_NE(user.pixelColor(view.GetTrace()->m_Positions[2]), blue);
}

TEST_F(SpectralSSViewTest, WithoutASelectionThereIsNoUserTraceUnlessExcludeIsOn) {
    CSpectralView& view = Show(kCells);
    // With no selected cell there are no user points, and tab 1 makes no second trace or second
    // read-out line.
    EXPECT_TRUE(view.GetSecondPoints().empty());
    SelectTab(1);
    EXPECT_EQ(view.GetSecondTrace(), nullptr);
    HoverOver(2);
    EXPECT_TRUE(view.GetReadout().shown);
    EXPECT_FALSE(view.GetReadout().hasSecond);
    // Nothing to read on the user composite tab.
    SelectTab(2);
    HoverOver(2);
    // With no user trace, tab 2 shows no read-out at all.
    EXPECT_FALSE(view.GetReadout().shown);

    // With this scan flag set, tab 1's second trace equals the full composite even without a
    // selection.
    Scan().m_PointFlag = 1;
    SelectTab(1);
    EXPECT_EQ(Amplitudes(view.GetSecondPoints()), Amplitudes(view.GetPoints()));
}

TEST_F(SpectralSSViewTest, TheReadOutNamesTheCellInTheLabelStyle) {
    struct Row {
        int tab;
        bool labels;
        int32_t point;
        std::string text; // the first line, or on the user composite tab the second
    };
    // In label style the row is shown one higher and the column by its label. For example, cell
    // (1, 2) reads Row:1 Col:2 with numbers, but Row:2 and the label of column 2 with labels.
    const std::string a = GetScannerContext().GetColumnLabel(0).m_text;
    const std::string c = GetScannerContext().GetColumnLabel(2).m_text;
    const std::vector<Row> rows{
        {0, false, 0, "Row:1  Col:2   Amp:35.00  Freq:100.000 "},
        {0, false, 4, "Row:1  Col:1   Amp:34.00  Freq:200.000 "},
        {0, true, 0, "Row:2  Col:" + c + "  Amp:35.00  Freq:100.000 "},
        // A cell of the first row reads row 0 with numbers, row 1 with labels.
        {2, false, 0, "Row:0  Col:0   Amp:30.00  Freq:100.000 "},
        {2, true, 0, "Row:1  Col:" + a + "  Amp:30.00  Freq:100.000 "},
    };
    CSpectralView& view = Show(kCells, {{0, 0}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The tab is switched only when it changes, so rows on the same tab reuse the current
        // layout.
        if (view.GetCompositeTab() != row.tab) {
            SelectTab(row.tab);
        }
        // This preference flag chooses numbers or labels for the cell in the read-out.
        preferences->spatialDisplay.m_flag5 = row.labels ? 1 : 0;
        HoverOver(row.point);
        const CSpectralView::Readout& readout = view.GetReadout();
        ASSERT_TRUE(readout.shown);
        EXPECT_EQ(view.GetReadoutIndex(), row.point);
        // On the user composite tab the read-out has no primary line; the user trace's cell is in
        // the second line.
        if (row.tab == 2) {
            EXPECT_FALSE(readout.hasPrimary);
            EXPECT_EQ(readout.secondText, row.text);
            continue;
        }
        EXPECT_TRUE(readout.hasPrimary);
        EXPECT_FALSE(readout.hasSecond);
        EXPECT_EQ(readout.text, row.text);
        EXPECT_EQ(readout.textColour, CSpectralView::kReadoutTextColour);
        EXPECT_EQ(readout.background, CSpectralView::kReadoutBackground);
    }
}

TEST_F(SpectralSSViewTest, TheSecondLineStandsDarkGreenUnderTheFirst) {
    // Cell (2, 1) is k = 7, with 370 tenths at point 2, whose frequency is 100 + 2 x 25 = 150 MHz.
    // The full composite's point 2 also comes from cell 7, since 370 beats cell 2's 320, so both
    // lines read the same.
    CSpectralView& view = Show(kCells, {{2, 1}});
    SelectTab(1);
    HoverOver(2);
    const CSpectralView::Readout& readout = view.GetReadout();
    ASSERT_TRUE(readout.shown);
    ASSERT_TRUE(readout.hasSecond);
    EXPECT_EQ(readout.text, "Row:2  Col:1   Amp:37.00  Freq:150.000 ");
    EXPECT_EQ(readout.secondText, "Row:2  Col:1   Amp:37.00  Freq:150.000 ");
    EXPECT_EQ(readout.secondTextColour, 0x005000U);
    EXPECT_EQ(readout.secondBackground, CSpectralView::kReadoutBackground);
    // The second line sits 13 pixels below the first, at the same left edge.
    EXPECT_EQ(readout.secondBox.top(), readout.box.top() + 13);
    EXPECT_EQ(readout.secondBox.left(), readout.box.left());
    // What was painted: the first line blue on pale green, the second dark green.
    const QImage screen = view.viewport()->grab().toImage();
    // Text pixels near the colour (glyph edges are blended with the background).
    auto has = [&](const QRect& box, QColor colour) {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor pixel = screen.pixelColor(x, y);
                if (std::abs(pixel.red() - colour.red()) < 40 &&
                    std::abs(pixel.green() - colour.green()) < 40 &&
                    std::abs(pixel.blue() - colour.blue()) < 40) {
                    return true;
                }
            }
        }
        return false;
    };
    // Only the first 13 pixel rows of the box, which hold the first line alone.
    const QRect firstOnly(readout.box.left(), readout.box.top(), readout.box.width(), 13);
    EXPECT_TRUE(has(firstOnly, ColorRefToQColor(CSpectralView::kReadoutTextColour)));
    EXPECT_FALSE(has(firstOnly, ColorRefToQColor(0x005000)));
    EXPECT_TRUE(has(readout.secondBox, ColorRefToQColor(0x005000)));
    EXPECT_FALSE(has(readout.secondBox, ColorRefToQColor(CSpectralView::kReadoutTextColour)));
}

TEST_F(SpectralSSViewTest, InterleavedCellsReadTheirSubCells) {
    OpenNode();
    // Two sub-cells of cell (1, 2) at L = 1; the second is selected by its position (3, 5).
    const std::vector<std::array<uint16_t, 4>> words{{1, 2, 0, 1}, {1, 2, 1, 1}};
    // At point 0, the first sub-cell's 400 tenths beats the second's 200. The full composite
    // therefore reads 40.00 and the selected second sub-cell reads 20.00.
    const std::vector<std::vector<float>> levels{{400.0F, 100.0F, 100.0F}, {200.0F, 300.0F, 100.0F}};
    for (uint32_t k = 0; k < 2; ++k) {
        QCellAddition addition;
        addition.m_Record = Record(1, 1);
        addition.m_CellIndex = k + 1;
        addition.m_CellCount = 2;
        addition.m_CellWord1 = words[k][0];
        addition.m_CellWord2 = words[k][1];
        addition.m_HasValues = true;
        // Both sub-cells share cell words (1, 2); their third words, 0 and 1, tell them apart.
        addition.m_ZeltWords = words[k];
        addition.m_ZeltValues = levels[k];
        ASSERT_TRUE(mediator->AddSpectralSpatialScanData(addition, false));
    }
    factory.spectralFrames.back()->pane.selectedCells = {{3, 5}};
    mediator->ShowScanData(1);
    Pump();
    CSpectralView& view = View();
    SelectTab(1);
    // Each sub-cell brings three values, so the user trace has three points.
    ASSERT_EQ(view.GetSecondPoints().size(), 3U);
    const QScannerContext& context = GetScannerContext();
    for (const bool labels : {false, true}) {
        preferences->spatialDisplay.m_flag5 = labels ? 1 : 0;
        HoverOver(0);
        const CSpectralView::Readout& readout = view.GetReadout();
        ASSERT_TRUE(readout.shown);
        if (labels) {
            // The bracketed numbers are the sub-cell's third and fourth words, [00] or [01] and
            // then [01]. The row and column outside them follow the label style, as for plain
            // cells.
            EXPECT_EQ(readout.text, "Row:2 [00] Col:" + context.GetColumnLabel(2).m_text +
                                        "[01]  Amp:40.00  Freq:100.000 ");
            EXPECT_EQ(readout.secondText, "Row:2 [01] Col:" + context.GetColumnLabel(2).m_text +
                                              "[01]  Amp:20.00  Freq:100.000 ");
        } else {
            EXPECT_EQ(readout.text, "Row:1 [00] Col:2 [01]  Amp:40.00  Freq:100.000 ");
            EXPECT_EQ(readout.secondText, "Row:1 [01] Col:2 [01]  Amp:20.00  Freq:100.000 ");
        }
    }
}

TEST_F(SpectralSSViewTest, ARunningScanKeepsItsCompositesUntilItsLastCellArrives) {
    // Only cells 0 to 4 have arrived. Each point k peaks in cell k, giving 30 to 34. Cell (2, 2)
    // is still missing, so the user composite holds (0, 0) alone.
    CSpectralView& view = Show(5, {{0, 0}, {2, 2}});
    EXPECT_EQ(Amplitudes(view.GetPoints()), (std::vector<float>{30, 31, 32, 33, 34}));
    EXPECT_EQ(Amplitudes(view.GetSecondPoints()), (std::vector<float>{30, 10, 10, 10, 10}));
    // While the scan runs, both composites are kept on the scan, and a cell already folded in is
    // marked as processed.
    ASSERT_NE(Scan().m_FullComposite, nullptr);
    ASSERT_NE(Scan().m_UserComposite, nullptr);
    EXPECT_EQ(Scan().m_Units[4]->m_Processed, 1);

    // The rest of the scan arrives; (2, 2) is one of them and joins the user composite.
    for (uint32_t k = 5; k < kCells; ++k) {
        ASSERT_TRUE(mediator->AddSpectralSpatialScanData(Cell(k), false));
    }
    // Posted after the last cells arrive, this refresh rebuilds both composites from the complete
    // scan.
    view.GetMessageTarget().Post(NodeMessage::kRefreshSpectralSpatial);
    Pump();
    EXPECT_EQ(Amplitudes(view.GetPoints()), (std::vector<float>{35, 36, 37, 38, 34}));
    // User points are the maxima of cells 0 and 8: 30 at point 0 from cell 0, 38 at point 3 from
    // cell 8, and 18 elsewhere from cell 8.
    EXPECT_EQ(Amplitudes(view.GetSecondPoints()), (std::vector<float>{30, 18, 18, 38, 18}));
    EXPECT_EQ(Scan().m_FullComposite, nullptr);
    // Once the scan is complete, every unit's processed mark is back to 0.
    for (const auto& unit : Scan().m_Units) {
        EXPECT_EQ(unit->m_Processed, 0);
    }
}

TEST_F(SpectralSSViewTest, AnExportMadeWithThePaneOpenEqualsOneMadeWithout) {
    // The folder name carries the process id, so that test processes running at once do not share
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orv-ssview-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    OpenNode();
    for (uint32_t k = 0; k < kCells; ++k) {
        ASSERT_TRUE(mediator->AddSpectralSpatialScanData(Cell(k), false));
    }
    mediator->ShowScanData(1);
    auto exportAll = [&] {
        std::string text;
        QSpectralScanDataExporter spectral;
        QSpatialScanDataExporter spatial;
        for (QScanDataExporter* exporter :
             {static_cast<QScanDataExporter*>(&spectral), static_cast<QScanDataExporter*>(&spatial)}) {
            const std::string path = (folder / "export.txt").string();
            {
                QExportTextSink sink(path);
                exporter->ExportScan(*mediator, sink, 1, path);
            }
            std::ifstream file(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            // The spectral export is followed by the spatial one, each read from the same file
            // path in turn.
            text += bytes.str();
        }
        return text;
    };
    const std::string without = exportAll();
    ASSERT_FALSE(without.empty());
    // Selecting a cell and visiting every tab, ending on tab 0, must leave the exported text
    // unchanged.
    factory.spectralFrames.back()->pane.selectedCells = {{0, 0}};
    Pump();
    for (int tab : {1, 2, 0}) {
        SelectTab(tab);
    }
    ASSERT_EQ(View().GetPoints().size(), 5U);
    EXPECT_EQ(exportAll(), without);
    std::filesystem::remove_all(folder);
}

TEST_F(SpectralSSViewTest, TheTracesBoundsGoBackIntoTheScanInStoredUnits) {
    // Full composite 35 to 38 dBuV, user composite of cell (0, 0) 10 to 30 dBuV: 10 to 38 dBuV is
    // 100 to 380 tenths whatever the unit and the level offset shown.
    struct Row {
        uint32_t unit;
        float offset;
    };
    // Two display units without an offset, then the first unit with a 2.5 level offset.
    for (const Row row : {Row{1, 0.0F}, Row{2, 0.0F}, Row{1, 2.5F}}) {
        // The trace label is unit times ten plus the offset's whole part, for example 12 for unit
        // 1 with offset 2.5.
        SCOPED_TRACE(row.unit * 10 + static_cast<uint32_t>(row.offset));
        OpenNode();
        mediator->spectralDisplay.m_modeA = row.unit;
        factory.spectralFrames.back()->pane.selectedCells = {{0, 0}};
        for (uint32_t k = 0; k < kCells; ++k) {
            QCellAddition cell = Cell(k);
            cell.m_Record.m_LevelOffset = row.offset;
            ASSERT_TRUE(mediator->AddSpectralSpatialScanData(cell, false));
        }
        mediator->ShowScanData(1);
        Pump();
        ASSERT_EQ(View().GetPoints().size(), 5U);
        // The pane's lower bound is the 100-tenth minimum converted to the shown unit, plus the
        // record's offset.
        EXPECT_NEAR(View().GetAmpMin(),
                    ConvertAmplitudeToUnit(100.0F, static_cast<int>(row.unit)) + row.offset, 1e-3);
        // Whatever the unit and offset, the scan stores the shown bounds in tenths: 10 dBuV is 100
        // and 38 dBuV is 380.
        EXPECT_NEAR(Scan().m_MinLevelShown, 100.0F, 1e-2);
        EXPECT_NEAR(Scan().m_MaxLevelShown, 380.0F, 1e-2);
    }
}

TEST_F(SpectralSSViewTest, AClickOnASpikeNarrowerThanAPixelMarksTheSpike) {
    OpenNode();
    // 2251 points are more than the plot has columns, so several points share one pixel column.
    QCellAddition cell = SpectralSpatialCellOf(SpikyLevels(2251));
    ASSERT_TRUE(mediator->AddSpectralSpatialScanData(cell, false));
    mediator->ShowScanData(1);
    Pump();
    CSpectralView& view = View();
    view.SetClickSetsDelta(true);
    int x = 0;
    int32_t spike = -1;
    // The fixture helper finds a pixel column whose drawn point hides a spike, and returns that
    // column and the spike's index.
    ASSERT_TRUE(ColumnWithHiddenSpike(view, x, spike));
    const float frequency = view.GetTrace()->m_Frequencies[static_cast<size_t>(spike)];
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(x, view.GetPlotRect().center().y()));
    Pump();
    // With click-sets-delta on, the click places the delta marker at the spike's frequency and
    // level, not at the point drawn in that column.
    EXPECT_EQ(Scan().m_DeltaMarkerActive, 1);
    EXPECT_EQ(Scan().m_DeltaMarkerFrequency, frequency);
    EXPECT_FLOAT_EQ(Scan().m_DeltaMarkerAmplitude, 3276.0F);
}

// The spectral pane draws a one-point spike over its neighbours' columns as the spectral view does;
// a click on any of them marks the spike, unzoomed and zoomed in around it.
TEST_F(SpectralSSViewTest, AClickOnAnyColumnOfADrawnSpikeMarksTheSpike) {
    OpenNode();
    // A single 26000-tenth point in a flat trace of 500 points is marked at 2600.0.
    std::vector<int16_t> levels(500, 0);
    levels[250] = 26000;
    ASSERT_TRUE(mediator->AddSpectralSpatialScanData(SpectralSpatialCellOf(levels), false));
    mediator->ShowScanData(1);
    Pump();
    ExpectClicksOnTheDrawnSpikeMarkIt(
        [this]() -> CScanData* { return mediator->GetCurrentSpectralSpatialScanData(); }, 2600.0F);
}

} // namespace
} // namespace orv::test
