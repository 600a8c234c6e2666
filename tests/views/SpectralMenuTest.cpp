// The spectral view's right-click menu and its commands, its two pictures and the scans dropped onto
// comparison and overlay views, in a real project window with real nodes.

#include "app/CDlgScanDataDescription.h"
#include "app/CReportPictureHolder.h"
#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewContextMenu.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectDropTarget.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "project/export/QExportFileChooser.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/views/support/MenuItems.h"
#include "tests/views/support/ProjectViewsFixture.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "views/spatial/CViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace ViewCommand;

// MIME format that each drag below carries unless a test passes another; a drag with
// "text/uri-list" is refused, so the view accepts this format and not that one.
constexpr const char* kScanMime = "application/x-orvilant-myspatialcompare";

// Export file chooser that writes down, at the moment an export asks for a file, whether the
// node's scan options have export-all-peaks set. It then answers with no path, so the test can see
// the switch during the export and check it again afterwards.
class ChoosingChooser : public QExportFileChooser {
public:
    explicit ChoosingChooser(QNodeMediator& mediator) : m_mediator(mediator) {}
    // The request is ignored. Each call adds one entry, and a node without scan options counts as
    // false.
    std::optional<std::string> ChooseSaveFile(const QExportFileRequest& /*request*/) override {
        const QScanOptions* options = m_mediator.GetScanOptions();
        allPeaksWhileChoosing.push_back(options != nullptr && options->IsExportAllPeaks());
        return std::nullopt;
    }
    // One entry per file request, in the order the exports asked.
    std::vector<bool> allPeaksWhileChoosing;

private:
    // Held by reference: the node must outlive the chooser. Here the node stays in the open
    // project for the whole test.
    QNodeMediator& m_mediator;
};

// Scan data description dialog whose DoModal gives back the answer fixed at construction, without
// showing anything.
class RecordingDescription : public CDlgScanDataDescription {
public:
    explicit RecordingDescription(bool accept) : m_accept(accept) {}
    bool DoModal() override { return m_accept; }

private:
    bool m_accept;
};

// The constructor routes every property sheet into m_sheetLog and opens a maximised project before
// any test body runs. The destructor clears the three process-wide hooks (drop target, description
// dialog maker, export chooser), so no later test meets this one's.
class SpectralMenuTest : public testing::ProjectViewsFixture {
protected:
    SpectralMenuTest() {
        RecordSheetsInto(m_sheetLog);
        OpenMaximisedProject();
    }
    ~SpectralMenuTest() override {
        CViewFrame::SetDropTargetHook({});
        CDlgScanDataDescription::InstallMaker({});
        InstallExportFileChooser(nullptr);
    }

    CViewTreeWidget& Tree() { return *m_project->GetProjectPane()->GetTree(); }
    CViewList& List() { return *m_project->GetProjectPane()->GetList(); }
    // Looks the project up by id on every call and dereferences the result, so the project opened
    // in the constructor must still be registered.
    TfrmMainApp& Project() { return *m_projects.FindProjectById(m_project->GetProjectId()); }
    ScriptedPrompt& Prompt() { return m_sandbox.Prompt(); }
    // Appends a node of the given kind as the last child of the tree root. On failure the kind is
    // logged with the expectation.
    QNodeMediator& AddNode(uint16_t kind) {
        QNodeMediator* mediator =
            Project().GetOpenProject()->AddNode(Tree().GetRootItem(), CViewTree::kLast, kind);
        EXPECT_NE(mediator, nullptr) << kind;
        return *mediator;
    }
    // Opens the view of the node's own kind. The flag telling whether a window was created is
    // ignored. Events are flushed so the window exists before the cast, and the view must be a
    // spectral one.
    CSpectralView& OpenView(QNodeMediator& mediator) {
        bool created = false;
        mediator.OpenView(mediator.GetKind(), created, true);
        testing::FlushEvents();
        auto* view = dynamic_cast<CSpectralView*>(mediator.GetSpectralView());
        EXPECT_NE(view, nullptr);
        return *view;
    }
    // A Spectral node showing its scan 1 of three points.
    CSpectralView& SpectralWithScan(QNodeMediator*& node) {
        // The scan is added before the view opens and shown only afterwards, so the view displays
        // scan 1 through ShowSpectralScanData rather than at creation.
        node = &AddNode(kTypeSpectralScanNode);
        EXPECT_TRUE(node->AddSpectralScanData(test::MirtSpectrum(1, {400, 600, 500}), false, false));
        CSpectralView& view = OpenView(*node);
        node->ShowSpectralScanData(1);
        testing::FlushEvents();
        return view;
    }
    // Right-clicks the plot and chooses the command (0: none); answers the menu as it was offered.
    std::vector<std::string> RightClick(CSpectralView& view, uint32_t command) {
        // The runner replaces the real popup. It records the offered items and the point the menu
        // would open at, then returns the action for the command, or null, which dismisses the
        // menu. It runs during the click and flush below, while `offered` is still alive.
        std::vector<std::string> offered;
        view.SetMenuRunner([&](QMenu& menu, const QPoint& at) -> QAction* {
            offered = testing::MenuItems(menu);
            m_menuPoint = at;
            return command != 0 ? CViewTreeMenu::FindCommand(menu, command) : nullptr;
        });
        QTest::mouseClick(view.viewport(), Qt::RightButton, {}, m_clickPoint);
        testing::FlushEvents();
        return offered;
    }

