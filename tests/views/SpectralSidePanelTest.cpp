// The option panel under a spectrum plot, driven by clicks and keys on its controls: what each
// control stores, the project-modified marks, the frequency marker box by node kind, and the typed
// scale limits and peak settings the plot then uses.

#include "core/QScanOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/views/support/MenuItems.h"
#include "tests/views/support/SidePanelFixture.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "views/spectral/CSpectralSidePanel.h"
#include "views/spectral/CSpectralView.h"
#include "views/spectral/SidePanelRules.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

using test::MirtSpectrum;

// Test mediator whose scan options are a plain member, so tests can read what the panel stores
// through GetScanOptions.
class PanelMediator : public test::TestMediator {
public:
    using TestMediator::TestMediator;
    QScanOptions* GetScanOptions() override { return &scanOptions; }
    QScanOptions scanOptions;
};

// Each test may call OpenNode several times. Every call replaces the mediator and opens a fresh
// view and panel for the new node kind.
class SpectralSidePanelTest : public test::SidePanelTest<test::SpectralViewTest, CSpectralSidePanel> {
protected:
    // A node of the kind with its view open; with data it shows scan 1 (a 30-1000 MHz spectrum for
    // a Spectral node, nine cells of 100-200 MHz for the others); the panel laid out by its timer.
    PanelMediator& OpenNode(uint16_t kind, bool data) {
        // The node is owned by `mediator`, and the reference returned stays valid until the next
        // OpenNode replaces it.
        auto node = std::make_unique<PanelMediator>(kind, "Board");
        PanelMediator& opened = *node;
        mediator = std::move(node);
        mediator->Wire(&factory, &window, &tree, &list, &container);
        bool created = false;
        mediator->OpenView(kind, created, true);
        Pump();
        if (data && kind == kTypeSpectralScanNode) {
            EXPECT_TRUE(mediator->AddSpectralScanData(
                MirtSpectrum(1, {300, 500, 400, 600, 200}, 30.0F, 1000.0F), false, false));
            mediator->ShowSpectralScanData(1);
        } else if (data) {
            // Cells 1..9 fill a 3 x 3 grid row by row. Each has two points at 200 + 10 * index
            // tenths, so levels run from 210 to 290.
            uint32_t index = 1;
            for (uint16_t r = 0; r < 3; ++r) {
                for (uint16_t c = 0; c < 3; ++c) {
                    const auto level = static_cast<int16_t>(200 + 10 * index);
                    QCellAddition cell = test::SpectralSpatialCell(1, index++, 9, r, c, {level, level});
                    cell.m_Record.m_Rows = 3;
                    cell.m_Record.m_Columns = 3;
                    EXPECT_TRUE(kind == kTypeHandHeldProbeScanNode
                                    ? mediator->AddHandHeldProbeScanData(std::move(cell), false)
                                    : mediator->AddSpectralSpatialScanData(std::move(cell), false));
                }
            }
            mediator->ShowScanData(1);
        }
        Pump();
        // Waits until the panel's layout timer has stopped, so visibility and geometry are settled
        // before the test looks at them.
        EXPECT_TRUE(testing::ProcessEventsUntil([this] { return !Panel().IsLayoutTimerActive(); }));
        // Drops what the window received during opening, so ModifiedPosts counts only the test's
        // own actions.
        window.target.received.clear();
        return opened;
    }
    CSpectralScanData& Scan() { return *mediator->GetCurrentSpectralScanData(); }
};

