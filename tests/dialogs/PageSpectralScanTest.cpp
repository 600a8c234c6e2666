// The "Spectral Scan" page of a node's settings sheet on the offscreen platform, driven with key and
// mouse events: what it shows of the node's options, its arrows and check boxes, its three checks,
// what Apply writes and posts, and its controls during a scan.

#include "analyzers/CInstrumentInfo.h"
#include "core/QScanOptions.h"
#include "core/QSmallOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "dialogs/CPageSpectralScan.h"
#include "dialogs/CSpinButtonCtrl.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "tests/dialogs/support/ScanPageFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

using testing::Click;
using testing::PickEntry;
using testing::ScopedProbeType;
using testing::TypeInto;
using Page = CPageSpectralScan;

// Fixture for the spectral page: Open always asks OpenPage for index 0, so each call shows this
// page first for any node kind, while the spatial fixture picks index 2 for kinds 2001 and 2007.
class SpectralPageTest : public testing::ScanPageFixture<Page> {
protected:
    // Opens the node's sheet on the spectral page.
    Page& Open(QNodeMediator& node) { return OpenPage(node, 0); }
};

// Kind 2003 gets the spectral page; RBW and Measure Peaks are not set here, so the 120 KHz
// selection and the checked Measure Peaks box come from the options' defaults.
TEST_F(SpectralPageTest, FillsItsControlsFromTheOptions) {
    auto node = MakeNode(2003);
    QScanOptions& scan = *node->GetScanOptions();
    scan.SetStartFrequency(150.5F);
    scan.SetStopFrequency(1000.0F);
    scan.SetReferenceLevel(-7.25F);
    scan.SetMaxPeaks(12);
    scan.SetPeakHold(true);
    scan.SetDcCoupled(true);
    Page& page = Open(*node);

    // Numbers are shown with three decimals and padded with blanks to eight characters: "150.500 "
    // gains one blank, while "1000.000" already fills the width and gains none.
    EXPECT_EQ(Edit(page, Page::kStartEdit).text(), "150.500 ");
    EXPECT_EQ(Edit(page, Page::kStopEdit).text(), "1000.000");
    EXPECT_EQ(Edit(page, Page::kReferenceEdit).text(), "-7.250  ");
    EXPECT_EQ(Edit(page, Page::kMaxPeaksEdit).text(), "12");
    EXPECT_TRUE(Control<QCheckBox>(page, Page::kPeakHold).isChecked());
    EXPECT_TRUE(Control<QCheckBox>(page, Page::kDcCoupled).isChecked());
    EXPECT_TRUE(Control<QCheckBox>(page, Page::kMeasurePeaks).isChecked());
    EXPECT_EQ(Control<QComboBox>(page, Page::kRbwList).count(), 15);
    EXPECT_EQ(Control<QComboBox>(page, Page::kRbwList).currentText(), "120 KHz");
    for (const int hidden :
         {Page::kSweepsList, Page::kSweepsLabel, Page::kSweepsEdit, Page::kUseSameView, Page::kInterleaved,
          Page::kAveragingEdit, Page::kAveragingLabel, Page::kAveragingSpin, Page::kAveraging}) {
        EXPECT_FALSE(page.GetControl(hidden)->isVisible()) << hidden;
    }
    for (const int shown : {Page::kReplaceData, Page::kLevelList, Page::kLevelLabel, Page::kReferenceUnit}) {
        EXPECT_TRUE(page.GetControl(shown)->isVisible()) << shown;
    }
    // Filling the controls must not mark the page modified, or Apply would be enabled before the
    // user typed anything.
    EXPECT_FALSE(sheet->GetButton(CNodeOptionsSheet::kApplyId)->isEnabled()) << "filling changes nothing";

    // "Replace Data" is not offered where a run replaces nothing; the level list only for scan kinds.
    struct Row {
        uint16_t kind;
        bool replaceData;
        bool levels;
    };
    // Each row gives a node kind, whether it shows Replace Data, and whether it shows the level
    // list and its label; 2014 hides all three, 2005 and 2029 hide only Replace Data.
    for (const Row& row : {Row{2005, false, true}, Row{2029, false, true}, Row{2014, false, false},
                           Row{2001, true, true}, Row{2007, true, true}}) {
        auto other = MakeNode(row.kind);
        Page& otherPage = Open(*other);
        EXPECT_EQ(otherPage.GetControl(Page::kReplaceData)->isVisible(), row.replaceData) << row.kind;
        EXPECT_EQ(otherPage.GetControl(Page::kLevelList)->isVisible(), row.levels) << row.kind;
        EXPECT_EQ(otherPage.GetControl(Page::kLevelLabel)->isVisible(), row.levels) << row.kind;
    }
}

