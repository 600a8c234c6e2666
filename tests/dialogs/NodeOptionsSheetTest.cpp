// The node settings sheet on the offscreen platform: the pages each node kind gets, the caption,
// the sheet kept while its window lives, the buttons' work over the pages, and every number field of
// the pages and dialogs read by the one reader of typed numbers.

#include "app/controls/CTabCtrlPropertySheet.h"
#include "core/QAttenuatorOptions.h"
#include "core/QProbeScanPattern.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScanOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "dialogs/CDlgProbeHeight.h"
#include "dialogs/CDlgSetupDriverParameters.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPageAmplitudeAdjust.h"
#include "dialogs/CPageNodeDescription.h"
#include "dialogs/CPagePreferenceSpectralDisplay.h"
#include "dialogs/CPageReportGenerator.h"
#include "dialogs/CPageScanProbes.h"
#include "dialogs/CPageSpatialScan.h"
#include "dialogs/CPageSpectralScan.h"
#include "dialogs/CPageSpectralSpatialDefineScripting.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "dialogs/PageControls.h"
#include "engine/SetupScan.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/dialogs/support/SheetTestSupport.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

using testing::ChildNodeContainer;
using testing::Click;
using testing::RecordingPage;
using testing::TypeInto;

class NodeOptionsSheetTest : public testing::SheetFixture {
protected:
    NodeOptionsSheetTest() {
        // Every page records, so that the table shows the kinds and the order alone.
        factory.makePage = [this](QSettingsPageKind kind, QNodeMediator& /*mediator*/, uint16_t scanKind) {
            auto page = std::make_unique<RecordingPage>(kind, scanKind, &log);
            pages.push_back(page.get());
            return page;
        };
    }

    static std::string Tabs(CNodeOptionsSheet& sheet) {
        std::string tabs;
        for (int i = 0; i < sheet.GetTabCtrl().count(); ++i) {
            tabs += (i == 0 ? "" : ", ") + sheet.GetTabCtrl().tabText(i).toStdString();
        }
        return tabs;
    }

    std::vector<std::string> log;
    std::vector<RecordingPage*> pages;
};

TEST_F(NodeOptionsSheetTest, PagesByNodeKindAndParents) {
    const std::string scan4 = "Spatial, Probes 2004, Amplitude, Description";
    struct Row {
        uint16_t kind;
        uint16_t parent;
        uint16_t grandparent;
        std::string tabs;
    };
    std::vector<Row> rows;
    for (uint16_t kind = 2000; kind <= 2033; ++kind) {
        std::string tabs;
        switch (kind) {
        case 2000:
            tabs = "Analyzer, Scanner Type, Spectral Display";
            break;
        case 2001:
        case 2007:
            tabs = "Spectral, Probes 2003, Spatial, Probes 2004, Amplitude, Description";
            break;
        case 2003:
            tabs = "Spectral, Probes 2003, Amplitude, Description";
            break;
        case 2004:
            tabs = scan4;
            break;
        case 2005:
        case 2029:
            tabs = "Spectral, Probes " + std::to_string(kind) + ", Amplitude, Description";
            break;
        case 2014:
            tabs = "Spectral, Probes 2014, Scripting, Amplitude, Description";
            break;
        case 2017:
            tabs = "Report, Description";
            break;
        case 2010:
        case 2011:
        case 2012:
        case 2030:
        case 2033:
            tabs = "Description";
            break;
        default:
            break;
        }
        rows.push_back({kind, 0, 0, tabs});
    }
    rows.push_back({2040, 0, 0, ""});
    // A Spatial node under a Spectral/Spatial node that a scripting node made, and under one the
    // user added; scripted Spectral/Spatial and Handheld Probe nodes.
    rows.push_back({2004, 2005, 2014, "Description"});
    rows.push_back({2004, 2005, 2007, scan4});
    rows.push_back({2005, 2014, 0, "Probes 2005"});
    rows.push_back({2029, 2014, 0, "Probes 2005"});

    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.kind << " under " << row.parent << "/" << row.grandparent);
        test::TestMediator grandparent(row.grandparent);
        test::TestMediator parent(row.parent);
        parent.SetParentMediator(row.grandparent != 0 ? &grandparent : nullptr);
        test::TestMediator node(row.kind, "Board A");
        node.SetParentMediator(row.parent != 0 ? &parent : nullptr);
        node.SetViewFactory(&factory);
        pages.clear();
        auto* sheet = dynamic_cast<CNodeOptionsSheet*>(node.OpenNodeSettings());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(Tabs(*sheet), row.tabs);
        EXPECT_EQ(sheet->GetPageCount(), static_cast<int>(pages.size()));
        EXPECT_EQ(sheet->GetNodeMediator(), &node);
        for (RecordingPage* page : pages) {
            EXPECT_EQ(page->GetSheet(), sheet);
        }
        node.DestroyNodeSettings();
    }
}

