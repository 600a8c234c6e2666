// The settings sheet over the program's own scan workflow: the in-process engine with the no-scanner
// driver and the placeholder analyser. The cursor over the sheet while an analyser driver is set, and
// a sweep set through the sheet reaching the next scan.

#include "analyzers/CInstrumentInfo.h"
#include "core/QManagers.h"
#include "core/QScanOptions.h"
#include "core/QSpectrumAnalyzerInfo.h"
#include "core/TypeIds.h"
#include "dialogs/CPageScanProbes.h"
#include "dialogs/CPageSpatialScan.h"
#include "dialogs/CPageSpectralScan.h"
#include "dialogs/CPageSpectralSpatialDefineScripting.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineObjects.h"
#include "engine/EngineProcessFlags.h"
#include "platform/sync/Event.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeFactory.h"
#include "protocol/CMainFrameLink.h"
#include "protocol/QCommLayer.h"
#include "protocol/QScanEngineLinkOverController.h"
#include "protocol/QUIBBStateController.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "tests/dialogs/support/ProbesPageDriver.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/platform/support/ScopedEnvironment.h"
#include "tests/protocol/support/PlaceholderEngineRun.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

namespace orv {
namespace {

using namespace std::chrono_literals;
using testing::Click;
using testing::PickEntry;
using testing::TypeInto;

// Each test gets an in-process engine connected to the placeholder analyser's run over the
// fixture's own controller, layer and link; tests open sheets on nodes built through Node, then
// drive runs with link->RunScan and pump thread until the controller is back in state 2.
class SettingsSheetRunTest : public testing::SheetFixture {
protected:
    // The folder named by m_data is made before any test body runs, because dataHome points
    // XDG_DATA_HOME at it while the fixture lives.
    SettingsSheetRunTest() { std::filesystem::create_directories(m_data); }
    // The teardown order is explicit rather than left to reverse declaration order: children owned
    // by the container go first, then the nodes, then the link before the layer and controller it
    // runs over, and the engine last; only then is the data folder removed.
    ~SettingsSheetRunTest() override {
        container.owned.clear();
        nodes.clear();
        link.reset();
        layer.reset();
        controller.reset();
        engine.reset();
        std::filesystem::remove_all(m_data);
    }

    // The placeholder analyser is seeded into the engine before the run is connected to it.
    void SetUp() override {
        test::SeedPlaceholderAnalyzer(*engine, 4711U);
        // link starts empty and is only filled in by this connect, so mainFrame.link can be set
        // only afterwards; a failed connect within 60 seconds aborts the test here.
        ASSERT_TRUE(test::ConnectPlaceholderRun(*engine, *controller, *layer, frame, thread, link, 60s));
        mainFrame.link = link.get();
        // The engine's version, as the connection thread asks it: its reply ends the connection's own
        // wait cursor.
        controller->DetectEngineVersion(0);
        // Each test starts only once the version reply has cleared the wait cursor and the
        // controller is in state 2, the same state the tests wait for after every run.
        ASSERT_TRUE(test::PumpUntil(
            thread, [&] { return !controller->HasWaitCursor() && controller->GetState() == 2; }, 60s));
    }

    // Nodes live in the vector as unique_ptrs, so the returned reference stays valid when later
    // calls grow the vector.
    QNodeMediator& Node(uint16_t kind, QNodeMediator* parent = nullptr) {
        nodes.push_back(MakeNode(kind, parent));
        QNodeMediator& node = *nodes.back();
        node.SetContainer(&container);
        node.SetTreeContainer(&container);
        node.SetScanDataList(&list);
        // Peak measuring is off by default; the spatial test turns it back on for its parent only.
        node.GetScanOptions()->SetMeasurePeaks(false);
        return node;
    }

