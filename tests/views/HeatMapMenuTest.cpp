// The heat map's right-click menu and its commands, and the copy of the view as it is on screen, in
// a real project window with real nodes; the menus are opened by real right clicks.

#include "app/CDlgScanDataDescription.h"
#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewContextMenu.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/QProbeScanPattern.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "project/export/QExportFileChooser.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/views/support/MenuItems.h"
#include "tests/views/support/ProjectViewsFixture.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralView.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace SpatialCommand;

// Stands in for the export's save-file dialog: it counts each request in asked and always answers
// with no file name, so a test can see that Export Spatial Data reached the chooser.
class RecordingChooser : public QExportFileChooser {
public:
    std::optional<std::string> ChooseSaveFile(const QExportFileRequest& /*request*/) override {
        ++asked;
        return std::nullopt;
    }
    int asked = 0;
};

// Answers the scan data description dialog as accepted without showing anything, so the command
// never stops at a modal loop.
class AnsweringDescription : public CDlgScanDataDescription {
public:
    bool DoModal() override { return true; }
};

class HeatMapMenuTest : public testing::ProjectViewsFixture {
public:
    // Puts back what the fixture replaced: it clears the description maker and the export chooser
    // and restores the spatial panel maker saved in m_previousPanel, so the next test starts with
    // the makers it would have had.
    ~HeatMapMenuTest() override {
        CDlgScanDataDescription::InstallMaker({});
        InstallExportFileChooser(nullptr);
        CFormViewSpatial::InstallMaker(m_previousPanel);
    }

protected:
    // The panel maker is installed before the project opens, so every spatial view opened here
    // gets a RecordingSpatialPanel as its form view. The sheets shown are logged into m_sheetLog.
    HeatMapMenuTest() {
        m_previousPanel = CFormViewSpatial::InstallMaker([this](CSpatialView& /*view*/, QWidget* parent) {
            auto panel = std::make_unique<test::RecordingSpatialPanel>(parent);
            // m_panel does not own the panel; ownership passes to the caller with the unique_ptr.
            // It always points at the panel made most recently.
            m_panel = panel.get();
            return panel;
        });
        RecordSheetsInto(m_sheetLog);
        OpenMaximisedProject();
    }