    // Every sheet shown while this fixture lives, in order. The tests check that an entry begins
    // with "modal ".
    testing::FactoryLog m_sheetLog;
    QPoint m_clickPoint{300, 200};
    QPoint m_menuPoint;
};

// --- The menu by state ---

TEST(SpectralMenuTable, PopupsItemsGreyingAndChecksFollowTheState) {
    using State = CSpectralView::MenuState;
    // One menu case. `items` is in the MenuItems notation: "-" is a separator, "[off]" a greyed
    // entry, "[x]" a checked one, and "Name>A|B" a submenu with its entries.
    struct Row {
        const char* name;
        State state;
        std::vector<std::string> items;
    };
    // With no scan data and nothing running, every run command is greyed and only Settings remains
    // usable.
    const std::vector<std::string> noDataIdle = {"Run Once [off]", "Run Continuously [off]",
                                                 "Stop Scan [off]", "-", "Settings"};
    // The Clear entries are greyed where there is nothing to clear (the last two fields).
    const std::vector<Row> rows = {
        {"no data, idle", {kTypeSpectralScanNode, false, 0, false, true, false, 3}, noDataIdle},
        {"no data, connected",
         {kTypeSpectralComparisonNode, false, 2, false, true, false, 0},
         {"Run Once", "Run Continuously", "Stop Scan [off]", "-", "Settings"}},
        {"no data, scanning",
         {kTypeSpectralSpatialScanNode, false, 12, false, true, false, 0, false, false, true},
         {"Run Once [off]", "Stop Scan", "-", "Settings"}},
        {"spectral",
         {kTypeSpectralScanNode, true, 2, false, true, false, 3, true, true},
         {"Run Once", "Run Continuously", "Stop Scan [off]", "-", "Reset Zoom [off]", "Previous Zoom [off]",
          "-", "Clear Selected Delta Marker", "-", "Open Scan Data Description", "-",
          "Export Spectral Data>All Data|All Peaks", "-", "Copy Scan Data", "Copy Image", "-", "Settings"}},
        {"spectral/spatial, zoomed, delta marker",
         {kTypeSpectralSpatialScanNode, true, 12, true, true, true, 3, true, true, true},
         {"Run Once [off]",
          "Stop Scan",
          "-",
          "Reset Zoom",
          "Previous Zoom",
          "-",
          "Delta Marker Select [x]",
          "Single Frequency Marker Select",
          "Multi-Frequency Markers Select",
          "-",
          "Clear Selected Delta Marker",
          "Clear Selected Frequency Markers",
          "-",
          "Open Scan Data Description",
          "-",
          "Export Spectral Data>All Data|All Peaks",
          "-",
          "Copy Image",
          "-",
          "Add User Composite Node",
          "-",
          "Settings"}},
        {"hand-held probe, multi-frequency mode",
         {kTypeHandHeldProbeScanNode, true, 2, false, false, false, 3},
         {"Run Once",
          "Stop Scan [off]",
          "-",
          "Reset Zoom [off]",
          "Previous Zoom [off]",
          "-",
          "Delta Marker Select",
          "Single Frequency Marker Select",
          "Multi-Frequency Markers Select [x]",
          "-",
          "Clear Selected Delta Marker [off]",
          "Clear Selected Frequency Markers [off]",
          "-",
          "Open Scan Data Description",
          "-",
          "Export Spectral Data>All Data|All Peaks",
          "-",
          "Copy Image",
          "-",
          "Add User Composite Node",
          "-",
          "Settings"}},
        // The removals by position take exactly the separators of the groups that went.
        {"scripting module",
         {kTypeSpectralSpatialScriptingModuleNode, true, 2, false, true, true, 3},
         {"Run Once", "Stop Scan [off]", "-", "Reset Zoom", "Previous Zoom", "-",
          "Clear Selected Delta Marker [off]", "-", "Export Spectral Data>All Data|All Peaks", "-",
          "Copy Image", "-", "Settings"}},
        {"user composite",
         {kTypeSpectralSpatialUserCompositeNode, true, 2, false, true, false, 0},
         {"Reset Zoom [off]", "Previous Zoom [off]", "-", "Delta Marker Select",
          "Single Frequency Marker Select [x]", "Multi-Frequency Markers Select", "-",
          "Clear Selected Delta Marker [off]", "Clear Selected Frequency Markers [off]", "-", "Copy Image",
          "-", "Settings"}},
        {"comparison without points",
         {kTypeSpectralComparisonNode, true, 0, false, true, false, 0},
         {"Run Once [off]",
          "Run Continuously [off]",
          "Stop Scan [off]",
          "-",
          "Reset Zoom [off]",
          "Previous Zoom [off]",
          "-",
          "Delta Marker Select",
          "Single Frequency Marker Select [x]",
          "Multi-Frequency Markers Select",
          "-",
          "Clear Selected Delta Marker [off]",
          "Clear Selected Frequency Markers [off]",
          "-",
          "Open Scan Data Description",
          "-",
          "Export Spectral/Spatial Full Scan Data",
          "-",
          "Export Spectral Data>All Data|All Peaks [off]",
          "-",
          "Copy Scan Data",
          "Copy Image",
          "Paste",
          "-",
          "Settings"}},
    };
    // Building a QMenu needs a QApplication, even though no window is shown.
    testing::EnsureTestApplication();
    for (const Row& row : rows) {
        // Names the failing row in the test output, because all rows share one loop.
        SCOPED_TRACE(row.name);
        // The menu is built from the state value alone, without any view, so each row pins the
        // whole menu to its state.
        const std::unique_ptr<QMenu> menu = CSpectralView::BuildContextMenu(row.state);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(testing::MenuItems(*menu), row.items);
    }
}

