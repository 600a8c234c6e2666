// The header above the heat map and the selected-frequency list beside a spectral/spatial map:
// header texts and rectangles by mode, pane, unit and compensation; the list's rows and colours; a
// real click on a row toggling the marker in the spectral pane; the button that collapses the list.

#include "app/CReportPictureHolder.h"
#include "app/QtConversions.h"
#include "core/TypeIds.h"
#include "dialogs/ScanParameterTable.h"
#include "platform/CLocale.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/scandata/support/ScanRecordFixtures.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "views/spatial/CSpatialBlindSpotReductionView.h"
#include "views/spatial/CSpatialComparisonView.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spectral/CSpectralSSView.h"
#include "views/spectral/CSpectralSidePanel.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace orv::test {
namespace {

using orv::testing::PixelAt;

// Drives spatial views through the SpatialViewTest fixture. Each case opens a node, gives the
// mediator scans, posts a node message and pumps, then reads what a paint recorded: legend texts
// and rectangles, drawn texts, and pixels of the view image or the report picture. The helpers
// below bring up a plain grid, two spectral/spatial components, the linked map or a
// comparison/blind-spot pair. Header() repaints before reading, so changes a test makes to the
// shown scan reach the lines. Table-driven cases reset the mediator after each row and put shared
// preference switches back.
constexpr const char* kPlainTitle = "             Spatial             ";
// This title goes with maps drawn through correction factors. Tests compare whole lines, so the
// padding of both titles must match the view's exactly.
constexpr const char* kCompensatedTitle = " Spatial(Compensated) ";

// Builds a detached 3 x 4 grid with a 150 MHz centre. Its module text is what tells a pair's scans
// apart in the header. The pair helper in a later test sets m_Mediator on it itself.
std::unique_ptr<CSpatialScanData> Grid(const char* module) {
    auto scan = std::make_unique<CSpatialScanData>();
    scan->m_Rows = 3;
    scan->m_Columns = 4;
    // The twelve values fill rows x columns. The header shows them in tenths, so 100 to 1200 reads
    // 10.00 to 120.00 dBuV.
    scan->m_Values = std::vector<int16_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};
    scan->SetProbeScanPatternSize(3, 4);
    scan->m_ModuleText = module;
    scan->m_CenterFrequency = 150.0F;
    return scan;
}

// Builds a range marker. The end frequency travels as the bit pattern of its float in the fourth
// field, beside the first and last point indices. Single markers in this file give 0 and -1 in
// those places instead.
_FrequencyMarkerPoint Range(float from, int32_t first, int32_t last, float to, uint8_t selected) {
    return {from, first, selected, std::bit_cast<uint32_t>(to), last};
}

// Adds helpers that bring a node to a given display state, and readers for what the view then
// shows. Every show helper pumps before returning, so the view has handled its messages before the
// caller looks.
class SpatialHeaderTest : public SpatialViewTest {
public:
    // A Spatial node showing a 3 x 4 grid of 10 to 120 dBuV at 150 MHz.
    CSpatialView& ShowSpatial() {
        // Scan 1 is the grid added next. ShowScanData puts it on the view, and Pump lets the view
        // handle that before the view is returned.
        Open(kTypeSpatialScanNode);
        EXPECT_TRUE(mediator->AddSpatialScanData(
            SpatialGrid(1, 3, 4, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}), false,
            false));
        mediator->ShowScanData(1);
        Pump();
        return View();
    }
    // A node of the kind with two components of 30 and 60 dBuV peaks over 100 to 200 MHz.
    CSpatialView& ShowComponents(uint16_t kind) {
        Open(kind);
        // Adds two cells, the first with 100/200/300 and the second with 400/500/600. In tenths
        // their peaks are 30 and 60 dBuV, which is the Amp range the header shows.
        for (uint32_t cell = 1; cell <= 2; ++cell) {
            const auto base = static_cast<int16_t>(cell == 1 ? 100 : 400);
            QCellAddition addition = SpectralSpatialCell(
                1, cell, 2, 0, static_cast<uint16_t>(cell),
                {base, static_cast<int16_t>(base + 100), static_cast<int16_t>(base + 200)});
            // Hand-held nodes take their cells through their own add call; the other kinds used
            // here go to the spectral/spatial store.
            if (kind == kTypeHandHeldProbeScanNode) {
                EXPECT_TRUE(mediator->AddHandHeldProbeScanData(addition, false));
            } else {
                EXPECT_TRUE(mediator->AddSpectralSpatialScanData(addition, false));
            }
        }
        mediator->ShowScanData(1);
        Pump();
        return View();
    }
    // The spectral/spatial map linked to its spectral pane, whose markers cover every point.
    CSpatialView& ShowLinked() {
        CSpatialView& view = ShowComponents(kTypeSpectralSpatialScanNode);
        // Places one selected range marker over points 0 to 2 (100 to 200 MHz) on the spectral
        // pane before the link message. The linked map therefore starts with a marker covering
        // every point.
        Spectral().SetSelectedFrequencies({Range(100.0F, 0, 2, 200.0F, 1)});
        view.GetMessageTarget().Post(NodeMessage::kShowLinkedSpectralSpatial);
        Pump();
        return view;
    }
    // A comparison or blind-spot node with its two scans ("first", "second") and a result.
    CSpatialView& ShowPair(uint16_t kind, int32_t pane) {
        Open(kind);
        // The first scan goes in with true and the second with false. Which pane shows which is
        // checked in PanesOfComparisonAndBlindSpotViews.
        EXPECT_TRUE(mediator->SetComparedScan(true, Grid("first")));
        EXPECT_TRUE(mediator->SetComparedScan(false, Grid("second")));
        EXPECT_TRUE(mediator->SetComparedResult(Grid("result"), false));
        // Clears the changed mark the result has just set, so the refresh below does not treat the
        // result as changed.
        mediator->ClearComparedResultChanged();
        CSpatialView& view = View();
        // Comparison and blind-spot views each take the pane through their own state setter and
        // their own refresh message. The pane number decides which of the three scans the view
        // draws.
        if (kind == kTypeSpatialComparisonNode) {
            view.SetComparisonState(pane);
            view.GetMessageTarget().Post(NodeMessage::kRefreshSpatialComparison);
        } else {
            view.SetBlindSpotState(pane);
            view.GetMessageTarget().Post(NodeMessage::kRefreshBlindSpotReduction);
        }
        Pump();
        return view;
    }
    // Returns the spectral pane of the last view frame the factory made.
    CSpectralView& Spectral() { return *factory.viewFrames.back()->spectralView; }
    // Picks the scan the view draws by its display mode. The spectral/spatial store serves every
    // mode other than spatial and hand-held, the linked one included.
    CScanData& Shown() {
        switch (View().GetDisplayMode()) {
        case CSpatialView::kModeSpatial:
            return *mediator->GetCurrentSpatialScanData();
        case CSpatialView::kModeHandHeld:
            return *mediator->GetCurrentHandHeldScanData();
        default:
            return *mediator->GetCurrentSpectralSpatialScanData();
        }
    }
    // The header's lines after a paint of the whole view.
    std::vector<std::string> Header() {
        // A full paint lays the header out again, so texts set on the scan after it was shown
        // appear in the returned lines.
        View().RedrawView(nullptr, CSpatialView::kRedrawPaint);
        std::vector<std::string> lines;
        for (const CSpatialView::DrawnText& text : View().GetLegendTexts()) {
            lines.push_back(text.text);
        }
        return lines;
    }
    // Sets the spatial display's unit; the rows below use 1 for dBuV and 2 for dBm.
    void SetUnit(uint32_t unit) { mediator->spatialDisplay.m_modeA = unit; }
};