// Every row must raise exactly one Error prompt with only an OK button and leave all four stored
// values as they were, so a refusal in one field also blocks the valid fields typed beside it.
TEST_F(SpectralPageTest, RefusalsTellTheUserAndWriteNothing) {
    struct Row {
        const char* start;
        const char* stop;
        const char* peaks;
        const char* text;
    };
    // A zero frequency gets the negative-value text, so zero counts as refused along with values
    // below it; "500 kHz" becomes 0.5 MHz, below the start of 100, and "1 GHz" becomes 1000 MHz,
    // above the stop of 900, so both fail the start-below-stop check.
    const Row rows[] = {
        {"0", "200", "2", Page::kNegativeFrequencyText},
        {"100", "-1", "2", Page::kNegativeFrequencyText},
        // A frequency typed in kHz or GHz is that frequency (0.5 and 1000 MHz), never 500 or 1 MHz;
        // any other text after the number is refused, naming the field and its unit.
        {"100", "500 kHz", "2", Page::kStartNotBelowStopText},
        {"1 GHz", "900", "2", Page::kStartNotBelowStopText},
        {"100", "200 dBuV", "2",
         "The Stop Frequency is read in MHz: type the number alone or followed by Hz, kHz, MHz or GHz."},
        {"100", "200", "2 peaks",
         "The Maximum Number Of Peaks must be a number alone, with no text after it."},
        {"abc", "200", "2", "The value of the Start Frequency is not a number."},
        {"nan", "200", "2", "The value of the Start Frequency is not a number."},
        {"100", "", "2", "The value of the Stop Frequency is not a number."},
        {"150", "150", "2", Page::kStartNotBelowStopText},
        {"300", "200", "2", Page::kStartNotBelowStopText},
        {"100", "200", "-1", Page::kNegativePeaksText},
        {"100", "200", "70000", Page::kTooManyPeaksText},
    };
    auto node = MakeNode(2003);
    node->GetScanOptions()->SetStartFrequency(10.0F);
    node->GetScanOptions()->SetStopFrequency(110.0F);
    Page& page = Open(*node);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.start << " - " << row.stop << ", " << row.peaks);
        TypeInto(Edit(page, Page::kStartEdit), row.start);
        TypeInto(Edit(page, Page::kStopEdit), row.stop);
        TypeInto(Edit(page, Page::kMaxPeaksEdit), row.peaks);
        // The reference level is typed as 33 in every row, so a refusal is proven to write nothing
        // at all; it stays at 50, the value the new node already had.
        TypeInto(Edit(page, Page::kReferenceEdit), "33");
        // The prompt count is taken before each Apply, so every row checks exactly one new prompt,
        // however many the earlier rows raised.
        const size_t asked = prompt->Requests().size();
        PressApply();
        ASSERT_EQ(prompt->Requests().size(), asked + 1);
        EXPECT_EQ(prompt->Requests().back().text, row.text);
        EXPECT_EQ(prompt->Requests().back().caption, "Error");
        EXPECT_EQ(prompt->Requests().back().buttons, PromptButtons::Ok);
        const QScanOptions& scan = *node->GetScanOptions();
        EXPECT_EQ(scan.GetStartFrequency(), 10.0F);
        EXPECT_EQ(scan.GetStopFrequency(), 110.0F);
        EXPECT_EQ(scan.GetMaxPeaks(), 2);
        EXPECT_EQ(scan.GetReferenceLevel(), 50.0F);
        EXPECT_TRUE(sheet->GetButton(CNodeOptionsSheet::kApplyId)->isEnabled());
    }
    // No row reached the options, so no window message was posted.
    EXPECT_TRUE(WindowMessages().empty());

    // Blanks around a number and an exponent read as the number in the field's unit.
    TypeInto(Edit(page, Page::kStartEdit), " 30 ");
    // "1e3" reads as 1000 MHz; the peak count is typed again because the last row left 70000 in
    // the field.
    TypeInto(Edit(page, Page::kStopEdit), "1e3");
    TypeInto(Edit(page, Page::kMaxPeaksEdit), "2");
    PressApply();
    EXPECT_EQ(node->GetScanOptions()->GetStartFrequency(), 30.0F);
    EXPECT_EQ(node->GetScanOptions()->GetStopFrequency(), 1000.0F);

    // A peak count with a fraction is cut toward zero.
    TypeInto(Edit(page, Page::kStartEdit), "100");
    TypeInto(Edit(page, Page::kStopEdit), "200");
    // 2.9 is cut to 2, not rounded to 3; 65535 is then taken whole while 70000 in the table was
    // refused as too many.
    TypeInto(Edit(page, Page::kMaxPeaksEdit), "2.9");
    PressApply();
    EXPECT_EQ(node->GetScanOptions()->GetMaxPeaks(), 2);
    TypeInto(Edit(page, Page::kMaxPeaksEdit), "65535");
    PressApply();
    EXPECT_EQ(node->GetScanOptions()->GetMaxPeaks(), 65535);
    EXPECT_EQ(node->GetScanOptions()->GetStartFrequency(), 100.0F);
    EXPECT_EQ(node->GetScanOptions()->GetStopFrequency(), 200.0F);
}