    CViewTreeWidget& Tree() { return *m_project->GetProjectPane()->GetTree(); }
    TfrmMainApp& Project() { return *m_projects.FindProjectById(m_project->GetProjectId()); }
    ScriptedPrompt& Prompt() { return m_sandbox.Prompt(); }
    // Adds the node as the last child of parent, or of the tree's root when parent is null. A null
    // mediator is reported with the kind in the failure message.
    QNodeMediator& AddNode(uint16_t kind, CTreeItem* parent = nullptr) {
        QNodeMediator* mediator = Project().GetOpenProject()->AddNode(
            parent != nullptr ? parent : Tree().GetRootItem(), CViewTree::kLast, kind);
        EXPECT_NE(mediator, nullptr) << kind;
        return *mediator;
    }
    CSpatialView& OpenView(QNodeMediator& mediator) {
        bool created = false;
        // Opens the node's own kind of view and flushes events so the view exists before it is
        // fetched. The dynamic_cast gives null for any view that is not a CSpatialView.
        mediator.OpenView(mediator.GetKind(), created, true);
        testing::FlushEvents();
        auto* view = dynamic_cast<CSpatialView*>(mediator.GetSpatialView());
        EXPECT_NE(view, nullptr);
        return *view;
    }
    // A node of the kind; with data it shows scan 1: a 3 x 4 grid (Spatial) or 3 x 3 cells of a
    // spectral/spatial or hand-held probe scan. A user composite takes a spectral/spatial node's scan.
    CSpatialView& Node(uint16_t kind, bool data, QNodeMediator*& node) {
        // The recursive call first builds a spectral/spatial node with data. The composite is
        // added as that node's child in the tree and then linked to its scan.
        if (kind == kTypeSpectralSpatialUserCompositeNode) {
            QNodeMediator* source = nullptr;
            Node(kTypeSpectralSpatialScanNode, true, source);
            node = &AddNode(kind, Tree().GetRecords().FindByMediator(source));
            node->CreateUserComposite(*source);
            CSpatialView& view = OpenView(*node);
            // The composite's panes show the linked scan as a spectral/spatial node's panes show theirs.
            view.GetMessageTarget().Post(NodeMessage::kShowSpectralSpatialScan);
            testing::FlushEvents();
            return view;
        }
        node = &AddNode(kind);
        // A spatial node gets the values 100, 200 … 1200 (i * 100 for i = 1 to 12), filling the 3
        // x 4 grid of scan 1.
        if (data && kind == kTypeSpatialScanNode) {
            std::vector<int16_t> values;
            for (int16_t i = 1; i <= 12; ++i) {
                values.push_back(static_cast<int16_t>(i * 100));
            }
            EXPECT_TRUE(node->AddSpatialScanData(test::SpatialGrid(1, 3, 4, values), false, false));
        } else if (data) {
            // index runs 1 to 9 over the cells row by row. Each cell's two values are 200 + 10 *
            // index, so cell (0,0) holds 210 and cell (2,2) holds 290.
            uint32_t index = 1;
            for (uint16_t r = 0; r < 3; ++r) {
                for (uint16_t c = 0; c < 3; ++c) {
                    const auto level = static_cast<int16_t>(200 + 10 * index);
                    QCellAddition cell = test::SpectralSpatialCell(1, index++, 9, r, c, {level, level});
                    // Every cell carries the grid's full size of 3 x 3, not just its own position.
                    cell.m_Record.m_Rows = 3;
                    cell.m_Record.m_Columns = 3;
                    // A hand-held probe node takes the same cells through its own add call; every
                    // other kind takes spectral/spatial data.
                    EXPECT_TRUE(kind == kTypeHandHeldProbeScanNode
                                    ? node->AddHandHeldProbeScanData(std::move(cell), false)
                                    : node->AddSpectralSpatialScanData(std::move(cell), false));
                }
            }
        }
        CSpatialView& view = OpenView(*node);
        // Only a node with data is asked to show scan 1. The flush lets the view draw it before
        // the caller looks.
        if (data) {
            node->ShowScanData(1);
            testing::FlushEvents();
        }
        return view;
    }
    // Zooms the shown scan to rows 1-2, columns 0-1, as a scan stored zoomed would bring it.
    static void Zoom(CSpatialView& view, CScanData& scan) {
        // The window {1, 0, 2, 1} marks the scan as zoomed to rows 1-2 and columns 0-1. The map
        // redraw makes the view take the zoom up. A failed ASSERT here returns only from Zoom, not
        // from the test.
        scan.m_SpatialZoomed = 1;
        scan.m_SpatialZoomWindow = {1, 0, 2, 1};
        view.RedrawView(nullptr, CSpatialView::kRedrawMap);
        ASSERT_TRUE(view.IsZoomed());
    }
    // Chooses the command from the menu of a right click; a command the menu does not offer (the
    // excluding modes, which every node kind takes out) is carried out as the menu would.
    void Choose(CSpatialView& view, uint32_t command) {
        bool offered = false;
        // The runner stands in for the menu's event loop. It returns the command's action as the
        // user's choice, or null when the menu lacks it.
        view.SetMenuRunner([&](QMenu& menu, const QPoint& /*at*/) -> QAction* {
            QAction* action = CViewTreeMenu::FindCommand(menu, command);
            offered = action != nullptr;
            return action;
        });
        QTest::mouseClick(&view, Qt::RightButton, {}, m_clickPoint);
        // Nothing was offered, so the command goes straight to the handler the menu would have
        // called.
        if (!offered) {
            view.OnContextCommand(command);
        }
    }
    // Right-clicks the view and chooses the command (0: none); answers the menu as it was offered.
    std::vector<std::string> RightClick(CSpatialView& view, uint32_t command) {
        std::vector<std::string> offered;
        // Records the items as MenuItems renders them and the screen point the menu was asked to
        // open at. With command 0 the runner returns null, so the menu closes with nothing chosen.
        view.SetMenuRunner([&](QMenu& menu, const QPoint& at) -> QAction* {
            offered = testing::MenuItems(menu);
            m_menuPoint = at;
            return command != 0 ? CViewTreeMenu::FindCommand(menu, command) : nullptr;
        });
        QTest::mouseClick(&view, Qt::RightButton, {}, m_clickPoint);
        // This stays empty if the click opened no menu.
        return offered;
    }