TEST_F(SpatialHeaderTest, LinesByModeAndUnit) {
    struct Row {
        const char* what;
        std::function<CSpatialView&(SpatialHeaderTest&)> show;
        uint32_t unit;
        const char* amplitude;
        int headerHeight;
    };
    // The dBm rows sit 107 below the dBuV ones: 10 and 120 dBuV become -97 and 13 dBm, and 30 and
    // 60 become -77 and -47. Spatial grids get a 90-pixel header with one centre frequency.
    // Component maps get a 70-pixel header with a frequency range, and the linked map leaves the
    // range out.
    const Row rows[] = {
        {"spatial dBuV", [](SpatialHeaderTest& t) -> CSpatialView& { return t.ShowSpatial(); }, 1,
         "      Amp [10.00  to 120.00 dBuV]    Freq: 150.000  MHz      ", 90},
        {"spatial dBm", [](SpatialHeaderTest& t) -> CSpatialView& { return t.ShowSpatial(); }, 2,
         "      Amp [-97.00 to 13.00  dBm]    Freq: 150.000  MHz      ", 90},
        {"spectral/spatial dBuV",
         [](SpatialHeaderTest& t) -> CSpatialView& { return t.ShowComponents(kTypeSpectralSpatialScanNode); },
         1, "      Amp[30.0  to 60.0  dBuV]  Freq: [100.000  to 200.000  MHz]      ", 70},
        {"spectral/spatial dBm",
         [](SpatialHeaderTest& t) -> CSpatialView& { return t.ShowComponents(kTypeSpectralSpatialScanNode); },
         2, "Amp[-77.0 to -47.0 dBm]  Freq: [100.000  to 200.000  MHz]", 70},
        {"hand-held",
         [](SpatialHeaderTest& t) -> CSpatialView& { return t.ShowComponents(kTypeHandHeldProbeScanNode); },
         1, "      Amp[30.0  to 60.0  dBuV]  Freq: [100.000  to 200.000  MHz]      ", 70},
        {"linked dBuV", [](SpatialHeaderTest& t) -> CSpatialView& { return t.ShowLinked(); }, 1,
         "      Amp[30.0  to 60.0  dBuV]      ", 70},
        {"linked dBm", [](SpatialHeaderTest& t) -> CSpatialView& { return t.ShowLinked(); }, 2,
         "Amp[-77.0 to -47.0 dBm]", 70},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CSpatialView& view = row.show(*this);
        // The unit is set after the show, so it is the posted refresh that makes the view take it.
        SetUnit(row.unit);
        view.GetMessageTarget().Post(NodeMessage::kRefreshSpatial);
        Pump();
        // The texts set below go onto the scan the view draws. They reach the lines only through
        // the paint in Header().
        CScanData& scan = Shown();
        // 0.12 MHz prints with six decimals. With no adjustment set, the tail reads Attenuator
        // Value 0.00 dB.
        scan.m_ResolutionBandwidth = 0.12F;
        scan.m_ModuleText = "HX-2\xB5";
        scan.m_DateText = "11.12.2026 00:40";
        const std::vector<std::string> lines = Header();
        ASSERT_EQ(lines.size(), 5U);
        EXPECT_EQ(lines[0], kPlainTitle);
        EXPECT_EQ(lines[1], row.amplitude);
        EXPECT_EQ(lines[2], "     Resolution Bandwidth: 0.120000 MHz     Attenuator Value:   0.00 dB");
        EXPECT_EQ(lines[3], "     Scanner Module: HX-2\xB5     ");
        EXPECT_EQ(lines[4], "     Date: 11.12.2026 00:40     ");
        const std::vector<CSpatialView::DrawnText>& texts = view.GetLegendTexts();
        EXPECT_EQ(texts[0].rect, QRect(0, 0, 800, 18));
        for (size_t i = 1; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].rect, QRect(0, 20 + 15 * static_cast<int>(i - 1), 800, 15));
        }
        EXPECT_EQ(view.GetHeaderRect(), QRect(0, 0, 800, row.headerHeight));
        EXPECT_EQ(view.GetLegendBackground(), CSpatialView::kBackgroundColour);
        // The header is on the view: its background between the lines.
        EXPECT_EQ(QColorToColorRef(PixelAt(view.GetViewImage(), 3, 10)), CSpatialView::kBackgroundColour);
        // Drops this row's node; the next row's show helper opens its own.
        mediator.reset();
    }
}

// A continuous run of a Spatial node replacing its scan: every sweep brings its date, and the map's
// header dates the newest sweep, not the first.
TEST_F(SpatialHeaderTest, AReplacingSweepDatesTheMapsHeader) {
    CSpatialView& view = ShowSpatial();
    // Before any sweep, the date line shows the text the fixture's grid carries.
    ASSERT_EQ(Header().back(), "     Date: date     ");
    for (const char* date : {"2026-12-12,  10:00:01", "2026-12-12,  10:00:02"}) {
        QSpatialScanAddition sweep =
            SpatialGrid(1, 3, 4, {120, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200});
        // The record's fourth text is the one that becomes the scan's date in the header.
        sweep.m_Record.m_Texts[3] = date;
        // Added with both flags true, the sweep replaces the shown scan rather than adding one, as
        // the count of 1 below shows. The header must then date each replacement, not keep the
        // first scan's date.
        ASSERT_TRUE(mediator->AddSpatialScanData(sweep, true, true));
        view.GetMessageTarget().Post(NodeMessage::kRefreshSpatial);
        Pump();
        EXPECT_EQ(mediator->GetScanDataCount(), 1U);
        EXPECT_EQ(Header().back(), std::string("     Date: ") + date + "     ");
    }
}

TEST_F(SpatialHeaderTest, AmplificationOrAttenuatorByTheSignOfTheAdjustment) {
    ShowSpatial();
    struct Row {
        float adjustment;
        const char* tail;
    };
    // A negative adjustment is named Amplification and printed as its magnitude; zero and positive
    // values are named Attenuator. Values print with width 6 and two decimals, so 10 reads "
    // 10.00" after the label's space.
    const Row rows[] = {{-10.0F, "Amplification Value:  10.00 dB"},
                        {10.0F, "Attenuator Value:  10.00 dB"},
                        {0.0F, "Attenuator Value:   0.00 dB"},
                        {-0.5F, "Amplification Value:   0.50 dB"}};
    for (const Row& row : rows) {
        Shown().m_TailValue = row.adjustment;
        // A 1 MHz bandwidth fixes the head of the line, so only the tail differs between rows.
        Shown().m_ResolutionBandwidth = 1.0F;
        const std::vector<std::string> lines = Header();
        ASSERT_EQ(lines.size(), 5U);
        EXPECT_EQ(lines[2], std::string("     Resolution Bandwidth: 1.000000 MHz     ") + row.tail);
    }
    // The same texts with a decimal comma in the program's locale.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The previous locale is copied into a std::string because the pointer setlocale returns may
    // be overwritten by the next call. Where the German locale is not installed, setlocale returns
    // null, changes nothing, and the block is skipped.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
        Shown().m_TailValue = -10.0F;
        const std::vector<std::string> lines = Header();
        // The locale is restored before the asserts, since a failed ASSERT returns from the test
        // and would leave the decimal comma set for later tests. The restore after the block
        // covers the skipped case.
        std::setlocale(LC_ALL, previous.c_str());
        ASSERT_EQ(lines.size(), 5U);
        // The expected lines keep their decimal points, so the header's formatting must not follow
        // the C locale.
        EXPECT_EQ(lines[1], "      Amp [10.00  to 120.00 dBuV]    Freq: 150.000  MHz      ");
        EXPECT_EQ(lines[2], "     Resolution Bandwidth: 1.000000 MHz     Amplification Value:  10.00 dB");
    }
    std::setlocale(LC_ALL, previous.c_str());
}