// The stored 0.2 MHz matches no entry in the list, so the list shows no selection (index -1), yet
// Apply must not overwrite the stored bandwidth.
TEST_F(SpectralPageTest, ABandwidthOutsideTheListIsKeptUntilTheUserPicksOne) {
    auto node = MakeNode(2003);
    node->GetScanOptions()->SetStartFrequency(10.0F);
    node->GetScanOptions()->SetRBW(0.2F);
    Page& page = Open(*node);
    auto& rbw = Control<QComboBox>(page, Page::kRbwList);
    EXPECT_EQ(rbw.currentIndex(), -1);

    // The frequency arrows step by the stored bandwidth meanwhile.
    Spin(page, Page::kStartSpin, true);
    EXPECT_EQ(Edit(page, Page::kStartEdit).text(), "10.200  ");
    PressApply();
    EXPECT_EQ(node->GetScanOptions()->GetRBW(), 0.2F);
    EXPECT_EQ(node->GetScanOptions()->GetStartFrequency(), 10.2F);

    // Index 11 is the 1 MHz entry; choosing it marks the page modified and Apply then stores 1.0.
    PickEntry(rbw, 11);
    EXPECT_EQ(rbw.currentText(), "1 MHz");
    EXPECT_TRUE(sheet->GetButton(CNodeOptionsSheet::kApplyId)->isEnabled());
    PressApply();
    EXPECT_EQ(node->GetScanOptions()->GetRBW(), 1.0F);
}