TEST_F(NodeOptionsSheetTest, CaptionsAndTheSheetKeptWhileItsWindowLives) {
    for (const auto& [name, caption] : std::vector<std::pair<std::string, std::string>>{
             {"PREFERENCE123", "Preferences"},
             {"Preference123", "Preferences"},
             {"Preference1234", "Node Settings - Preference1234"},
             {"Board \xE9", "Node Settings - Board \xC3\xA9"}}) {
        auto node = MakeNode(2003, nullptr, name);
        CNodeOptionsSheet* sheet = OpenSheet(*node);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle().toStdString(), caption);
    }

    auto node = MakeNode(2003);
    CNodeOptionsSheet* first = OpenSheet(*node, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->GetActivePage()->GetCaption().toStdString(), "Amplitude");
    const size_t made = factory.sheets.size();
    EXPECT_EQ(node->OpenNodeSettings(), first);
    EXPECT_EQ(factory.sheets.size(), made);

    Click(*first->GetButton(CNodeOptionsSheet::kCancelId));
    EXPECT_FALSE(first->HasWindow());
    EXPECT_FALSE(first->isVisible());
    auto* second = dynamic_cast<CNodeOptionsSheet*>(node->OpenNodeSettings());
    EXPECT_EQ(factory.sheets.size(), made + 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, factory.sheets.back());
    EXPECT_EQ(second->GetPageCount(), 4);
}

TEST_F(NodeOptionsSheetTest, ButtonsWorkOverThePagesTheUserHasShown) {
    auto node = MakeNode(2001);
    CNodeOptionsSheet* sheet = OpenSheet(*node);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(pages.size(), 6U);
    EXPECT_EQ(log, (std::vector<std::string>{"init Spectral", "active Spectral"}));
    QPushButton& apply = *sheet->GetButton(CNodeOptionsSheet::kApplyId);
    EXPECT_FALSE(apply.isEnabled());

    // The user goes to the third page by its tab; the pages between are never made.
    log.clear();
    QTest::mouseClick(&sheet->GetTabCtrl(), Qt::LeftButton, Qt::NoModifier,
                      sheet->GetTabCtrl().tabRect(2).center());
    EXPECT_EQ(log, (std::vector<std::string>{"kill Spectral", "init Spatial", "active Spatial"}));
    EXPECT_FALSE(pages[1]->HasWindow());

    pages[2]->SetModified();
    EXPECT_TRUE(apply.isEnabled());

    // A page that refuses its Apply keeps the sheet open on it; nothing after it is applied.
    pages[0]->applyAnswer = false;
    log.clear();
    Click(apply);
    EXPECT_EQ(log, (std::vector<std::string>{"kill Spatial", "apply Spectral", "active Spectral"}));
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_TRUE(apply.isEnabled());

    // Both shown pages are applied in page order, then Apply goes out.
    pages[0]->applyAnswer = true;
    log.clear();
    Click(apply);
    EXPECT_EQ(log, (std::vector<std::string>{"kill Spectral", "apply Spectral", "apply Spatial"}));
    EXPECT_FALSE(apply.isEnabled());
    EXPECT_TRUE(sheet->HasWindow());

    // A page that will not be left keeps the user on it.
    pages[0]->killAnswer = false;
    log.clear();
    QTest::mouseClick(&sheet->GetTabCtrl(), Qt::LeftButton, Qt::NoModifier,
                      sheet->GetTabCtrl().tabRect(4).center());
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_EQ(sheet->GetTabCtrl().currentIndex(), 0);
    EXPECT_FALSE(pages[4]->HasWindow());
    pages[0]->killAnswer = true;

    // Cancel commits nothing.
    pages[0]->SetModified();
    log.clear();
    Click(*sheet->GetButton(CNodeOptionsSheet::kCancelId));
    EXPECT_EQ(log, (std::vector<std::string>{"cancel Spectral", "cancel Spatial"}));
    EXPECT_FALSE(sheet->HasWindow());

    // OK applies and closes.
    sheet = OpenSheet(*node);
    log.clear();
    Click(*sheet->GetButton(CNodeOptionsSheet::kOkId));
    EXPECT_EQ(log, (std::vector<std::string>{"kill Spectral", "apply Spectral"}));
    EXPECT_FALSE(sheet->HasWindow());
}