    // What the cursor over the sheet is after the mouse moved over one of its buttons.
    static Qt::CursorShape CursorAfterMove(CNodeOptionsSheet& sheet) {
        // The move goes to the Cancel button through sendEvent, so it is handled at once without a
        // real pointer or a pumped event loop.
        QWidget& button = *sheet.GetButton(CNodeOptionsSheet::kCancelId);
        const QPointF at = button.rect().center();
        QMouseEvent move(QEvent::MouseMove, at, button.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&button, &move);
        // WA_SetCursor is set only when a cursor was explicitly put on the sheet; without one the
        // sheet shows the default, counted here as the arrow.
        return sheet.testAttribute(Qt::WA_SetCursor) ? sheet.cursor().shape() : Qt::ArrowCursor;
    }

    // The process id in the name keeps test processes that run at the same time apart; m_data is
    // declared before dataHome, so it already holds the path when dataHome is built.
    std::string m_data =
        (std::filesystem::temp_directory_path() / ("orv-sheetrun-" + std::to_string(getpid()))).string();
    test::ScopedEnvironment dataHome{"XDG_DATA_HOME", m_data};
    test::ScopedEnvironment visaLibraries{"ORV_VISA_LIBRARIES", std::string()};
    test::ScopedEnvironment visaResources{"ORV_VISA_RESOURCES", std::string()};
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall promptInstall{prompt};
    test::QuietMainFrame frame{thread};
    testing::ChildNodeContainer container;
    test::FakeScanDataList list;
    // Held through unique_ptrs so the destructor can reset them in the order it needs; the
    // controller runs on the fixture's thread.
    std::unique_ptr<CEngineObjects> engine = std::make_unique<CEngineObjects>();
    std::unique_ptr<QUIBBStateController> controller = std::make_unique<QUIBBStateController>(thread);
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
    std::unique_ptr<QScanEngineLinkOverController> link;
    std::vector<std::unique_ptr<QNodeMediator>> nodes;
    // Last: taken back after the engine and the link are gone.
    test::PlaceholderRunRegistries registries;
};

// A sheet over a linked node reports the fixture's controller and shows the arrow until a driver
// change is pending.
TEST_F(SettingsSheetRunTest, TheWaitCursorShowsWhileTheAnalyserDriverIsSet) {
    QNodeMediator& node = Node(2003);
    CNodeOptionsSheet* sheet = OpenSheet(node);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetController(), controller.get());
    EXPECT_EQ(CursorAfterMove(*sheet), Qt::ArrowCursor);

    // A node of a project without an engine link knows no controller.
    QNodeFactory factoryWithoutFrame(QFundamentalNodeMediator::MakeMaker(thread, nullptr));
    // The factory is built with no frame, so the node it makes has no link to an engine.
    nodes.push_back(factoryWithoutFrame.CreateNodeWithMediator(nullptr, nullptr, 2003, nullptr, false));
    QNodeMediator& unlinked = *nodes.back();
    unlinked.SetKind(2003);
    // The sheet's pages come from the fixture's view factory, as for nodes made through Node.
    unlinked.SetViewFactory(&factory);
    CNodeOptionsSheet* unlinkedSheet = OpenSheet(unlinked);
    ASSERT_NE(unlinkedSheet, nullptr);
    EXPECT_EQ(unlinkedSheet->GetController(), nullptr);

    // The engine holds the driver's reply until the cursors were looked at.
    Event release(Event::Reset::Manual);
    // Setting the event again on scope exit means an early ASSERT return never leaves the engine
    // blocked inside the apply source.
    struct Release {
        Event& event;
        ~Release() { event.Set(); }
    } releaseAtEnd{release};
    // The engine's apply step blocks until release is set, then answers with whether the
    // driver-change flag is non-zero; this keeps the driver reply pending while the cursors are
    // checked.
    engine->GetSetupScan().GetDeviceManager()->SetDriverChangeApplySource([&release] {
        release.Wait();
        return DriverChangeApplyFlag().load() != 0;
    });

    // While the reply is held, only the linked sheet takes the wait cursor; the unlinked one has
    // no controller to take it from.
    ASSERT_TRUE(controller->SetSpectrumAnalyzerDriver(&node, 900, GetInstrumentInfo().GetSelectedAnalyzerID(),
                                                      nullptr));
    EXPECT_EQ(CursorAfterMove(*sheet), Qt::WaitCursor);
    EXPECT_EQ(CursorAfterMove(*unlinkedSheet), Qt::ArrowCursor);