TEST(SpectralMenuTable, RemovalByPositionTakesOnlyASeparator) {
    testing::EnsureTestApplication();
    // The no-data popup before any removal: Run Once, Run Continuously, Stop Scan, separator,
    // Settings. That is five entries, with the separator at index 3.
    std::unique_ptr<QMenu> menu =
        CViewContextMenu::BuildPopup(CViewContextMenu::kSpectralMenu, CViewContextMenu::kSpectralNoDataPopup);
    ASSERT_NE(menu, nullptr);
    // Removal refuses an entry that is not a separator and leaves the menu unchanged.
    EXPECT_FALSE(CViewContextMenu::RemoveSeparatorAt(*menu, 0)); // "Run Once"
    EXPECT_FALSE(CViewContextMenu::RemoveSeparatorAt(*menu, 5)); // past the end
    // Index 3 is the separator, so removing it leaves only the four actions listed next.
    EXPECT_TRUE(CViewContextMenu::RemoveSeparatorAt(*menu, 3));
    EXPECT_EQ(testing::MenuItems(*menu),
              (std::vector<std::string>{"Run Once", "Run Continuously", "Stop Scan", "Settings"}));
    // The spectral menu has no popup 4, so building it gives null rather than an empty menu.
    EXPECT_EQ(CViewContextMenu::BuildPopup(CViewContextMenu::kSpectralMenu, 4), nullptr);
    EXPECT_STREQ(CViewContextMenu::PopupName(316, 9), "Spectral Right Click in SS User Composite");
}

// --- Commands through a right click ---

TEST_F(SpectralMenuTest, ARightClickOffersTheMenuRightOfTheClickAndRunsAndStops) {
    QNodeMediator* node = nullptr;
    CSpectralView& view = SpectralWithScan(node);
    // The root is selected first, so the check after the click shows that the right-click moved
    // the selection to the view's node.
    Tree().SelectTreeNode(Tree().GetRootItem());
    // In state 2 the table above offers Run Once enabled.
    m_frame.engine.SetState(2);

    const std::vector<std::string> offered = RightClick(view, kRunOnce);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), "Run Once");
    // The menu opens 10 pixels right of the click, in global coordinates.
    EXPECT_EQ(m_menuPoint, view.viewport()->mapToGlobal(m_clickPoint) + QPoint(10, 0));
    // The view's node became the selected one before the run was asked for.
    EXPECT_EQ(Tree().GetSelectedTreeNode(), Tree().GetRecords().FindByMediator(node));
    ASSERT_EQ(m_frame.engine.runs.size(), 1U);
    // Exactly one run was requested, for this node, with false as its second value.
    EXPECT_EQ(m_frame.engine.runs[0], std::make_pair(node, false));

    // In state 12 Stop Scan is enabled. It is at index 2 here, after Run Once and Run
    // Continuously.
    m_frame.engine.SetState(12);
    EXPECT_EQ(RightClick(view, kStopScan)[2], "Stop Scan");
    // The stop goes out once through the frame, tagged with this project's id, and once to the
    // engine. No further run is requested.
    EXPECT_EQ(m_frame.stopRequests, std::vector<int32_t>{static_cast<int32_t>(m_project->GetProjectId())});
    EXPECT_EQ(m_frame.engine.stops, 1);
    EXPECT_EQ(m_frame.engine.runs.size(), 1U);

    // A Scan held while the program connects: no run the controller could stop, yet Stop Scan is
    // offered as the project's other Stop controls are, and reaches the same Stop.
    m_frame.engine.SetState(0);
    m_frame.heldRun = true;
    // Stop Scan is enabled only while the run is held; once heldRun is cleared it is greyed again.
    EXPECT_EQ(RightClick(view, 0)[2], "Stop Scan");
    m_frame.heldRun = false;
    EXPECT_EQ(RightClick(view, 0)[2], "Stop Scan [off]");
}