// The number after `label` in `text`, read in the C locale.
double NumberAfter(const std::string& text, const std::string& label) {
    // A missing label records a failure and returns NaN. NaN compares unequal to every number, so
    // the caller's EXPECT_EQ fails too. strtod starts reading just past the label and skips the
    // spaces before the digits.
    const size_t at = text.find(label);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no \"" << label << "\" in \"" << text << "\"";
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

TEST_F(SpatialHeaderTest, TheLegendNamesTheAttenuatorTheScanDescriptionShows) {
    CSpatialView& view = ShowSpatial();
    for (const float attenuation : {0.0F, 10.0F, 20.5F}) {
        SCOPED_TRACE(attenuation);
        CScanData& scan = Shown();
        scan.m_TailValue = attenuation;
        // The display's level offset moves the map's levels; it is not what the scan was measured
        // through.
        scan.m_LevelOffset = 3.0F;
        scan.m_ResolutionBandwidth = 1.0F;
        // The expected tail uses the header's own width-6, two-decimal format, so 20.5 reads
        // "20.50". The level offset of 3 must not show up in it.
        const std::string expected = "     Resolution Bandwidth: 1.000000 MHz     " +
                                     FormatC("Attenuator Value: %6.2f dB", static_cast<double>(attenuation));
        const std::vector<std::string> lines = Header();
        ASSERT_EQ(lines.size(), 5U);
        EXPECT_EQ(lines[2], expected);
        // The report's picture draws the same header.
        view.CopyViewImageForReport(0);
        ASSERT_EQ(view.GetLegendTexts().size(), 5U);
        EXPECT_EQ(view.GetLegendTexts()[2].text, expected);
        // The scan-data description dialog names the same value.
        const std::vector<ScanParameterRow> rows =
            BuildScanParameterRows(scan, kTypeSpatialScanNode, false, 1);
        // The description rows are built from the same scan. Comparing parsed numbers instead of
        // texts lets the dialog and the header format the value differently, as long as both name
        // the same attenuation.
        const auto row = std::find_if(rows.begin(), rows.end(), [](const ScanParameterRow& r) {
            return r.m_name == "Attenuator Value";
        });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(std::strtod(row->m_value.c_str(), nullptr), NumberAfter(lines[2], "Attenuator Value:"));
        EXPECT_EQ(NumberAfter(lines[2], "Attenuator Value:"), static_cast<double>(attenuation));
    }
}

TEST_F(SpatialHeaderTest, PanesOfComparisonAndBlindSpotViews) {
    struct Row {
        uint16_t kind;
        int32_t pane;
        const char* module; // null: no header
    };
    // Comparison panes 0 and 1 show the second and first scans, and pane 2 draws no header at all.
    // Blind-spot panes 0, 1 and 2 show first, second and result.
    const Row rows[] = {
        {kTypeSpatialComparisonNode, 0, "second"},  {kTypeSpatialComparisonNode, 1, "first"},
        {kTypeSpatialComparisonNode, 2, nullptr},   {kTypeBlindSpotReductionNode, 0, "first"},
        {kTypeBlindSpotReductionNode, 1, "second"}, {kTypeBlindSpotReductionNode, 2, "result"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.kind << " pane " << row.pane);
        CSpatialView& view = ShowPair(row.kind, row.pane);
        if (row.pane == 2) {
            // The result stays the one given: nothing asks for it to be made again.
            mediator->ClearComparedResultChanged();
        }
        const std::vector<std::string> lines = Header();
        // A pane without a header records no legend lines at all, not empty ones.
        if (row.module == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 5U);
            EXPECT_EQ(lines[0], kPlainTitle);
            EXPECT_EQ(lines[3], std::string("     Scanner Module: ") + row.module + "     ");
            // Pane headers are as tall as the plain spatial header, 90 pixels.
            EXPECT_EQ(view.GetHeaderRect(), QRect(0, 0, 800, 90));
        }
        mediator.reset();
    }
}

TEST_F(SpatialHeaderTest, LinkedMapLeavesTheFrequencyRangeOut) {
    CSpatialView& view = ShowLinked();
    std::vector<std::string> lines = Header();
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], "      Amp[30.0  to 60.0  dBuV]      ");
    // The same map unlinked: the chooser's map tab.
    view.GetTabStrip(CSpatialView::TabStrip::SpectralSpatial)->setCurrentIndex(0);
    Pump();
    // Choosing the first tab of the spectral/spatial strip unlinks the map: the list is hidden and
    // the amplitude line gets its frequency range back.
    ASSERT_FALSE(view.IsListShown());
    lines = Header();
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], "      Amp[30.0  to 60.0  dBuV]  Freq: [100.000  to 200.000  MHz]      ");
}

TEST_F(SpatialHeaderTest, ReportHeaderIsWhiteAndNarrowerByTheBar) {
    CSpatialView& view = ShowSpatial();
    // At 637 wide, the report's header spans 599 pixels, 38 fewer than the view's own.
    view.resize(637, 600);
    Pump();
    view.CopyViewImageForReport(0);
    const std::vector<CSpatialView::DrawnText>& texts = view.GetLegendTexts();
    ASSERT_EQ(texts.size(), 5U);
    EXPECT_EQ(texts[0].rect, QRect(0, 0, 599, 18));
    EXPECT_EQ(view.GetHeaderRect(), QRect(0, 0, 599, 90));
    // The report draws its legend on white, checked at (3, 10) of the report picture. The view's
    // own image keeps kBackgroundColour.
    EXPECT_EQ(view.GetLegendBackground(), 0xFFFFFFU);
    EXPECT_EQ(QColorToColorRef(PixelAt(CReportPictureHolder::Instance().Peek().image, 3, 10)), 0xFFFFFFU);
    // The view's own header keeps its colour and width.
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    // Painting again after the report must bring back the view's full width and background, so
    // nothing of the report's layout stays on screen.
    EXPECT_EQ(view.GetHeaderRect(), QRect(0, 0, 637, 90));
    EXPECT_EQ(QColorToColorRef(PixelAt(view.GetViewImage(), 3, 10)), CSpatialView::kBackgroundColour);
}

TEST_F(SpatialHeaderTest, NothingBeforeTheInitialUpdateOrWithoutData) {
    Open(kTypeSpatialScanNode);
    // A node with no scan records no header lines.
    EXPECT_TRUE(Header().empty()); // no scan
    // This view is built by hand and attached without its initial update. Drawing its legend into
    // a green image must record no texts and paint nothing, so the pixel stays green.
    CSpatialView early(thread);
    early.AttachNode(mediator.get());
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    early.DrawLegend(painter);
    painter.end();
    EXPECT_TRUE(early.GetLegendTexts().empty());
    EXPECT_EQ(PixelAt(image, 3, 10), QColor(Qt::green));
}

// Keeps a correction folder alive for the whole test, so the kHead set can be found; NoSuchHead
// names a set that is not in it.
class SpatialHeaderCompensationTest : public SpatialHeaderTest {
protected:
    orv::testing::ScanCorrectionFolder folder;
};

TEST_F(SpatialHeaderCompensationTest, CompensatedTitleAndUnitNeedTheFactors) {
    struct Row {
        const char* what;
        bool switchOn;
        const char* set;
        bool spatial;
        const char* title;
        const char* unit;
    };
    // Only the switch on together with a loadable set gives the compensated title and dBuA/m.
    // Switching it off, or naming a missing set, leaves the plain title and dBuV, for the grid and
    // the components alike.
    const Row rows[] = {
        {"spatial, factors", true, orv::testing::ScanCorrectionFolder::kHead, true, kCompensatedTitle,
         "dBuA/m]"},
        {"spatial, switch off", false, orv::testing::ScanCorrectionFolder::kHead, true, kPlainTitle, "dBuV]"},
        {"spatial, factors missing", true, "NoSuchHead", true, kPlainTitle, "dBuV]"},
        {"components, factors missing", true, "NoSuchHead", false, kPlainTitle, "dBuV]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.spatial) {
            ShowSpatial();
        } else {
            ShowComponents(kTypeSpectralSpatialScanNode);
        }
        // The settings go onto the node after the show, so the posted refresh is the first fill
        // that can try the correction.
        QScanCompensationSettings settings;
        settings.m_CorrectionSetName = row.set;
        mediator->compensation = settings;
        // m_flag8 carries the row's switch. It is a shared preference, so it is set back to 0
        // after the loop.
        preferences->spatialDisplay.m_flag8 = row.switchOn ? 1 : 0;
        View().GetMessageTarget().Post(NodeMessage::kRefreshSpatial);
        Pump();
        const std::vector<std::string> lines = Header();
        ASSERT_EQ(lines.size(), 5U);
        EXPECT_EQ(lines[0], row.title);
        EXPECT_NE(lines[1].find(row.unit), std::string::npos) << lines[1];
        mediator.reset();
    }
    preferences->spatialDisplay.m_flag8 = 0;
}