    testing::FactoryLog m_sheetLog;
    CFormViewSpatial::Maker m_previousPanel;
    test::RecordingSpatialPanel* m_panel = nullptr;
    // The right click lands at (300, 200) in the view's own coordinates.
    QPoint m_clickPoint{300, 200};
    QPoint m_menuPoint;
};

// --- The menus ---

TEST_F(HeatMapMenuTest, TheMenuOfEachNodeKindIn2DAnd3D) {
    // In the expected items, " [off]" marks a greyed item, " [x]" a checked one and "-" a
    // separator.
    struct Row {
        const char* name;
        uint16_t kind;
        bool data;
        bool threeD;
        std::vector<std::string> items;
    };
    const std::vector<std::string> spatial2D = {"Run Once",
                                                "Run Continuously",
                                                "Stop Scan [off]",
                                                "-",
                                                "Reset Zoom [off]",
                                                "Previous Zoom [off]",
                                                "-",
                                                "Export Spatial Data",
                                                "Open Scan Data Description",
                                                "Edit Overlay",
                                                "Select Zoom Cells For New Scan [off]",
                                                "-",
                                                "Copy Scan Data",
                                                "Copy Image",
                                                "Settings"};
    const std::vector<std::string> cells2D = {
        "Run Once", "Stop Scan [off]", "-", "Reset Zoom [off]", "Previous Zoom [off]", "-",
        "Single Cell Select [x]", "Multi-Cells Select", "-",
        // Greyed: no cell selected yet.
        "Clear Selected Cells [off]", "-", "Export Spatial Data", "Open Scan Data Description",
        "Edit Overlay", "Select Zoom Cells For New Scan [off]", "-", "Copy Image", "Settings"};
    const std::vector<std::string> cells3D = {
        "Run Once", "Stop Scan [off]", "-",       "Export Spatial Data", "Open Scan Data Description",
        "-",        "Copy Image",      "Settings"};
    // Each row builds a fresh node; the user composite's row also builds the spectral/spatial node
    // it links to.
    const std::vector<Row> rows = {
        {"spatial", kTypeSpatialScanNode, true, false, spatial2D},
        // The removals by position take Copy Scan Data too.
        {"spatial 3D",
         kTypeSpatialScanNode,
         true,
         true,
         {"Run Once", "Run Continuously", "Stop Scan [off]", "-", "Export Spatial Data",
          "Open Scan Data Description", "-", "Copy Image", "Settings"}},
        {"spectral/spatial", kTypeSpectralSpatialScanNode, true, false, cells2D},
        {"spectral/spatial 3D", kTypeSpectralSpatialScanNode, true, true, cells3D},
        {"hand-held probe", kTypeHandHeldProbeScanNode, true, false, cells2D},
        {"hand-held probe 3D", kTypeHandHeldProbeScanNode, true, true, cells3D},
        {"user composite",
         kTypeSpectralSpatialUserCompositeNode,
         true,
         false,
         {"Reset Zoom [off]", "Previous Zoom [off]", "Open Scan Data Description", "Edit Overlay", "-",
          "Copy Image", "Settings"}},
        {"user composite 3D",
         kTypeSpectralSpatialUserCompositeNode,
         true,
         true,
         {"Open Scan Data Description", "-", "Copy Image"}},
        {"spatial, no data",
         kTypeSpatialScanNode,
         false,
         false,
         {"Run Once", "Run Continuously", "Stop Scan [off]", "-", "Settings"}},
        {"spatial, no data, 3D",
         kTypeSpatialScanNode,
         false,
         true,
         {"Run Once", "Run Continuously", "Stop Scan [off]"}},
        {"spectral/spatial, no data",
         kTypeSpectralSpatialScanNode,
         false,
         false,
         {"Run Once", "Stop Scan [off]", "-", "Settings"}},
    };
    // With engine state 2, every row's Run Once is enabled and its Stop Scan greyed.
    m_frame.engine.SetState(2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QNodeMediator* node = nullptr;
        CSpatialView& view = Node(row.kind, row.data, node);
        // The view goes back to 2D after its row, so the 3D setting never carries over.
        view.Show3DView(row.threeD);
        EXPECT_EQ(RightClick(view, 0), row.items);
        // The menu opens 10 pixels to the right of the click, in global coordinates.
        EXPECT_EQ(m_menuPoint, view.mapToGlobal(m_clickPoint) + QPoint(10, 0));
        // The view's node became the tree's selected one.
        EXPECT_EQ(Tree().GetSelectedTreeNode(), Tree().GetRecords().FindByMediator(node));
        view.Show3DView(false);
    }
}