TEST_F(SpectralSidePanelTest, TheOptionsMenuNeverOffersTheScanOption) {
    OpenNode(kTypeSpectralScanNode, true);
    EXPECT_EQ(Box(CSpectralSidePanel::kOptionsButton)->text(), "View Options");
    // ChooseOption returns the menu's texts. "[x]" marks the page shown when the menu was built,
    // and Scale is the page chosen from it.
    EXPECT_EQ(ChooseOption(CSpectralSidePanel::kScaleOptionCommand),
              (std::vector<std::string>{"View Option [x]", "Peak Option", "Scale Option"}));
    EXPECT_EQ(Panel().GetPage(), CSpectralSidePanel::kPageScale);
    EXPECT_EQ(Box(CSpectralSidePanel::kOptionsButton)->text(), "Scale Options");
    // Built on its own for the peak page with the flag false, the menu offers only two items.
    EXPECT_EQ(testing::MenuItems(*CSpectralSidePanel::BuildOptionsMenu(CSpectralSidePanel::kPagePeak, false)),
              (std::vector<std::string>{"View Option", "Peak Option [x]"}));
}

TEST_F(SpectralSidePanelTest, PeakHoldAndAveragingExcludeEachOtherOnSpectralNodesOnly) {
    PanelMediator& node = OpenNode(kTypeSpectralScanNode, true);
    ChooseOption(CSpectralSidePanel::kPeakOptionCommand);
    Click(CSpectralSidePanel::kAveraging);
    EXPECT_TRUE(node.scanOptions.IsAveraging());
    EXPECT_EQ(ModifiedPosts(), 1);
    // Turning on peak hold clears averaging, both in the options and in the averaging check box.
    Click(CSpectralSidePanel::kPeakHold);
    EXPECT_TRUE(node.scanOptions.IsPeakHold());
    EXPECT_FALSE(node.scanOptions.IsAveraging());
    EXPECT_FALSE(Box(CSpectralSidePanel::kAveraging)->isChecked());
    Click(CSpectralSidePanel::kAveraging);
    EXPECT_FALSE(node.scanOptions.IsPeakHold());
    EXPECT_FALSE(Box(CSpectralSidePanel::kPeakHold)->isChecked());
    // Each of the three clicks marks the project once.
    EXPECT_EQ(ModifiedPosts(), 3);
    // The refresh keeps them as stored.
    Panel().RefreshChecks();
    EXPECT_TRUE(Box(CSpectralSidePanel::kAveraging)->isChecked());

    OpenNode(kTypeSpectralSpatialScanNode, true);
    Panel().ShowPage(CSpectralSidePanel::kPagePeak);
    Panel().RefreshChecks();
    // On a spectral/spatial node both boxes stay disabled even on the peak page.
    EXPECT_FALSE(Box(CSpectralSidePanel::kPeakHold)->isEnabled());
    EXPECT_FALSE(Box(CSpectralSidePanel::kAveraging)->isEnabled());
}

TEST_F(SpectralSidePanelTest, TheFrequencyMarkerBoxShowsOnlyForSpectralSpatialAndHandHeldNodesWithData) {
    struct Case {
        uint16_t kind;
        bool data;
        bool shown;
    };
    for (const Case& c :
         {Case{kTypeSpectralScanNode, true, false}, Case{kTypeSpectralSpatialScanNode, true, true},
          Case{kTypeHandHeldProbeScanNode, true, true}, Case{kTypeSpectralSpatialScanNode, false, false}}) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.data ? " with data" : " without data"));
        OpenNode(c.kind, c.data);
        EXPECT_EQ(Box(CSpectralSidePanel::kFrequencyMarker)->isVisible(), c.shown);
    }
    // Data that arrives after the first layout brings the box into the row, right of the rest.
    OpenNode(kTypeSpectralSpatialScanNode, false);
    ASSERT_FALSE(Box(CSpectralSidePanel::kFrequencyMarker)->isVisible());
    EXPECT_TRUE(
        mediator->AddSpectralSpatialScanData(test::SpectralSpatialCell(1, 1, 1, 0, 0, {300, 310}), false));
    mediator->ShowScanData(1);
    Pump();
    Panel().RefreshChecks();
    EXPECT_TRUE(Box(CSpectralSidePanel::kFrequencyMarker)->isVisible());
    // Once shown, the box sits to the right of the dBm control.
    EXPECT_GT(Box(CSpectralSidePanel::kFrequencyMarker)->x(),
              Panel().GetControl(CSpectralSidePanel::kDbm)->geometry().right());
    // Unchecked hides the markers.
    PanelMediator& node = OpenNode(kTypeHandHeldProbeScanNode, true);
    // On a hand-held node with data the box starts checked, so one click unchecks it.
    ASSERT_TRUE(Box(CSpectralSidePanel::kFrequencyMarker)->isChecked());
    Click(CSpectralSidePanel::kFrequencyMarker);
    EXPECT_TRUE(node.spectralDisplay.HidesMarkers());
    EXPECT_EQ(ModifiedPosts(), 1);
}