TEST_F(SpectralMenuTest, CopyScanDataFillsTheCopySlotUntilTheNodeGoes) {
    QNodeMediator* node = nullptr;
    CSpectralView& view = SpectralWithScan(node);
    QNodeMediator* copied = nullptr;
    int32_t scanId = -1;
    // Before any copy the slot reports nothing.
    EXPECT_FALSE(Project().GetCopiedScanData(copied, scanId));

    // The slot holds the node and the scan id it showed (1), not a copy of the scan.
    RightClick(view, kCopyScanData);
    ASSERT_TRUE(Project().GetCopiedScanData(copied, scanId));
    EXPECT_EQ(copied, node);
    EXPECT_EQ(scanId, 1);

    Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(node));
    ASSERT_TRUE(Project().DeleteSelectedNode());
    // Reset before the call, so the null check below shows that an emptied slot leaves the pointer
    // null.
    copied = nullptr;
    EXPECT_FALSE(Project().GetCopiedScanData(copied, scanId));
    EXPECT_EQ(copied, nullptr);
    // A node made afterwards (perhaps at the same address) is never taken for the copied one.
    AddNode(kTypeSpectralScanNode);
    EXPECT_FALSE(Project().GetCopiedScanData(copied, scanId));
}

TEST_F(SpectralMenuTest, SettingsShowTheSheetAndTheDescriptionDialogGetsTheTab) {
    QNodeMediator* node = nullptr;
    CSpectralView& view = SpectralWithScan(node);
    RightClick(view, kSettings);
    ASSERT_EQ(m_sheetLog.size(), 1U);
    // rfind with position 0 finds only a match at the start, so this checks that the single entry
    // begins with "modal ".
    EXPECT_EQ(m_sheetLog[0].rfind("modal ", 0), 0U) << m_sheetLog[0];

    struct Asked {
        QNodeMediator* mediator;
        int32_t scanId;
        int32_t tab;
    };
    std::vector<Asked> asked;
    CDlgScanDataDescription::InstallMaker(
        [&](QNodeMediator& mediator, int32_t scanId, int32_t tab, QWidget*) {
            asked.push_back({&mediator, scanId, tab});
            return std::make_unique<RecordingDescription>(true);
        });
    RightClick(view, kOpenScanDataDescription);
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].mediator, node);
    EXPECT_EQ(asked[0].scanId, 1);
    // A plain spectral node asks for tab 0.
    EXPECT_EQ(asked[0].tab, 0);

    // A comparison passes the tab it shows.
    QNodeMediator& comparison = AddNode(kTypeSpectralComparisonNode);
    // true selects the reference slot, the same argument Compared(true) reads in the drop tests.
    // The clone keeps the comparison independent of the source scan.
    ASSERT_TRUE(comparison.SetComparedScan(true, node->GetSpectralScanData(1)->Clone()));
    CSpectralView& compared = OpenView(comparison);
    // Tab 1 is chosen, and a refresh is posted and flushed, so the view shows that tab before the
    // right-click.
    compared.SetComparisonState(1);
    compared.GetMessageTarget().Post(NodeMessage::kRefreshSpectralComparison);
    testing::FlushEvents();
    RightClick(compared, kOpenScanDataDescription);
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[1].mediator, &comparison);
    EXPECT_EQ(asked[1].tab, 1);

    // Without a dialog installed nothing is shown.
    CDlgScanDataDescription::InstallMaker({});
    // Run gives false when no maker is installed, and nothing is recorded.
    EXPECT_FALSE(CDlgScanDataDescription::Run(*node, 1, 0, nullptr));
}