// Every place that names a map's unit names the unit of the values drawn. A float-valued scan (a
// stored difference) is drawn as stored whatever the correction set says, and a set that cannot be
// loaded leaves the map, and so every place naming its unit, at the display unit.
TEST_F(SpatialHeaderCompensationTest, EveryPlaceNamesTheUnitOfTheValuesDrawn) {
    constexpr const char* kHead = orv::testing::ScanCorrectionFolder::kHead;
    struct Row {
        const char* what;
        bool components;
        bool floatValues;
        const char* set;
        uint32_t unit;
        const char* expected;
    };
    // A grid with factors draws in dBuA/m. A float-valued grid keeps the display unit, dBuV or
    // dBm, even when the set loads. A missing set leaves every kind at the display unit.
    const Row rows[] = {
        {"grid, factors", false, false, kHead, 1, "dBuA/m"},
        {"float-valued grid, factors", false, true, kHead, 1, "dBuV"},
        {"float-valued grid, factors missing", false, true, "NoSuchHead", 1, "dBuV"},
        {"float-valued grid in dBm, factors missing", false, true, "NoSuchHead", 2, "dBm"},
        {"grid in dBm, factors missing", false, false, "NoSuchHead", 2, "dBm"},
        {"components, factors missing", true, false, "NoSuchHead", 1, "dBuV"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CSpatialView& view = row.components ? ShowComponents(kTypeSpectralSpatialScanNode) : ShowSpatial();
        if (row.floatValues) {
            auto& scan = static_cast<CSpatialScanData&>(Shown());
            // Sets twelve floats, one per cell of the 3 x 4 grid, and raises the float flag so the
            // scan holds these beside its int16 values.
            scan.m_HoldsFloatValues = 1;
            scan.m_FloatValues = {1.0F, 2.0F, 3.0F, 4.0F, 5.0F, 6.0F, 7.0F, 8.0F, 9.0F, 10.0F, 11.0F, 12.0F};
        }
        QScanCompensationSettings settings;
        settings.m_CorrectionSetName = row.set;
        settings.m_CompensatedRange = 1;
        mediator->compensation = settings;
        preferences->spatialDisplay.m_flag8 = 1;
        SetUnit(row.unit);
        view.GetMessageTarget().Post(NodeMessage::kRefreshSpatial);
        Pump();
        const std::string unit = row.expected;

        const std::vector<std::string> lines = Header();
        ASSERT_EQ(lines.size(), 5U);
        // The unit is looked for with a leading space and a closing bracket, so the match must be
        // the whole unit that ends the amplitude range.
        EXPECT_NE(lines[1].find(" " + unit + "]"), std::string::npos) << "header: " << lines[1];
        // The compensated title goes with dBuA/m only, so the title and the unit can never
        // disagree.
        EXPECT_EQ(lines[0], unit == "dBuA/m" ? kCompensatedTitle : kPlainTitle);

        // A map redraw records the colour scale's caption among the drawn texts. Only the part up
        // to its first ')' is compared.
        view.RedrawView(nullptr, CSpatialView::kRedrawMap);
        const std::vector<CSpatialView::DrawnText>& texts = view.GetDrawnTexts();
        const auto caption =
            std::find_if(texts.begin(), texts.end(), [](const CSpatialView::DrawnText& text) {
                return text.text.rfind("Amplitude(", 0) == 0;
            });
        ASSERT_NE(caption, texts.end());
        EXPECT_EQ(caption->text.substr(0, caption->text.find(')') + 1), "Amplitude(" + unit + ")")
            << "colour scale";

        // The report picture records the unit as a text of its own, so an exact match is looked
        // for.
        view.CopyViewImageForReport(0);
        const std::vector<CSpatialView::DrawnText>& report = view.GetDrawnTexts();
        EXPECT_TRUE(std::any_of(report.begin(), report.end(), [&unit](const CSpatialView::DrawnText& text) {
            return text.text == unit;
        })) << "report picture";

        // The scan-data description names its level range in the same unit.
        CScanData& scan = Shown();
        // The result of UpdateLevelRange, compared with 1, is handed to the description builder
        // together with the row's unit. Its Level Range row must name the same unit after two
        // spaces.
        const std::vector<ScanParameterRow> parameters =
            BuildScanParameterRows(scan, mediator->GetNodeTypeId(), scan.UpdateLevelRange() == 1, row.unit);
        const auto range = std::find_if(parameters.begin(), parameters.end(),
                                        [](const ScanParameterRow& r) { return r.m_name == "Level Range"; });
        ASSERT_NE(range, parameters.end());
        EXPECT_NE(range->m_value.find("  " + unit), std::string::npos) << "description: " << range->m_value;
        mediator.reset();
    }
    preferences->spatialDisplay.m_flag8 = 0;
}

// Every header and legend names the compensation and the unit the map drew with, as the map decided
// them when it filled its cells: for every kind and pane, with the switch on or off and the factors
// found or not, and still after the switch is turned while the drawn map stays (a paint that only
// lays the kept map again draws the header anew).
TEST_F(SpatialHeaderCompensationTest, EveryHeaderNamesTheDecisionAndUnitOfTheMapDrawn) {
    constexpr const char* kHead = orv::testing::ScanCorrectionFolder::kHead;
    enum class Kind { Spatial, Components, HandHeld, Linked, Comparison, BlindSpot };
    struct Shown {
        const char* what;
        Kind kind;
        int32_t pane;
    };
    // Ten kinds and panes are each run with the switch on and off and with the set found and
    // missing: 40 cases. Each case is checked as drawn and again after the switch is turned.
    const Shown kinds[] = {
        {"spatial", Kind::Spatial, 0},
        {"spectral/spatial", Kind::Components, 0},
        {"hand-held", Kind::HandHeld, 0},
        {"linked spectral/spatial", Kind::Linked, 0},
        {"comparison test pane", Kind::Comparison, 0},
        {"comparison reference pane", Kind::Comparison, 1},
        {"comparison difference pane", Kind::Comparison, 2},
        {"blind spot upper pane", Kind::BlindSpot, 0},
        {"blind spot lower pane", Kind::BlindSpot, 1},
        {"blind spot result pane", Kind::BlindSpot, 2},
    };
    // The view's pair of scans (and a blind spot's result) read the node's compensation settings; a
    // comparison's difference is made by the view from its pair.
    const auto showPair = [&](bool comparison, int32_t pane) -> CSpatialView& {
        // Installs the view class for the pair's kind in the factory before Open, so the node's
        // view is a comparison or blind-spot view. The loop sets the maker back to null for the
        // other kinds.
        factory.makeSpatialView = [comparison](MessageThread& viewThread) -> std::unique_ptr<CSpatialView> {
            if (comparison) {
                return std::make_unique<CSpatialComparisonView>(viewThread);
            }
            return std::make_unique<CSpatialBlindSpotReductionView>(viewThread);
        };
        Open(comparison ? kTypeSpatialComparisonNode : kTypeBlindSpotReductionNode);
        const auto owned = [&](const char* module) {
            std::unique_ptr<CSpatialScanData> scan = Grid(module);
            scan->m_Mediator = mediator.get();
            return scan;
        };
        EXPECT_TRUE(mediator->SetComparedScan(true, owned("first")));
        std::unique_ptr<CSpatialScanData> second = owned("second");
        // Cell 6 of the second scan is raised by 60, which is 6 dB in tenths, so the two scans of
        // the pair differ in one cell.
        second->m_Values[6] = static_cast<int16_t>(second->m_Values[6] + 60);
        EXPECT_TRUE(mediator->SetComparedScan(false, std::move(second)));
        // Only the blind-spot node is given a result; the comparison view makes its difference
        // pane itself.
        if (!comparison) {
            EXPECT_TRUE(mediator->SetComparedResult(owned("result"), false));
            mediator->ClearComparedResultChanged();
        }
        CSpatialView& view = View();
        // The pane is set here without a refresh. The loop posts the kind's refresh only after the
        // row's settings are on the node.
        if (comparison) {
            view.SetComparisonState(pane);
        } else {
            view.SetBlindSpotState(pane);
        }
        return view;
    };
    for (const Shown& shown : kinds) {
        for (const bool switchOn : {true, false}) {
            for (const bool found : {true, false}) {
                SCOPED_TRACE(::testing::Message() << shown.what << (switchOn ? ", switch on" : ", switch off")
                                                  << (found ? ", factors found" : ", factors missing"));
                // Nothing compensated, nor tried, before the row's settings are in place.
                preferences->spatialDisplay.m_flag8 = 0;
                // A null maker gives the factory's default view, which the non-pair kinds need
                // after a pair row has installed its own.
                factory.makeSpatialView = nullptr;
                QScanCompensationSettings settings;
                settings.m_CorrectionSetName = found ? kHead : "NoSuchHead";
                uint32_t refresh = NodeMessage::kRefreshSpatial;
                CSpatialView* view = nullptr;
                switch (shown.kind) {
                case Kind::Spatial:
                    view = &ShowSpatial();
                    break;
                case Kind::Components:
                    view = &ShowComponents(kTypeSpectralSpatialScanNode);
                    break;
                case Kind::HandHeld:
                    view = &ShowComponents(kTypeHandHeldProbeScanNode);
                    break;
                case Kind::Linked:
                    view = &ShowLinked();
                    break;
                case Kind::Comparison:
                case Kind::BlindSpot: {
                    const bool comparison = shown.kind == Kind::Comparison;
                    view = &showPair(comparison, shown.pane);
                    refresh = comparison ? NodeMessage::kRefreshSpatialComparison
                                         : NodeMessage::kRefreshBlindSpotReduction;
                    break;
                }
                }
                // Settings and switch go in after the show and before the refresh, so the posted
                // refresh is the first fill that can decide compensation.
                mediator->compensation = settings;
                preferences->spatialDisplay.m_flag8 = switchOn ? 1 : 0;
                view->GetMessageTarget().Post(refresh);
                Pump();
                // After the switch is turned, no refresh is posted, so the kept map was filled
                // under the old setting. A repaint must still name the decision
                // IsCompensationApplied recorded, not the preference now set.
                for (const bool turned : {false, true}) {
                    SCOPED_TRACE(turned ? "switch turned, map kept" : "as drawn");
                    if (turned) {
                        preferences->spatialDisplay.m_flag8 = switchOn ? 0 : 1;
                    }
                    const std::vector<std::string> lines = Header();
                    ASSERT_GE(lines.size(), 2U);
                    if (!turned) {
                        // Checked as drawn only: compensation applies exactly when the switch is
                        // on and the set is found.
                        EXPECT_EQ(view->IsCompensationApplied(), switchOn && found);
                    }
                    EXPECT_EQ(lines[0].find("(Compensated)") != std::string::npos,
                              view->IsCompensationApplied())
                        << lines[0];
                    // ScaleUnit is the unit the view drew with; the header must name it as the
                    // last word of the amplitude range.
                    EXPECT_NE(lines[1].find(std::string(" ") + view->ScaleUnit() + "]"), std::string::npos)
                        << view->ScaleUnit() << " in " << lines[1];
                }
                mediator.reset();
            }
        }
    }
    // The maker and the switch are shared with later tests, so both are set back.
    factory.makeSpatialView = nullptr;
    preferences->spatialDisplay.m_flag8 = 0;
}

// Each pane names the unit of the levels it draws in its header, its scale (the spectrum's amplitude
// axis, the map's colour scale), its side panel's level fields and its report picture. A correction
// set that loads for a spectral/spatial scan's spectrum and not for its map (or the other way round)
// leaves each pane naming its own unit, never one unit in the header and another on the scale.
TEST_F(SpatialHeaderCompensationTest, APartialCorrectionSetLeavesEveryPlaceOfAPaneNamingItsUnit) {
    constexpr const char* kHead = orv::testing::ScanCorrectionFolder::kHead;
    enum class Partial { None, SpectrumOnly, MapOnly };
    struct Row {
        const char* what;
        uint16_t kind;
        bool switchesOn;
        const char* set;
        Partial partial;
        uint32_t unit;
        const char* spectrum;
        const char* map;
    };
    // With the switches off nothing compensates, and a full set compensates both panes. A partial
    // row marks the other part as already tried. The spectrum can then read dBuA/m while the map
    // stays dBuV, or the map dBuA/m while the spectrum stays in dBm.
    const Row rows[] = {
        {"spectral, no correction", kTypeSpectralScanNode, false, kHead, Partial::None, 1, "dBuV", nullptr},
        {"spectral, full set", kTypeSpectralScanNode, true, kHead, Partial::None, 1, "dBuA/m", nullptr},
        {"spectral in dBm, set missing", kTypeSpectralScanNode, true, "NoSuchHead", Partial::None, 2, "dBm",
         nullptr},
        {"components, no correction", kTypeSpectralSpatialScanNode, false, kHead, Partial::None, 1, "dBuV",
         "dBuV"},
        {"components, full set", kTypeSpectralSpatialScanNode, true, kHead, Partial::None, 1, "dBuA/m",
         "dBuA/m"},
        {"components, spectrum's factors only", kTypeSpectralSpatialScanNode, true, kHead,
         Partial::SpectrumOnly, 1, "dBuA/m", "dBuV"},
        {"components in dBm, map's factors only", kTypeSpectralSpatialScanNode, true, kHead, Partial::MapOnly,
         2, "dBm", "dBuA/m"},
        {"hand-held, spectrum's factors only", kTypeHandHeldProbeScanNode, true, kHead, Partial::SpectrumOnly,
         1, "dBuA/m", "dBuV"},
    };
    // Message boxes go to a scripted prompt for the whole test, so each box a side panel raises is
    // recorded in Requests() for refusedUnit to read.
    const auto prompt = std::make_shared<ScriptedPrompt>();
    const ScopedPromptInstall install(prompt);
    // InstallMaker returns the maker it replaces; the end of the test puts it back.
    const CFormViewSpectral::Maker spectralMaker = CFormViewSpectral::InstallMaker(nullptr);
    // Both side panels are installed before any view is shown; refusedUnit reaches them through
    // the views' form views.
    CSpectralSidePanel::Install();
    CSpatialSidePanel::Install();
    // The unit the box refusing "abc" in a side panel's level field names.
    const auto refusedUnit = [&](CFormViewSpectral* spectral, CFormViewSpatial* spatial, int edit) {
        // The spectral panel is reached through the spectral form view and the map's through the
        // spatial one. A failed cast returns "no side panel", which never equals a unit, so the
        // caller's EXPECT fails with a readable value.
        auto* panel = spectral != nullptr
                          ? static_cast<CPagedSidePanel*>(dynamic_cast<CSpectralSidePanel*>(spectral))
                          : static_cast<CPagedSidePanel*>(dynamic_cast<CSpatialSidePanel*>(spatial));
        if (panel == nullptr) {
            return std::string("no side panel");
        }
        // The level fields sit on the scale page, which is shown before the field is used.
        panel->ShowPage(CPagedSidePanel::kPageScale);
        auto* field = static_cast<QLineEdit*>(panel->GetControl(edit));
        if (!field->isEnabled()) {
            // The automatic scale greys the limits: the user unticks it first.
            static_cast<QAbstractButton*>(panel->GetControl(spectral != nullptr
                                                                ? CSpectralSidePanel::kAutoAmplitude
                                                                : CSpatialSidePanel::kAutoScale))
                ->click();
        }
        field->selectAll();
        // The typed text cannot be read as a number, so applying the fields must raise exactly one
        // box, naming the unit the field is read in.
        QTest::keyClicks(field, "30 xyz");
        const size_t boxes = prompt->Requests().size();
        if (spectral != nullptr) {
            dynamic_cast<CSpectralSidePanel*>(spectral)->ApplyEditedFields();
        } else {
            dynamic_cast<CSpatialSidePanel*>(spatial)->ApplyEditedFields();
        }
        if (prompt->Requests().size() != boxes + 1) {
            return std::string("no box");
        }
        const std::string box = prompt->Requests().back().text;
        const size_t from = box.find(" is read in ");
        // The unit is the text after " is read in " (12 characters) up to the next ':'. A box
        // without that phrase is returned whole, so a mismatch shows its text.
        return from == std::string::npos ? box : box.substr(from + 12, box.find(':', from) - from - 12);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Nothing is compensated, nor tried, before the row's settings are in place.
        preferences->spectralDisplay.m_switch8 = 0;
        preferences->spatialDisplay.m_flag8 = 0;
        CScanData* scan = nullptr;
        if (row.kind == kTypeSpectralScanNode) {
            // A plain spectral node uses the factory's default spectral view; the other kinds get
            // a CSpectralSSView.
            factory.makeSpectralView = nullptr;
            Open(row.kind);
            ASSERT_TRUE(mediator->AddSpectralScanData(MirtSpectrum(1, {300, 500, 400}), false, false));
            mediator->ShowSpectralScanData(1);
            scan = mediator->GetCurrentSpectralScanData();
        } else {
            factory.makeSpectralView = [](MessageThread& t) { return std::make_unique<CSpectralSSView>(t); };
            ShowComponents(row.kind);
            scan = &Shown();
        }
        Pump();
        CSpectralView& spectrum = *factory.viewFrames.back()->spectralView;
        ASSERT_NE(scan, nullptr);
        QScanCompensationSettings settings;
        settings.m_CorrectionSetName = row.set;
        mediator->compensation = settings;
        // Both displays get the row's unit, 1 for dBuV and 2 for dBm, and both switches follow the
        // row.
        mediator->spectralDisplay.SetAmplitudeUnit(row.unit);
        SetUnit(row.unit);
        preferences->spectralDisplay.m_switch8 = row.switchesOn ? 1 : 0;
        preferences->spatialDisplay.m_flag8 = row.switchesOn ? 1 : 0;
        // A plain spectral scan fails this cast, and no plain spectral row is partial.
        if (auto* components = dynamic_cast<CSpectralSpatialScanData*>(scan)) {
            // The other part's factors were found missing when it was first drawn.
            if (row.partial == Partial::SpectrumOnly) {
                components->m_SpatialCompensationTried = 1;
            } else if (row.partial == Partial::MapOnly) {
                components->m_SpectralCompensationTried = 1;
            }
        }
        // RequestReload makes the refresh reload the scan under the new settings. The check after
        // the pump shows the reload was carried out, not left pending.
        spectrum.RequestReload();
        spectrum.GetMessageTarget().Post(row.kind == kTypeSpectralScanNode ? NodeMessage::kRefreshSpectral
                                         : row.kind == kTypeHandHeldProbeScanNode
                                             ? NodeMessage::kRefreshHandHeld
                                             : NodeMessage::kRefreshSpectralSpatial);
        Pump();
        ASSERT_FALSE(spectrum.IsReloadPending());

        const std::string unit = row.spectrum;
        std::vector<std::string> header = spectrum.BuildHeaderLines();
        ASSERT_GE(header.size(), 2U);
        EXPECT_NE(header[1].find(" " + unit + "]"), std::string::npos) << "spectrum header: " << header[1];
        // The compensated title goes with dBuA/m only. The axis caption must start with Amplitude
        // and the unit in brackets.
        EXPECT_EQ(header[0].find("(Compensated)") != std::string::npos, unit == "dBuA/m") << header[0];
        EXPECT_EQ(spectrum.GetAmplitudeCaption().rfind("Amplitude(" + unit + ")", 0), 0U)
            << "amplitude axis: " << spectrum.GetAmplitudeCaption();
        EXPECT_EQ(refusedUnit(spectrum.GetFormView(), nullptr, CSpectralSidePanel::kAmplitudeMinEdit), unit)
            << "spectrum side panel";
        // The holder is cleared first, so a picture afterwards proves the copy made one. The
        // header built after the copy must still name the same unit.
        CReportPictureHolder::Instance().Clear();
        spectrum.CopyImageToClipboard(0);
        EXPECT_TRUE(CReportPictureHolder::Instance().HasPicture()) << "spectrum report picture";
        header = spectrum.BuildHeaderLines();
        ASSERT_GE(header.size(), 2U);
        EXPECT_NE(header[1].find(" " + unit + "]"), std::string::npos) << "spectrum report: " << header[1];

        // Plain spectral rows have no map. For the others, the map's header, colour scale, side
        // panel and report picture are each checked against the map's own unit.
        if (row.map != nullptr) {
            const std::string mapUnit = row.map;
            CSpatialView& map = View();
            map.GetMessageTarget().Post(NodeMessage::kRefreshSpatial);
            Pump();
            const std::vector<std::string> lines = Header();
            ASSERT_GE(lines.size(), 2U);
            EXPECT_NE(lines[1].find(" " + mapUnit + "]"), std::string::npos) << "map header: " << lines[1];
            EXPECT_EQ(lines[0], mapUnit == "dBuA/m" ? kCompensatedTitle : kPlainTitle);
            map.RedrawView(nullptr, CSpatialView::kRedrawMap);
            const std::vector<CSpatialView::DrawnText>& texts = map.GetDrawnTexts();
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const CSpatialView::DrawnText& text) {
                return text.text.rfind("Amplitude(" + mapUnit + ")", 0) == 0;
            })) << "colour scale";
            EXPECT_EQ(refusedUnit(nullptr, map.GetFormView(), CSpatialSidePanel::kMinEdit), mapUnit)
                << "map side panel";
            map.CopyViewImageForReport(0);
            const std::vector<CSpatialView::DrawnText>& report = map.GetDrawnTexts();
            EXPECT_TRUE(std::any_of(report.begin(), report.end(), [&](const CSpatialView::DrawnText& text) {
                return text.text == mapUnit;
            })) << "map report picture";
        }
        mediator.reset();
    }
    // The switches and the maker are shared with other tests, so they are put back.
    preferences->spectralDisplay.m_switch8 = 0;
    preferences->spatialDisplay.m_flag8 = 0;
    CFormViewSpectral::InstallMaker(spectralMaker);
}