TEST_F(NodeOptionsSheetTest, ThePageMakerHasThePagesBuiltSoFar) {
    factory.makePage = nullptr;
    test::TestMediator node(2003, "Board A");
    EXPECT_NE(dynamic_cast<CPageSpectralScan*>(
                  CSettingsSheetMaker::MakePage(QSettingsPageKind::SpectralScan, node, 0).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CPageAmplitudeAdjust*>(
                  CSettingsSheetMaker::MakePage(QSettingsPageKind::AmplitudeAdjust, node, 0).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CPageNodeDescription*>(
                  CSettingsSheetMaker::MakePage(QSettingsPageKind::NodeDescription, node, 0).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CPageReportGenerator*>(
                  CSettingsSheetMaker::MakePage(QSettingsPageKind::ReportGenerator, node, 0).get()),
              nullptr);
}

// Every number field of the settings pages and dialogs, each given the same texts: a frequency
// field takes kHz and GHz converted to its MHz, a time field s, ms and us converted to its unit as
// long as its whole number keeps the value, every other field refuses a unit not its own; letters,
// text after the number, a decimal comma and a number past what the field stores are refused with a
// box naming the field, and the value stored before stays. Each case starts from a fresh node (or
// dialog) whose stored value is kKept.
class NumberFieldTest : public testing::SheetFixture {
protected:
    static constexpr double kKept = 77.0;

    // What a field keeps: a float in MHz, a float in its own unit, a whole count, a whole number of
    // microseconds or of milliseconds.
    enum Kind { Frequency, Level, Count, Microseconds, Milliseconds, kKinds };
    struct Field {
        const char* where;
        const char* name;
        const char* unit;
        Kind kind;
        // Types the text into the field of a fresh window, commits, and gives the value stored.
        std::function<double(const QString&)> enter;
    };

    // The control of the page with the id; an editable list's own edit.
    static QWidget& Control(QWidget& page, int id) {
        auto* control = page.findChild<QWidget*>(PageControlName(id));
        EXPECT_NE(control, nullptr) << id;
        if (auto* list = dynamic_cast<QComboBox*>(control); list != nullptr && list->lineEdit() != nullptr) {
            return *list->lineEdit();
        }
        return *control;
    }
    // As the user types; a field the node's kind hides, or its page disables until a switch is on
    // (the display threshold without compensation), gets the text as it is: Apply reads it all the same.
    static void Type(QWidget& control, const QString& text) {
        if (!control.isVisible() || !control.isEnabled()) {
            dynamic_cast<QLineEdit&>(control).setText(text);
            return;
        }
        TypeInto(control, text);
    }

    // A node of the kind with `prepare` run on it, its sheet opened on the page; `others` gives the
    // page's other fields their texts, then the field gets `text` and the sheet's Apply commits.
    double OnPage(uint16_t kind, int pageIndex, int id, const QString& text,
                  const std::function<void(QNodeMediator&)>& prepare,
                  const std::vector<std::pair<int, QString>>& others,
                  const std::function<double(QNodeMediator&)>& stored, const char* name = "Board A") {
        auto node = MakeNode(kind, nullptr, name);
        node->SetContainer(&container);
        prepare(*node);
        CNodeOptionsSheet* sheet = OpenSheet(*node, pageIndex);
        EXPECT_NE(sheet, nullptr);
        QWidget& page = *sheet->GetActivePage();
        for (const auto& [other, otherText] : others) {
            Type(Control(page, other), otherText);
        }
        Type(Control(page, id), text);
        sheet->PressApply();
        return stored(*node);
    }

    double SpectralPage(int id, const QString& text, const std::vector<std::pair<int, QString>>& others,
                        const std::function<void(QScanOptions&)>& keep,
                        const std::function<double(const QScanOptions&)>& stored) {
        return OnPage(
            2003, 0, id, text, [&](QNodeMediator& node) { keep(*node.GetScanOptions()); }, others,
            [&](QNodeMediator& node) { return stored(*node.GetScanOptions()); });
    }
    double SpatialPage(int id, const QString& text, const std::function<void(QScanOptions&)>& keep,
                       const std::function<double(const QScanOptions&)>& stored) {
        return OnPage(
            2004, 0, id, text, [&](QNodeMediator& node) { keep(*node.GetScanOptions()); }, {},
            [&](QNodeMediator& node) { return stored(*node.GetScanOptions()); });
    }
    double AmplitudePage(bool amplification, const QString& text) {
        auto node = MakeNode(2003);
        node->SetContainer(&container);
        node->GetAttenuatorOptions()->SetValue(static_cast<float>(amplification ? -kKept : kKept));
        CNodeOptionsSheet* sheet = OpenSheet(*node, 2);
        QWidget& page = *sheet->GetActivePage();
        Click(Control(page, amplification ? CPageAmplitudeAdjust::kAmplification
                                          : CPageAmplitudeAdjust::kAttenuation));
        Type(Control(page, amplification ? CPageAmplitudeAdjust::kAmplificationList
                                         : CPageAmplitudeAdjust::kAttenuationList),
             text);
        sheet->PressApply();
        const double value = node->GetAttenuatorOptions()->m_value;
        // A stored -0 is given back as it is, so that its sign is seen.
        return amplification && value != 0.0 ? -value : value;
    }
    // A segment added on the script page: its start or stop, kKept when none was added.
    double ScriptSegment(bool start, const QString& text) {
        ChildNodeContainer children;
        children.make = [&](QNodeMediator& parent, uint16_t kind) {
            return MakeNode(kind, &parent, "child");
        };
        auto node = MakeNode(kTypeSpectralSpatialScriptingModuleNode);
        node->SetContainer(&children);
        CNodeOptionsSheet* sheet = OpenSheet(*node, 2);
        auto& page = dynamic_cast<CPageSpectralSpatialDefineScripting&>(*sheet->GetActivePage());
        Type(Control(page, CPageSpectralSpatialDefineScripting::kStartEdit), start ? text : "0.1");
        Type(Control(page, CPageSpectralSpatialDefineScripting::kStopEdit), start ? "5000" : text);
        dynamic_cast<QComboBox&>(*page.GetControl(CPageSpectralSpatialDefineScripting::kRbwList))
            .setCurrentIndex(0);
        Click(*page.GetControl(CPageSpectralSpatialDefineScripting::kAdd));
        const double value = page.GetSegments().empty() ? kKept
                                                        : (start ? page.GetSegments()[0].m_startFrequency
                                                                 : page.GetSegments()[0].m_stopFrequency);
        node.reset();
        return value;
    }
    double ProbeHeightDialog(const QString& text) {
        CDlgProbeHeight dialog;
        dialog.SetHeight(static_cast<float>(kKept));
        dialog.show();
        Type(*dialog.GetEdit(), text);
        Click(*dialog.findChild<QPushButton*>("1"));
        // A refused height keeps the dialog open.
        EXPECT_EQ(dialog.isVisible(), dialog.result() != QDialog::Accepted);
        return dialog.GetHeight();
    }
    double DriverParameter(QLineEdit& (CDlgSetupDriverParameters::*edit)() const,
                           int32_t (SetupScan::*stored)() const, const QString& text) {
        SetupScan setup;
        setup.SetManualGateLength(static_cast<uint32_t>(kKept));
        setup.SetManualSwitchTime(static_cast<uint32_t>(kKept));
        setup.SetManualSwitchWait(static_cast<uint32_t>(kKept));
        CDlgSetupDriverParameters dialog(setup, {}, nullptr);
        dialog.show();
        Type((dialog.*edit)(), text);
        Click(dialog.GetApplyButton());
        return (setup.*stored)();
    }

    std::vector<Field> Fields() {
        using Spectral = CPageSpectralScan;
        using Spatial = CPageSpatialScan;
        using Probes = CPageScanProbes;
        using Driver = CDlgSetupDriverParameters;
        return {
            {"Spectral Scan page", "Start Frequency", "MHz", Frequency,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kStartEdit, t, {{Spectral::kStopEdit, "5000"}},
                     [](QScanOptions& o) { o.SetStartFrequency(kKept); },
                     [](const QScanOptions& o) { return o.GetStartFrequency(); });
             }},
            {"Spectral Scan page", "Stop Frequency", "MHz", Frequency,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kStopEdit, t, {{Spectral::kStartEdit, "0.1"}},
                     [](QScanOptions& o) { o.SetStopFrequency(kKept); },
                     [](const QScanOptions& o) { return o.GetStopFrequency(); });
             }},
            {"Spectral Scan page", "Reference Level", "dBuV", Level,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kReferenceEdit, t, {}, [](QScanOptions& o) { o.SetReferenceLevel(kKept); },
                     [](const QScanOptions& o) { return o.GetReferenceLevel(); });
             }},
            {"Spectral Scan page", "Maximum Number Of Peaks", "", Count,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kMaxPeaksEdit, t, {}, [](QScanOptions& o) { o.SetMaxPeaks(kKept); },
                     [](const QScanOptions& o) { return o.GetMaxPeaks(); });
             }},
            {"Spectral Scan page", "Sweeps Per Cell", "", Count,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kSweepsEdit, t, {}, [](QScanOptions& o) { o.SetSweepsPerCell(kKept); },
                     [](const QScanOptions& o) { return o.GetSweepsPerCell(); });
             }},
            {"Spatial Scan page", "Center Frequency", "MHz", Frequency,
             [this](const QString& t) {
                 return SpatialPage(
                     Spatial::kCenterEdit, t, [](QScanOptions& o) { o.SetCenterFrequency(kKept); },
                     [](const QScanOptions& o) { return o.GetCenterFrequency(); });
             }},
            {"Spatial Scan page", "Reference Level", "dBuV", Level,
             [this](const QString& t) {
                 return SpatialPage(
                     Spatial::kReferenceEdit, t, [](QScanOptions& o) { o.SetReferenceLevel(kKept); },
                     [](const QScanOptions& o) { return o.GetReferenceLevel(); });
             }},
            {"Spatial Scan page", "Samples Per Second", "", Count,
             [this](const QString& t) {
                 return SpatialPage(
                     Spatial::kSamplesEdit, t, [](QScanOptions& o) { o.SetSamplesPerSecond(kKept); },
                     [](const QScanOptions& o) { return o.GetSamplesPerSecond(); });
             }},
            {"Spatial Scan page", "Sweeps Per Cell", "", Count,
             [this](const QString& t) {
                 return SpatialPage(
                     Spatial::kSweepsEdit, t, [](QScanOptions& o) { o.SetSpatialSweepsPerCell(kKept); },
                     [](const QScanOptions& o) { return o.GetSpatialSweepsPerCell(); });
             }},
            {"Amplitude Adjustment page", "Attenuator Setting", "dB", Level,
             [this](const QString& t) { return AmplitudePage(false, t); }},
            {"Amplitude Adjustment page", "Amplification Setting", "dB", Level,
             [this](const QString& t) { return AmplitudePage(true, t); }},
            {"Define Scripts page", "Start Frequency", "MHz", Frequency,
             [this](const QString& t) { return ScriptSegment(true, t); }},
            {"Define Scripts page", "Stop Frequency", "MHz", Frequency,
             [this](const QString& t) { return ScriptSegment(false, t); }},
            {"Display Options page", "Threshold", "dB", Level,
             [this](const QString& t) {
                 return OnPage(
                     2000, 2, CPagePreferenceSpectralDisplay::kThresholdEdit, t,
                     [](QNodeMediator& n) { n.GetSpectralDisplayOptions()->SetDisplayThreshold(kKept); }, {},
                     [](QNodeMediator& n) { return n.GetSpectralDisplayOptions()->GetDisplayThreshold(); },
                     "Preference123");
             }},
            {"Scan Probes page", "Height", "mm", Level,
             [this](const QString& t) {
                 return OnPage(
                     2004, 1, Probes::kHeightEdit, t,
                     [](QNodeMediator& n) {
                         // No cell on: the height stored is the one typed.
                         n.GetSecondProbePatternOptions()->SetPattern(QProbeScanPattern(29, 42, 0, 40));
                         n.GetSecondProbePatternOptions()->SetMeasurementHeight(kKept);
                     },
                     {},
                     [](QNodeMediator& n) {
                         return n.GetSecondProbePatternOptions()->GetMeasurementHeight();
                     });
             }},
            {"Probe Height dialog", "Height", "mm", Level,
             [this](const QString& t) { return ProbeHeightDialog(t); }},
            {"Driver Parameters dialog", "Gate Length", "us", Microseconds,
             [this](const QString& t) {
                 return DriverParameter(&Driver::GetGateLengthEdit, &SetupScan::GetManualGateLength, t);
             }},
            {"Driver Parameters dialog", "Delay After Switch", "ms", Milliseconds,
             [this](const QString& t) {
                 return DriverParameter(&Driver::GetSwitchDelayEdit, &SetupScan::GetManualSwitchTime, t);
             }},
            {"Driver Parameters dialog", "Delay After Trigger", "ms", Milliseconds,
             [this](const QString& t) {
                 return DriverParameter(&Driver::GetTriggerDelayEdit, &SetupScan::GetManualSwitchWait, t);
             }},
        };
    }

    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall promptInstall{prompt};
    test::FakeNodeContainer container;
};