TEST_F(HeatMapMenuTest, RunStatesInterleavingZoomAndTheSelectionModeChecked) {
    QNodeMediator* spatial = nullptr;
    CSpatialView& map = Node(kTypeSpatialScanNode, true, spatial);
    std::vector<std::string> items;
    // Scanning, or setting the analyser up: Stop Scan stops either, as the tool bar's Stop does.
    for (const int32_t state : {12, 3}) {
        SCOPED_TRACE(state);
        m_frame.engine.SetState(state);
        items = RightClick(map, 0);
        // Only the three run commands are compared. Run Once and Run Continuously are greyed and
        // Stop Scan enabled in both states.
        ASSERT_GE(items.size(), 3U);
        EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 3),
                  (std::vector<std::string>{"Run Once [off]", "Run Continuously [off]", "Stop Scan"}));
    }

    // An interleaved scan cannot run continuously; zoomed, the zoom commands are offered.
    ASSERT_NE(spatial->GetScanOptions(), nullptr);
    // With interleaving on, Run Continuously drops out and Run Once is followed directly by Stop
    // Scan. The zoom makes Reset Zoom, Previous Zoom and Select Zoom Cells enabled.
    spatial->GetScanOptions()->SetInterleavedScan(1);
    Zoom(map, *spatial->GetCurrentSpatialScanData());
    m_frame.engine.SetState(2);
    items = RightClick(map, 0);
    EXPECT_EQ(items, (std::vector<std::string>{
                         "Run Once", "Stop Scan [off]", "-", "Reset Zoom", "Previous Zoom", "-",
                         "Export Spatial Data", "Open Scan Data Description", "Edit Overlay",
                         "Select Zoom Cells For New Scan", "-", "Copy Scan Data", "Copy Image", "Settings"}));

    // Stop Scan of the menu without data stops a running first scan.
    QNodeMediator* empty = nullptr;
    CSpatialView& blank = Node(kTypeSpectralSpatialScanNode, false, empty);
    m_frame.engine.SetState(12);
    // The command is chosen as well as listed. The frame then records exactly one stop request,
    // carrying this project's id.
    EXPECT_EQ(RightClick(blank, kStopScanNoData),
              (std::vector<std::string>{"Run Once [off]", "Stop Scan", "-", "Settings"}));
    EXPECT_EQ(m_frame.stopRequests, std::vector<int32_t>{static_cast<int32_t>(m_project->GetProjectId())});

    // The mode checked follows the view's single flag and the scan's exclude byte.
    QNodeMediator* cells = nullptr;
    CSpatialView& view = Node(kTypeSpectralSpatialScanNode, true, cells);
    struct Mode {
        bool single;
        uint8_t exclude;
        std::vector<std::string> offered;
    };
    // The excluding modes are not offered here: with one of them in force neither mode is checked.
    for (const Mode& mode : {Mode{true, 0, {"Single Cell Select [x]", "Multi-Cells Select"}},
                             Mode{false, 0, {"Single Cell Select", "Multi-Cells Select [x]"}},
                             Mode{true, 1, {"Single Cell Select", "Multi-Cells Select"}},
                             Mode{false, 1, {"Single Cell Select", "Multi-Cells Select"}}}) {
        view.SetSingleCellSelect(mode.single);
        cells->GetCurrentSpectralSpatialScanData()->m_PointFlag = mode.exclude;
        items = RightClick(view, 0);
        ASSERT_GE(items.size(), 8U);
        EXPECT_EQ(std::vector<std::string>(items.begin() + 6, items.begin() + 8), mode.offered);
    }
}

