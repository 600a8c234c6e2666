/*
 * Exercises the project tree widget through a fixture that builds node records (BuildEveryKind,
 * Add) and records every side effect as plain data: runs asked of the frame's engine, prompts
 * shown by the sandbox, windows opened as strings in Log(), messages received by the view, and the
 * scan list rows the view shows. Context menus never open for real; SetMenuRunner swaps in a
 * lambda that inspects the built QMenu and returns the action to "choose", and SetCommandRoute
 * catches commands the tree passes on. Mouse, key and context-menu events go through the viewport
 * or the widget, so the same handlers a user reaches are the ones tested. Each test reads the
 * fixture's state before and after one action and compares.
 */
#include "app/panes/CViewTreeWidget.h"
#include "app/panes/CNodeImageList.h"
#include "app/panes/CViewTreeDelegate.h"
#include "app/panes/CViewTreeMenu.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CSpatialScanData.h"
#include "tests/app/support/ProjectTreeFixture.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace TreeCommand;

// Walks the menu depth first; an action that owns a submenu contributes only what its submenu
// holds, so nested "Add" entries are counted as if they sat at the top level.
void CollectCommands(const QMenu& menu, std::set<uint32_t>& commands) {
    for (QAction* action : menu.actions()) {
        if (QMenu* submenu = action->menu()) {
            CollectCommands(*submenu, commands);
        } else if (const uint32_t command = CViewTreeMenu::CommandOf(action)) {
            commands.insert(command);
        }
    }
}

// Flattens a popup and its submenus into one set, so tests can ask "offered or not" without caring
// where in the menu an entry sits.
std::set<uint32_t> Commands(const QMenu& menu) {
    std::set<uint32_t> commands;
    CollectCommands(menu, commands);
    return commands;
}

using ProjectTreeTest = testing::ProjectTreeFixture;
using testing::kWindow;
using testing::SpectralScan;

TEST_F(ProjectTreeTest, RecordsCarryKindDepthParentAndTheImageOfTheirKind) {
    BuildEveryKind();
    // Every kind BuildEveryKind makes must be listed here, because images.at throws on a missing
    // kind; the two spectral/spatial kinds deliberately share picture 3.
    const std::map<uint16_t, int32_t> images = {{kTypeProjectNode, 0},
                                                {kTypeSpectralScanNode, 1},
                                                {kTypeSpatialScanNode, 2},
                                                {kTypeSpectralSpatialScanNode, 3},
                                                {kTypeSpectralSpatialUserCompositeNode, 3},
                                                {kTypeHandHeldProbeScanNode, 4},
                                                {kTypeSpectralComparisonNode, 5},
                                                {kTypeSpectralOverlayNode, 6},
                                                {kTypeSpatialComparisonNode, 7},
                                                {kTypeBlindSpotReductionNode, 8},
                                                {kTypeModuleNode, 9},
                                                {kTypeWordReportNode, 10},
                                                {kTypeSpectralSpatialScriptingModuleNode, 11}};
    // m_nodes maps the fixture's names ("root", "spectral", ...) to their records, the root
    // included.
    for (const auto& [name, record] : m_nodes) {
        ASSERT_NE(record, nullptr) << name;
        const int32_t image = images.at(record->m_kind);
        EXPECT_EQ(CNodeImageList::ImageOfKind(record->m_kind), image) << name;
        // Comparing cache keys checks the item shows the very icon the image list hands out for
        // that index, not merely an icon of the same index.
        EXPECT_EQ(record->m_item->icon(0).cacheKey(), CNodeImageList::Instance().Icon(image).cacheKey())
            << name;
        EXPECT_EQ(record->m_tree, &m_tree);
        // Depth invariant: the root sits at 0 and each record is exactly one deeper than its
        // parent, e.g. a spatial node under spectral under the root has depth 2.
        EXPECT_EQ(record->m_depth, record->m_parent != nullptr ? record->m_parent->m_depth + 1 : 0) << name;
        if (record->m_parent != nullptr) {
            // Adding a child expands its parent, so every parent of a built node must be open.
            EXPECT_TRUE(record->m_parent->m_item->isExpanded()) << name;
            // Only non-root records are checked against their mediator's kind.
            EXPECT_EQ(record->m_kind, record->m_mediator->GetKind()) << name;
        }
    }
    EXPECT_EQ(Root()->m_kind, kTypeProjectNode);
    EXPECT_EQ(m_tree.GetRecords().GetFirst(), Root());
    // The tree holds one record per built node and nothing more, so no hidden or stale records
    // remain after building.
    EXPECT_EQ(m_tree.GetRecords().GetCount(), m_nodes.size());
    // The note kind has no picture; -1 marks a kind outside the image list.
    EXPECT_EQ(CNodeImageList::ImageOfKind(kTypeNoteNode), -1);
    // The pictures are 16 x 16 and differ from one another.
    std::set<qint64> pictures;
    // Each picture index must render at 16 x 16; collecting cache keys in a set and comparing its
    // size to kImageCount checks none of them is shared.
    for (int i = 0; i < CNodeImageList::kImageCount; ++i) {
        const QImage image = CNodeImageList::Instance().Icon(i).pixmap(16, 16).toImage();
        EXPECT_EQ(image.size(), QSize(16, 16));
        pictures.insert(image.cacheKey());
    }
    EXPECT_EQ(pictures.size(), static_cast<size_t>(CNodeImageList::kImageCount));
    // Look-ups by item and by mediator answer the record the walkers give.
    for (const auto& [name, record] : m_nodes) {
        EXPECT_EQ(m_tree.FindItemRecord(record->m_item), record) << name;
    }
    // The walkers follow the built layout: module and spectral are neighbouring children of the
    // root, spatialUnderSpectral is spectral's first child and overlay sits under spectral.
    EXPECT_EQ(m_tree.GetRelatedItem(m_nodes["spectral"], CViewTreeWidget::kPrevious), m_nodes["module"]);
    EXPECT_EQ(m_tree.GetRelatedItem(m_nodes["module"], CViewTreeWidget::kNext), m_nodes["spectral"]);
    EXPECT_EQ(m_tree.GetRelatedItem(m_nodes["spectral"], CViewTreeWidget::kChild),
              m_nodes["spatialUnderSpectral"]);
    EXPECT_EQ(m_tree.GetRelatedItem(m_nodes["overlay"], CViewTreeWidget::kParent), m_nodes["spectral"]);
    // kRoot ignores the item it is given, so a null item still answers the root record.
    EXPECT_EQ(m_tree.GetRelatedItem(nullptr, CViewTreeWidget::kRoot), Root());
}