// No bandwidth is set, so the steps use the default 0.12 MHz: start 10 + 0.12 = 10.120 and stop
// 110 - 0.12 = 109.880.
TEST_F(SpectralPageTest, TheArrowsStepTheFrequenciesByTheBandwidthAndTheLevelDownToZero) {
    auto node = MakeNode(2003);
    node->GetScanOptions()->SetStartFrequency(10.0F);
    node->GetScanOptions()->SetStopFrequency(110.0F);
    Page& page = Open(*node);
    struct Step {
        int spin;
        bool up;
        int edit;
        const char* text;
    };
    const Step steps[] = {
        {Page::kStartSpin, true, Page::kStartEdit, "10.120  "},
        {Page::kStopSpin, false, Page::kStopEdit, "109.880 "},
    };
    for (const Step& step : steps) {
        Spin(page, step.spin, step.up);
        EXPECT_EQ(Edit(page, step.edit).text(), step.text);
    }
    EXPECT_TRUE(sheet->GetButton(CNodeOptionsSheet::kApplyId)->isEnabled());
    // No lower bound for the frequencies.
    TypeInto(Edit(page, Page::kStartEdit), "0.1");
    Spin(page, Page::kStartSpin, false);
    EXPECT_EQ(Edit(page, Page::kStartEdit).text(), "-0.020  ");

    // The reference level steps by 1 and stops at 0: 1.5 goes to 0.5, then 0.0, and a third step
    // down stays at 0.0, after which one step up gives 1.000.
    TypeInto(Edit(page, Page::kReferenceEdit), "1.5");
    for (const char* expected : {"0.500   ", "0.000   ", "0.000   "}) {
        Spin(page, Page::kReferenceSpin, false);
        EXPECT_EQ(Edit(page, Page::kReferenceEdit).text(), expected);
    }
    Spin(page, Page::kReferenceSpin, true);
    EXPECT_EQ(Edit(page, Page::kReferenceEdit).text(), "1.000   ");

    // The arrows read the field as Apply does: a frequency in GHz steps from its MHz, and text that
    // is no number is left for the user to correct, never stepped from 0 or from its leading digits.
    struct Typed {
        int spin;
        int edit;
        const char* typed;
        const char* text;
    };
    // A frequency in GHz or kHz is turned into MHz before the step: 1000 + 0.12 and 0.5 + 0.12;
    // the reference field takes "dBuV" but not "MHz", and text it cannot read is left as typed.
    for (const Typed& row : {Typed{Page::kStartSpin, Page::kStartEdit, "1 GHz", "1000.120"},
                             Typed{Page::kStartSpin, Page::kStartEdit, "500 kHz", "0.620   "},
                             Typed{Page::kStartSpin, Page::kStartEdit, "abc", "abc"},
                             Typed{Page::kStopSpin, Page::kStopEdit, "12.5xyz", "12.5xyz"},
                             Typed{Page::kReferenceSpin, Page::kReferenceEdit, "20 dBuV", "21.000  "},
                             Typed{Page::kReferenceSpin, Page::kReferenceEdit, "20 MHz", "20 MHz"}}) {
        SCOPED_TRACE(row.typed);
        TypeInto(Edit(page, row.edit), row.typed);
        Spin(page, row.spin, true);
        EXPECT_EQ(Edit(page, row.edit).text(), row.text);
    }
}

// Each row: scanner, node kind, stored level, how many levels are offered, and which one is
// selected; a stored level beyond the offered ones, such as 5 with three offered, falls back to
// the first.
TEST_F(SpectralPageTest, LevelListFollowsTheScannerAndTheNodeKind) {
    struct Row {
        eProbeType probe;
        uint16_t kind;
        uint8_t stored;
        int count;
        int selected;
    };
    const Row rows[] = {
        {eProbeType::RobotArm, 2005, 5, 3, 0},
        {eProbeType::RobotArm, 2005, 2, 3, 2},
        {eProbeType::RobotArm, 2001, 1, 3, 1},
        {eProbeType::RobotArm, 2003, 2, 1, 0},
        {eProbeType::ExternalAdapter, 2003, 2, 1, 0},
        // No hand-held probe client is connected to the program's pipe.
        {eProbeType::RobotArm, 2029, 1, 1, 0},
        {eProbeType::UsbScannerBoard, 2005, 3, 1, 0},
        {eProbeType::NoScanner, 2005, 3, 1, 0},
        // An adapter that is not attached (or has no motors) offers the first level only.
        {eProbeType::ExternalAdapter, 2005, 4, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(row.probe) << ", " << row.kind << ", " << int(row.stored));
        ScopedProbeType type(row.probe);
        auto node = MakeNode(row.kind);
        node->GetScanOptions()->SetControlLevel(row.stored);
        Page& page = Open(*node);
        auto& levels = Control<QComboBox>(page, Page::kLevelList);
        ASSERT_EQ(levels.count(), row.count);
        EXPECT_EQ(levels.itemText(0), "Level 1 - 7.50 mm");
        EXPECT_EQ(levels.currentIndex(), row.selected);
        PressApply();
    }
    // Picking the third level of the arm stores its number.
    ScopedProbeType arm(eProbeType::RobotArm);
    auto node = MakeNode(2005);
    Page& page = Open(*node);
    PickEntry(Control<QComboBox>(page, Page::kLevelList), 2);
    EXPECT_EQ(Control<QComboBox>(page, Page::kLevelList).currentText(), "Level 3 - 1.875 mm");
    PressApply();
    EXPECT_EQ(node->GetScanOptions()->GetControlLevel(), 2);
}