TEST(SelectedFrequencyListFill, RowsTextsImagesAndColours) {
    orv::testing::EnsureTestApplication();
    CSelectedFrequencyList list;
    CSpectralSpatialScanData scan;
    scan.m_StartFrequency = 100.0F;
    scan.m_StopFrequency = 200.0F;
    scan.m_FrequencyStep = 0.5F;
    // 201 points from 100 MHz in 0.5 MHz steps reach 200. Point index 30 lies at 100 + 30 * 0.5 =
    // 115 MHz.
    scan.m_PointCount = 201;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Passes two singles, two ranges with finite ends, and two ranges whose end is NaN or
    // infinity; the rows keep this order.
    list.Fill({_FrequencyMarkerPoint{101.25F, 2, 1, 0, -1}, _FrequencyMarkerPoint{150.0F, 100, 0, 0, -1},
               Range(100.0F, 0, 40, 120.0F, 1), Range(130.0F, 60, 80, 140.5F, 0),
               Range(110.0F, 20, 30, nan, 0),
               Range(110.0F, 20, 30, std::numeric_limits<float>::infinity(), 1)},
              &scan);
    struct Row {
        const char* text;
        uint32_t data;
    };
    // Singles show one frequency, ranges "from --- to". A NaN or infinite end is replaced by the
    // frequency of the range's last index, 100 + 30 * 0.5 = 115.000. The item data is the marker's
    // selected flag.
    const Row rows[] = {{"101.250  ", 1},
                        {"150.000  ", 0},
                        {"100.000  --- 120.000  ", 1},
                        {"130.000  --- 140.500  ", 0},
                        {"110.000  --- 115.000  ", 0},
                        {"110.000  --- 115.000  ", 1}};
    ASSERT_EQ(list.GetItemCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.GetItemText(i), rows[i].text);
        EXPECT_EQ(list.GetItemData(i), rows[i].data);
        // Selected rows get image 0 and text colour 0x00009B; the others get image 1 and 0x005A5A.
        EXPECT_EQ(list.GetItemImage(i), rows[i].data == 1 ? 0 : 1);
        EXPECT_EQ(list.GetItemTextColour(i), rows[i].data == 1 ? 0x00009BU : 0x005A5AU);
    }
    // Filled again: the rows are the new markers only.
    list.Fill({_FrequencyMarkerPoint{101.25F, 2, 0, 0, -1}});
    // A second Fill, without a scan, drops the earlier six rows. Its one marker is not selected,
    // so the row takes the other colour.
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemTextColour(0), 0x005A5AU);
    // The list sets its own header text and its 120-pixel column.
    EXPECT_EQ(list.headerItem()->text(0), QStringLiteral("Freq List"));
    EXPECT_EQ(list.columnWidth(0), 120);
}

