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
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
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
// field takes kHz and GHz converted to its MHz, every other field refuses a unit not its own; letters
// and text after the number are refused with a box naming the field, and the value stored before
// stays. Each case starts from a fresh node (or dialog) whose stored value is kKept.
class NumberFieldTest : public testing::SheetFixture {
protected:
    static constexpr double kKept = 77.0;

    enum class Kind { Frequency, Other };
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
        return amplification ? -value : value;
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
            {"Spectral Scan page", "Start Frequency", "MHz", Kind::Frequency,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kStartEdit, t, {{Spectral::kStopEdit, "5000"}},
                     [](QScanOptions& o) { o.SetStartFrequency(kKept); },
                     [](const QScanOptions& o) { return o.GetStartFrequency(); });
             }},
            {"Spectral Scan page", "Stop Frequency", "MHz", Kind::Frequency,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kStopEdit, t, {{Spectral::kStartEdit, "0.1"}},
                     [](QScanOptions& o) { o.SetStopFrequency(kKept); },
                     [](const QScanOptions& o) { return o.GetStopFrequency(); });
             }},
            {"Spectral Scan page", "Reference Level", "dBuV", Kind::Other,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kReferenceEdit, t, {}, [](QScanOptions& o) { o.SetReferenceLevel(kKept); },
                     [](const QScanOptions& o) { return o.GetReferenceLevel(); });
             }},
            {"Spectral Scan page", "Maximum Number Of Peaks", "", Kind::Other,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kMaxPeaksEdit, t, {}, [](QScanOptions& o) { o.SetMaxPeaks(kKept); },
                     [](const QScanOptions& o) { return o.GetMaxPeaks(); });
             }},
            {"Spectral Scan page", "Sweeps Per Cell", "", Kind::Other,
             [this](const QString& t) {
                 return SpectralPage(
                     Spectral::kSweepsEdit, t, {}, [](QScanOptions& o) { o.SetSweepsPerCell(kKept); },
                     [](const QScanOptions& o) { return o.GetSweepsPerCell(); });
             }},
            {"Spatial Scan page", "Center Frequency", "MHz", Kind::Frequency,
             [this](const QString& t) {
                 return SpatialPage(
                     Spatial::kCenterEdit, t, [](QScanOptions& o) { o.SetCenterFrequency(kKept); },
                     [](const QScanOptions& o) { return o.GetCenterFrequency(); });
             }},
            {"Spatial Scan page", "Reference Level", "dBuV", Kind::Other,
             [this](const QString& t) {
                 return SpatialPage(
                     Spatial::kReferenceEdit, t, [](QScanOptions& o) { o.SetReferenceLevel(kKept); },
                     [](const QScanOptions& o) { return o.GetReferenceLevel(); });
             }},
            {"Spatial Scan page", "Samples Per Second", "", Kind::Other,
             [this](const QString& t) {
                 return SpatialPage(
                     Spatial::kSamplesEdit, t, [](QScanOptions& o) { o.SetSamplesPerSecond(kKept); },
                     [](const QScanOptions& o) { return o.GetSamplesPerSecond(); });
             }},
            {"Spatial Scan page", "Sweeps Per Cell", "", Kind::Other,
             [this](const QString& t) {
                 return SpatialPage(
                     Spatial::kSweepsEdit, t, [](QScanOptions& o) { o.SetSpatialSweepsPerCell(kKept); },
                     [](const QScanOptions& o) { return o.GetSpatialSweepsPerCell(); });
             }},
            {"Amplitude Adjustment page", "Attenuator Setting", "dB", Kind::Other,
             [this](const QString& t) { return AmplitudePage(false, t); }},
            {"Amplitude Adjustment page", "Amplification Setting", "dB", Kind::Other,
             [this](const QString& t) { return AmplitudePage(true, t); }},
            {"Define Scripts page", "Start Frequency", "MHz", Kind::Frequency,
             [this](const QString& t) { return ScriptSegment(true, t); }},
            {"Define Scripts page", "Stop Frequency", "MHz", Kind::Frequency,
             [this](const QString& t) { return ScriptSegment(false, t); }},
            {"Display Options page", "Threshold", "dB", Kind::Other,
             [this](const QString& t) {
                 return OnPage(
                     2000, 2, CPagePreferenceSpectralDisplay::kThresholdEdit, t,
                     [](QNodeMediator& n) { n.GetSpectralDisplayOptions()->SetDisplayThreshold(kKept); }, {},
                     [](QNodeMediator& n) { return n.GetSpectralDisplayOptions()->GetDisplayThreshold(); },
                     "Preference123");
             }},
            {"Scan Probes page", "Height", "mm", Kind::Other,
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
            {"Probe Height dialog", "Height", "mm", Kind::Other,
             [this](const QString& t) { return ProbeHeightDialog(t); }},
            {"Driver Parameters dialog", "Gate Length", "us", Kind::Other,
             [this](const QString& t) {
                 return DriverParameter(&Driver::GetGateLengthEdit, &SetupScan::GetManualGateLength, t);
             }},
            {"Driver Parameters dialog", "Delay After Switch", "ms", Kind::Other,
             [this](const QString& t) {
                 return DriverParameter(&Driver::GetSwitchDelayEdit, &SetupScan::GetManualSwitchTime, t);
             }},
            {"Driver Parameters dialog", "Delay After Trigger", "ms", Kind::Other,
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
    struct Typed {
        const char* text;
        // The number stored in a frequency field (MHz) and in any other; nullopt: refused.
        std::optional<double> frequency;
        std::optional<double> other;
        bool notANumber;
    };
    const Typed typed[] = {
        {"500 kHz", 0.5, std::nullopt, false},
        {"1 GHz", 1000.0, std::nullopt, false},
        {"abc", std::nullopt, std::nullopt, true},
        {" 30 ", 30.0, 30.0, false},
        {"1e3", 1000.0, 1000.0, false},
        {"12.5xyz", std::nullopt, std::nullopt, false},
    };
    for (const Field& field : Fields()) {
        for (const Typed& entry : typed) {
            SCOPED_TRACE(std::string(field.where) + ", " + field.name + ": \"" + entry.text + "\"");
            const size_t boxes = prompt->Requests().size();
            const double stored = field.enter(entry.text);
            const std::optional<double> expected =
                field.kind == Kind::Frequency ? entry.frequency : entry.other;
            const std::vector<PromptRequest> requests = prompt->Requests();
            if (expected) {
                EXPECT_EQ(stored, *expected);
                EXPECT_EQ(requests.size(), boxes) << (requests.empty() ? "" : requests.back().text);
                continue;
            }
            EXPECT_EQ(stored, kKept) << "nothing is stored from a refused field";
            ASSERT_EQ(requests.size(), boxes + 1);
            const std::string& box = requests.back().text;
            EXPECT_NE(box.find(std::string(field.name) + " "), std::string::npos) << box;
            if (entry.notANumber) {
                EXPECT_NE(box.find("is not a number"), std::string::npos) << box;
            } else if (*field.unit != 0) {
                EXPECT_NE(box.find(std::string("is read in ") + field.unit + ":"), std::string::npos) << box;
            } else {
                EXPECT_NE(box.find("must be a number alone"), std::string::npos) << box;
            }
        }
    }
}

} // namespace
} // namespace orv