// The stored averaging flag checks its box on open, even though the box is hidden for this kind.
TEST_F(SpectralPageTest, PeakHoldAndAveragingExcludeEachOtherAndDcCouplingWarns) {
    auto node = MakeNode(2003);
    node->GetScanOptions()->SetAveraging(true);
    Page& page = Open(*node);
    auto& peakHold = Control<QCheckBox>(page, Page::kPeakHold);
    auto& averaging = Control<QCheckBox>(page, Page::kAveraging);
    EXPECT_TRUE(averaging.isChecked());
    // Checking peak hold clears averaging at once, before any Apply.
    Click(peakHold);
    EXPECT_TRUE(peakHold.isChecked());
    EXPECT_FALSE(averaging.isChecked());
    // The averaging box is hidden; a click on it (as the keyboard gives) still has its rule.
    averaging.click();
    EXPECT_TRUE(averaging.isChecked());
    EXPECT_FALSE(peakHold.isChecked());
    // Peak hold is checked again so that Apply stores peak hold on and averaging off.
    Click(peakHold);
    PressApply();
    EXPECT_TRUE(node->GetScanOptions()->IsPeakHold());
    EXPECT_FALSE(node->GetScanOptions()->IsAveraging());

    auto& dc = Control<QCheckBox>(page, Page::kDcCoupled);
    // Only switching DC coupling on gives the warning: one Confirmation with a warning icon and
    // only an OK button.
    Click(dc);
    ASSERT_EQ(prompt->Requests().size(), 1U);
    const PromptRequest warning = prompt->Requests()[0];
    EXPECT_EQ(warning.caption, "Confirmation");
    EXPECT_EQ(warning.icon, PromptIcon::Warning);
    EXPECT_EQ(warning.buttons, PromptButtons::Ok);
    const std::string expected =
        "You are going to activate DC Coupled Mode for the next scan. The input circuitry of your analyzer "
        "can "
        "be damaged by applying signals that exceed the safe input level. Make a scan without DC Coupled "
        "mode "
        "first and check that the input levels are below the safe level of your analyzer. Refer to the "
        "analyzer\x92s data sheet for more details regarding the maximum safe input level. Also "
        "check "
        "the data sheet to determine the available frequency ranges for this feature. ";
    // The spectral page keeps the trailing blank of the warning text, while the spatial page's
    // version ends at the full stop.
    EXPECT_EQ(warning.text, expected);
    // The OK-only warning cannot undo the click, so the box stays checked.
    EXPECT_TRUE(dc.isChecked()) << "the box changes nothing";
    Click(dc);
    EXPECT_EQ(prompt->Requests().size(), 1U) << "no warning when it is switched off";
}