TEST_F(SpectralSidePanelTest, ViewSwitchesAndUnitsStoreTheirOptionAndMarkTheProjectOnce) {
    PanelMediator& node = OpenNode(kTypeSpectralScanNode, true);
    struct Case {
        int id;
        bool (QSpectralDisplayOptions::*read)() const;
    };
    int marked = 0;
    for (const Case& c :
         {Case{CSpectralSidePanel::kGrid, &QSpectralDisplayOptions::ShowsGrid},
          Case{CSpectralSidePanel::kShowPeaks, &QSpectralDisplayOptions::MarksPeaks},
          Case{CSpectralSidePanel::kLogScale, &QSpectralDisplayOptions::IsLogFrequencyAxis}}) {
        SCOPED_TRACE(c.id);
        // Each case reads its option through a member-function pointer before and after the click.
        // One click must flip the option and add exactly one modified post.
        const bool before = (node.spectralDisplay.*c.read)();
        Click(c.id);
        EXPECT_NE((node.spectralDisplay.*c.read)(), before);
        EXPECT_EQ(ModifiedPosts(), ++marked);
    }
    Click(CSpectralSidePanel::kDbm);
    EXPECT_EQ(node.spectralDisplay.GetAmplitudeUnit(), 2U);
    EXPECT_EQ(ModifiedPosts(), ++marked);
    // Clicking the unit that is already chosen stores nothing and does not mark the project.
    Click(CSpectralSidePanel::kDbm);
    EXPECT_EQ(ModifiedPosts(), marked);
    Click(CSpectralSidePanel::kDbuv);
    EXPECT_EQ(node.spectralDisplay.GetAmplitudeUnit(), 1U);
    EXPECT_EQ(ModifiedPosts(), ++marked);
}

TEST_F(SpectralSidePanelTest, TypedLimitsStayWithinTheScanAndThePlotShowsThem) {
    OpenNode(kTypeSpectralScanNode, true);
    ChooseOption(CSpectralSidePanel::kScaleOptionCommand);
    // The fields show the scan's full range as text padded to eight characters.
    EXPECT_EQ(Edit(CSpectralSidePanel::kFrequencyMinEdit)->text(), "30.000  ");
    EXPECT_EQ(Edit(CSpectralSidePanel::kFrequencyMaxEdit)->text(), "1000.000");
    // Both scales are switched off automatic, so typed limits go into the scan. Both auto bytes
    // then read 0.
    Click(CSpectralSidePanel::kAutoFrequency);
    Click(CSpectralSidePanel::kAutoAmplitude);
    EXPECT_EQ(Scan().m_FrequencyAutoByte, 0);
    EXPECT_EQ(Scan().m_LevelAutoByte, 0);
    struct Case {
        const char* minimum;
        const char* maximum;
        float low;
        float high;
    };
    // The points lie at 30, 272.5, 515, 757.5 and 1000 MHz.
    for (const Case& c : {Case{"10", "2000", 30.0F, 1000.0F}, Case{"1200", "1100", 999.0F, 1000.0F},
                          Case{"300", "700", 300.0F, 700.0F}}) {
        SCOPED_TRACE(std::string(c.minimum) + " " + c.maximum);
        Type(CSpectralSidePanel::kFrequencyMinEdit, c.minimum);
        Type(CSpectralSidePanel::kFrequencyMaxEdit, c.maximum);
        Type(CSpectralSidePanel::kAmplitudeMinEdit, "50");
        // A minimum of 50 above a maximum of 20 is stored as 19-20, one below the maximum.
        Type(CSpectralSidePanel::kAmplitudeMaxEdit, "20");
        // Clicking on the background commits the typed fields.
        ClickGround();
        EXPECT_FALSE(Panel().IsScaleEdited());
        EXPECT_EQ(Scan().m_FrequencyWindowLow, c.low);
        EXPECT_EQ(Scan().m_FrequencyWindowHigh, c.high);
        EXPECT_EQ(Scan().m_MarkerLow, 19.0F);
        EXPECT_EQ(Scan().m_MarkerHigh, 20.0F);
        EXPECT_EQ(View().GetAmpAxisMin(), 19);
        EXPECT_EQ(View().GetAmpAxisMax(), 20);
    }
    // 300-700 MHz: the plot ends at the last point within the window (515 MHz of the full 1000), and
    // the fields show what the plot shows.
    EXPECT_EQ(View().GetPoints()[static_cast<size_t>(View().GetLastVisible())].m_Frequency, 515.0F);
    EXPECT_EQ(Edit(CSpectralSidePanel::kFrequencyMaxEdit)->text(), "515.000 ");
    EXPECT_EQ(Edit(CSpectralSidePanel::kAmplitudeMaxEdit)->text(), "20.00   ");
}