TEST_F(NumberFieldTest, EveryFieldReadsTheNumberInItsUnitOrRefusesItAndKeepsWhatItHad) {
    // What a kind of field makes of a text: the number stored, or a refusal whose box holds `box`
    // (after the field's name when `named`).
    struct Outcome {
        std::optional<double> stored;
        const char* box = nullptr;
        bool named = true;
    };
    const Outcome alone{std::nullopt, "must be a number alone"};
    const Outcome readIn{std::nullopt, "is read in"};
    const Outcome tooLarge{std::nullopt, "is too large"};
    const Outcome notWhole{std::nullopt, "whole number"};
    const Outcome comma{std::nullopt, "is a point, not a comma: type 99.5 for 99,5."};
    const Outcome smallComma{std::nullopt, "is a point, not a comma: type 1.5 for 1,5."};
    // A comma before three digits is most likely a thousands separator: no example that would store
    // a number a thousand times smaller.
    const Outcome grouped{std::nullopt,
                          "is a point, not a comma, and the number is written without digit grouping."};
    const Outcome lost{std::nullopt, "is kept in whole ms: 0.5 ms would be stored as 0 ms"};
    // The frequency pages' own refusal of a frequency that is not above 0.
    const Outcome notAboveZero{std::nullopt, "negative", false};
    struct Typed {
        const char* text;
        Outcome outcome[kKinds];
    };
    const Typed typed[] = {
        {"500 kHz", {{0.5}, readIn, alone, readIn, readIn}},
        {"1 GHz", {{1000.0}, readIn, alone, readIn, readIn}},
        {"abc",
         {{std::nullopt, "is not a number"},
          {std::nullopt, "is not a number"},
          {std::nullopt, "is not a number"},
          {std::nullopt, "is not a number"},
          {std::nullopt, "is not a number"}}},
        {" 30 ", {{30.0}, {30.0}, {30.0}, {30.0}, {30.0}}},
        {"1e3", {{1000.0}, {1000.0}, {1000.0}, {1000.0}, {1000.0}}},
        {"12.5xyz", {readIn, readIn, alone, readIn, readIn}},
        // A fraction typed in the field's own unit is what a whole field always truncated.
        {"2.9", {{2.9}, {2.9}, {2.0}, {2.0}, {2.0}}},
        // The decimal sign is a point; the refusal says so.
        {"99,5", {comma, comma, comma, comma, comma}},
        {"1,5", {smallComma, smallComma, smallComma, smallComma, smallComma}},
        {"1,000", {grouped, grouped, grouped, grouped, grouped}},
        {"12,500", {grouped, grouped, grouped, grouped, grouped}},
        // A conversion that a whole number of milliseconds would lose is refused; one it keeps is not.
        {"500 us", {readIn, readIn, alone, {500.0}, lost}},
        {"2 s", {readIn, readIn, alone, {2000000.0}, {2000.0}}},
        // Past a float, past a whole field's range: refused, never stored as the largest value.
        {"3.4e39", {tooLarge, tooLarge, notWhole, notWhole, notWhole}},
        {"-0", {notAboveZero, {0.0}, {0.0}, {0.0}, {0.0}}},
    };
    for (const Field& field : Fields()) {
        for (const Typed& entry : typed) {
            SCOPED_TRACE(std::string(field.where) + ", " + field.name + ": \"" + entry.text + "\"");
            const Outcome& expected = entry.outcome[field.kind];
            const size_t boxes = prompt->Requests().size();
            const double stored = field.enter(entry.text);
            const std::vector<PromptRequest> requests = prompt->Requests();
            if (expected.stored) {
                EXPECT_EQ(static_cast<float>(stored), static_cast<float>(*expected.stored));
                EXPECT_FALSE(std::signbit(stored)) << "\"-0\" is 0";
                EXPECT_EQ(requests.size(), boxes) << (requests.empty() ? "" : requests.back().text);
                continue;
            }
            EXPECT_EQ(stored, kKept) << "nothing is stored from a refused field";
            ASSERT_EQ(requests.size(), boxes + 1);
            const std::string& box = requests.back().text;
            EXPECT_NE(box.find(expected.box), std::string::npos) << box;
            if (expected.named) {
                EXPECT_NE(box.find(std::string(field.name) + " "), std::string::npos) << box;
            }
        }
    }
}