// The bucket list stands for selections made for the old range; it must outlive an Apply that
// leaves range, bandwidth and level unchanged, and be emptied by one that changes any of them.
TEST_F(SpectralPageTest, ApplyWritesEveryFieldMarksTheProjectAndDropsOldSelectionsOnARangeChange) {
    auto node = MakeNode(2005);
    QFrequencyBucketList buckets;
    buckets.Insert(4);
    node->GetSSSpectralViewOptions()->SetFrequencyBuckets(buckets);
    node->GetSpectralDisplayOptions()->SetUsesNodeSettings(true);
    {
        ScopedProbeType arm(eProbeType::RobotArm);
        Page& page = Open(*node);
        TypeInto(Edit(page, Page::kMaxPeaksEdit), "7");
        TypeInto(Edit(page, Page::kReferenceEdit), "66.5");
        Click(Control<QCheckBox>(page, Page::kPeakHold));
        Click(Control<QCheckBox>(page, Page::kMeasurePeaks));
        Click(Control<QCheckBox>(page, Page::kDcCoupled));
        PressApply();
    }
    const QScanOptions& scan = *node->GetScanOptions();
    EXPECT_EQ(scan.GetMaxPeaks(), 7);
    EXPECT_EQ(scan.GetReferenceLevel(), 66.5F);
    EXPECT_TRUE(scan.IsPeakHold());
    EXPECT_FALSE(scan.IsMeasurePeaks());
    EXPECT_TRUE(scan.IsDcCoupled());
    // Kind 2005 hides Replace Data, so Apply leaves the stored flag as it was instead of reading
    // the hidden box.
    EXPECT_TRUE(scan.IsReplaceDataContinuous()) << "hidden for this kind, so kept as it was";
    EXPECT_EQ(scan.GetSweepsPerCell(), 1U);
    EXPECT_TRUE(node->GetSpectralDisplayOptions()->UsesNodeSettings());
    // One Apply posts exactly one message, the project-modified one.
    EXPECT_EQ(WindowMessages(), std::vector<uint32_t>{NodeMessage::kProjectModified});
    // Neither range, bandwidth nor level changed: the picked buckets stay.
    EXPECT_FALSE(node->GetSSSpectralViewOptions()->GetFrequencyBuckets().IsEmpty());

    Page& page = Open(*node);
    // Changing only the stop frequency counts as a range change: a second message is posted and
    // the buckets are emptied.
    TypeInto(Edit(page, Page::kStopEdit), "120");
    PressApply();
    EXPECT_EQ(scan.GetStopFrequency(), 120.0F);
    EXPECT_EQ(WindowMessages().size(), 2U);
    EXPECT_TRUE(node->GetSSSpectralViewOptions()->GetFrequencyBuckets().IsEmpty());
}

TEST_F(SpectralPageTest, DuringAScanTheControlsWaitForItsEndOnTheUserInterfaceThread) {
    // The amplitude page is a recording one here, which notes the thread its re-enabling ran on.
    factory.makePage = [this](QSettingsPageKind kind, QNodeMediator& mediator,
                              uint16_t scanKind) -> std::unique_ptr<QSettingsPage> {
        if (kind == QSettingsPageKind::SpectralScan) {
            return std::make_unique<Page>(mediator);
        }
        auto page = std::make_unique<testing::RecordingPage>(kind, scanKind, nullptr);
        factory.recordingPages.push_back(page.get());
        return page;
    };
    auto node = MakeNode(2003);
    node->SetScanInProgress(true);
    Page& page = Open(*node);
    const int settings[] = {Page::kStartEdit,     Page::kStopEdit,    Page::kRbwList,
                            Page::kReferenceEdit, Page::kPeakHold,    Page::kReplaceData,
                            Page::kStartSpin,     Page::kStopSpin,    Page::kReferenceSpin,
                            Page::kMeasurePeaks,  Page::kMaxPeaksEdit};
    for (const int id : settings) {
        EXPECT_FALSE(page.GetControl(id)->isEnabled()) << id;
    }
    // DC coupling stays enabled during a scan while every control listed above is disabled.
    EXPECT_TRUE(page.GetControl(Page::kDcCoupled)->isEnabled());
    // The amplitude page (a recording one) is shown too; the probes page never.
    ASSERT_TRUE(sheet->SetActivePage(2));
    ASSERT_EQ(factory.recordingPages.size(), 3U);
    testing::RecordingPage& amplitude = *factory.recordingPages[1];
    ASSERT_EQ(amplitude.GetKind(), QSettingsPageKind::AmplitudeAdjust);

    // The controller reports the end on a thread of its own.
    std::thread controllerThread([&] { node->SetScanInProgress(false); });
    controllerThread.join();
    EXPECT_FALSE(page.GetControl(Page::kStartEdit)->isEnabled());
    EXPECT_TRUE(amplitude.enables.empty());

    // Pump runs the queued work on this thread: every setting is enabled again, and the amplitude
    // page records a single enable, made on the test's own thread.
    thread.Pump();
    for (const int id : settings) {
        EXPECT_TRUE(page.GetControl(id)->isEnabled()) << id;
    }
    EXPECT_EQ(amplitude.enables, std::vector<bool>{true});
    EXPECT_EQ(amplitude.enableThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_TRUE(factory.recordingPages[0]->enables.empty()) << "the probes page has no window";
}

} // namespace
} // namespace orv