// Runs without the fixture: the menu is built straight from a MenuState with no window.
// EnsureTestApplication provides the application object a QMenu needs.
TEST(HeatMapMenuTable, TheExcludingModesAreCheckedWhereAKindOffersThem) {
    testing::EnsureTestApplication();
    // No node kind offers the excluding modes, so the full table of checks is read off the popup as
    // the menu's earlier steps leave it before the removals by kind.
    CSpatialView::MenuState state;
    // A spatial comparison node with data keeps the four modes at indexes 7 to 10 of the built
    // menu.
    state.nodeKind = kTypeSpatialComparisonNode;
    state.hasData = true;
    for (const bool single : {true, false}) {
        for (const bool exclude : {true, false}) {
            state.singleSelect = single;
            state.exclude = exclude;
            const std::vector<std::string> items = testing::MenuItems(*CSpatialView::BuildContextMenu(state));
            ASSERT_GE(items.size(), 11U);
            const std::vector<std::string> modes(items.begin() + 7, items.begin() + 11);
            std::vector<std::string> expected = {"Single Cell Select", "Multi-Cells Select",
                                                 "Single Cell Excluding", "Multi-Cells Excluding"};
            // The checked mode is found as (exclude ? 2 : 0) + (single ? 0 : 1). Single without
            // exclude gives 0, Single Cell Select; multi with exclude gives 3, Multi-Cells
            // Excluding.
            expected[(exclude ? 2 : 0) + (single ? 0 : 1)] += " [x]";
            EXPECT_EQ(modes, expected) << single << exclude;
        }
    }
    // Clear Selected Cells acts only on a selection.
    for (const bool selected : {false, true}) {
        // The other fields keep their last loop values. Only cellsSelected changes, and it alone
        // decides whether Clear Selected Cells is enabled.
        state.cellsSelected = selected;
        const std::unique_ptr<QMenu> menu = CSpatialView::BuildContextMenu(state);
        EXPECT_EQ(CViewTreeMenu::FindCommand(*menu, kClearSelectedCells)->isEnabled(), selected);
    }
    // PopupName gives the names of menu 317's popups at positions 2, 6 and 8. These are the popups
    // searched below.
    EXPECT_STREQ(CViewContextMenu::PopupName(317, 2), "Spatial Right Click");
    EXPECT_STREQ(CViewContextMenu::PopupName(317, 6), "Right Click When No Data");
    EXPECT_STREQ(CViewContextMenu::PopupName(317, 8), "Spatial Right Click in SS User Composite");
    // Add User Composite Node stands in none of the popups.
    for (const int popup : {2, 6, 8}) {
        EXPECT_EQ(CViewTreeMenu::FindCommand(*CViewContextMenu::BuildPopup(317, popup), kAddUserComposite),
                  nullptr);
    }
}

// --- The commands ---