TEST_F(SpectralSidePanelTest, PeakSettingsAreClampedIntoTheShownScanOrTheNode) {
    PanelMediator& node = OpenNode(kTypeSpectralScanNode, true);
    ChooseOption(CSpectralSidePanel::kPeakOptionCommand);
    struct Case {
        const char* number;
        const char* threshold;
        uint32_t count;
        float step;
    };
    for (const Case& c : {Case{"-4", "7.5", 0U, 7.5F}, Case{"3.9", "0", 3U, 0.0F},
                          Case{"1e12", "2.5", std::numeric_limits<uint32_t>::max(), 2.5F}}) {
        SCOPED_TRACE(std::string(c.number) + " " + c.threshold);
        Type(CSpectralSidePanel::kPeakNumberEdit, c.number);
        Type(CSpectralSidePanel::kThresholdEdit, c.threshold);
        const int marked = ModifiedPosts();
        ClickGround();
        EXPECT_FALSE(Panel().IsPeakEdited());
        EXPECT_EQ(Scan().m_DisplayCount, c.count);
        EXPECT_EQ(Scan().m_DisplayValue, c.step);
        // Each commit marks the project exactly once.
        EXPECT_EQ(ModifiedPosts(), marked + 1);
    }
    EXPECT_EQ(Edit(CSpectralSidePanel::kPeakNumberEdit)->text(), "4294967295");
    // A threshold past a float is refused, not kept as the largest float.
    {
        const auto prompt = std::make_shared<ScriptedPrompt>();
        const ScopedPromptInstall install(prompt);
        // 1e39 is past the largest float, about 3.40282e+38, so a box is shown and the threshold
        // keeps its last value of 2.5.
        Type(CSpectralSidePanel::kThresholdEdit, "1e39");
        ClickGround();
        ASSERT_EQ(prompt->Requests().size(), 1U);
        EXPECT_EQ(prompt->Requests()[0].text,
                  "The Peak Threshold is too large: the field holds numbers up to 3.40282e+38 dB in size.");
        EXPECT_EQ(Scan().m_DisplayValue, 2.5F);
    }
    // With the node's settings in force they go into the node's options.
    node.spectralDisplay.SetUsesNodeSettings(true);
    Type(CSpectralSidePanel::kPeakNumberEdit, "6");
    Type(CSpectralSidePanel::kThresholdEdit, "2.25");
    ClickGround();
    EXPECT_EQ(node.spectralDisplay.GetPeakCount(), 6U);
    EXPECT_EQ(node.spectralDisplay.GetPeakThreshold(), 2.25F);
    EXPECT_EQ(Scan().m_DisplayCount, std::numeric_limits<uint32_t>::max());
}

