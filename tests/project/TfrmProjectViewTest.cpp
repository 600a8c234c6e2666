/*
 * Tests TfrmProjectView as TfrmMainApp drives it: making a new project, adding, renaming and
 * deleting nodes, saving, reopening and reporting failed loads and saves. Each test uses the
 * fixture's fake tree, form, prompt and scripted file operations to check the results. Describe
 * and LoadFrom work as a pair. Describe flattens a saved pair list into kind, ID and parent-ID
 * triples, and LoadFrom turns such triples back into a load script. A project saved in one app can
 * therefore be reopened in another and compared node by node.
 */
#include "project/workspace/TfrmProjectView.h"
#include "core/QException.h"
#include "core/TypeIds.h"
#include "project/overlays/OverlayStartupFlag.h"
#include "project/workspace/TfrmMainApp.h"
#include "tests/project/support/ProjectContainerFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace orv::containertest {
namespace {

using ProjectViewTest = ProjectContainerTest;

// (node kind, node ID, parent ID) per node of a saved pair list, in list order.
struct SavedNode {
    uint16_t kind;
    uint32_t id;
    uint32_t parent;
};

// The kind comes from the node object's type ID, not from the mediator, so a round trip also
// checks that each loaded mediator got the right node. The Preferences and root pairs name
// themselves as parent, so their parent ID equals their own ID.
std::vector<SavedNode> Describe(const QNodePairList& pairs) {
    std::vector<SavedNode> nodes;
    for (const QNodePair& pair : pairs) {
        nodes.push_back(
            {pair.m_node->GetNode()->GetTypeID(), pair.m_node->GetNodeID(), pair.m_parent->GetNodeID()});
    }
    return nodes;
}

// What a project-file load makes of a saved list: a new mediator per node, each pair naming the
// mediator of its parent.
ScriptedFileOperations::LoadScript LoadFrom(std::vector<SavedNode> nodes) {
    // The triples are captured by value, so the script stays usable after the caller's vector is
    // gone and can run once per open. It always reports success; the failing loads are built
    // separately.
    return [nodes](TfrmMainApp*, QNodePairList& pairs, QStorageErrorList&) {
        std::map<uint32_t, QNodeMediator*> byId;
        for (const SavedNode& node : nodes) {
            // The mediator is released into the raw-pointer pair list. The Alive checks in the
            // failure test expect the loading side to free such mediators.
            QNodeMediator* mediator = MakeLoadedNode(node.kind, node.id).release();
            // The ID is stored before the parent lookup so that a self-parented node such as
            // Preferences (1, 1) finds itself. emplace keeps the first mediator if an ID repeats.
            byId.emplace(node.id, mediator);
            const auto parent = byId.find(node.parent);
            // A parent ID not seen earlier in the list gives a null parent, e.g. the Note with
            // parent 99 in the missing-parent test.
            pairs.push_back({mediator, parent != byId.end() ? parent->second : nullptr});
        }
        return true;
    };
}

TEST_F(ProjectViewTest, ANewProjectHasItsRootAndSavesPreferencesAndRootFirst) {
    auto app = MakeApp();
    ASSERT_TRUE(app->NewProject(kWindow, &m_form));
    TfrmProjectView& view = *app->GetOpenProject();
    ASSERT_TRUE(view.IsProjectOpen());
    EXPECT_EQ(view.GetStorageManager()->GetProjectName(), "Untitled");
    EXPECT_TRUE(app->IsUntitled());
    // Only the root is counted; the Preferences node belongs to the app's container, not the
    // view's.
    EXPECT_EQ(view.GetNodeCount(), 1U);
    EXPECT_EQ(m_tree.Outline(), "Project");
    QNodeMediator* root = view.GetRootMediator();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetKind(), kTypeProjectNode);
    EXPECT_EQ(root->GetContainer(), view.GetNodeContainer());
    EXPECT_EQ(root->GetTreeContainer(), view.GetNodeContainer());
    EXPECT_EQ(m_tree.GetRootItem()->image, 7);
    EXPECT_EQ(m_form.ModifiedMarks(), 0U);

    // The Preferences node's container lists the root as its child; the root's parent is the
    // Preferences node.
    QNodeMediator* preferences = app->GetPreferencesMediator();
    EXPECT_EQ(app->GetNodeContainer()->GetChildMediators(*preferences), std::vector<QNodeMediator*>{root});
    EXPECT_EQ(view.GetParentMediator(*root), preferences);