TEST_F(HeatMapMenuTest, ASelectionModeEmptiesTheSelectionOnlyWhenItsMeaningChanges) {
    QNodeMediator* node = nullptr;
    CSpatialView& view = Node(kTypeSpectralSpatialScanNode, true, node);
    auto* spectral = dynamic_cast<CSpectralView*>(node->GetSpectralView());
    ASSERT_NE(spectral, nullptr);
    CScanData& scan = *node->GetCurrentSpectralSpatialScanData();
    struct Row {
        uint32_t from;
        uint32_t to;
        bool emptied;
        bool single;
        uint8_t exclude;
    };
    // By these rows, switching between single and multi within one meaning empties the selection
    // only when going to single. Switching between select and excluding always empties it,
    // choosing the current mode keeps it, and Clear empties it.
    const std::vector<Row> rows = {
        {kSingleCellSelect, kMultiCellsSelect, false, false, 0},
        {kMultiCellsSelect, kSingleCellSelect, true, true, 0},
        {kSingleCellExcluding, kMultiCellsExcluding, false, false, 1},
        {kMultiCellsExcluding, kSingleCellExcluding, true, true, 1},
        {kMultiCellsSelect, kMultiCellsExcluding, true, false, 1},
        {kMultiCellsExcluding, kMultiCellsSelect, true, false, 0},
        {kSingleCellSelect, kSingleCellExcluding, true, true, 1},
        {kMultiCellsSelect, kMultiCellsSelect, false, false, 0},
        {kMultiCellsExcluding, kClearSelectedCells, true, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.from << " -> " << row.to);
        // The from command sets the starting mode. The two points are put in only afterwards, so
        // any emptying it causes does not count.
        view.OnContextCommand(row.from);
        testing::FlushEvents();
        scan.m_Points = {{0, 0}, {1, 1}};
        // The counts are taken before the choice, so each row checks exactly one map redraw and
        // one spectral render.
        const int32_t redraws = view.GetRedrawCount();
        const int32_t renders = spectral->GetRenderCount();

        // The excluding modes are not in the popup, so Choose sends them straight to
        // OnContextCommand.
        Choose(view, row.to);
        EXPECT_EQ(scan.m_Points.size(), row.emptied ? 0U : 2U);
        EXPECT_EQ(view.IsSingleCellSelect(), row.single);
        EXPECT_EQ(scan.m_PointFlag, row.exclude);
        // The map redrew its selection at once; the spectral pane reloads at its next layout.
        EXPECT_EQ(view.GetRedrawCount(), redraws + 1);
        EXPECT_EQ(view.GetLastRedrawKind(), CSpatialView::kRedrawSelection);
        // The spectral pane is only marked for reload here. The flush below runs its render, which
        // clears the mark.
        EXPECT_TRUE(spectral->IsReloadPending());
        testing::FlushEvents();
        EXPECT_EQ(spectral->GetRenderCount(), renders + 1);
        EXPECT_FALSE(spectral->IsReloadPending());
    }
}

TEST_F(HeatMapMenuTest, SelectZoomCellsAsksThenGivesTheNodeThePatternOfTheZoomWindow) {
    QNodeMediator* node = nullptr;
    CSpatialView& view = Node(kTypeSpatialScanNode, true, node);
    Zoom(view, *node->GetCurrentSpatialScanData());
    QProbeScanPatternOptions* options = node->GetFirstProbePatternOptions();
    ASSERT_NE(options, nullptr);
    const QProbeScanPattern before = options->GetPattern();
    // Events left over from the zoom are flushed first, so clearing the modified flag is not
    // undone. A modified document afterwards then comes from the command alone.
    testing::FlushEvents();
    m_project->GetDocument().SetModifiedFlag(false);

    // A cancelled prompt leaves both the pattern and the document's modified flag as they were.
    Prompt().Script(PromptAnswer::Cancel);
    RightClick(view, kSelectZoomCells);
    testing::FlushEvents();
    EXPECT_FALSE(options->GetPattern() != before);
    EXPECT_FALSE(m_project->GetDocument().IsModified());

    Prompt().Script(PromptAnswer::Ok);
    RightClick(view, kSelectZoomCells);
    testing::FlushEvents();
    const QProbeScanPattern& pattern = options->GetPattern();
    // The new pattern keeps the scan's 3 x 4 size. The probe is on only inside the zoom window,
    // rows 1-2 by columns 0-1, which makes the 4 cells counted below. Every cell's height is 100.
    ASSERT_EQ(pattern.GetRows(), 3);
    ASSERT_EQ(pattern.GetColumns(), 4);
    EXPECT_TRUE(options->IsOwnPattern());
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            const bool inWindow = r >= 1 && r <= 2 && c <= 1;
            EXPECT_EQ(pattern.GetProbeAt(r, c), inWindow ? 1 : 0) << r << "," << c;
            EXPECT_EQ(pattern.GetHeightAt(r, c), 100) << r << "," << c;
        }
    }
    EXPECT_EQ(pattern.GetProbeOnCount(), 4U);
    EXPECT_TRUE(m_project->GetDocument().IsModified());

    // Both commands asked once each with the same OK/Cancel warning; the first request is checked.
    const std::vector<PromptRequest> requests = Prompt().Requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].text, "Are you going to select the zoomed cells for the new scans ?");
    EXPECT_EQ(requests[0].caption, "Warning");
    EXPECT_EQ(requests[0].buttons, PromptButtons::OkCancel);
}