TEST_F(SpectralMenuTest, MarkerCommandsChangeTheModesAndTheLists) {
    // The base menu of a comparison's test scan has every marker command (the comparison view's own
    // menu offers none of them): the commands are given as the base menu would carry them out.
    QNodeMediator* spectral = nullptr;
    SpectralWithScan(spectral);
    QNodeMediator& comparison = AddNode(kTypeSpectralComparisonNode);
    ASSERT_TRUE(comparison.SetComparedScan(false, spectral->GetSpectralScanData(1)->Clone()));
    CSpectralView& view = OpenView(comparison);
    view.SetComparisonState(0);
    view.GetMessageTarget().Post(NodeMessage::kRefreshSpectralComparison);
    testing::FlushEvents();
    // false selects the test scan, which is the one the marker commands change.
    CScanData& scan = *comparison.GetComparedScan(false);
    // The base menu as offered, then the command carried out.
    auto choose = [&view](uint32_t command) {
        const std::vector<std::string> offered =
            testing::MenuItems(*CSpectralView::BuildContextMenu(view.GetMenuState()));
        view.OnContextCommand(command);
        testing::FlushEvents();
        return offered;
    };
    // Three markers, so the clearing done by the next command can be seen.
    scan.m_FrequencyMarkers.resize(3);

    // Single mode was already checked, and choosing it again emptied the markers.
    EXPECT_EQ(choose(kSingleFrequencyMarker)[8], "Single Frequency Marker Select [x]");
    EXPECT_TRUE(scan.m_FrequencyMarkers.empty());

    scan.m_FrequencyMarkers.resize(1);
    choose(kMultiFrequencyMarkers);
    // Switching from multi to single with just one marker leaves that marker in place.
    EXPECT_EQ(choose(kSingleFrequencyMarker)[9], "Multi-Frequency Markers Select [x]");
    EXPECT_EQ(scan.m_FrequencyMarkers.size(), 1U); // a lone marker stays

    // Delta was unchecked before the command and is active after it.
    EXPECT_EQ(choose(kDeltaMarker)[7], "Delta Marker Select");
    EXPECT_EQ(scan.m_DeltaMarkerActive, 1);
    scan.m_DeltaMarkerFrequency = 150.0F;
    // Clearing the delta marker sets its frequency to -1 and keeps delta mode checked.
    EXPECT_EQ(choose(kClearDeltaMarker)[7], "Delta Marker Select [x]");
    EXPECT_EQ(scan.m_DeltaMarkerFrequency, -1.0F);
    choose(kClearFrequencyMarkers);
    EXPECT_TRUE(scan.m_FrequencyMarkers.empty());

    // One marker mode at a time: a frequency-marker mode takes over from the delta marker's, whose
    // frequency stays for its next turn.
    choose(kDeltaMarker);
    scan.m_DeltaMarkerFrequency = 120.0F;
    // Single mode is chosen after a delta frequency has been set, so the last two checks can show
    // that the frequency outlives the mode change.
    choose(kSingleFrequencyMarker);
    const std::vector<std::string> afterSingle = choose(kMultiFrequencyMarkers);
    EXPECT_EQ(afterSingle[7], "Delta Marker Select");
    EXPECT_EQ(afterSingle[8], "Single Frequency Marker Select [x]");
    // Back in delta mode the frequency set before single and multi is still 120.
    EXPECT_EQ(choose(kDeltaMarker)[9], "Multi-Frequency Markers Select [x]");
    EXPECT_EQ(scan.m_DeltaMarkerActive, 1);
    EXPECT_EQ(scan.m_DeltaMarkerFrequency, 120.0F);
}

TEST_F(SpectralMenuTest, AllPeaksSetsTheExportSwitchOnlyDuringTheExport) {
    QNodeMediator* node = nullptr;
    CSpectralView& view = SpectralWithScan(node);
    // Shares the node, so it reads the same scan options the export uses.
    auto chooser = std::make_shared<ChoosingChooser>(*node);
    InstallExportFileChooser(chooser);
    RightClick(view, kExportAllPeaks);
    RightClick(view, kExportAllData);
    // One request per export, in order: all peaks saw the switch on, all data saw it off.
    EXPECT_EQ(chooser->allPeaksWhileChoosing, (std::vector<bool>{true, false}));
    ASSERT_NE(node->GetScanOptions(), nullptr);
    // After both exports the switch is off on the node itself.
    EXPECT_FALSE(node->GetScanOptions()->IsExportAllPeaks());
}

TEST_F(SpectralMenuTest, AddUserCompositeAsksAndAddsUnderTheViewsNode) {
    QNodeMediator& node = AddNode(kTypeSpectralSpatialScanNode);
    CSpectralView& view = OpenView(node);
    // Cleared so the check after the add shows that the add set the flag again.
    m_project->GetDocument().SetModifiedFlag(false);
    const size_t before = Project().GetOpenProject()->GetNodeCount();

    // A cancelled prompt adds nothing.
    Prompt().Script(PromptAnswer::Cancel);
    view.OnContextCommand(kAddUserComposite);
    EXPECT_EQ(Project().GetOpenProject()->GetNodeCount(), before);

    // Selects the node before the accepted add. The new node then appears as this node's first
    // child.
    Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(&node));
    Prompt().Script(PromptAnswer::Ok);
    view.OnContextCommand(kAddUserComposite);
    testing::FlushEvents();
    ASSERT_EQ(Project().GetOpenProject()->GetNodeCount(), before + 1);
    CTreeItem* item = Tree().GetFirstChildItem(Tree().GetRecords().FindByMediator(&node));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Tree().GetItemMediator(item)->GetKind(), kTypeSpectralSpatialUserCompositeNode);
    EXPECT_TRUE(m_project->GetDocument().IsModified());
    // The add ended with a modal sheet, the last one logged.
    ASSERT_FALSE(m_sheetLog.empty());
    EXPECT_EQ(m_sheetLog.back().rfind("modal ", 0), 0U);

    const std::vector<PromptRequest> requests = Prompt().Requests();
    // One prompt per command, both with the same text; the first is checked.
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].text, CSpectralView::kAddUserCompositeText);
    EXPECT_EQ(requests[0].caption, "Add");
    EXPECT_EQ(requests[0].buttons, PromptButtons::OkCancel);
    EXPECT_EQ(requests[0].icon, PromptIcon::Information);
}

// --- Pictures ---