    // A single MarkModified reaches the form exactly once.
    view.MarkModified();
    EXPECT_EQ(m_form.ModifiedMarks(), 1U);
    // The window's document clears its mark on a save that got through; the project tells nothing.
    ASSERT_TRUE(app->SaveProject());
    EXPECT_EQ(m_form.ModifiedMarks(), 1U);
    // One save gives one recorded pair list: Preferences first, then the root, each paired with
    // itself as parent.
    ASSERT_EQ(m_operations->savedMediators.size(), 1U);
    const QNodePairList& saved = m_operations->savedMediators[0];
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_EQ(saved[0].m_node, preferences);
    EXPECT_EQ(saved[0].m_parent, preferences);
    EXPECT_EQ(saved[1].m_node, root);
    EXPECT_EQ(saved[1].m_parent, root);
}

TEST_F(ProjectViewTest, SavesEveryNodeAfterItsParentInTreeOrder) {
    auto app = MakeApp();
    ASSERT_TRUE(app->NewProject(kWindow, &m_form));
    TfrmProjectView& view = *app->GetOpenProject();
    CTreeItem* rootItem = m_tree.GetRootItem();
    // kLast appends under the given tree item; nodes go under the module by finding its item in
    // the tree.
    QNodeMediator* module = view.AddNode(rootItem, CViewTree::kLast, kTypeModuleNode);
    QNodeMediator* note = view.AddNode(rootItem, CViewTree::kLast, kTypeNoteNode);
    QNodeMediator* spatial = view.AddNode(m_tree.Find(module), CViewTree::kLast, kTypeSpatialScanNode);
    // Inserted before its sibling: the tree order, not the order of making, decides.
    QNodeMediator* spectral = view.AddNode(m_tree.Find(module), 0, kTypeSpectralScanNode);
    QNodeMediator* reference =
        view.AddNode(m_tree.Find(spectral), CViewTree::kLast, kTypeSpectralScanReferenceNode);
    ASSERT_NE(reference, nullptr);
    // Each of the five AddNode calls marks the project modified once.
    EXPECT_EQ(m_form.ModifiedMarks(), 5U);
    EXPECT_EQ(m_tree.Outline(), "Project(Module(Spectral(),Spatial),Note)");
    EXPECT_EQ(view.GetChildMediators(*module), (std::vector<QNodeMediator*>{spectral, spatial}));
    EXPECT_EQ(view.GetParentMediator(*spatial), module);
    EXPECT_EQ(view.FindRecord(module)->m_kind, kTypeSpectralScanNode); // the kind added last below it

    ASSERT_TRUE(view.SaveProject());
    QNodeMediator* preferences = app->GetPreferencesMediator();
    QNodeMediator* root = view.GetRootMediator();
    const QNodePairList& pairs = view.GetPairList();
    // The expected order is depth-first pre-order: each node right after its parent, and a subtree
    // (Spectral with its reference) finished before the next sibling (Spatial).
    const std::vector<std::pair<QNodeMediator*, QNodeMediator*>> expected{
        {preferences, preferences}, {root, root},      {module, root}, {spectral, module},
        {reference, spectral},      {spatial, module}, {note, root}};
    ASSERT_EQ(pairs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(pairs[i].m_node, expected[i].first) << i;
        EXPECT_EQ(pairs[i].m_parent, expected[i].second) << i;
    }
    // Node IDs are unique within the project.
    std::set<uint32_t> ids;
    for (const QNodePair& pair : pairs) {
        ids.insert(pair.m_node->GetNodeID());
    }
    // A repeated ID would collapse in the set and make it smaller than the list.
    EXPECT_EQ(ids.size(), pairs.size());
}

TEST_F(ProjectViewTest, TheTreeLabelsTheItemOfARenamedNode) {
    auto app = MakeAppWithNewProject();
    TfrmProjectView& view = *app->GetOpenProject();
    QNodeMediator* module = view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeModuleNode);
    QNodeMediator* spectral = view.AddNode(m_tree.Find(module), CViewTree::kLast, kTypeSpectralScanNode);
    ASSERT_NE(spectral, nullptr);
    // The item is found by node ID, and only its label changes; the tree's shape stays the same.
    m_tree.SetNodeItemText(spectral->GetNodeID(), "Top side");
    EXPECT_EQ(m_tree.Outline(), "Project(Module(Top side))");
    // An ID no node of the tree has changes nothing.
    m_tree.SetNodeItemText(spectral->GetNodeID() + 1, "Other");
    EXPECT_EQ(m_tree.Outline(), "Project(Module(Top side))");
}