// One expected popup: the node's fixture name, the menu title it must carry, the commands it must
// contain, and the commands that must have been removed for its kind.
struct MenuRow {
    const char* node;
    const char* popup;
    std::set<uint32_t> offered;
    std::set<uint32_t> withheld;
};

TEST_F(ProjectTreeTest, EachKindGetsItsPopupWithTheItemsOfItsKindRemoved) {
    BuildEveryKind();
    // Several kinds share the generic "Project Popup" and differ only by which entries are
    // stripped; comparison, user-composite and scripting kinds get popups of their own titles.
    const std::vector<MenuRow> rows = {
        {"root",
         "Project Popup",
         {kSettings, kNodeScanData, kAddSpectral, kAddSpatial, kAddModule, kAddReportGenerator},
         {kRunOnce, kRunContinuously, kDeleteNode, kOpenView}},
        {"module",
         "Project Popup",
         {kDeleteNode, kAddSpectral, kSettings},
         {kRunOnce, kRunContinuously, kOpenView}},
        {"spectral",
         "Project Popup",
         {kRunOnce, kRunContinuously, kOpenView, kDeleteNode, kAddSpatial, kAddSpectralComparison,
          kAddSpectralOverlay},
         {kProperties, kNodeViews, kNodeScanData, kAddSpectral, kAddSpectralSpatial, kAddHandHeldProbe,
          kAddSpatialComparison, kAddModule}},
        {"spatial",
         "Project Popup",
         {kRunOnce, kDeleteNode, kAddSpatialComparison},
         {kRunContinuously, kAddSpectral, kAddSpatial, kAddSpectralSpatial, kAddHandHeldProbe,
          kAddSpectralComparison, kAddSpectralOverlay, kAddModule}},
        {"spatialUnderSpectral", "Project Popup", {kRunOnce, kRunContinuously, kDeleteNode}, {kAddSpatial}},
        {"ss",
         "Project Popup",
         {kRunOnce, kAddSpatial, kDeleteNode},
         {kProperties, kRunContinuously, kAddSpectral, kAddSpectralSpatial, kAddHandHeldProbe,
          kAddSpectralOverlay, kAddSpatialComparison, kAddSpectralComparison, kAddModule}},
        {"handheld", "Project Popup", {kRunOnce, kAddSpatial}, {kRunContinuously, kProperties, kAddModule}},
        {"scriptSS", "Spectral/Spatial Scripting", {kRunOnce, kAddSpatial}, {kRunContinuously, kAddModule}},
        {"scriptSpatial", "Project Popup", {kRunOnce, kSettings}, {kDeleteNode}},
        {"compareSpectral", "Comparison Node", {kOpenView, kDeleteNode}, {kRunOnce, kRunContinuously}},
        {"compareSpatial", "Comparison Node", {kOpenView, kDeleteNode}, {kRunOnce, kRunContinuously}},
        {"overlay", "Comparison Node", {kOpenView}, {kRunOnce, kRunContinuously}},
        {"blindSpot", "Comparison Node", {kOpenView}, {kRunOnce, kRunContinuously}},
        {"scripting", "Project Popup", {kRunOnce, kDeleteNode}, {kRunContinuously}},
        {"composite", "SS User Composite Node", {kOpenView, kDeleteNode, kSettings}, {kRunOnce}},
        {"report",
         "Project Popup",
         {kOpenView, kDeleteNode, kSettings, kNodeViews, kNodeScanData},
         {kRunOnce, kRunContinuously, kAddSpectral, kAddSpatial, kAddModule, kAddReportGenerator}},
    };
    for (const MenuRow& row : rows) {
        // BuildContextMenu hands back an owned menu without showing it, so the test can read
        // titles, entries and enabled states directly.
        std::unique_ptr<QMenu> menu = m_tree.BuildContextMenu(m_nodes.at(row.node));
        ASSERT_NE(menu, nullptr) << row.node;
        EXPECT_EQ(menu->title().toStdString(), row.popup) << row.node;
        const std::set<uint32_t> commands = Commands(*menu);
        for (uint32_t command : row.offered) {
            // Commands returns a set, so each offered command must count exactly once.
            EXPECT_EQ(commands.count(command), 1U) << row.node << " lacks " << command;
        }
        for (uint32_t command : row.withheld) {
            EXPECT_EQ(commands.count(command), 0U) << row.node << " offers " << command;
        }
        // Node Scan Data acts where the node holds scans; elsewhere it would only empty the list, so
        // it is greyed.
        if (QAction* scans = CViewTreeMenu::FindCommand(*menu, kNodeScanData)) {
            // Only the root, module and report rows hold no scans; for every other row that still
            // shows Node Scan Data the entry must be enabled, and for those three it must be
            // greyed.
            const bool holds = std::set<std::string>{"root", "module", "report"}.count(row.node) == 0;
            EXPECT_EQ(scans->isEnabled(), holds) << row.node;
        }
        // These four add-commands are withheld from every kind's popup.
        for (uint32_t never :
             {kAddNote, kAddSpatialBlindSpotReduction, kAddBlindSpotReduction, kAddScripting}) {
            EXPECT_EQ(commands.count(never), 0U) << row.node << " offers " << never;
        }
        // No doubled separators are left behind the removals.
        const QList<QAction*> actions = menu->actions();
        // Starting at the second action and comparing with its predecessor finds any pair of
        // separators left touching after entries were removed.
        for (qsizetype i = 1; i < actions.size(); ++i) {
            EXPECT_FALSE(actions[i]->isSeparator() && actions[i - 1]->isSeparator()) << row.node;
        }
    }
    // The Report Generator loses its "Add Node" submenu by position.
    std::unique_ptr<QMenu> report = m_tree.BuildContextMenu(m_nodes["report"]);
    // The report popup's top level carries no submenu at all, proving the "Add Node" submenu
    // itself was dropped, not just emptied.
    for (QAction* action : report->actions()) {
        EXPECT_EQ(action->menu(), nullptr);
    }
}