// The fields whose unit was named nowhere: the driver parameters' us and ms (where "500" means
// 500 us in one field and 500 ms in the next), the probe height's mm and the display threshold's dB.
// Each unit stands in the edit's row, right of it.
TEST_F(NumberFieldTest, EveryFieldWithAUnitNamesItBesideTheEdit) {
    const auto unitBeside = [](QWidget& edit, const QString& unit) {
        QWidget* window = edit.window();
        const QRect at(edit.mapTo(window, QPoint(0, 0)), edit.size());
        for (QLabel* label : window->findChildren<QLabel*>()) {
            const QRect labelAt(label->mapTo(window, QPoint(0, 0)), label->size());
            if (label->isVisible() && label->text() == unit && labelAt.left() >= at.right() &&
                std::abs(labelAt.center().y() - at.center().y()) < at.height()) {
                return true;
            }
        }
        return false;
    };
    SetupScan setup;
    CDlgSetupDriverParameters driver(setup, {}, nullptr);
    driver.show();
    EXPECT_TRUE(unitBeside(driver.GetGateLengthEdit(), "us"));
    EXPECT_TRUE(unitBeside(driver.GetSwitchDelayEdit(), "ms"));
    EXPECT_TRUE(unitBeside(driver.GetTriggerDelayEdit(), "ms"));
    CDlgProbeHeight height;
    height.show();
    EXPECT_TRUE(unitBeside(*height.GetEdit(), "mm"));
    auto preferences = MakeNode(2000, nullptr, "Preference123");
    CNodeOptionsSheet* sheet = OpenSheet(*preferences, 2);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(
        unitBeside(Control(*sheet->GetActivePage(), CPagePreferenceSpectralDisplay::kThresholdEdit), "dB"));
}