TEST_F(HeatMapMenuTest, AddUserCompositeAsksAndCancelAddsNothing) {
    QNodeMediator* node = nullptr;
    CSpatialView& view = Node(kTypeSpectralSpatialScanNode, true, node);
    const size_t before = Project().GetOpenProject()->GetNodeCount();
    // The node is selected in the tree before the command runs. No popup holds Add User Composite,
    // so the command is sent directly.
    Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(node));

    Prompt().Script(PromptAnswer::Cancel);
    view.OnContextCommand(kAddUserComposite);
    testing::FlushEvents();
    EXPECT_EQ(Project().GetOpenProject()->GetNodeCount(), before);

    Prompt().Script(PromptAnswer::Ok);
    view.OnContextCommand(kAddUserComposite);
    testing::FlushEvents();
    ASSERT_EQ(Project().GetOpenProject()->GetNodeCount(), before + 1);
    // The new node is the first child of the spectral/spatial node and has the composite kind. The
    // prompt text is taken from the first, cancelled request.
    CTreeItem* item = Tree().GetFirstChildItem(Tree().GetRecords().FindByMediator(node));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Tree().GetItemMediator(item)->GetKind(), kTypeSpectralSpatialUserCompositeNode);
    EXPECT_EQ(Prompt().Requests()[0].text, CSpectralView::kAddUserCompositeText);
}

TEST_F(HeatMapMenuTest, EditOverlayShowsTheOverlayFirstThenAsksThePanelToEditIt) {
    QNodeMediator* node = nullptr;
    CSpatialView& view = Node(kTypeSpatialScanNode, true, node);
    ASSERT_NE(m_panel, nullptr);
    ASSERT_EQ(view.GetFormView(), m_panel);
    // The first Edit Overlay clicks the panel's Overlay control before asking for the edit. Once
    // the overlay is shown, only the edit is asked for.
    RightClick(view, kEditOverlay);
    EXPECT_EQ(m_panel->calls, (std::vector<std::string>{"click Overlay", "Edit Overlay, shown"}));
    m_panel->calls.clear();
    RightClick(view, kEditOverlay);
    EXPECT_EQ(m_panel->calls, std::vector<std::string>{"Edit Overlay, shown"});
}