TEST_F(ProjectTreeTest, RunItemsAreGreyUnlessReadyAndDeleteNodeWhileAScanRuns) {
    BuildEveryKind();
    // One engine state with whether Run Once/Run Continuously and Delete Node must be enabled in
    // it.
    struct Row {
        int32_t state;
        bool run;
        bool remove;
    };
    // Delete Node is grey in every state in which a run may be using the nodes.
    for (const Row& row :
         {Row{0, false, true}, Row{2, true, true}, Row{3, false, false}, Row{7, false, false},
          Row{8, false, false}, Row{12, false, false}, Row{13, false, false}, Row{14, false, false},
          Row{15, false, true}, Row{1, false, true}}) {
        m_frame.engine.SetState(row.state);
        std::unique_ptr<QMenu> menu = m_tree.BuildContextMenu(m_nodes["spectral"]);
        EXPECT_EQ(CViewTreeMenu::FindCommand(*menu, kRunOnce)->isEnabled(), row.run) << row.state;
        EXPECT_EQ(CViewTreeMenu::FindCommand(*menu, kRunContinuously)->isEnabled(), row.run) << row.state;
        EXPECT_EQ(CViewTreeMenu::FindCommand(*menu, kDeleteNode)->isEnabled(), row.remove) << row.state;
        // Settings is never greyed by the engine state, whatever the row.
        EXPECT_TRUE(CViewTreeMenu::FindCommand(*menu, kSettings)->isEnabled()) << row.state;
    }
}

TEST_F(ProjectTreeTest, RunningTheSelectedNodeByKind) {
    BuildEveryKind();
    struct Row {
        const char* node;
        bool continuous;
        // A null refusal means the run is expected to reach the engine; otherwise the exact prompt
        // text the tree must show instead.
        const char* refusal; // null: the run is asked of the controller
    };
    // Continuous runs are refused for the combined, scripting and hand-held kinds, and a spatial
    // node at top level refuses continuous runs with the interleaved text, while the one under a
    // spectral node accepts them; kinds with no scan refuse both.
    const std::vector<Row> rows = {
        {"spectral", false, nullptr},
        {"spectral", true, nullptr},
        {"spatialUnderSpectral", true, nullptr},
        {"spatial", false, nullptr},
        {"spatial", true, CViewTreeWidget::kInterleavedRunText},
        {"ss", false, nullptr},
        {"ss", true, CViewTreeWidget::kNoContinuousRunText},
        {"scripting", false, nullptr},
        {"scripting", true, CViewTreeWidget::kNoContinuousRunText},
        {"handheld", false, nullptr},
        {"handheld", true, CViewTreeWidget::kNoContinuousRunText},
        {"module", false, CViewTreeWidget::kNoRunText},
        {"root", false, CViewTreeWidget::kNoRunText},
        {"report", false, CViewTreeWidget::kNoRunText},
        {"compareSpatial", false, CViewTreeWidget::kNoRunText},
    };
    for (const Row& row : rows) {
        CTreeItem* record = m_nodes.at(row.node);
        m_tree.SelectTreeNode(record);
        // Counts are taken before each row so the checks measure only this row's effect, the
        // fixture's lists growing across rows.
        const size_t runs = m_frame.engine.runs.size();
        const size_t prompts = m_sandbox.Prompt().Texts().size();
        // Clearing the log lets Logged("frame") tell whether this row, and no earlier one, opened
        // a view.
        Log().clear();
        const bool started = m_tree.CanRunSelectedNode(row.continuous);
        if (row.refusal != nullptr) {
            EXPECT_FALSE(started) << row.node;
            EXPECT_EQ(m_frame.engine.runs.size(), runs) << row.node;
            // A refusal shows exactly one prompt and asks nothing of the engine.
            ASSERT_EQ(m_sandbox.Prompt().Texts().size(), prompts + 1) << row.node;
            EXPECT_EQ(m_sandbox.Prompt().Texts().back(), row.refusal) << row.node;
            // No view opens for a refused run.
            EXPECT_FALSE(Logged("frame")) << row.node;
        } else {
            EXPECT_TRUE(started) << row.node;
            ASSERT_EQ(m_frame.engine.runs.size(), runs + 1) << row.node;
            // The engine records each run as a pair of the mediator and its continuous flag, so
            // both halves are compared with the row.
            EXPECT_EQ(m_frame.engine.runs.back().first, record->m_mediator) << row.node;
            EXPECT_EQ(m_frame.engine.runs.back().second, row.continuous) << row.node;
            EXPECT_EQ(m_sandbox.Prompt().Texts().size(), prompts) << row.node;
            EXPECT_TRUE(Logged("frame")) << row.node << ": the node's view opens";
        }
    }
    // The controller's refusal is the answer; the view opens all the same.
    m_frame.engine.runResult = false;
    m_tree.SelectTreeNode(m_nodes["spectral"]);
    Log().clear();
    EXPECT_FALSE(m_tree.CanRunSelectedNode(false));
    EXPECT_TRUE(Logged("frame"));
    // No selection: nothing.
    m_tree.setCurrentItem(nullptr);
    EXPECT_FALSE(m_tree.CanRunSelectedNode(false));
}