TEST(SelectedFrequencyListFill, EveryRowWholeInTheColumn) {
    orv::testing::EnsureTestApplication();
    // As the view places it: 120 wide; with few rows, and with so many that a scroll bar takes room.
    for (const int count : {3, 60}) {
        // Three rows fit without a scroll bar. Sixty rows need one, and the bar takes room from
        // the text.
        SCOPED_TRACE(count);
        CSelectedFrequencyList list;
        // kColumnWidth is 120 wide, and 442 is the height the linked view gives the list, as the
        // toggle test below shows.
        list.setGeometry(0, 0, CSelectedFrequencyList::kColumnWidth, 442);
        list.show();
        // The two ranges at 26500 carry five-digit frequencies and are the longest texts.
        std::vector<_FrequencyMarkerPoint> markers{
            Range(43.373F, 10, 20, 60.0F, 0), Range(100.0F, 0, 40, 120.0F, 1),
            Range(26500.0F, 0, 40, 26500.0F, 1), _FrequencyMarkerPoint{26500.0F, 2, 1, 0, -1}};
        while (static_cast<int>(markers.size()) < count) {
            markers.push_back(Range(1000.0F, 0, 40, 6000.0F, 0));
        }
        list.Fill(markers);
        // The bar shows only after events are processed. With three rows no wait is given, and the
        // result must be that no bar is shown.
        EXPECT_EQ(orv::testing::ProcessEventsUntil([&] { return list.verticalScrollBar()->isVisible(); },
                                                   count > 3
                                                       ? std::chrono::milliseconds(orv::test::kHangGuard)
                                                       : std::chrono::milliseconds(0)),
                  count > 3);
        // With a scroll bar the row font may fall to the smallest size; otherwise it stays at 9
        // pixels or more.
        const QFontMetrics metrics(list.GetRowFont());
        // A range of two five-digit frequencies beside a scroll bar takes the smallest font.
        EXPECT_GE(list.GetRowFont().pixelSize(), count > 3 ? CSelectedFrequencyList::kSmallestFontPixels : 9);
        // The row text width leaves at least 17 pixels of the viewport free. Every row's shown
        // text, with trailing spaces cut, must fit within that width.
        EXPECT_LE(list.GetRowTextWidth() + 17, list.viewport()->width());
        for (int i = 0; i < list.GetItemCount(); ++i) {
            const QString shown =
                CSelectedFrequencyList::ShownText(QString::fromStdString(list.GetItemText(i)));
            EXPECT_LE(metrics.horizontalAdvance(shown), list.GetRowTextWidth()) << shown.toStdString();
            EXPECT_FALSE(shown.endsWith(QLatin1Char(' ')));
        }
        // Short rows keep the largest font.
        list.Fill({_FrequencyMarkerPoint{29.928F, 2, 1, 0, -1}});
        QCoreApplication::processEvents();
        // After the long rows, one short single marker brings the list back to its largest font.
        EXPECT_EQ(list.GetRowFont().pixelSize(), CSelectedFrequencyList::kLargestFontPixels);
    }
}