TEST_F(SpectralMenuTest, CopyImagePutsTheClientAboveTheBottomAreaOnTheClipboard) {
    QNodeMediator* node = nullptr;
    CSpectralView& view = SpectralWithScan(node);
    // Cleared first, so an image left over from another test cannot pass.
    QGuiApplication::clipboard()->clear();
    RightClick(view, kCopyImage);
    const QImage image = QGuiApplication::clipboard()->image();
    const QSize client = view.viewport()->size();
    // The copy is the viewport minus its bottom 45 rows.
    ASSERT_EQ(image.size(), QSize(client.width(), client.height() - 45));
    const QImage shown = view.viewport()->grab().toImage();
    // The top-left corner, the click point and a point near the bottom-right of the copied area
    // must match what the viewport shows.
    for (const QPoint at :
         {QPoint(5, 5), QPoint(300, 200), QPoint(client.width() - 3, client.height() - 50)}) {
        EXPECT_EQ(image.pixel(at), shown.pixel(at)) << at.x() << "," << at.y();
    }

    // Nothing of the client above the bottom area: the clipboard stays as it was.
    QGuiApplication::clipboard()->setText("kept");
    // At a height of 40 the viewport has no rows above the 45-row bottom area, so there is nothing
    // to copy.
    view.resize(view.width(), 40);
    testing::FlushEvents();
    EXPECT_FALSE(view.CopyWindowImage());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
}

TEST_F(SpectralMenuTest, TheReportPictureGoesToTheHolderNotTheClipboard) {
    QNodeMediator* node = nullptr;
    CSpectralView& view = SpectralWithScan(node);
    QGuiApplication::clipboard()->setText("kept");
    // Emptied first, so HasPicture can only be true because of the call below.
    CReportPictureHolder::Instance().Clear();
    // With argument 7 the picture goes to the holder, and the clipboard text stays.
    view.CopyImageToClipboard(7);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
    ASSERT_TRUE(CReportPictureHolder::Instance().HasPicture());
    // Take hands the picture over and empties the holder.
    const CReportPictureHolder::Picture picture = CReportPictureHolder::Instance().Take();
    EXPECT_FALSE(CReportPictureHolder::Instance().HasPicture());
    EXPECT_EQ(picture.layout, (std::array<int32_t, 2>{160, 0}));
    const QImage& image = picture.image;
    // 390 rows: a 90-row header above the 300-row plot copy checked below.
    ASSERT_EQ(image.size(), QSize(600, 390));
    const QRgb frame = QColor(0xA6, 0xA6, 0xA6).rgb();
    // The frame shows between the header's strips and the plot; the plot copy has its own.
    EXPECT_EQ(image.pixel(0, 85), frame);
    EXPECT_EQ(image.pixel(599, 85), frame);
    EXPECT_EQ(image.pixel(3, 85), QColor(Qt::white).rgb());
    EXPECT_EQ(image.pixel(3, 40), QColor(Qt::white).rgb()); // the header's ground
    // The plot copy below the header, pixel for pixel.
    const QImage& plot = view.GetCopyImage();
    ASSERT_EQ(plot.size(), QSize(600, 300));
    // Rows 90 to 389 equal the view's plot copy once it is converted to the picture's pixel
    // format.
    EXPECT_EQ(image.copy(0, 90, 600, 300), plot.convertToFormat(image.format()));
    // The header was drawn: some pixel of its lines is not white.
    bool written = false;
    // Searches rows 0 to 79 and columns 1 to 598, inside the frame, for any pixel that is not
    // white.
    for (int y = 0; y < 80 && !written; ++y) {
        for (int x = 1; x < 599 && !written; ++x) {
            written = image.pixel(x, y) != QColor(Qt::white).rgb();
        }
    }
    EXPECT_TRUE(written);
}

// --- Drops ---

class SpectralDropTest : public SpectralMenuTest {
protected:
    // The source node gets four scans. Scans 1 and 2 can be used together, scan 3 shares no
    // frequency range with them, and scan 4 is Zelt data, which drops refuse.
    SpectralDropTest() {
        source = &AddNode(kTypeSpectralScanNode);
        EXPECT_TRUE(source->AddSpectralScanData(test::MirtSpectrum(1, {400, 600, 500}), false, false));
        EXPECT_TRUE(source->AddSpectralScanData(test::MirtSpectrum(2, {300, 200, 100}), false, false));
        // No common range with scans 1 and 2.
        EXPECT_TRUE(
            source->AddSpectralScanData(test::MirtSpectrum(3, {300, 200, 100}, 500, 600), false, false));
        auto zelt = test::ZeltSpectrum(4, {30.0F, 20.0F, 10.0F});
        zelt.m_Record.m_IsZeltData = 2;
        EXPECT_TRUE(source->AddSpectralScanData(std::move(zelt), false, false));
    }