TEST_F(ProjectTreeTest, AddingANodeSelectsItOpensItsSettingsAndTheViewsOfViewedKinds) {
    struct Row {
        uint16_t kind;
        bool view;
    };
    // Each kind the tree can add, with whether adding it also opens its view: modules and report
    // generators come without one.
    const std::vector<Row> rows = {{kTypeSpectralScanNode, true},
                                   {kTypeSpatialScanNode, true},
                                   {kTypeSpectralSpatialScanNode, true},
                                   {kTypeHandHeldProbeScanNode, true},
                                   {kTypeSpectralComparisonNode, true},
                                   {kTypeSpatialComparisonNode, true},
                                   {kTypeSpectralOverlayNode, true},
                                   {kTypeBlindSpotReductionNode, true},
                                   {kTypeModuleNode, false},
                                   {kTypeWordReportNode, false}};
    for (const Row& row : rows) {
        // Reselecting the root each row makes every new node a direct child of the root, which the
        // parent check relies on.
        m_tree.SelectTreeNode(Root());
        Log().clear();
        // Clearing the received messages lets the count below show exactly one project-modified
        // notice per add.
        m_view.target.received.clear();
        ASSERT_TRUE(m_tree.AddNode(row.kind)) << row.kind;
        CTreeItem* added = m_tree.GetSelectedTreeNode();
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->m_kind, row.kind);
        EXPECT_EQ(added->m_parent, Root());
        EXPECT_EQ(CountReceived(NodeMessage::kProjectModified), 1U) << row.kind;
        const std::string caption = "Node Settings - " + added->m_mediator->GetName();
        // The log line encodes the dialog mode: for a node named N, "modal Node Settings - N"
        // normally, "modeless Node Settings - N centred" for the report generator.
        const bool modeless = row.kind == kTypeWordReportNode;
        EXPECT_NE(std::find(Log().begin(), Log().end(),
                            (modeless ? "modeless " : "modal ") + caption + (modeless ? " centred" : "")),
                  Log().end())
            << row.kind;
        EXPECT_EQ(Logged("frame"), row.view) << row.kind;
    }
    // The scripting kind is never added this way, nor anything without a selection.
    m_tree.SelectTreeNode(Root());
    // Baseline count: neither refused add below may create a record.
    const size_t count = m_tree.GetRecords().GetCount();
    // The scripting kind cannot be added through AddNode even with the root selected.
    EXPECT_FALSE(m_tree.AddNode(kTypeSpectralSpatialScriptingModuleNode));
    m_tree.setCurrentItem(nullptr);
    // With no selection there is no parent, so AddNode refuses.
    EXPECT_FALSE(m_tree.AddNode(kTypeSpectralScanNode));
    EXPECT_EQ(m_tree.GetRecords().GetCount(), count);
}

TEST_F(ProjectTreeTest, TheMenuAddsThroughTheProjectAndTheRightClickRoute) {
    CTreeItem* spectral = Add(Root(), kTypeSpectralScanNode);
    ShowTree();
    std::string shown;
    // Stands in for showing the popup: remembers its title and answers the Add Spatial entry, as
    // if the user picked it.
    m_tree.SetMenuRunner([&shown](QMenu& menu, const QPoint&) -> QAction* {
        shown = menu.title().toStdString();
        return CViewTreeMenu::FindCommand(menu, kAddSpatial);
    });
    // The event carries both viewport and global positions of the item's centre, as a real right
    // click would.
    QContextMenuEvent click(QContextMenuEvent::Mouse, CentreOf(spectral),
                            m_tree.viewport()->mapToGlobal(CentreOf(spectral)));
    QCoreApplication::sendEvent(m_tree.viewport(), &click);
    EXPECT_EQ(shown, "Project Popup");
    CTreeItem* added = m_tree.GetSelectedTreeNode();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->m_kind, kTypeSpatialScanNode);
    // The right click selected the clicked spectral node first, so the new spatial node lands
    // under it.
    EXPECT_EQ(added->m_parent, spectral);
    EXPECT_EQ(CountReceived(NodeMessage::kProjectModified), 1U);

    // Module and Report Generator come without a view; Hand-Held Probe with one.
    m_tree.SelectTreeNode(Root());
    Log().clear();
    // OnMenuCommand is the same entry point the chosen popup action reaches, so calling it
    // directly tests the add without a menu.
    m_tree.OnMenuCommand(kAddModule);
    EXPECT_EQ(m_tree.GetSelectedTreeNode()->m_kind, kTypeModuleNode);
    EXPECT_FALSE(Logged("frame"));
    m_tree.SelectTreeNode(Root());
    m_tree.OnMenuCommand(kAddHandHeldProbe);
    EXPECT_EQ(m_tree.GetSelectedTreeNode()->m_kind, kTypeHandHeldProbeScanNode);
    EXPECT_TRUE(Logged("frame"));

    // Commands the tree does not handle go the frame's way.
    std::vector<uint32_t> routed;
    // Commands the tree does not handle itself are handed to this route; here kProperties is the
    // single one passed on.
    m_tree.SetCommandRoute([&routed](uint32_t command) { routed.push_back(command); });
    m_tree.OnMenuCommand(kProperties);
    EXPECT_EQ(routed, std::vector<uint32_t>{kProperties});
}