TEST_F(HeatMapMenuTest, RunCopySettingsDescriptionExportAndZoomGoWhereTheyBelong) {
    QNodeMediator* node = nullptr;
    CSpatialView& view = Node(kTypeSpatialScanNode, true, node);
    Tree().SelectTreeNode(Tree().GetRootItem());
    m_frame.engine.SetState(2);
    RightClick(view, kRunContinuously);
    ASSERT_EQ(m_frame.engine.runs.size(), 1U);
    // The engine records one continuous run (true) for the view's node.
    EXPECT_EQ(m_frame.engine.runs[0], std::make_pair(node, true));

    RightClick(view, kCopyScanData);
    QNodeMediator* copied = nullptr;
    int32_t scanId = -1;
    // Copy Scan Data leaves the project holding the node and scan id 1 as its copied scan.
    ASSERT_TRUE(Project().GetCopiedScanData(copied, scanId));
    EXPECT_EQ(copied, node);
    EXPECT_EQ(scanId, 1);

    RightClick(view, kSettings);
    ASSERT_EQ(m_sheetLog.size(), 1U);
    // rfind with position 0 checks that the log entry starts with "modal ", so Settings opened its
    // sheet modally.
    EXPECT_EQ(m_sheetLog[0].rfind("modal ", 0), 0U) << m_sheetLog[0];

    std::vector<std::pair<int32_t, int32_t>> described;
    CDlgScanDataDescription::InstallMaker([&](QNodeMediator& mediator, int32_t id, int32_t pane, QWidget*) {
        EXPECT_EQ(&mediator, node);
        described.emplace_back(id, pane);
        return std::make_unique<AnsweringDescription>();
    });
    RightClick(view, kOpenScanDataDescription);
    // The description maker is called once, for the view's node, with scan id 1 and pane 0.
    EXPECT_EQ(described, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));

    auto chooser = std::make_shared<RecordingChooser>();
    InstallExportFileChooser(chooser);
    RightClick(view, kExportSpatialData);
    EXPECT_EQ(chooser->asked, 1);

    Zoom(view, *node->GetCurrentSpatialScanData());
    // A single zoom step is undone: Previous Zoom leaves the view unzoomed and sets the scan's
    // zoomed flag back to 0. Reset Zoom is then checked from a fresh zoom.
    RightClick(view, kPreviousZoom);
    EXPECT_FALSE(view.IsZoomed());
    EXPECT_EQ(node->GetCurrentSpatialScanData()->m_SpatialZoomed, 0);
    Zoom(view, *node->GetCurrentSpatialScanData());
    RightClick(view, kResetZoom);
    EXPECT_FALSE(view.IsZoomed());
}

// --- The copy of the view ---

TEST_F(HeatMapMenuTest, CopyImagePutsTheViewAboveThePanelOnTheClipboard) {
    QNodeMediator* node = nullptr;
    CSpatialView& view = Node(kTypeSpatialScanNode, true, node);
    view.resize(700, 500);
    testing::FlushEvents();
    QGuiApplication::clipboard()->clear();
    RightClick(view, kCopyImage);
    const QImage image = QGuiApplication::clipboard()->image();
    // The 700 x 500 view is copied without a 43-pixel band, giving 700 x 457, the part above the
    // panel.
    ASSERT_EQ(image.size(), QSize(700, 500 - 43));
    const QImage shown = view.grab().toImage();
    const CSpatialCell& cell = view.GetCell(1, 2);
    // The sample points cover a corner near the origin, the upper middle, the centre of cell
    // (1,2), the right side and the copied area's bottom-right pixel (699, 456).
    for (const QPoint at : {QPoint(3, 3), QPoint(350, 40),
                            QPoint((cell.m_ViewRect.left + cell.m_ViewRect.right) / 2,
                                   (cell.m_ViewRect.top + cell.m_ViewRect.bottom) / 2),
                            QPoint(680, 300), QPoint(699, 456)}) {
        // The mask keeps only the RGB bits, so alpha differences between the clipboard image and
        // the grab are ignored.
        EXPECT_EQ(image.pixel(at) & 0xFFFFFFU, shown.pixel(at) & 0xFFFFFFU) << at.x() << "," << at.y();
    }

    // In 3D the same size, the surface's picture (empty until the surface draws) in place of the map.
    view.Show3DView(true);
    testing::FlushEvents();
    QGuiApplication::clipboard()->clear();
    RightClick(view, kCopyImage);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(700, 457));

    // Nothing left above the panel: the clipboard stays as it was.
    view.Show3DView(false);
    QGuiApplication::clipboard()->setText("kept");
    // At a height of 43 nothing remains above the panel. CopyImage returns false and leaves the
    // clipboard's text as it was.
    view.resize(700, 43);
    testing::FlushEvents();
    EXPECT_FALSE(view.CopyImage());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

} // namespace
} // namespace orv