    // Comparison views take the tab through SetComparisonState and every other kind through
    // SetOverlayState. A flush then lets the change take effect.
    CSpectralView& OpenTarget(uint16_t kind, int32_t tab) {
        target = &AddNode(kind);
        CSpectralView& view = OpenView(*target);
        if (kind == kTypeSpectralComparisonNode) {
            view.SetComparisonState(tab);
        } else {
            view.SetOverlayState(tab);
        }
        testing::FlushEvents();
        return view;
    }
    // true gives the reference slot and false the test slot. The result is null when the slot is
    // empty or holds no spectral scan.
    CSpectralScanData* Compared(bool reference) const {
        return dynamic_cast<CSpectralScanData*>(target->GetComparedScan(reference));
    }
    // A drag of the list's row with scan `scanId` of `from` onto the view: enter, move, and the drop
    // when the move was accepted. Answers whether the move was accepted.
    bool Drag(CSpectralView& view, QNodeMediator* from, int32_t scanId, QPoint at = {200, 200},
              const char* mime = kScanMime) {
        // The list says which row is being dragged. The MIME data only carries the format.
        List().SetDraggedScanData(from, scanId);
        QMimeData data;
        data.setData(mime, QByteArray("\x01\x00\x00\x00", 4));
        QWidget* port = view.viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        // A drop is sent only when the move was accepted with a copy action, as with a real drag.
        const bool accepted = move.isAccepted() && move.dropAction() == Qt::CopyAction;
        if (accepted) {
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &drop);
        }
        // Always cleared, so a later drag never sees this row.
        List().ClearDraggedScanData();
        return accepted;
    }

    QNodeMediator* source = nullptr;
    QNodeMediator* target = nullptr;
};

TEST_F(SpectralDropTest, DragOverAcceptsASpectralRowOverThePlotOfATestOrReferenceTab) {
    CSpectralView& view = OpenTarget(kTypeSpectralComparisonNode, 0);
    // Opening the view made it the node's current drop target.
    EXPECT_EQ(CProjectDropTarget::GetCurrent(*target), &view);
    EXPECT_TRUE(view.viewport()->acceptDrops());
    // Over the header, right of the plot and over the bottom area: no drop.
    const QSize client = view.viewport()->size();
    for (const QPoint at :
         {QPoint(200, 89), QPoint(client.width() - 35, 200), QPoint(200, client.height() - 45)}) {
        EXPECT_FALSE(Drag(view, source, 1, at)) << at.x() << "," << at.y();
    }
    EXPECT_EQ(Compared(false), nullptr);
    // The plot's top-right pixel accepts the drop. This is the only accepted drag in the test.
    EXPECT_TRUE(Drag(view, source, 1, {client.width() - 36, 90}));
    // Not one of the project's formats; a row of another kind of node; tab 2.
    EXPECT_FALSE(Drag(view, source, 1, {200, 200}, "text/uri-list"));
    QNodeMediator& spatial = AddNode(kTypeSpatialScanNode);
    // A spatial scan node's row is refused, even though it has the same scan id.
    EXPECT_FALSE(Drag(view, &spatial, 1));
    view.SetComparisonState(2);
    // Tab 2 takes no drops.
    EXPECT_FALSE(Drag(view, source, 1));
    EXPECT_EQ(Compared(false)->m_ScanId, 1U); // only the accepted drop above changed anything
}

TEST_F(SpectralDropTest, ATestScanIncompatibleWithTheReferenceAsksBeforeTheReferenceGoes) {
    // Tab 1 is the reference tab: scan 1 becomes the reference, and on tab 0 scan 2 becomes the
    // test scan.
    CSpectralView& view = OpenTarget(kTypeSpectralComparisonNode, 1);
    ASSERT_TRUE(Drag(view, source, 1));
    ASSERT_NE(Compared(true), nullptr);
    view.SetComparisonState(0);
    ASSERT_TRUE(Drag(view, source, 2));
    ASSERT_EQ(Compared(false)->m_ScanId, 2U);

    // Scan 3 shares no range with the reference. After Cancel, both slots keep what they held.
    Prompt().Script(PromptAnswer::Cancel);
    view.DropScanData(source, 3);
    EXPECT_EQ(Compared(true)->m_ScanId, 1U);
    EXPECT_EQ(Compared(false)->m_ScanId, 2U);

    // After OK the reference is removed and scan 3 becomes the test scan.
    Prompt().Script(PromptAnswer::Ok);
    view.DropScanData(source, 3);
    EXPECT_EQ(Compared(true), nullptr);
    ASSERT_NE(Compared(false), nullptr);
    EXPECT_EQ(Compared(false)->m_ScanId, 3U);
    EXPECT_NE(Compared(false), source->GetSpectralScanData(3)); // a clone, of this node
    // The clone belongs to the comparison node, not to the source node.
    EXPECT_EQ(Compared(false)->m_Mediator, target);

    const std::vector<PromptRequest> requests = Prompt().Requests();
    // One warning per drop of scan 3.
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].text,
              "There is error as:\n--- no frequrncy overlap.\nThe reference scan data will be "
              "removed if you continue !");
    EXPECT_EQ(requests[0].caption, "Warning");
    EXPECT_EQ(requests[0].buttons, PromptButtons::OkCancel);
}