    // After release the reply arrives, the controller drops its wait cursor, and the next mouse
    // move shows the arrow again.
    release.Set();
    ASSERT_TRUE(test::PumpUntil(
        thread, [&] { return controller->IsDriverReplyReceived(); }, 60s));
    EXPECT_FALSE(controller->HasWaitCursor());
    EXPECT_EQ(CursorAfterMove(*sheet), Qt::ArrowCursor);
}

TEST_F(SettingsSheetRunTest, ASweepSetThroughTheSheetIsWhatTheNextScanMeasures) {
    QNodeMediator& node = Node(2003);
    CNodeOptionsSheet* sheet = OpenSheet(node);
    ASSERT_NE(sheet, nullptr);
    // The sheet opens on its first page, the spectral scan page.
    auto& page = dynamic_cast<CPageSpectralScan&>(*sheet->GetActivePage());
    TypeInto(*page.GetControl(CPageSpectralScan::kStartEdit), "100");
    TypeInto(*page.GetControl(CPageSpectralScan::kStopEdit), "200");
    // OK applies the typed start and stop and closes the sheet; no prompt means no value was
    // refused.
    Click(*sheet->GetButton(CNodeOptionsSheet::kOkId));
    EXPECT_FALSE(sheet->HasWindow());
    EXPECT_TRUE(prompt->Texts().empty()) << ::testing::PrintToString(prompt->Texts());

    ASSERT_TRUE(link->RunScan(node, false));
    ASSERT_TRUE(test::PumpUntil(
        thread, [&] { return controller->GetState() == 2 && node.GetScanDataCount() == 1; }, 60s))
        << ::testing::PrintToString(prompt->Texts());
    int32_t scanID = -1;
    // scanID is an output that receives the ID of the scan returned.
    CSpectralScanData* scan = node.GetLastSpectralScanData(scanID);
    ASSERT_NE(scan, nullptr);
    const auto points = static_cast<int32_t>(scan->GetMirtPoints().size());
    ASSERT_GT(points, 1);
    EXPECT_EQ(scan->m_StartFrequency, 100.0F);
    EXPECT_EQ(scan->m_StopFrequency, 200.0F);
    // The point frequencies are computed across the sweep, so they are compared with a float
    // tolerance, while the stored start and stop are compared exactly.
    EXPECT_FLOAT_EQ(scan->GetFrequency(0), 100.0F);
    EXPECT_FLOAT_EQ(scan->GetFrequency(points - 1), 200.0F);
}

TEST_F(SettingsSheetRunTest, ASpatialNodePicksItsFrequencyFromItsParentsScansAndScansIt) {
    QNodeMediator& parent = Node(2003);
    // The engine measures the trace's peaks: the frequencies the spatial page offers.
    parent.GetScanOptions()->SetMeasurePeaks(true);
    parent.GetScanOptions()->SetMaxPeaks(10);
    // Each run is awaited until the count equals made, so the three runs never overlap and produce
    // scan IDs 1, 2 and 3.
    for (size_t made = 1; made <= 3; ++made) {
        ASSERT_TRUE(link->RunScan(parent, false));
        ASSERT_TRUE(test::PumpUntil(
            thread, [&] { return controller->GetState() == 2 && parent.GetScanDataCount() == made; }, 60s))
            << ::testing::PrintToString(prompt->Texts());
    }
    QNodeMediator& node = Node(2004, &parent);
    CNodeOptionsSheet* sheet = OpenSheet(node);
    ASSERT_NE(sheet, nullptr);
    auto* page = dynamic_cast<CPageSpatialScan*>(sheet->GetActivePage());
    ASSERT_NE(page, nullptr);
    auto& scans = dynamic_cast<QComboBox&>(*page->GetControl(CPageSpatialScan::kScanIdList));
    auto& peaks = dynamic_cast<QComboBox&>(*page->GetControl(CPageSpatialScan::kPeakList));
    ASSERT_EQ(scans.count(), 3);
    // The scan combo lists the parent's scans newest first and selects the newest, here ID 3.
    EXPECT_EQ(scans.itemText(0), "Scan Data ID --- 3");
    EXPECT_EQ(scans.itemText(1), "Scan Data ID --- 2");
    EXPECT_EQ(scans.itemText(2), "Scan Data ID --- 1");
    EXPECT_EQ(scans.currentIndex(), 0);
    int32_t newest = -1;
    ASSERT_NE(parent.GetLastSpectralScanData(newest), nullptr);
    EXPECT_EQ(newest, 3);

    // The oldest scan: kept on the node at once, its frequencies listed with the trace's peaks.
    PickEntry(scans, 2);
    EXPECT_EQ(node.GetLinkedScanID(), 1);
    CSpectralScanData* oldest = parent.FindSpectralScanData(1);
    ASSERT_NE(oldest, nullptr);
    const std::vector<CPageSpatialScan::PeakMarkerEntry>& entries = page->GetPeakMarkerEntries();
    // One entry per frequency the parent measured for that scan.
    ASSERT_EQ(entries.size(), parent.CopyMeasuredFrequencies(*oldest).size());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(peaks.count(), static_cast<int>(entries.size()));
    // A marked entry is its plain text followed by the seven-character suffix " ---  X"; requiring
    // more than seven characters rules out an entry that is only the suffix.
    const auto marked = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.displayed.size() > 7 && entry.displayed.ends_with(" ---  X");
    });
    ASSERT_NE(marked, entries.end()) << "the placeholder's trace has peaks";
    EXPECT_EQ(marked->displayed, marked->plain + " ---  X");
    // Cancel deletes the page with its entries.
    const auto at = static_cast<int>(marked - entries.begin());
    const std::string peakText = marked->plain;
    Click(*sheet->GetButton(CNodeOptionsSheet::kCancelId));
    // Cancel discards the sheet's other edits but not the linked scan, which was already stored at
    // the pick.
    EXPECT_EQ(node.GetLinkedScanID(), 1) << "Cancel keeps the choice";

    // Reopened on the linked scan; the peak picked, then the centre typed over and the bandwidth.
    sheet = OpenSheet(node);
    page = dynamic_cast<CPageSpatialScan*>(sheet->GetActivePage());
    ASSERT_NE(page, nullptr);
    auto& scans2 = dynamic_cast<QComboBox&>(*page->GetControl(CPageSpatialScan::kScanIdList));
    auto& peaks2 = dynamic_cast<QComboBox&>(*page->GetControl(CPageSpatialScan::kPeakList));
    EXPECT_EQ(scans2.currentText(), "Scan Data ID --- 1");
    // The peak is chosen the way a user would, through the popup and Return, which is what copies
    // its plain text into the centre edit.
    peaks2.showPopup();
    peaks2.view()->setCurrentIndex(peaks2.model()->index(at, 0));
    QTest::keyClick(peaks2.view(), Qt::Key_Return);
    auto& center = dynamic_cast<QLineEdit&>(*page->GetControl(CPageSpatialScan::kCenterEdit));
    EXPECT_EQ(center.text().toStdString(), peakText);
    // Typing over the centre sets both start and stop to 150, as the checks after OK show.
    TypeInto(center, "150");
    PickEntry(*page->GetControl(CPageSpatialScan::kRbwList), 11);
    Click(*sheet->GetButton(CNodeOptionsSheet::kOkId));
    EXPECT_FALSE(sheet->HasWindow());
    EXPECT_EQ(node.GetScanOptions()->GetStartFrequency(), 150.0F);
    EXPECT_EQ(node.GetScanOptions()->GetStopFrequency(), 150.0F);
    EXPECT_EQ(node.GetScanOptions()->GetRBW(), 1.0F);

    // The set-up the controller sends is the page's, whatever the spatial routine then ends with. The
    // placeholder refuses a Spatial node before its run, so the run is asked for as an analyser that
    // measures spatial scans, with the placeholder's limits.
    constexpr int32_t kStandIn = 75;
    const int32_t selected = GetInstrumentInfo().GetSelectedAnalyzerID();
    GetSpectrumAnalyzerInfoManager().Insert(std::make_unique<QSpectrumAnalyzerInfo>(
        "Stand-in", kStandIn, kStandIn, 0.0F, 3000.0F, 0.0F, 10.0F, 0));
    GetInstrumentInfo().SetSelectedAnalyzerID(kStandIn);
    struct RestoreAnalyzer {
        int32_t id;
        ~RestoreAnalyzer() {
            GetInstrumentInfo().SetSelectedAnalyzerID(id);
            GetSpectrumAnalyzerInfoManager().Remove(kStandIn);
        }
    } restoreAnalyzer{selected};
    ASSERT_TRUE(link->RunScan(node, false));
    // The run asks for the engine and the scanner first; the set-up follows their replies.
    ASSERT_TRUE(test::PumpUntil(
        thread,
        [&] {
            // The wait keys on the controller's current set-up rather than on scan data, because
            // the check is on what was sent, not on how the spatial routine finishes.
            return controller->GetState() == 2 &&
                   controller->GetCurrentSetupScan().GetStartFrequency() == 150.0F;
        },
        60s))
        << ::testing::PrintToString(prompt->Texts());
    const QSetupScanCommand setup = controller->GetCurrentSetupScan();
    EXPECT_EQ(setup.GetStartFrequency(), 150.0F);
    EXPECT_EQ(setup.GetStopFrequency(), 150.0F);
    EXPECT_EQ(setup.m_ResolutionBandwidth, 1.0F);
}

