// The headers of the result panes of the Compare Spatial and Blind Spot Reduction views, offscreen:
// texts and rectangles by unit, amplitude adjustment and compensation, the C locale's numbers under
// a German locale, and no header while an input or the result is missing.

#include "app/QtConversions.h"
#include "core/TypeIds.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/scandata/support/ScanRecordFixtures.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "views/spatial/CSpatialBlindSpotReductionView.h"
#include "views/spatial/CSpatialComparisonView.h"
#include "views/spectral/CSpectralComparisonView.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using orv::testing::PixelAt;

// A 3 x 4 grid of 10 to 120 dBuV at 150 MHz; `raised` adds 6 dB to cell (1, 2).
std::unique_ptr<CSpatialScanData> Grid(const char* module, QNodeMediator* owner, bool raised = false) {
    auto scan = std::make_unique<CSpatialScanData>();
    scan->m_Rows = 3;
    scan->m_Columns = 4;
    scan->m_Values = std::vector<int16_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};
    if (raised) {
        scan->m_Values[6] = static_cast<int16_t>(scan->m_Values[6] + 60);
    }
    scan->SetProbeScanPatternSize(3, 4);
    scan->m_ModuleText = module;
    scan->m_CenterFrequency = 150.0F;
    scan->m_Mediator = owner;
    return scan;
}

class SpatialPairHeaderTest : public SpatialViewTest {
protected:
    // A node of the kind in its variant view on the pane; the inputs given (the mediator's first
    // scan is the reference or upper one). A blind-spot result, when asked, is the grid "result"
    // as given and never made from the inputs; a comparison is made by the view from its inputs.
    CSpatialView& Show(uint16_t kind, int32_t pane, bool first = true, bool second = true,
                       bool result = true) {
        const bool comparison = kind == kTypeSpatialComparisonNode;
        factory.makeSpatialView = [comparison](MessageThread& viewThread) -> std::unique_ptr<CSpatialView> {
            if (comparison) {
                return std::make_unique<CSpatialComparisonView>(viewThread);
            }
            return std::make_unique<CSpatialBlindSpotReductionView>(viewThread);
        };
        Open(kind);
        mediator->compensation = compensation;
        if (first) {
            EXPECT_TRUE(mediator->SetComparedScan(true, Grid("first", mediator.get())));
        }
        if (second) {
            EXPECT_TRUE(mediator->SetComparedScan(false, Grid("second", mediator.get(), comparison)));
        }
        if (!comparison) {
            if (result) {
                EXPECT_TRUE(mediator->SetComparedResult(Grid("result", mediator.get()), false));
            }
            // Nothing asks for the result to be made.
            mediator->ClearComparedResultChanged();
        }
        CSpatialView& view = View();
        if (comparison) {
            view.SetComparisonState(pane);
            view.GetMessageTarget().Post(NodeMessage::kRefreshSpatialComparison);
        } else {
            view.SetBlindSpotState(pane);
            view.GetMessageTarget().Post(NodeMessage::kRefreshBlindSpotReduction);
        }
        Pump();
        return view;
    }
    // The header's lines after a paint of the whole view.
    std::vector<std::string> Header() {
        View().RedrawView(nullptr, CSpatialView::kRedrawPaint);
        std::vector<std::string> lines;
        for (const CSpatialView::DrawnText& text : View().GetLegendTexts()) {
            lines.push_back(text.text);
        }
        return lines;
    }
    void SetUnit(uint32_t unit) { mediator->spatialDisplay.m_modeA = unit; }
    // The Preferences node's compensation settings the nodes opened next give their scans.
    std::optional<QScanCompensationSettings> compensation;
    void Reshow() {
        View().GetMessageTarget().Post(mediator->GetKind() == kTypeSpatialComparisonNode
                                           ? NodeMessage::kRefreshSpatialComparison
                                           : NodeMessage::kRefreshBlindSpotReduction);
        Pump();
    }
};