TEST_F(SpectralDropTest, AnIncompatibleReferenceIsRefusedWhateverTheAnswer) {
    // Both view kinds go through the same steps: scan 1 as the test scan on tab 0, then drops on
    // the reference tab.
    for (const uint16_t kind : {kTypeSpectralComparisonNode, kTypeSpectralOverlayNode}) {
        SCOPED_TRACE(kind);
        CSpectralView& view = OpenTarget(kind, 0);
        view.DropScanData(source, 1);
        if (kind == kTypeSpectralComparisonNode) {
            view.SetComparisonState(1);
        } else {
            view.SetOverlayState(1);
        }
        // An incompatible reference is refused after either answer. The reference stays empty and
        // the test scan stays scan 1.
        for (const PromptAnswer answer : {PromptAnswer::Ok, PromptAnswer::Cancel}) {
            Prompt().Script(answer);
            view.DropScanData(source, 3);
            EXPECT_EQ(Compared(true), nullptr);
            EXPECT_EQ(Compared(false)->m_ScanId, 1U);
        }
        EXPECT_EQ(
            Prompt().Texts().back(),
            "There is error as:\n--- no frequrncy overlap.\nThe scan data can't be used as the reference "
            "data !");
        // A compatible one is taken.
        view.DropScanData(source, 2);
        EXPECT_EQ(Compared(true)->m_ScanId, 2U);
    }
}

TEST_F(SpectralDropTest, MissingAndZeltScansAndForeignNodesChangeNothing) {
    CSpectralView& view = OpenTarget(kTypeSpectralOverlayNode, 0);
    // Scan 9 does not exist and scan 4 is Zelt data. Each gets its own message, in that order.
    view.DropScanData(source, 9);
    view.DropScanData(source, 4);
    EXPECT_EQ(Prompt().Texts(), (std::vector<std::string>{"This scan data can't be pasted.",
                                                          "No support for Zelt scan data."}));
    const std::vector<PromptRequest> requests = Prompt().Requests();
    EXPECT_EQ(requests[1].caption, "Warning");
    EXPECT_EQ(requests[1].icon, PromptIcon::Information);
    // A node that is not part of the project (here: one without a tree item).
    test::TestMediator stranger(kTypeSpectralScanNode);
    ASSERT_TRUE(stranger.AddSpectralScanData(test::MirtSpectrum(1, {1, 2, 3}), false, false));
    view.DropScanData(&stranger, 1);
    // The stranger's drop adds no prompt and fills neither slot.
    EXPECT_EQ(Prompt().Texts().size(), 2U);
    EXPECT_EQ(Compared(false), nullptr);
    EXPECT_EQ(Compared(true), nullptr);
}

TEST_F(SpectralDropTest, ADropMarksTheProjectRefreshesOnceAndRefillsTheListOfTheSelectedNode) {
    CSpectralView& view = OpenTarget(kTypeSpectralComparisonNode, 0);
    // Another node is selected: the list stays as it is.
    Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(source));
    source->FillScanDataList(kTypeSpectralScanNode);
    m_project->GetDocument().SetModifiedFlag(false);
    // Renders counted from here, so exactly one refresh per drop can be seen.
    int renders = view.GetRenderCount();
    ASSERT_TRUE(Drag(view, source, 1));
    testing::FlushEvents();
    EXPECT_TRUE(m_project->GetDocument().IsModified());
    EXPECT_EQ(view.GetRenderCount(), renders + 1);
    EXPECT_EQ(List().GetOwner(), source);
    // The list is not refilled, because the comparison is not the selected node.
    EXPECT_EQ(List().GetRowCount(), 4);
    EXPECT_EQ(view.GetPoints().size(), 3U); // the refresh showed the new test scan

    // The comparison selected: its two scans are listed after the drop.
    Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(target));
    view.SetComparisonState(1);
    renders = view.GetRenderCount();
    ASSERT_TRUE(Drag(view, source, 2));
    testing::FlushEvents();
    EXPECT_EQ(view.GetRenderCount(), renders + 1);
    EXPECT_EQ(List().GetOwner(), target);
    EXPECT_EQ(List().GetRowCount(), 2);
}

// The view drew the old test scan; the drop deletes it and a paint comes before the refresh.
TEST_F(SpectralDropTest, APaintBetweenTheDropAndTheRefreshReadsOnlyTheNewScan) {
    CSpectralView& view = OpenTarget(kTypeSpectralComparisonNode, 0);
    // The flush lets the refresh draw scan 1's three points before the next drop.
    view.DropScanData(source, 1);
    testing::FlushEvents();
    ASSERT_EQ(view.GetPoints().size(), 3U);
    // No flush follows this drop. The repaint and the picture below both run before the queued
    // refresh.
    view.DropScanData(source, 2);
    view.viewport()->repaint();
    view.CopyImageToClipboard(0);
    testing::FlushEvents();
    EXPECT_EQ(Compared(false)->m_ScanId, 2U);
    // A picture was made from the state between the drop and the refresh. The holder is then
    // emptied for later tests.
    EXPECT_TRUE(CReportPictureHolder::Instance().HasPicture());
    CReportPictureHolder::Instance().Clear();

    // The node the scan came from goes: the comparison's copy is its own.
    Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(source));
    // Deleting the source node leaves the comparison's clone. The refresh and repaint still show
    // three points.
    ASSERT_TRUE(Project().DeleteSelectedNode());
    view.GetMessageTarget().Post(NodeMessage::kRefreshSpectralComparison);
    testing::FlushEvents();
    view.viewport()->repaint();
    EXPECT_EQ(view.GetPoints().size(), 3U);
}

} // namespace
} // namespace orv