TEST_F(ProjectViewTest, DeletesSubtreesButNeverTheRootOrANodeWhoseScanRuns) {
    auto app = MakeApp();
    ASSERT_TRUE(app->NewProject(kWindow, &m_form));
    TfrmProjectView& view = *app->GetOpenProject();
    // Alive counts live NodeOwningMediator objects. Returning to this count after the delete shows
    // the module and its scan were both freed.
    const int before = NodeOwningMediator::Alive();
    auto* module = static_cast<NodeOwningMediator*>(
        view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeModuleNode));
    auto* scan = static_cast<NodeOwningMediator*>(
        view.AddNode(m_tree.Find(module), CViewTree::kLast, kTypeSpectralScanNode));
    // Saving first gives a baseline, so that any later change in the mark count comes from the
    // delete calls alone.
    ASSERT_TRUE(view.SaveProject());
    const size_t marks = m_form.ModifiedMarks();

    // The root stays.
    EXPECT_FALSE(view.DeleteNode(m_tree.GetRootItem()));
    // A scan running below the node keeps the whole subtree.
    scan->scanning = true;
    // The module has the running scan below it, so the delete is refused even though the module
    // itself is not scanning.
    EXPECT_FALSE(view.DeleteNode(m_tree.Find(module)));
    // Each refusal shows exactly one prompt, in call order: the root text, then the scanning text.
    EXPECT_EQ(m_prompt->Texts(), (std::vector<std::string>{TfrmProjectView::kDeleteRootText,
                                                           TfrmProjectView::kDeleteScanningText}));
    // Root, module and scan all remain.
    EXPECT_EQ(view.GetNodeCount(), 3U);
    EXPECT_EQ(m_form.ModifiedMarks(), marks);

    scan->scanning = false;
    m_tree.SelectItem(m_tree.Find(module));
    // Deleting through the app acts on the tree's selected item, so the module is selected first.
    EXPECT_TRUE(app->DeleteSelectedNode());
    EXPECT_EQ(m_tree.Outline(), "Project");
    EXPECT_EQ(view.GetNodeCount(), 1U);
    EXPECT_FALSE(view.IsNodeMediatorInProject(module));
    EXPECT_EQ(NodeOwningMediator::Alive(), before);
    // A delete that goes through adds exactly one mark.
    EXPECT_EQ(m_form.ModifiedMarks(), marks + 1);
}

TEST_F(ProjectViewTest, NodesReachTheFormViewOfTheirWindow) {
    FakeFormView form;
    auto app = MakeApp();
    ASSERT_TRUE(app->NewProject(kWindow, &form));
    // The app is given the form as the window's form view, and the engine's window is that form's
    // parent window.
    EXPECT_EQ(m_frame.engine.window, form.GetParentWindow());
    TfrmProjectView& view = *app->GetOpenProject();
    QNodeMediator* module = view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeModuleNode);
    // The node added, then each of the three nodes' own marks.
    module->MarkProjectModified();
    view.GetRootMediator()->MarkProjectModified();
    app->GetPreferencesMediator()->MarkProjectModified();
    // The form receives the same message value four times: once from AddNode and once from each
    // node's MarkProjectModified, including the Preferences node held by the app.
    EXPECT_EQ(form.Received(), (std::vector<uint32_t>{10018, 10018, 10018, 10018}));
    // The app is torn down while the local form still exists.
    app.reset();
}

TEST_F(ProjectViewTest, LinksAUserCompositeToItsParentAndAHandHeldNodeClearsTheStartupFlag) {
    auto app = MakeAppWithNewProject();
    TfrmProjectView& view = *app->GetOpenProject();
    QNodeMediator* source =
        view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeSpectralSpatialScanNode);
    QNodeMediator* composite =
        view.AddNode(m_tree.Find(source), CViewTree::kLast, kTypeSpectralSpatialUserCompositeNode);
    // A user composite added under a spectral/spatial scan is linked to that scan. The new
    // composite's item stays collapsed while its parent's item is expanded.
    EXPECT_TRUE(composite->IsLinkedToScan());
    EXPECT_FALSE(m_tree.Find(composite)->expanded);
    EXPECT_TRUE(m_tree.Find(source)->expanded);
    EXPECT_EQ(m_tree.Find(composite)->label, composite->GetName());

    // The startup flag is global, so it is reset before the add and again afterwards to keep the
    // tests independent.
    ResetOverlayStartupFlag();
    view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeHandHeldProbeScanNode);
    EXPECT_FALSE(IsOverlayStartupFlagSet());
    ResetOverlayStartupFlag();

    // A kind the factory does not know is reported and adds nothing.
    EXPECT_EQ(view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, 2002), nullptr);
    EXPECT_EQ(m_prompt->Texts().back(), "Error#314: Invalid node type.  Node creation has failed.");
    EXPECT_EQ(view.GetNodeCount(), 4U);
}