TEST_F(ProjectTreeTest, DeletingNodesRefusesTheRootAndRunningScansAndCancel) {
    CTreeItem* module = Add(Root(), kTypeModuleNode);
    CTreeItem* spectral = Add(module, kTypeSpectralScanNode);
    Add(spectral, kTypeSpatialScanNode);
    const size_t count = m_tree.GetRecords().GetCount();

    // The root: refused by the project, no NodeMessage::kProjectModified, the selection stays.
    m_tree.SelectTreeNode(Root());
    m_tree.OnMenuCommand(kDeleteNode);
    // Deleting the root first asks for confirmation, then the project refuses with its own text,
    // so exactly two prompts appear.
    EXPECT_EQ(m_sandbox.Prompt().Texts(),
              (std::vector<std::string>{CViewTreeWidget::kDeleteNodeText, TfrmProjectView::kDeleteRootText}));
    // The confirmation prompt is the first request and carries the "Delete" caption.
    EXPECT_EQ(m_sandbox.Prompt().Requests().front().caption, "Delete");
    EXPECT_EQ(m_tree.GetRecords().GetCount(), count);
    EXPECT_EQ(CountReceived(NodeMessage::kProjectModified), 0U);

    // Cancel changes nothing.
    m_tree.SelectTreeNode(module);
    // Making module current lets the checks below prove a cancelled or refused delete leaves the
    // current node as it was.
    m_tree.SetCurrentNode(module->m_mediator);
    // The next prompt answers Cancel, so the confirmation stops the delete before anything
    // changes.
    m_sandbox.Prompt().Script(PromptAnswer::Cancel);
    m_tree.OnMenuCommand(kDeleteNode);
    EXPECT_EQ(m_tree.GetRecords().GetCount(), count);
    EXPECT_EQ(m_tree.GetSelectedTreeNode(), module);
    EXPECT_EQ(m_tree.GetCurrentNode(), module->m_mediator);
    EXPECT_EQ(CountReceived(NodeMessage::kProjectModified), 0U);

    // A scan running below: refused by the menu and by the project's own route.
    testing::NoWorkerScanHost host;
    QNodeMediator* scanning = spectral->m_mediator;
    EXPECT_FALSE(scanning->StartScanThread(host, 0));
    ASSERT_TRUE(scanning->IsScanning());
    m_tree.OnMenuCommand(kDeleteNode);
    EXPECT_EQ(m_sandbox.Prompt().Texts().back(), TfrmProjectView::kDeleteScanningText);
    // The application's own delete route refuses as well, not only the menu command.
    EXPECT_FALSE(m_app->DeleteSelectedNode());
    EXPECT_EQ(m_tree.GetRecords().GetCount(), count);
    EXPECT_EQ(m_tree.GetCurrentNode(), module->m_mediator);
    EXPECT_EQ(CountReceived(NodeMessage::kProjectModified), 0U);
    // Stops the scan so the next checks and the final delete start from a node that is not
    // scanning.
    scanning->StopWorker();
    // Also a run below whose set-up is under way, before any worker.
    scanning->SetScanInProgress(true);
    EXPECT_FALSE(m_app->DeleteSelectedNode());
    EXPECT_EQ(m_tree.GetRecords().GetCount(), count);
    scanning->SetScanInProgress(false);

    // Deleted: the subtree's records go, the root is selected, the current node is cleared.
    m_tree.OnMenuCommand(kDeleteNode);
    EXPECT_EQ(m_tree.GetRecords().GetCount(), 1U);
    EXPECT_EQ(m_tree.GetSelectedTreeNode(), Root());
    EXPECT_EQ(m_tree.GetCurrentNode(), nullptr);
    EXPECT_EQ(CountReceived(NodeMessage::kProjectModified), 1U);

    // Deleting the root's subtree leaves the root item.
    Add(Root(), kTypeSpectralScanNode);
    Add(Add(Root(), kTypeModuleNode), kTypeSpatialScanNode);
    // Deleting from the root removes every child subtree but keeps the root item and its record.
    m_tree.DeleteItemSubtree(Root());
    EXPECT_EQ(m_tree.GetRecords().GetCount(), 1U);
    EXPECT_EQ(m_tree.topLevelItemCount(), 1);
    EXPECT_EQ(Root()->m_item->childCount(), 0);
}