// The six number fields of the panel's scale and peak pages, each given the texts every number field
// is tried with: frequencies in MHz with kHz and GHz converted, levels in the plot's unit (dBuV
// here), the threshold in dB and the peak number alone; anything else is a box naming the field,
// after which what the scan keeps stays and the fields show it again. What is stored is the number
// read, brought into range by the panel's limits.
TEST_F(SpectralSidePanelTest, EveryFieldReadsTheNumberInItsUnitOrRefusesItKeepingWhatTheScanHas) {
    const auto prompt = std::make_shared<ScriptedPrompt>();
    const ScopedPromptInstall install(prompt);
    PanelMediator& node = OpenNode(kTypeSpectralScanNode, true);
    ASSERT_EQ(node.spectralDisplay.GetAmplitudeUnit(), 1U);
    ChooseOption(CSpectralSidePanel::kScaleOptionCommand);
    Click(CSpectralSidePanel::kAutoFrequency);
    Click(CSpectralSidePanel::kAutoAmplitude);
    using Panel_ = CSpectralSidePanel;
    enum class Kind { Frequency, Level, Count };
    struct Field {
        uint32_t page;
        int id;
        const char* name;
        Kind kind;
        int other;
        double otherValue;
        // The two values stored for the field and the one beside it, from the number read.
        std::function<std::pair<double, double>(double)> expect;
        std::function<std::pair<double, double>()> stored;
        // Writes known values into the scan before each entry, so a refused entry can be checked
        // to have left them in place.
        std::function<void()> keep;
    };
    CSpectralScanData& scan = Scan();
    const auto frequencies = [&scan] {
        return std::pair<double, double>{scan.m_FrequencyWindowLow, scan.m_FrequencyWindowHigh};
    };
    const auto levels = [&scan] { return std::pair<double, double>{scan.m_MarkerLow, scan.m_MarkerHigh}; };
    const auto peaks = [&scan] {
        return std::pair<double, double>{static_cast<double>(scan.m_DisplayCount), scan.m_DisplayValue};
    };
    const auto pair = [](ScaleLimits limits) {
        return std::pair<double, double>{limits.minimum, limits.maximum};
    };
    const auto keepFrequencies = [&scan] {
        scan.m_FrequencyWindowLow = 77.0F;
        scan.m_FrequencyWindowHigh = 770.0F;
    };
    const auto keepLevels = [&scan] {
        scan.m_MarkerLow = 7.0F;
        scan.m_MarkerHigh = 70.0F;
    };
    const auto keepPeaks = [&scan] {
        scan.m_DisplayCount = 7;
        scan.m_DisplayValue = 7.0F;
    };
    const Field fields[] = {
        {Panel_::kScaleOptionCommand, Panel_::kFrequencyMinEdit, "Frequency Min", Kind::Frequency,
         Panel_::kFrequencyMaxEdit, 1000.0,
         [&](double v) { return pair(LimitFrequencyScale(v, 1000.0, 30.0F, 1000.0F)); }, frequencies,
         keepFrequencies},
        {Panel_::kScaleOptionCommand, Panel_::kFrequencyMaxEdit, "Frequency Max", Kind::Frequency,
         Panel_::kFrequencyMinEdit, 0.2,
         [&](double v) { return pair(LimitFrequencyScale(0.2, v, 30.0F, 1000.0F)); }, frequencies,
         keepFrequencies},
        {Panel_::kScaleOptionCommand, Panel_::kAmplitudeMinEdit, "Amplitude Min", Kind::Level,
         Panel_::kAmplitudeMaxEdit, 2000.0, [&](double v) { return pair(LimitAmplitudeScale(v, 2000.0)); },
         levels, keepLevels},
        {Panel_::kScaleOptionCommand, Panel_::kAmplitudeMaxEdit, "Amplitude Max", Kind::Level,
         Panel_::kAmplitudeMinEdit, -50.0, [&](double v) { return pair(LimitAmplitudeScale(-50.0, v)); },
         levels, keepLevels},
        {Panel_::kPeakOptionCommand, Panel_::kPeakNumberEdit, "Peak Number", Kind::Count,
         Panel_::kThresholdEdit, 2.5,
         [](double v) {
             return std::pair<double, double>{LimitPeakNumber(v), 2.5};
         },
         peaks, keepPeaks},
        {Panel_::kPeakOptionCommand, Panel_::kThresholdEdit, "Peak Threshold", Kind::Level,
         Panel_::kPeakNumberEdit, 4.0,
         [](double v) {
             return std::pair<double, double>{4.0, LimitPeakThreshold(v)};
         },
         peaks, keepPeaks},
    };
    struct Typed {
        const char* text;
        // The number read in a frequency field and in any other; nullopt: refused.
        std::optional<double> frequency;
        std::optional<double> other;
    };
    // "500 kHz" is 0.5 MHz and "1 GHz" is 1000 MHz in a frequency field. Units are refused
    // elsewhere, and "abc" and "12.5xyz" are refused in every field. " 30 " is read with its
    // spaces ignored, and "1e3" is 1000.
    const Typed typed[] = {{"500 kHz", 0.5, std::nullopt},
                           {"1 GHz", 1000.0, std::nullopt},
                           {"abc", std::nullopt, std::nullopt},
                           {" 30 ", 30.0, 30.0},
                           {"1e3", 1000.0, 1000.0},
                           {"12.5xyz", std::nullopt, std::nullopt}};
    for (const Field& field : fields) {
        ChooseOption(field.page);
        for (const Typed& entry : typed) {
            SCOPED_TRACE(std::string(field.name) + ": \"" + entry.text + "\"");
            field.keep();
            const std::pair<double, double> kept = field.stored();
            // The partner field is typed first, so the limit functions get the partner's value,
            // for example -50 for Amplitude Max.
            Type(field.other, QString::number(field.otherValue));
            Type(field.id, entry.text);
            const size_t boxes = prompt->Requests().size();
            ClickGround();
            // Frequency fields take the frequency reading. Level, threshold and count fields take
            // the other reading.
            const std::optional<double> read = field.kind == Kind::Frequency ? entry.frequency : entry.other;
            if (read) {
                const std::pair<double, double> expected = field.expect(*read);
                const std::pair<double, double> stored = field.stored();
                EXPECT_FLOAT_EQ(stored.first, expected.first);
                EXPECT_FLOAT_EQ(stored.second, expected.second);
                EXPECT_EQ(prompt->Requests().size(), boxes);
                continue;
            }
            // After a refusal both values of the pair still equal what keep() set.
            EXPECT_EQ(field.stored(), kept) << "nothing is stored from a refused field";
            ASSERT_EQ(prompt->Requests().size(), boxes + 1);
            const std::string box = prompt->Requests().back().text;
            EXPECT_NE(box.find(std::string(field.name) + " "), std::string::npos) << box;
            // The box must either say the text is not a number or name the field's unit. The
            // threshold is read in dB, while the amplitude fields use dBuV, the unit checked
            // above.
            const char* unit = field.kind == Kind::Frequency        ? "is read in MHz:"
                               : field.kind == Kind::Count          ? "must be a number alone"
                               : field.id == Panel_::kThresholdEdit ? "is read in dB:"
                                                                    : "is read in dBuV:";
            EXPECT_TRUE(box.find("is not a number") != std::string::npos ||
                        box.find(unit) != std::string::npos)
                << box;
            // After a refusal the field no longer shows the refused text.
            EXPECT_NE(Edit(field.id)->text().toStdString(), entry.text);
        }
    }
}

} // namespace
} // namespace orv