TEST_F(SpatialPairHeaderTest, ResultPaneLinesByUnitAndAdjustment) {
    struct Row {
        const char* what;
        uint16_t kind;
        uint32_t unit;
        float adjustment;  // the display's level offset
        float attenuation; // what the scan was measured through
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"blind spot, dBuV, amplifier",
         kTypeBlindSpotReductionNode,
         1,
         -12.5F,
         -12.5F,
         {CSpatialBlindSpotReductionView::kTitle, "      Amp[-2.5  to 107.5 dBuV]  Freq: 150.000  MHz      ",
          "     Resolution Bandwidth:    0.120 MHz     Amplification Value:  12.50 dB",
          "     Scanner Module: result     "}},
        {"blind spot, dBm, no attenuator",
         kTypeBlindSpotReductionNode,
         2,
         0.0F,
         0.0F,
         {CSpatialBlindSpotReductionView::kTitle, "      Amp[-97.0 to 13.0  dBm]  Freq: 150.000  MHz      ",
          "     Resolution Bandwidth:    0.120 MHz     Attenuator Value:   0.00 dB",
          "     Scanner Module: result     "}},
        // The scan's attenuator, whatever level offset the display adds.
        {"blind spot, dBuV, attenuator and level offset",
         kTypeBlindSpotReductionNode,
         1,
         -12.5F,
         20.5F,
         {CSpatialBlindSpotReductionView::kTitle, "      Amp[-2.5  to 107.5 dBuV]  Freq: 150.000  MHz      ",
          "     Resolution Bandwidth:    0.120 MHz     Attenuator Value:  20.50 dB",
          "     Scanner Module: result     "}},
        // A difference of levels: dB whatever the node's unit.
        {"comparison, dBuV",
         kTypeSpatialComparisonNode,
         1,
         0.0F,
         0.0F,
         {CSpatialComparisonView::kTitle, "      Comparison Amplitude[0.00    to  6.00   dB]      "}},
        {"comparison, dBm",
         kTypeSpatialComparisonNode,
         2,
         0.0F,
         0.0F,
         {CSpatialComparisonView::kTitle, "      Comparison Amplitude[0.00    to  6.00   dB]      "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CSpatialView& view = Show(row.kind, 2);
        SetUnit(row.unit);
        if (CScanData* result = mediator->GetComparedResult()) {
            result->m_LevelOffset = row.adjustment;
            result->m_TailValue = row.attenuation;
            result->m_ResolutionBandwidth = 0.12F;
        }
        Reshow();
        EXPECT_EQ(Header(), row.lines);
        const std::vector<CSpatialView::DrawnText>& texts = view.GetLegendTexts();
        ASSERT_EQ(texts.size(), row.lines.size());
        EXPECT_EQ(texts[0].rect, QRect(0, 0, 800, 18));
        for (size_t i = 1; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].rect, QRect(0, 20 + 15 * static_cast<int>(i - 1), 800, 15));
        }
        EXPECT_EQ(view.GetHeaderRect(), QRect(0, 0, 800, CSpatialView::kHeaderHeight));
        EXPECT_EQ(QColorToColorRef(PixelAt(view.GetViewImage(), 3, 10)), CSpatialView::kBackgroundColour);
        mediator.reset();
    }
}

TEST_F(SpatialPairHeaderTest, NumbersStayInTheCLocaleUnderAGermanOne) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    Show(kTypeBlindSpotReductionNode, 2);
    mediator->GetComparedResult()->m_LevelOffset = -12.5F;
    mediator->GetComparedResult()->m_TailValue = -12.5F;
    mediator->GetComparedResult()->m_ResolutionBandwidth = 0.12F;
    Reshow();
    std::vector<std::string> blindSpot = Header();
    mediator.reset();
    Show(kTypeSpatialComparisonNode, 2);
    std::vector<std::string> comparison = Header();
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(blindSpot.size(), 4U);
    EXPECT_EQ(blindSpot[1], "      Amp[-2.5  to 107.5 dBuV]  Freq: 150.000  MHz      ");
    EXPECT_EQ(blindSpot[2], "     Resolution Bandwidth:    0.120 MHz     Amplification Value:  12.50 dB");
    ASSERT_EQ(comparison.size(), 2U);
    EXPECT_EQ(comparison[1], "      Comparison Amplitude[0.00    to  6.00   dB]      ");
}

TEST_F(SpatialPairHeaderTest, InputPanesKeepTheBaseHeaderAndAResultPaneNeedsBothInputs) {
    struct Row {
        const char* what;
        uint16_t kind;
        int32_t pane;
        bool first;
        bool second;
        bool result;
        const char* module; // null: no header; "" the pane's own header (its title checked)
    };
    const Row rows[] = {
        {"comparison test pane", kTypeSpatialComparisonNode, 0, true, true, true, "second"},
        {"comparison reference pane", kTypeSpatialComparisonNode, 1, true, true, true, "first"},
        {"comparison without its reference", kTypeSpatialComparisonNode, 2, false, true, true, nullptr},
        {"comparison without its test", kTypeSpatialComparisonNode, 2, true, false, true, nullptr},
        {"blind spot upper pane", kTypeBlindSpotReductionNode, 0, true, true, true, "first"},
        {"blind spot lower pane", kTypeBlindSpotReductionNode, 1, true, true, true, "second"},
        {"blind spot without its lower pass", kTypeBlindSpotReductionNode, 2, true, false, true, nullptr},
        {"blind spot without a result", kTypeBlindSpotReductionNode, 2, true, true, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Show(row.kind, row.pane, row.first, row.second, row.result);
        const std::vector<std::string> lines = Header();
        if (row.module == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 5U);
            EXPECT_EQ(lines[0], "             Spatial             ");
            EXPECT_EQ(lines[3], std::string("     Scanner Module: ") + row.module + "     ");
        }
        mediator.reset();
    }
}