TEST_F(ProjectTreeTest, ItemColoursFollowTheNodesData) {
    CTreeItem* spectral = Add(Root(), kTypeSpectralScanNode);
    CTreeItem* compare = Add(Root(), kTypeSpatialComparisonNode);
    CTreeItem* module = Add(Root(), kTypeModuleNode);
    const CViewTreeDelegate& delegate = m_tree.GetDelegate();
    // rgb() returns 0xAARRGGBB; masking with 0xFFFFFF drops the alpha so only red, green and blue
    // are compared.
    const auto colour = [&](CTreeItem* record) {
        return delegate.TextColour(m_tree.indexFromItem(record->m_item)).rgb() & 0xFFFFFFU;
    };
    EXPECT_EQ(colour(module), 0x000000U);
    EXPECT_EQ(colour(Root()), 0x000000U);

    // Grey 0x828282 marks a comparison node with no sources.
    EXPECT_EQ(colour(compare), 0x828282U);
    auto reference = std::make_unique<CSpatialScanData>();
    reference->m_ScanId = 1;
    // true sets the reference side of the comparison; the test side is set below with false.
    ASSERT_TRUE(compare->m_mediator->SetComparedScan(true, std::move(reference)));
    EXPECT_EQ(colour(compare), 0x828282U) << "one source is not enough";
    auto test = std::make_unique<CSpatialScanData>();
    test->m_ScanId = 2;
    // With both sides filled the comparison turns black.
    ASSERT_TRUE(compare->m_mediator->SetComparedScan(false, std::move(test)));
    EXPECT_EQ(colour(compare), 0x000000U);

    // A spectral node with no scans is grey too.
    EXPECT_EQ(colour(spectral), 0x828282U);
    ASSERT_TRUE(spectral->m_mediator->AddSpectralScanData(SpectralScan(1), false, false));
    // The first scan's arrival repaints the tree; the colour is asked then, no click needed.
    spectral->m_mediator->ShowNewestScan(kTypeSpectralScanNode);
    EXPECT_EQ(colour(spectral), 0x000000U);

    // The selected item is painted in the highlight colours.
    m_tree.SelectTreeNode(module);
    QStyleOptionViewItem option;
    option.initFrom(&m_tree);
    option.state |= QStyle::State_Selected;
    // Subclass that only makes the delegate's protected initStyleOption callable from the test.
    class Probe : public CViewTreeDelegate {
    public:
        using CViewTreeDelegate::CViewTreeDelegate;
        using CViewTreeDelegate::initStyleOption;
    };
    Probe probe(m_tree);
    probe.initStyleOption(&option, m_tree.indexFromItem(spectral->m_item));
    // The delegate copies the active highlight into the inactive group, so a selection looks the
    // same when the tree loses focus.
    EXPECT_EQ(option.palette.color(QPalette::Inactive, QPalette::Highlight),
              QApplication::palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(ProjectTreeTest, SortedChildrenGoAfterTheLastKeyNotAboveTheirs) {
    CTreeItem* module = Add(Root(), kTypeModuleNode);
    const uint32_t parentId = module->m_mediator->GetNodeID();
    // Three children with ranges 90-110, 190-210 and 290-310, built in ascending order.
    for (float centre : {100.0F, 200.0F, 300.0F}) {
        CTreeItem* child = Add(module, kTypeSpectralScanNode);
        QScanOptions* options = child->m_mediator->GetScanOptions();
        options->SetStartFrequency(centre - 10.0F);
        options->SetStopFrequency(centre + 10.0F);
    }
    struct Row {
        float key;
        int position;
    };
    // Expected positions among the three children: 50 goes first, 150 between the first and
    // second, 200 after the second, 400 last.
    for (const Row& row : {Row{50.0F, 0}, Row{150.0F, 1}, Row{200.0F, 2}, Row{400.0F, 3}}) {
        QNodeMediator* added = m_tree.AddChildNodeSorted(parentId, kTypeSpectralScanNode, row.key);
        ASSERT_NE(added, nullptr);
        CTreeItem* record = m_tree.GetRecords().FindByMediator(added);
        EXPECT_EQ(module->m_item->indexOfChild(record->m_item), row.position) << row.key;
        // The added node has no range of its own yet: drop it again so the next row sees three.
        m_tree.DeleteNodeItem(added->GetNodeID());
        EXPECT_EQ(module->m_item->childCount(), 3);
    }
    // A parent ID that names no node yields nullptr and adds nothing.
    EXPECT_EQ(m_tree.AddChildNodeSorted(0xDEADU, kTypeSpectralScanNode, 1.0F), nullptr);

    std::vector<QNodeMediator*> children;
    // Only the module's direct children are collected, hence three.
    m_tree.GetChildNodeMediators(parentId, children);
    EXPECT_EQ(children.size(), 3U);
    std::vector<QNodeMediator*> below;
    // The root's subtree excludes the root itself: the module plus its three children make four,
    // the module coming first.
    m_tree.CollectSubtreeNodes(Root(), below);
    EXPECT_EQ(below.size(), 4U);
    EXPECT_EQ(below.front(), module->m_mediator);
}

TEST_F(ProjectTreeTest, DoubleClickingTheReportGeneratorShowsItsSheetModelessAndNoView) {
    CTreeItem* report = Add(Root(), kTypeWordReportNode);
    CTreeItem* spectral = Add(Root(), kTypeSpectralScanNode);
    ShowTree();
    // Double-clicking the report generator shows its settings sheet modeless and centred, opens no
    // view and still makes the node current.
    QTest::mouseDClick(m_tree.viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(report));
    const std::string caption = "Node Settings - " + report->m_mediator->GetName();
    EXPECT_NE(std::find(Log().begin(), Log().end(), "modeless " + caption + " centred"), Log().end());
    EXPECT_FALSE(Logged("frame"));
    EXPECT_FALSE(Logged("report"));
    EXPECT_EQ(m_tree.GetCurrentNode(), report->m_mediator);

    // Another kind's view opens; a click then leaves the current node, and so does scrolling.
    Log().clear();
    QTest::mouseDClick(m_tree.viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(spectral));
    EXPECT_TRUE(Logged("frame"));
    EXPECT_EQ(m_tree.GetCurrentNode(), spectral->m_mediator);
    // Scrolling the tree clears the current node.
    m_tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(m_tree.GetCurrentNode(), nullptr);
    m_tree.SetCurrentNode(spectral->m_mediator);
    // A single click on another item selects it and clears the current node.
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(report));
    EXPECT_EQ(m_tree.GetCurrentNode(), nullptr);
    EXPECT_EQ(m_tree.GetSelectedTreeNode(), report);

    // With the report generator open, any right click offers popup 7 alone.
    m_app->SetReportGeneratorOpen(true);
    std::string shown;
    std::set<uint32_t> offered;
    bool greyed = false;
    // Records what was offered and answers nullptr, as a menu closed without a choice.
    m_tree.SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        shown = menu.title().toStdString();
        offered = Commands(menu);
        greyed = !menu.actions().front()->isEnabled();
        // A greyed entry is never chosen: the menu closes without a command.
        return nullptr;
    });
    std::vector<uint32_t> routed;
    m_tree.SetCommandRoute([&routed](uint32_t command) { routed.push_back(command); });
    QContextMenuEvent click(QContextMenuEvent::Mouse, CentreOf(spectral),
                            m_tree.viewport()->mapToGlobal(CentreOf(spectral)));
    QCoreApplication::sendEvent(m_tree.viewport(), &click);
    EXPECT_EQ(shown, "Report Generator");
    EXPECT_EQ(offered, std::set<uint32_t>{kNoOperationReport});
    EXPECT_TRUE(greyed) << "the notice is no entry that does nothing";
    EXPECT_TRUE(routed.empty());
    // The notice's text, checked verbatim including its spelling, on a menu built for the root.
    EXPECT_EQ(CViewTreeMenu::FindCommand(*m_tree.BuildContextMenu(Root()), kNoOperationReport)
                  ->text()
                  .toStdString(),
              "No operation untill the report generator is closed !");
}