TEST_F(SettingsSheetRunTest, TheCellsChosenOnTheProbesPageAreTheCellsTheNextScanMeasures) {
    using Cells = std::set<std::pair<int, int>>;
    // The frequencies are set before the sheet opens, so the probes page works on a 100–110 sweep.
    QNodeMediator& node = Node(2005);
    node.GetScanOptions()->SetStartFrequency(100.0F);
    node.GetScanOptions()->SetStopFrequency(110.0F);
    CNodeOptionsSheet* sheet = OpenSheet(node, 1);
    ASSERT_NE(sheet, nullptr);
    auto& page = dynamic_cast<CPageScanProbes&>(*sheet->GetActivePage());
    testing::ProbesPageDriver user(page);
    // Clearing first means only the five clicked cells are on; each click toggles one cell.
    user.ClickButton(CPageScanProbes::kSelectNone);
    const Cells chosen{{0, 0}, {3, 7}, {10, 20}, {15, 2}, {28, 41}};
    for (const auto& [row, column] : chosen) {
        user.Click(row, column);
    }
    Click(*sheet->GetButton(CNodeOptionsSheet::kOkId));
    EXPECT_FALSE(sheet->HasWindow());

    ASSERT_TRUE(link->RunScan(node, false));
    ASSERT_TRUE(test::PumpUntil(
        thread, [&] { return controller->GetState() == 2 && node.GetScanDataCount() == 1; }, 60s))
        << ::testing::PrintToString(prompt->Texts());
    int32_t scanID = -1;
    const CSpectralSpatialScanData* scan = node.GetLastSpectralSpatialScanData(scanID);
    ASSERT_NE(scan, nullptr);
    // The count, the units and the probe pattern are each compared with the chosen set; the size
    // check on m_Units also catches a duplicated unit, which the set would otherwise merge.
    EXPECT_EQ(scan->m_CellCount, chosen.size());
    Cells measured;
    for (const auto& unit : scan->m_Units) {
        measured.emplace(unit->m_Row, unit->m_Column);
    }
    EXPECT_EQ(measured, chosen);
    EXPECT_EQ(scan->m_Units.size(), chosen.size());
    Cells inPattern;
    for (int row = 0; row < scan->m_ProbeScanPattern.GetRows(); ++row) {
        for (int column = 0; column < scan->m_ProbeScanPattern.GetColumns(); ++column) {
            if (scan->m_ProbeScanPattern.IsProbeOn(row, column)) {
                inPattern.emplace(row, column);
            }
        }
    }
    EXPECT_EQ(inPattern, chosen);
}