// Typing into any field of any settings page lights the sheet's Apply, as every edit change is a
// change to commit: each page of each node kind that has it, each field the user can type into
// there (line edits, the editable lists' edits, the description's text), on a fresh sheet. The
// script page's two edits are left out: they feed its Add and Modify buttons, whose changes light
// Apply, and Apply commits the segment list, not what stands in them.
TEST_F(NodeOptionsSheetTest, TypingIntoAnyFieldOfAnyPageLightsApply) {
    factory.makePage = nullptr;
    test::FakeNodeContainer container;
    ChildNodeContainer children;
    children.make = [&](QNodeMediator& parent, uint16_t kind) { return MakeNode(kind, &parent, "child"); };
    struct PageRow {
        uint16_t kind;
        const char* name;
        int page;
    };
    std::vector<PageRow> rows;
    for (int page = 0; page < 6; ++page) {
        rows.push_back({2001, "Board A", page});
    }
    for (int page = 0; page < 3; ++page) {
        rows.push_back({2000, "Preference123", page});
    }
    rows.push_back({kTypeSpectralSpatialScriptingModuleNode, "Board A", 2});
    rows.push_back({2017, "Report", 0});
    size_t typedFields = 0;
    for (const PageRow& row : rows) {
        // The fields of the page, by their names; each is then typed into on a sheet of its own.
        std::vector<QString> fields;
        {
            auto node = MakeNode(row.kind, nullptr, row.name);
            node->SetContainer(row.kind == kTypeSpectralSpatialScriptingModuleNode ? &children : &container);
            CNodeOptionsSheet* sheet = OpenSheet(*node, row.page);
            ASSERT_NE(sheet, nullptr);
            QWidget& page = *sheet->GetActivePage();
            for (QWidget* child : page.findChildren<QWidget*>()) {
                const auto* line = dynamic_cast<QLineEdit*>(child);
                const bool typeable = (line != nullptr && !line->isReadOnly()) ||
                                      dynamic_cast<QPlainTextEdit*>(child) != nullptr;
                // A field the page disables until a switch is on (the threshold until compensation,
                // the other amplitude list until its radio) is typed into once the switch is on.
                if (!typeable || !child->isVisibleTo(&page)) {
                    continue;
                }
                const bool scriptInput =
                    row.kind == kTypeSpectralSpatialScriptingModuleNode &&
                    (child == page.findChild<QWidget*>(
                                  PageControlName(CPageSpectralSpatialDefineScripting::kStartEdit)) ||
                     child == page.findChild<QWidget*>(
                                  PageControlName(CPageSpectralSpatialDefineScripting::kStopEdit)));
                if (scriptInput) {
                    continue;
                }
                // An editable list's own edit has no name; the list has.
                QWidget* named = child->objectName().isEmpty() ? child->parentWidget() : child;
                fields.push_back(named->objectName());
            }
            node->DestroyNodeSettings();
        }
        for (const QString& name : fields) {
            SCOPED_TRACE(::testing::Message()
                         << row.kind << " page " << row.page << " field " << name.toStdString());
            auto node = MakeNode(row.kind, nullptr, row.name);
            node->SetContainer(row.kind == kTypeSpectralSpatialScriptingModuleNode ? &children : &container);
            CNodeOptionsSheet* sheet = OpenSheet(*node, row.page);
            ASSERT_NE(sheet, nullptr);
            QPushButton& apply = *sheet->GetButton(CNodeOptionsSheet::kApplyId);
            EXPECT_FALSE(apply.isEnabled()) << "opening changes nothing";
            QWidget* field = sheet->GetActivePage()->findChild<QWidget*>(name);
            ASSERT_NE(field, nullptr);
            if (auto* list = dynamic_cast<QComboBox*>(field);
                list != nullptr && list->lineEdit() != nullptr) {
                field = list->lineEdit();
            }
            for (QWidget* enabling = field; enabling != nullptr && !field->isEnabled();
                 enabling = enabling->parentWidget()) {
                enabling->setEnabled(true);
            }
            field->setFocus();
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClick(field, Qt::Key_1);
            EXPECT_TRUE(apply.isEnabled());
            node->DestroyNodeSettings();
            ++typedFields;
        }
    }
    EXPECT_GE(typedFields, 11U) << "the walk reached the pages' fields";

    // Keys typed before any field was clicked go where the page put the keyboard: into its first
    // field, not onto the page itself, where they lit nothing.
    for (const auto& [page, first] : std::vector<std::pair<int, int>>{{0, CPageSpectralScan::kStartEdit},
                                                                      {2, CPageSpatialScan::kCenterEdit},
                                                                      {5, CPageNodeDescription::kNameEdit}}) {
        SCOPED_TRACE(page);
        auto node = MakeNode(2001);
        node->SetContainer(&container);
        CNodeOptionsSheet* sheet = OpenSheet(*node, page);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->focusWidget(), sheet->GetActivePage()->findChild<QWidget*>(PageControlName(first)));
        node->DestroyNodeSettings();
    }
}