// Builds the linked view with a selected single and an unselected range, and reads pixels of the
// view image as colour values.
class FrequencyListFrameTest : public SpatialHeaderTest {
protected:
    // The linked map with a selected single marker and a range not selected.
    CSpatialView& ShowMarkers() {
        CSpatialView& view = ShowLinked();
        // After the spectral pane's markers are replaced, UpdateSelectedFrequencies fills the list
        // from them and a map redraw draws them.
        Spectral().SetSelectedFrequencies(
            {_FrequencyMarkerPoint{100.0F, 0, 1, 0, -1}, Range(100.0F, 0, 2, 200.0F, 0)});
        view.UpdateSelectedFrequencies();
        view.RedrawView(nullptr, CSpatialView::kRedrawMap);
        return view;
    }
    // Processes pending Qt events, such as those that clicks and shown widgets queue. The tests
    // call it beside Pump after each action.
    static void Settle() { QCoreApplication::processEvents(); }
    static uint32_t Pixel(const CSpatialView& view, int x, int y) {
        return QColorToColorRef(PixelAt(view.GetViewImage(), x, y));
    }
};

TEST_F(FrequencyListFrameTest, ClickOnARowTogglesTheMarkerAndTheListIsFilledAgain) {
    CSpatialView& view = ShowMarkers();
    CSelectedFrequencyList& list = view.GetFrequencyList();
    ASSERT_TRUE(list.isVisible());
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemTextColour(0), CSelectedFrequencyList::kSelectedTextColour);
    Settle();
    Pump();
    // The build count is taken before the click: toggling a marker must rebuild the map exactly
    // once on the next paint.
    const int32_t builds = view.GetMapBuildCount();
    const QRect row = list.visualItemRect(list.topLevelItem(0));
    // A real click at the centre of the first row, in the list's viewport, turns its selected
    // single off. Afterwards both markers are unselected, and the list is filled again from them.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    Settle();
    Pump();
    std::vector<_FrequencyMarkerPoint> markers;
    Spectral().GetSelectedFrequencies(markers);
    ASSERT_EQ(markers.size(), 2U);
    EXPECT_EQ(markers[0].m_Selected, 0);
    EXPECT_EQ(markers[1].m_Selected, 0);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemTextColour(0), CSelectedFrequencyList::kOtherTextColour);
    EXPECT_EQ(list.GetItemData(0), 0U);
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    EXPECT_EQ(view.GetMapBuildCount(), builds + 1);
    // The second row's marker, selected by a click; a right click changes nothing.
    const QRect second = list.visualItemRect(list.topLevelItem(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    Settle();
    Pump();
    EXPECT_EQ(list.GetItemTextColour(1), CSelectedFrequencyList::kSelectedTextColour);
    // A right click on the first row must leave both markers as they were: 0 for the first and 1
    // for the second row's newly selected range.
    QTest::mouseClick(list.viewport(), Qt::RightButton, Qt::NoModifier,
                      list.visualItemRect(list.topLevelItem(0)).center());
    Settle();
    Pump();
    Spectral().GetSelectedFrequencies(markers);
    EXPECT_EQ(markers[0].m_Selected, 0);
    EXPECT_EQ(markers[1].m_Selected, 1);
}

TEST_F(FrequencyListFrameTest, TheButtonCollapsesTheListAndWidensTheMap) {
    CSpatialView& view = ShowMarkers();
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    // 800 wide, the tab strip from 90 to 111: the list from 642 to 761 below the strip, the button
    // left of it below the map area's top.
    EXPECT_EQ(view.GetListToggleRect(), QRect(626, 114, 16, 24));
    EXPECT_EQ(view.GetMapAreaRect().width(), 642);
    // The button spans x 626 to 641 and y 114 to 137. These points are its two corners and one
    // point inside; 625 lies just left of it.
    for (const QPoint& p : {QPoint(626, 114), QPoint(641, 137), QPoint(627, 116)}) {
        EXPECT_EQ(Pixel(view, p.x(), p.y()), CSpatialView::kToggleColour) << p.x() << "," << p.y();
    }
    EXPECT_NE(Pixel(view, 625, 122), CSpatialView::kToggleColour);
    EXPECT_NE(Pixel(view, 700, 122), 0xFFFFFFU); // under the list: no map
    // A click inside the button collapses the list. It must not arm a map drag, though it lands in
    // the view.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(630, 122));
    EXPECT_FALSE(view.IsDragArmed());
    Pump();
    Settle();
    EXPECT_FALSE(view.IsListExpanded());
    EXPECT_FALSE(view.GetFrequencyList().isVisible());
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    // Collapsed, the map area takes the list's 120 pixels, 642 + 120 = 762, and the button moves
    // to 762 - 16 = 746.
    EXPECT_EQ(view.GetMapAreaRect().width(), 762);
    EXPECT_EQ(view.GetListToggleRect(), QRect(746, 114, 16, 24));
    EXPECT_EQ(Pixel(view, 746, 114), CSpatialView::kToggleColour);
    EXPECT_EQ(Pixel(view, 761, 137), CSpatialView::kToggleColour);
    EXPECT_EQ(Pixel(view, 700, 122), 0xFFFFFFU); // the map's own area now
    // And back.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(750, 122));
    Pump();
    Settle();
    EXPECT_TRUE(view.IsListExpanded());
    EXPECT_TRUE(view.GetFrequencyList().isVisible());
    // A click inside the moved button expands the list again at its old place: 642 to 761 across
    // and 442 high from y 112.
    EXPECT_EQ(view.GetFrequencyList().geometry(), QRect(642, 112, 120, 442));
}

TEST_F(FrequencyListFrameTest, HeaderAboveTheStripAndAWideGridClearOfTheList) {
    CSpatialView& view = ShowMarkers();
    // Tall enough that the width, not the height, sets the cell size: the grid spans the map area.
    view.resize(800, 1400);
    Pump();
    Settle();
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    const QRect strip = view.GetTabStrip(CSpatialView::TabStrip::SpectralSpatial)->geometry();
    ASSERT_EQ(view.GetLegendTexts().size(), 5U);
    for (const CSpatialView::DrawnText& line : view.GetLegendTexts()) {
        EXPECT_LT(line.rect.bottom(), strip.top()) << line.text;
    }
    const QRect list = view.GetFrequencyList().geometry();
    EXPECT_GT(list.top(), strip.bottom());
    EXPECT_GT(view.GetMapAreaRect().top(), strip.bottom());
    EXPECT_GT(view.GetListToggleRect().top(), strip.bottom());
    // Finds the right edge of the view cells over the first 6 rows and 6 columns; every one must
    // end left of the list.
    auto rightmostCell = [&] {
        int right = -1;
        for (int32_t row = 0; row < 6; ++row) {
            for (int32_t column = 0; column < 6; ++column) {
                right = std::max(right, view.GetCell(row, column).m_ViewRect.right);
            }
        }
        return right;
    };
    // The grid's 40-pixel margins on both sides of the 642-pixel map area.
    EXPECT_EQ(view.GetMapRect().left(), 40);
    // Past the 40-pixel left margin, the grid's right edge must stop more than 30 pixels before
    // the list.
    EXPECT_LT(view.GetMapRect().right(), list.left() - 30);
    EXPECT_LT(rightmostCell(), list.left());
    // Pixels two inside the map's left and right edges, at mid-height, must match, so the right
    // edge is drawn as the left one is.
    EXPECT_EQ(PixelAt(view.GetViewImage(), view.GetMapRect().right() - 2, view.GetMapRect().center().y()),
              PixelAt(view.GetViewImage(), view.GetMapRect().left() + 2, view.GetMapRect().center().y()));
    // Collapsed, the grid takes the list's width too.
    view.ToggleFrequencyList();
    Pump();
    Settle();
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    EXPECT_EQ(view.GetMapRect().left(), 40);
    // Collapsed, the grid's right edge reaches more than 30 pixels past where the list began.
    EXPECT_GT(view.GetMapRect().right(), list.left() + 30);
}

TEST_F(SpatialHeaderTest, AnUnchangedHeaderIsNotLaidOutAgain) {
    CSpatialView& view = ShowSpatial();
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    // Takes the layout count and the header strip of the image before a second, identical paint;
    // neither may change.
    const int32_t layouts = view.GetLegendLayoutCount();
    const QImage first = view.GetViewImage().copy(0, 0, view.width(), CSpatialView::kLegendLinesHeight);
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    EXPECT_EQ(view.GetLegendLayoutCount(), layouts);
    EXPECT_EQ(view.GetViewImage().copy(0, 0, view.width(), CSpatialView::kLegendLinesHeight), first);
    // A new text, a new width or a report's white background: drawn afresh.
    Shown().m_DateText = "2027-01-02,  03:04:05";
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    // A new date, a new width and a report each add one layout, so the count rises by 1, then 2,
    // then 3.
    EXPECT_EQ(view.GetLegendLayoutCount(), layouts + 1);
    EXPECT_EQ(view.GetLegendTexts().back().text, "     Date: 2027-01-02,  03:04:05     ");
    EXPECT_NE(view.GetViewImage().copy(0, 0, view.width(), CSpatialView::kLegendLinesHeight), first);
    view.resize(700, 600);
    Pump();
    view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
    EXPECT_EQ(view.GetLegendLayoutCount(), layouts + 2);
    view.CopyViewImageForReport(0);
    EXPECT_EQ(view.GetLegendBackground(), 0xFFFFFFU);
    EXPECT_EQ(view.GetLegendLayoutCount(), layouts + 3);
    // The report's white reaches (3, 3) of the report picture.
    EXPECT_EQ(QColorToColorRef(PixelAt(CReportPictureHolder::Instance().Peek().image, 3, 3)), 0xFFFFFFU);
}

TEST_F(FrequencyListFrameTest, NoListAndNoButtonOutsideTheLinkedMode) {
    // A plain spatial grid and an unlinked component map both have an empty button rectangle and a
    // hidden list. Neither shows the button colour where a button would be drawn.
    for (const bool spatial : {true, false}) {
        CSpatialView& view = spatial ? ShowSpatial() : ShowComponents(kTypeSpectralSpatialScanNode);
        view.RedrawView(nullptr, CSpatialView::kRedrawPaint);
        EXPECT_TRUE(view.GetListToggleRect().isEmpty());
        EXPECT_FALSE(view.GetFrequencyList().isVisible());
        EXPECT_NE(Pixel(view, 630, 100), CSpatialView::kToggleColour);
        EXPECT_NE(Pixel(view, 746, 100), CSpatialView::kToggleColour);
        mediator.reset();
    }
}

} // namespace
} // namespace orv::test