TEST_F(SettingsSheetRunTest, TheSegmentsDefinedOnTheScriptPageAreWhatTheChildrenScanInOrder) {
    QNodeMediator& node = Node(kTypeSpectralSpatialScriptingModuleNode);
    // When OK adds the script's segments, the container builds each child through this maker and
    // attaches it to the fixture's scan-data list.
    container.make = [this](QNodeMediator& parent, uint16_t kind) {
        std::unique_ptr<QNodeMediator> child = MakeNode(kind, &parent, "child");
        child->SetScanDataList(&list);
        return child;
    };
    CNodeOptionsSheet* sheet = OpenSheet(node, 1);
    ASSERT_NE(sheet, nullptr);
    // A few cells keep the scans short.
    testing::ProbesPageDriver user(dynamic_cast<CPageScanProbes&>(*sheet->GetActivePage()));
    user.ClickButton(CPageScanProbes::kSelectNone);
    user.Click(2, 3);
    user.Click(4, 5);
    // Page 1 is the probes page and page 2 the scripting page where segments are defined.
    ASSERT_TRUE(sheet->SetActivePage(2));
    auto& page = dynamic_cast<CPageSpectralSpatialDefineScripting&>(*sheet->GetActivePage());
    auto enter = [&page](const char* start, const char* stop, const char* rbw) {
        TypeInto(*page.GetControl(CPageSpectralSpatialDefineScripting::kStartEdit), start);
        TypeInto(*page.GetControl(CPageSpectralSpatialDefineScripting::kStopEdit), stop);
        auto& list =
            dynamic_cast<QComboBox&>(*page.GetControl(CPageSpectralSpatialDefineScripting::kRbwList));
        // The bandwidth is chosen by its text; "1 MHz" is expected back as 1.0 and "300 KHz" as
        // 0.3.
        list.setCurrentIndex(list.findText(rbw));
        Click(*page.GetControl(CPageSpectralSpatialDefineScripting::kAdd));
    };
    enter("300", "400", "1 MHz");
    // The 100–150 segment is entered second, yet the checks below expect it on the first child.
    enter("100", "150", "300 KHz");
    Click(*sheet->GetButton(CNodeOptionsSheet::kOkId));
    EXPECT_FALSE(sheet->HasWindow());
    const std::vector<QNodeMediator*> children = container.GetChildMediators(node);
    ASSERT_EQ(children.size(), 2U);

    ASSERT_TRUE(link->RunScan(node, false)) << ::testing::PrintToString(prompt->Texts());
    ASSERT_TRUE(test::PumpUntil(
        thread,
        [&] {
            return controller->GetState() == 2 && children[0]->GetScanDataCount() == 1 &&
                   children[1]->GetScanDataCount() == 1;
        },
        60s))
        << ::testing::PrintToString(prompt->Texts());
    // Row 0 belongs to children[0], the lower segment, and row 1 to children[1], in the order the
    // container reports the children.
    const float expected[2][3] = {{100.0F, 150.0F, 0.3F}, {300.0F, 400.0F, 1.0F}};
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(i);
        int32_t scanID = -1;
        const CSpectralSpatialScanData* scan = children[i]->GetLastSpectralSpatialScanData(scanID);
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ(scan->m_StartFrequency, expected[i][0]);
        EXPECT_EQ(scan->m_StopFrequency, expected[i][1]);
        EXPECT_EQ(scan->m_ResolutionBandwidth, expected[i][2]);
    }
    // The owners are recorded in the order the children's scans were stored, so front and back
    // show which segment ran first.
    ASSERT_FALSE(container.spectralSpatialScanOwners.empty());
    EXPECT_EQ(container.spectralSpatialScanOwners.front(), children[0]) << "the lower segment runs first";
    EXPECT_EQ(container.spectralSpatialScanOwners.back(), children[1]);
}

} // namespace
} // namespace orv