TEST_F(ProjectTreeTest, ToolTipsShowTheNodesLabel) {
    CTreeItem* labelled = Add(Root(), kTypeSpectralScanNode);
    CTreeItem* plain = Add(Root(), kTypeModuleNode);
    // The label is long enough that the tip must wrap into several lines.
    labelled->m_mediator->SetLabel(std::string(120, 'w') + " end");
    // An empty label still gets a tip, but in its own background colour.
    plain->m_mediator->SetLabel("");
    ShowTree();
    // Hovering four pixels inside the item's top-left corner lands on the label.
    QTest::mouseMove(m_tree.viewport(), m_tree.visualItemRect(labelled->m_item).topLeft() + QPoint(4, 4));
    EXPECT_EQ(m_tree.GetToolTipItem(), labelled);
    EXPECT_EQ(m_tree.GetToolTipColour(), CViewTreeWidget::kTipBackground);
    EXPECT_TRUE(m_tree.GetToolTipTimer().isActive());
    // The tip stays for 3000 ms before its timer ends it.
    EXPECT_EQ(m_tree.GetToolTipTimer().interval(), 3000);
    const QFontMetrics metrics(QToolTip::font());
    // Every wrapped line must fit within kTipMaxWidth pixels in the tooltip font.
    const QStringList lines = m_tree.GetToolTipText().split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 1);
    for (const QString& line : lines) {
        EXPECT_LE(metrics.horizontalAdvance(line), CViewTreeWidget::kTipMaxWidth);
    }
    // Stripping newlines and spaces must give back the label's characters, showing wrapping only
    // inserts breaks and loses no text.
    EXPECT_EQ(QString(m_tree.GetToolTipText()).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
              QString(QString(120, QLatin1Char('w')) + "end"));

    QTest::mouseMove(m_tree.viewport(), m_tree.visualItemRect(plain->m_item).topLeft() + QPoint(4, 4));
    EXPECT_EQ(m_tree.GetToolTipItem(), plain);
    EXPECT_EQ(m_tree.GetToolTipColour(), CViewTreeWidget::kEmptyTipBackground);

    // Beside the label, nothing is shown.
    QTest::mouseMove(m_tree.viewport(), QPoint(m_tree.viewport()->width() - 2,
                                               m_tree.visualItemRect(plain->m_item).center().y()));
    EXPECT_EQ(m_tree.GetToolTipItem(), nullptr);
    EXPECT_TRUE(m_tree.GetToolTipText().isEmpty());
    EXPECT_FALSE(m_tree.GetToolTipTimer().isActive());
}

TEST_F(ProjectTreeTest, ClicksShowTheNodesScanData) {
    CTreeItem* spectral = Add(Root(), kTypeSpectralScanNode);
    ASSERT_TRUE(spectral->m_mediator->AddSpectralScanData(SpectralScan(1), false, false));
    ASSERT_TRUE(spectral->m_mediator->AddSpectralScanData(SpectralScan(2), false, false));
    ShowTree();
    // Clicking the node fills the view's list with its scans' identifiers, "1" and "2", in the
    // order added.
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(spectral));
    EXPECT_EQ(m_view.list.owner, spectral->m_mediator);
    EXPECT_EQ(m_view.list.rows, (std::vector<std::string>{"1", "2"}));
    // The root holds no scans, so clicking it empties the list.
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(Root()));
    EXPECT_TRUE(m_view.list.rows.empty());
    // The node container's rename reaches the item.
    m_tree.SetNodeItemText(spectral->m_mediator->GetNodeID(), "renamed");
    EXPECT_EQ(spectral->m_item->text(0).toStdString(), "renamed");
    EXPECT_EQ(spectral->m_name, "renamed");
    // The mediator selects its own item.
    spectral->m_mediator->SelectInProjectTree();
    EXPECT_TRUE(m_tree.IsSelectedNode(spectral->m_mediator));
}