// The pages are reached from the keyboard as in a desktop tab dialog, from whichever control has
// the keyboard (a field, the description's text, which would keep Tab, a list): each key from the
// first page of a Spectral node's four, round the ends; then a walk to the description page with
// Ctrl+Tab alone, whose name field takes the keys typed next. A page that will not be left keeps the
// user on it, and plain Tab moves only between the page's controls.
TEST_F(NodeOptionsSheetTest, CtrlTabAndCtrlPageKeysStepThroughThePagesFromAnyControl) {
    factory.makePage = nullptr;
    test::FakeNodeContainer container;
    struct KeyRow {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    };
    const std::vector<KeyRow> keys = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3},
        {"Ctrl+Shift+Tab as Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 3},
        {"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier, 3},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, 0},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, 0},
        {"Ctrl+Alt+PageDown", Qt::Key_PageDown, Qt::ControlModifier | Qt::AltModifier, 0},
    };
    for (const KeyRow& row : keys) {
        SCOPED_TRACE(row.what);
        auto node = MakeNode(2003);
        node->SetContainer(&container);
        CNodeOptionsSheet* sheet = OpenSheet(*node);
        ASSERT_NE(sheet, nullptr);
        QWidget* field = sheet->focusWidget();
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field, row.key, row.modifiers);
        EXPECT_EQ(sheet->GetActiveIndex(), row.page);
        EXPECT_EQ(sheet->GetTabCtrl().currentIndex(), row.page);
        node->DestroyNodeSettings();
    }

    auto node = MakeNode(2003, nullptr, "Board A");
    node->SetContainer(&container);
    CNodeOptionsSheet* sheet = OpenSheet(*node);
    ASSERT_NE(sheet, nullptr);
    // The sheet has the keyboard, as a sheet the user opened has.
    sheet->activateWindow();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return sheet->isActiveWindow(); }));
    for (int page = 1; page <= 3; ++page) {
        QTest::keyClick(sheet->focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(sheet->GetActiveIndex(), page);
        // The keyboard is on the new page, not left on the one behind it.
        ASSERT_TRUE(sheet->GetActivePage()->isAncestorOf(sheet->focusWidget()));
    }
    auto* name =
        sheet->GetActivePage()->findChild<QLineEdit*>(PageControlName(CPageNodeDescription::kNameEdit));
    ASSERT_EQ(sheet->focusWidget(), name);
    QTest::keyClicks(name, "Board B");
    EXPECT_EQ(name->text().toStdString(), "Board B");
    EXPECT_TRUE(sheet->GetButton(CNodeOptionsSheet::kApplyId)->isEnabled());
    // From the description's text, which keeps plain Tab as a key of its own, Ctrl+Tab still leaves.
    auto* text = sheet->GetActivePage()->findChild<QPlainTextEdit*>(
        PageControlName(CPageNodeDescription::kDescriptionEdit));
    const QString description = text->toPlainText();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_EQ(text->toPlainText(), description);
    node->DestroyNodeSettings();

    factory.makePage = [this](QSettingsPageKind kind, QNodeMediator& /*mediator*/, uint16_t scanKind) {
        auto page = std::make_unique<RecordingPage>(kind, scanKind, &log);
        pages.push_back(page.get());
        return page;
    };
    auto held = MakeNode(2003);
    sheet = OpenSheet(*held);
    ASSERT_NE(sheet, nullptr);
    pages[pages.size() - 4]->killAnswer = false;
    QTest::keyClick(sheet, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_EQ(sheet->GetTabCtrl().currentIndex(), 0);
}

// Every node kind's settings sheet, with the program's pages and the kind's own node name, opens wide
// enough for its title and its pages: the title whole in a title bar's bold text beside the window's
// icon and three buttons (a Compare Spectral node's single small page once left it cut to
// "Node Settings... pare Spectral"), and every page at least as wide as it needs.
class SheetWidthTest : public testing::SheetFixture {};

TEST_F(SheetWidthTest, EveryNodeKindsSheetOpensWideEnoughForItsTitleAndItsPages) {
    // A title bar's icon and its minimise, maximise and close buttons, with its margins.
    constexpr int kTitleBarButtons = 110;
    for (const uint16_t kind :
         {kTypePreferencesNode, uint16_t{2001}, kTypeSpectralScanNode, kTypeSpatialScanNode,
          kTypeSpectralSpatialScanNode, uint16_t{2007}, uint16_t{2010}, uint16_t{2011}, uint16_t{2012},
          uint16_t{2014}, kTypeWordReportNode, kTypeHandHeldProbeScanNode, uint16_t{2030}, uint16_t{2033}}) {
        auto node = MakeNode(kind, nullptr, "");
        CNodeOptionsSheet* sheet = OpenSheet(*node);
        ASSERT_NE(sheet, nullptr) << kind;
        SCOPED_TRACE(::testing::Message() << kind << " '" << sheet->windowTitle().toStdString() << "'");
        QFont bold = sheet->font();
        bold.setBold(true);
        EXPECT_GE(sheet->width(),
                  QFontMetrics(bold).horizontalAdvance(sheet->windowTitle()) + kTitleBarButtons);
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            ASSERT_TRUE(sheet->SetActivePage(i));
            testing::FlushEvents();
            const CPropertyPage& page = *sheet->GetActivePage();
            EXPECT_GE(page.width(), page.minimumSizeHint().width()) << page.GetCaption().toStdString();
        }
        node->DestroyNodeSettings();
    }
}

} // namespace
} // namespace orv