TEST_F(ProjectViewTest, OpeningASavedProjectRebuildsItsTree) {
    std::vector<SavedNode> saved;
    {
        auto app = MakeAppWithNewProject();
        TfrmProjectView& view = *app->GetOpenProject();
        QNodeMediator* module = view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeModuleNode);
        view.AddNode(m_tree.Find(module), CViewTree::kLast, kTypeSpectralScanNode);
        view.AddNode(m_tree.Find(module), CViewTree::kLast, kTypeHandHeldProbeScanNode);
        view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeNoteNode);
        ASSERT_TRUE(view.SaveProject());
        saved = Describe(view.GetPairList());
    }
    const std::string outline = "Project(Module(Spectral,Handheld Probe),Note)";
    EXPECT_EQ(m_tree.ItemCount(), 0U); // the closed project left no items behind

    m_operations->load = LoadFrom(saved);
    ResetOverlayStartupFlag();
    auto app = MakeApp(true);
    // The project name checked below is the last part of this path.
    ASSERT_TRUE(app->OpenProject(kWindow, m_repository + "/Data/Board/Board", &m_form));
    TfrmProjectView& view = *app->GetOpenProject();
    EXPECT_FALSE(app->IsUntitled());
    EXPECT_EQ(view.GetStorageManager()->GetProjectName(), "Board");
    EXPECT_EQ(m_tree.Outline(), outline);
    // After opening, the root item is selected.
    EXPECT_EQ(m_tree.GetSelectedItem(), m_tree.GetRootItem());
    // Loading is no change.
    EXPECT_EQ(m_form.ModifiedMarks(), 0U);
    EXPECT_FALSE(IsOverlayStartupFlagSet());
    ResetOverlayStartupFlag();

    // The first node became the window's Preferences node; every other node is bound and wired.
    QNodeMediator* preferences = app->GetPreferencesMediator();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->GetNodeID(), saved[0].id);
    EXPECT_EQ(preferences->GetKind(), kTypePreferencesNode);
    // The Preferences node goes to the app, not the view, so the view holds one node fewer than
    // the saved list.
    EXPECT_EQ(view.GetNodeCount(), saved.size() - 1);
    // For each tree item, the mediator's kind must match its node's type ID, and its container
    // must be the view's.
    for (const auto& item : m_tree.items) {
        EXPECT_EQ(item->mediator->GetKind(), item->mediator->GetNode()->GetTypeID());
        EXPECT_EQ(item->mediator->GetContainer(), view.GetNodeContainer());
    }

    // Saving again gives the same list.
    ASSERT_TRUE(view.SaveProject());
    const std::vector<SavedNode> again = Describe(view.GetPairList());
    ASSERT_EQ(again.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(again[i].kind, saved[i].kind);
        EXPECT_EQ(again[i].id, saved[i].id);
        EXPECT_EQ(again[i].parent, saved[i].parent);
    }
}

TEST_F(ProjectViewTest, ANodeWhoseParentIsMissingGoesUnderTheRoot) {
    // Node 4 names parent 99, which is not in the list, so LoadFrom pairs it with a null parent.
    m_operations->load = LoadFrom({{kTypePreferencesNode, 1, 1},
                                   {kTypeProjectNode, 2, 2},
                                   {kTypeModuleNode, 3, 2},
                                   {kTypeNoteNode, 4, 99}});
    auto app = MakeApp(true);
    ASSERT_TRUE(app->OpenProject(kWindow, m_repository + "/Data/Board/Board", nullptr));
    EXPECT_EQ(m_tree.Outline(), "Project(Module,Note)");
    QNodeMediator* root = app->GetOpenProject()->GetRootMediator();
    // The Note is the last child of the root item, after Module.
    QNodeMediator* note = m_tree.GetRootItem()->children.back()->mediator;
    EXPECT_EQ(note->GetParentMediator(), root);
    EXPECT_EQ(app->GetOpenProject()->GetParentMediator(*note), root);
}

// One failing load: a name for the trace, the load script, and the text the prompt must show.
struct LoadFailure {
    const char* name;
    ScriptedFileOperations::LoadScript load;
    std::string message;
};