// The keys pick a node as a click does: selected, its scan data in the list, the node the Node menu
// acts on; also from a focus frame that a Tab left on an unselected item where the key cannot move
// it (the only item of a new project).
TEST_F(ProjectTreeTest, TheKeysSelectANodeAsAClickDoes) {
    CTreeItem* spectral = Add(Root(), kTypeSpectralScanNode);
    ASSERT_TRUE(spectral->m_mediator->AddSpectralScanData(SpectralScan(1), false, false));
    ASSERT_TRUE(spectral->m_mediator->AddSpectralScanData(SpectralScan(2), false, false));
    CTreeItem* module = Add(Root(), kTypeModuleNode);
    CTreeItem* last = Add(module, kTypeSpatialScanNode);
    ShowTree();
    m_tree.setFocus();
    struct Row {
        const char* what;
        CTreeItem* from;
        bool fromSelected;
        int key;
        CTreeItem* to;
    };
    const std::vector<Row> rows = {
        {"Down on a focus frame", Root(), false, Qt::Key_Down, spectral},
        {"Up on a focus frame", Root(), false, Qt::Key_Up, Root()},
        {"Home on a focus frame", Root(), false, Qt::Key_Home, Root()},
        {"Space on a focus frame", Root(), false, Qt::Key_Space, Root()},
        {"Down", Root(), true, Qt::Key_Down, spectral},
        {"Up", spectral, true, Qt::Key_Up, Root()},
        {"End", Root(), true, Qt::Key_End, last},
        {"Home", last, true, Qt::Key_Home, Root()},
        {"Page Down", Root(), true, Qt::Key_PageDown, last},
        {"Page Up", last, true, Qt::Key_PageUp, Root()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_tree.clearSelection();
        // NoUpdate moves only the focus frame, leaving the item unselected; ClearAndSelect makes
        // it the single selection, which is the difference the fromSelected rows test.
        m_tree.selectionModel()->setCurrentIndex(m_tree.indexFromItem(row.from->m_item),
                                                 row.fromSelected ? QItemSelectionModel::ClearAndSelect
                                                                  : QItemSelectionModel::NoUpdate);
        m_view.list.owner = nullptr;
        // Seeding the list with "stale" proves the key press rewrote it rather than leaving it
        // untouched.
        m_view.list.rows = {"stale"};
        QTest::keyClick(&m_tree, static_cast<Qt::Key>(row.key));
        // Each key leaves exactly one item selected, so a key on a mere focus frame selects that
        // item even when it cannot move, e.g. Up on the root.
        EXPECT_EQ(m_tree.GetSelectedTreeNode(), row.to);
        EXPECT_EQ(m_tree.selectedItems().size(), 1);
        if (row.to == spectral) {
            EXPECT_EQ(m_view.list.owner, spectral->m_mediator);
            EXPECT_EQ(m_view.list.rows, (std::vector<std::string>{"1", "2"}));
        } else if (row.to != row.from || !row.fromSelected) {
            EXPECT_EQ(m_view.list.rows, std::vector<std::string>{}) << "the list shows the chosen node";
        }
    }
    // A node chosen with the keys is the one a double click or a view leaves current no longer.
    m_tree.SetCurrentNode(spectral->m_mediator);
    // Moving with a key clears the current node, as a single click does.
    QTest::keyClick(&m_tree, Qt::Key_Up);
    EXPECT_EQ(m_tree.GetCurrentNode(), nullptr);
}

TEST_F(ProjectTreeTest, EnterOpensTheKeyboardsNodeAsADoubleClickDoes) {
    CTreeItem* spectral = Add(Root(), kTypeSpectralScanNode);
    CTreeItem* report = Add(Root(), kTypeWordReportNode);
    ShowTree();
    m_tree.setFocus();
    // Return and Enter both act as a double click.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        m_tree.clearSelection();
        // Only the focus frame is set; Enter must select the node, open its view and make it
        // current.
        m_tree.selectionModel()->setCurrentIndex(m_tree.indexFromItem(spectral->m_item),
                                                 QItemSelectionModel::NoUpdate);
        Log().clear();
        QTest::keyClick(&m_tree, static_cast<Qt::Key>(key));
        EXPECT_TRUE(Logged("frame")) << key;
        EXPECT_EQ(m_tree.GetSelectedTreeNode(), spectral) << key;
        EXPECT_EQ(m_tree.GetCurrentNode(), spectral->m_mediator) << key;
    }
    // The report generator's sheet, as its double click opens it.
    m_tree.selectionModel()->setCurrentIndex(m_tree.indexFromItem(report->m_item),
                                             QItemSelectionModel::ClearAndSelect);
    Log().clear();
    QTest::keyClick(&m_tree, Qt::Key_Return);
    const std::string caption = "Node Settings - " + report->m_mediator->GetName();
    EXPECT_NE(std::find(Log().begin(), Log().end(), "modeless " + caption + " centred"), Log().end());
    EXPECT_FALSE(Logged("frame"));
}

// The Menu key (a keyboard context-menu event) and Shift+F10 open the menu of the keyboard's node,
// wherever the pointer is; a node that only had the focus frame is selected first.
TEST_F(ProjectTreeTest, TheMenuKeyAndShiftF10OpenTheKeyboardsNodesMenu) {
    CTreeItem* spectral = Add(Root(), kTypeSpectralScanNode);
    // A single scan with identifier 7 lets the list check prove the node was selected through the
    // menu route.
    ASSERT_TRUE(spectral->m_mediator->AddSpectralScanData(SpectralScan(7), false, false));
    ShowTree();
    m_tree.setFocus();
    const std::vector<std::pair<std::string, std::function<void()>>> routes = {
        {"Menu key",
         [this] {
             // Where the pointer is says nothing: it rests below every item.
             const QPoint away(5, m_tree.viewport()->height() - 2);
             QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, away,
                                       m_tree.viewport()->mapToGlobal(away));
             QCoreApplication::sendEvent(m_tree.viewport(), &menuKey);
         }},
        {"Shift+F10", [this] { QTest::keyClick(&m_tree, Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const auto& [what, open] : routes) {
        SCOPED_TRACE(what);
        m_tree.clearSelection();
        // Only the focus frame sits on the spectral node; opening the menu must select it first.
        m_tree.selectionModel()->setCurrentIndex(m_tree.indexFromItem(spectral->m_item),
                                                 QItemSelectionModel::NoUpdate);
        m_view.list.rows.clear();
        std::set<uint32_t> offered;
        QPoint at;
        // Captures the offered commands and the global point the menu would open at, then closes
        // without a choice.
        m_tree.SetMenuRunner([&](QMenu& menu, const QPoint& globalPoint) -> QAction* {
            offered = Commands(menu);
            at = globalPoint;
            return nullptr;
        });
        open();
        // The Spectral node's popup: it runs, and adds no Spectral node below itself.
        EXPECT_TRUE(offered.count(kRunOnce) == 1 && offered.count(kAddSpectral) == 0);
        EXPECT_EQ(m_tree.GetSelectedTreeNode(), spectral);
        EXPECT_EQ(m_view.list.rows, std::vector<std::string>{"7"});
        // The menu is placed inside the keyboard node's rectangle, not at the pointer.
        EXPECT_TRUE(m_tree.visualItemRect(spectral->m_item).contains(m_tree.viewport()->mapFromGlobal(at)));
    }
}

TEST_F(ProjectTreeTest, PreferencesOpenModallyUnderTheirOwnCaption) {
    // The argument passed in does not appear in the log: a sheet captioned "Preferences" is
    // created and then shown modally.
    EXPECT_TRUE(m_app->OpenPreferences("Preference123"));
    EXPECT_EQ(Log(), (std::vector<std::string>{"sheet Preferences", "modal Preferences"}));
}

} // namespace
} // namespace orv