class SpatialPairHeaderCompensationTest : public SpatialPairHeaderTest {
protected:
    SpatialPairHeaderCompensationTest() {
        factory.makeSpectralView = [](MessageThread& viewThread) -> std::unique_ptr<CSpectralView> {
            return std::make_unique<CSpectralComparisonView>(viewThread);
        };
    }
    // A flat spectrum of 100 to 200 MHz at the level (tenths of a dBuV), of the node now open.
    std::unique_ptr<CSpectralScanData> Spectrum(int16_t level) {
        auto scan = std::make_unique<CSpectralScanData>();
        scan->m_Mediator = mediator.get();
        scan->m_StartFrequency = 100.0F;
        scan->m_StopFrequency = 200.0F;
        scan->m_PointCount = 11;
        scan->SetMirtPoints(std::vector<QSpectralPoint>(11, QSpectralPoint{level, 1, 1}));
        return scan;
    }
    // The Compare Spectral view of the frame open now, given the tab strip its real frame gives it.
    CTabCtrlEx& SpectralComparisonTabs() {
        CSpectralView& view = *factory.viewFrames.back()->spectralView;
        CTabCtrlEx& tabs = view.CreateTabStrip(CSpectralView::TabStrip::Comparison);
        for (const char* caption : {"Test View", "Reference View", "Comparison View"}) {
            tabs.addTab(caption);
        }
        return tabs;
    }

    orv::testing::ScanCorrectionFolder folder;
};