TEST_F(ProjectViewTest, AFailedLoadIsShownAndLeavesNoNodesBehind) {
    const std::string corrupt = "Error#317: Invalid or corrupt project.";
    // Adds a valid Preferences and root pair, so the throwing scripts fail after a partial load
    // that must still be freed.
    const auto appendPreferencesAndRoot = [](QNodePairList& pairs) {
        QNodeMediator* preferences = MakeLoadedNode(kTypePreferencesNode, 1).release();
        QNodeMediator* root = MakeLoadedNode(kTypeProjectNode, 2).release();
        pairs.push_back({preferences, preferences});
        pairs.push_back({root, root});
    };
    const std::vector<LoadFailure> failures{
        {"not recognised", [](TfrmMainApp*, QNodePairList&, QStorageErrorList&) { return false; },
         TfrmProjectView::kUnrecognisedProjectText},
        {"no pairs, storage error",
         [](TfrmMainApp*, QNodePairList&, QStorageErrorList& errors) {
             errors.push_back("Error#999: from the storage layer");
             return true;
         },
         "Error#999: from the storage layer"},
        {"no pairs", [](TfrmMainApp*, QNodePairList&, QStorageErrorList&) { return true; }, corrupt},
        {"one pair", LoadFrom({{kTypePreferencesNode, 1, 1}}), corrupt},
        {"first node not Preferences", LoadFrom({{kTypeProjectNode, 2, 2}, {kTypeModuleNode, 3, 2}}),
         corrupt},
        {"the same node twice",
         [](TfrmMainApp*, QNodePairList& pairs, QStorageErrorList&) {
             QNodeMediator* preferences = MakeLoadedNode(kTypePreferencesNode, 1).release();
             pairs.push_back({preferences, preferences});
             // A single allocation appears twice in the list, which is reported as corrupt.
             pairs.push_back({preferences, preferences});
             return true;
         },
         corrupt},
        {"thrown after two nodes",
         [appendPreferencesAndRoot](TfrmMainApp*, QNodePairList& pairs, QStorageErrorList&) -> bool {
             appendPreferencesAndRoot(pairs);
             // A QIOException is reported with the corrupt-project text.
             throw QIOException("Error#317: Invalid or corrupt project.");
         },
         corrupt},
        {"unknown node kind",
         [appendPreferencesAndRoot](TfrmMainApp*, QNodePairList& pairs, QStorageErrorList&) -> bool {
             appendPreferencesAndRoot(pairs);
             // A QException's own message is what the user sees.
             throw QException("Error#314: Invalid node type.  Node creation has failed.");
         },
         "Error#314: Invalid node type.  Node creation has failed."},
    };
    // One app serves every row, so each failed open must leave no project, no Preferences node and
    // no tree items before the next row runs.
    auto app = MakeApp(true);
    const int before = NodeOwningMediator::Alive();
    for (const LoadFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        m_operations->load = failure.load;
        const size_t shown = m_prompt->Texts().size();
        EXPECT_FALSE(app->OpenProject(kWindow, m_repository + "/Data/Board/Board", nullptr));
        // Each failure shows exactly one prompt, captioned "Error Loading Project".
        ASSERT_EQ(m_prompt->Texts().size(), shown + 1);
        EXPECT_EQ(m_prompt->Texts().back(), failure.message);
        EXPECT_EQ(m_prompt->Requests().back().caption, "Error Loading Project");
        EXPECT_EQ(app->GetOpenProject(), nullptr);
        EXPECT_EQ(app->GetPreferencesMediator(), nullptr);
        EXPECT_EQ(NodeOwningMediator::Alive(), before);
        EXPECT_EQ(m_tree.ItemCount(), 0U);
    }
}

TEST_F(ProjectViewTest, AFailedSaveIsShown) {
    auto app = MakeAppWithNewProject();
    TfrmProjectView& view = *app->GetOpenProject();
    view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeModuleNode);

    // A save script that returns false shows kSaveFailedText with the caption "Error".
    m_operations->save = [](QStorageErrorList&) { return false; };
    EXPECT_FALSE(app->SaveProject());
    EXPECT_EQ(m_prompt->Texts().back(), TfrmProjectView::kSaveFailedText);
    EXPECT_EQ(m_prompt->Requests().back().caption, "Error");

    m_operations->save = [](QStorageErrorList&) -> bool {
        // A thrown storage-layer exception's text is shown as it is, and the tree is left
        // unchanged.
        throw QStorageLayerException("A scan is running on the node; the project cannot be saved now.");
    };
    EXPECT_FALSE(app->SaveProject());
    EXPECT_EQ(m_prompt->Texts().back(), "A scan is running on the node; the project cannot be saved now.");
    EXPECT_EQ(m_tree.Outline(), "Project(Module)");

    // With the script cleared, the save succeeds.
    m_operations->save = nullptr;
    EXPECT_TRUE(app->SaveProject());
}

} // namespace
} // namespace orv::containertest