TEST_F(SpatialPairHeaderCompensationTest, CompensatedTitleAndUnitNeedTheFactors) {
    struct Row {
        const char* what;
        uint16_t kind;
        bool switchOn;
        const char* set;
        const char* title;
        const char* unit;
    };
    const Row rows[] = {
        {"blind spot, factors", kTypeBlindSpotReductionNode, true, orv::testing::ScanCorrectionFolder::kHead,
         CSpatialBlindSpotReductionView::kCompensatedTitle, "dBuA/m]"},
        {"blind spot, switch off", kTypeBlindSpotReductionNode, false,
         orv::testing::ScanCorrectionFolder::kHead, CSpatialBlindSpotReductionView::kTitle, "dBuV]"},
        {"blind spot, factors missing", kTypeBlindSpotReductionNode, true, "NoSuchHead",
         CSpatialBlindSpotReductionView::kTitle, "dBuV]"},
        {"comparison, the test's factors", kTypeSpatialComparisonNode, true,
         orv::testing::ScanCorrectionFolder::kHead, CSpatialComparisonView::kCompensatedTitle, " dB]"},
        {"comparison, switch off", kTypeSpatialComparisonNode, false,
         orv::testing::ScanCorrectionFolder::kHead, CSpatialComparisonView::kTitle, " dB]"},
        // The comparison made without compensation prepares its own at once: the title must not
        // claim one that was not applied.
        {"comparison, the test's factors missing", kTypeSpatialComparisonNode, true, "NoSuchHead",
         CSpatialComparisonView::kTitle, " dB]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        preferences->spatialDisplay.m_flag8 = row.switchOn ? 1 : 0;
        QScanCompensationSettings settings;
        settings.m_CorrectionSetName = row.set;
        compensation = settings;
        Show(row.kind, 2);
        const std::vector<std::string> lines = Header();
        ASSERT_GE(lines.size(), 2U);
        EXPECT_EQ(lines[0], row.title);
        EXPECT_NE(lines[1].find(row.unit), std::string::npos) << lines[1];
        mediator.reset();
    }
}

// The Compare Spectral view's difference tab names whether its difference was taken between
// compensated levels as the view made it, also once the switch is turned while that difference is
// still the one drawn.
TEST_F(SpatialPairHeaderCompensationTest, TheSpectralDifferenceHeaderNamesHowItsDifferenceWasTaken) {
    struct Row {
        const char* what;
        bool switchOn;
        const char* set;
        bool compensated;
    };
    const Row rows[] = {
        {"the test's factors", true, orv::testing::ScanCorrectionFolder::kHead, true},
        {"switch off", false, orv::testing::ScanCorrectionFolder::kHead, false},
        {"the test's factors missing", true, "NoSuchHead", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        preferences->spectralDisplay.m_switch8 = 0;
        Open(kTypeSpectralComparisonNode);
        QScanCompensationSettings settings;
        settings.m_CorrectionSetName = row.set;
        mediator->compensation = settings;
        CSpectralView& view = *factory.viewFrames.back()->spectralView;
        CTabCtrlEx& tabs = SpectralComparisonTabs();
        ASSERT_TRUE(mediator->SetComparedScan(true, Spectrum(100)));
        ASSERT_TRUE(mediator->SetComparedScan(false, Spectrum(300)));
        preferences->spectralDisplay.m_switch8 = row.switchOn ? 1 : 0;
        tabs.setCurrentIndex(2);
        Pump();
        ASSERT_NE(mediator->GetComparedResult(), nullptr);
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(turned ? "switch turned, difference kept" : "as drawn");
            if (turned) {
                preferences->spectralDisplay.m_switch8 = row.switchOn ? 0 : 1;
            }
            const std::vector<std::string> lines = view.BuildHeaderLines();
            ASSERT_GE(lines.size(), 2U);
            EXPECT_EQ(lines[0].find("(Compensated)") != std::string::npos, row.compensated) << lines[0];
            EXPECT_NE(lines[1].find(" dB]"), std::string::npos) << lines[1];
        }
        mediator.reset();
    }
}

// A difference pane opened again after its difference was made (the frame closed and opened as
// the tree does, so a new view finds the result already made and makes none) names the same result
// as the view that made it: same header, same decision, also once the switch has been turned since.
TEST_F(SpatialPairHeaderCompensationTest, AReopenedDifferencePaneNamesTheResultAsItWasMade) {
    struct Row {
        const char* what;
        const char* set;
        bool spectral;
        bool switchOn;
        bool compensated;
    };
    const char* head = orv::testing::ScanCorrectionFolder::kHead;
    const Row rows[] = {
        {"spectral, the test's factors", head, true, true, true},
        {"spectral, switch off", head, true, false, false},
        {"spectral, the test's factors missing", "NoSuchHead", true, true, false},
        {"spatial, the test's factors", head, false, true, true},
        {"spatial, switch off", head, false, false, false},
        {"spatial, the test's factors missing", "NoSuchHead", false, true, false},
    };
    uint8_t& spectralSwitch = preferences->spectralDisplay.m_switch8;
    uint8_t& spatialSwitch = preferences->spatialDisplay.m_flag8;
    // The difference pane of the node's view now shown: its header and its decision.
    struct Shown {
        std::vector<std::string> header;
        bool compensated = false;
    };
    const auto showDifference = [&](bool spectral) {
        Shown shown;
        if (spectral) {
            CSpectralView& view = *factory.viewFrames.back()->spectralView;
            SpectralComparisonTabs().setCurrentIndex(2);
            Pump();
            shown.header = view.BuildHeaderLines();
            shown.compensated = view.IsCorrectionApplied();
        } else {
            View().SetComparisonState(2);
            View().GetMessageTarget().Post(NodeMessage::kRefreshSpatialComparison);
            Pump();
            shown.header = Header();
            shown.compensated = View().IsCompensationApplied();
        }
        return shown;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        uint8_t& switchOfKind = row.spectral ? spectralSwitch : spatialSwitch;
        switchOfKind = row.switchOn ? 1 : 0;
        QScanCompensationSettings settings;
        settings.m_CorrectionSetName = row.set;
        compensation = settings;
        Shown first;
        if (row.spectral) {
            Open(kTypeSpectralComparisonNode);
            mediator->compensation = compensation;
            ASSERT_TRUE(mediator->SetComparedScan(true, Spectrum(100)));
            ASSERT_TRUE(mediator->SetComparedScan(false, Spectrum(300)));
            first = showDifference(true);
        } else {
            Show(kTypeSpatialComparisonNode, 2);
            first = showDifference(false);
        }
        ASSERT_NE(mediator->GetComparedResult(), nullptr);
        ASSERT_FALSE(first.header.empty());
        EXPECT_EQ(first.compensated, row.compensated);
        EXPECT_EQ(first.header[0].find("(Compensated)") != std::string::npos, row.compensated)
            << first.header[0];

        // The switch turned since: the difference kept is still the one made before.
        switchOfKind = row.switchOn ? 0 : 1;
        factory.viewFrames.back()->CloseWindow();
        bool created = false;
        mediator->OpenView(mediator->GetKind(), created, true);
        ASSERT_TRUE(created);
        Pump();
        const CScanData* made = mediator->GetComparedResult();
        const Shown again = showDifference(row.spectral);
        ASSERT_EQ(mediator->GetComparedResult(), made) << "the reopened view made no result of its own";
        EXPECT_EQ(again.header, first.header);
        EXPECT_EQ(again.compensated, first.compensated);
        mediator.reset();
    }
}

} // namespace
} // namespace orv::test
