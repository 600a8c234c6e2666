// What a node mediator reaches through its node container, on the real project containers: the
// tree around the node, the project's storage and modified mark, and the child nodes the scan
// workflow makes and removes.

#include "core/TypeIds.h"
#include "project/nodes/QNodeContainer.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "scandata/containers/QScanContainer.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "tests/project/support/ProjectContainerFixture.h"
#include "tests/project/support/WiredNodeMediator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace orv::containertest {
namespace {

// The fixture opens a new project in a real TfrmMainApp. It is built on the base fixture's frame
// and storage operations, and its nodes get wired mediators. m_view and m_root come from that open
// project.
class NodeContainerWiringTest : public ProjectContainerTest {
protected:
    void SetUp() override {
        ProjectContainerTest::SetUp();
        m_app = std::make_unique<TfrmMainApp>(
            m_frame, false, std::make_shared<QFileSystemProjectStorageManagerFactory>(m_operations),
            wiring::MakeWiredMediator);
        m_app->RegisterProjectTree(kWindow, &m_tree);
        ASSERT_TRUE(m_app->NewProject(kWindow, &m_form));
        m_view = m_app->GetOpenProject();
        m_root = m_view->GetRootMediator();
    }
    void TearDown() override {
        // The app is destroyed before the base fixture's teardown runs, while what it was built on
        // still exists.
        m_app.reset();
        ProjectContainerTest::TearDown();
    }

    QNodeMediator* AddUnderRoot(uint16_t kind) {
        // Adds the new node as the last child of the root's tree item.
        return m_view->AddNode(m_view->FindRecord(m_root)->m_item, CViewTree::kLast, kind);
    }

    std::unique_ptr<TfrmMainApp> m_app;
    TfrmProjectView* m_view = nullptr;
    QNodeMediator* m_root = nullptr;
};

TEST_F(NodeContainerWiringTest, TheProjectViewAnswersForTheTreeStorageAndModifiedMark) {
    QNodeMediator* node = AddUnderRoot(kTypeSpectralScanNode);
    ASSERT_NE(node, nullptr);
    QNodeContainer& container = *node->GetContainer();
    EXPECT_EQ(container.GetParentMediator(*node), m_root);
    // The project root's parent is the application's preferences mediator.
    EXPECT_EQ(container.GetParentMediator(*m_root), m_app->GetPreferencesMediator());
    EXPECT_EQ(container.GetStorageManager(), m_view->GetStorageManager());
    EXPECT_EQ(container.GetPreferencesMediator(), m_app->GetPreferencesMediator());

    // Saving is stubbed to succeed, so SaveProject gives a settled baseline and MarkModified can
    // be counted as exactly one more mark.
    m_operations->save = [](QStorageErrorList&) { return true; };
    ASSERT_TRUE(m_view->SaveProject());
    const size_t marks = m_form.ModifiedMarks();
    container.MarkModified();
    EXPECT_EQ(m_form.ModifiedMarks(), marks + 1);

    // A node the project does not hold gets no child; the root is not deleted through it.
    wiring::WiredNodeMediator stranger;
    EXPECT_EQ(container.AddChildNode(stranger, kTypeSpatialScanNode), nullptr);
    EXPECT_FALSE(container.DeleteChildNode(stranger));
    EXPECT_FALSE(container.DeleteChildNode(*m_root));
    // Two nodes means the root and the scan node. Neither the stranger's request nor the root
    // deletion changed the project.
    EXPECT_EQ(m_view->GetNodeCount(), 2U);
}

TEST_F(NodeContainerWiringTest, ThePreferencesContainerHasNoTreeOfItsOwn) {
    QNodeMediator& preferences = *m_app->GetPreferencesMediator();
    QNodeContainer& container = *m_app->GetNodeContainer();
    // At the top of the tree the preferences mediator has no parent.
    EXPECT_EQ(container.GetParentMediator(preferences), nullptr);
    EXPECT_EQ(container.GetStorageManager(), m_app->GetPreferencesStorageManager());
    EXPECT_EQ(container.AddChildNode(preferences, kTypeSpatialScanNode), nullptr);
    EXPECT_FALSE(container.DeleteChildNode(*m_root));
    preferences.DeleteChildNodes();
    // Deleting the preferences' children leaves the open project's root in place.
    EXPECT_EQ(m_view->GetRootMediator(), m_root);
}

TEST_F(NodeContainerWiringTest, SpatialSubNodesFollowTheMeasuredFrequenciesAndGoAgain) {
    QNodeMediator* scan = AddUnderRoot(kTypeSpectralSpatialScanNode);
    ASSERT_NE(scan, nullptr);
    {
        QScanContainer* container = scan->LockScanContainer();
        QMeasuredFrequencyData& measured = container->GetMeasuredFrequencyData();
        // Two measured frequencies are set under the node's lock. The lock is given back before
        // CreateSpatialSubNodes reads them.
        measured.SetEntryCount(2);
        measured.SetEntryFrequency(0, 100.0F);
        measured.SetEntryFrequency(1, 150.5F);
        scan->UnlockScanContainer();
    }
    // Child names carry C-locale numbers whatever the user's locale.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // The German numeric locale uses a decimal comma, so a name built with the user's locale would
    // differ from the outline below. The previous locale is restored right after the children are
    // made.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const size_t marks = m_form.ModifiedMarks();
    scan->CreateSpatialSubNodes();
    std::setlocale(LC_NUMERIC, previous.c_str());

    // Each child is named "spatial - " followed by its frequency, padded and with three decimals,
    // in MHz.
    EXPECT_EQ(m_tree.Outline(), "Project(Spectral/Spatial(spatial -  100.000 MHz,spatial -  150.500 MHz))");
    const std::vector<QNodeMediator*> children = m_view->GetChildMediators(*scan);
    ASSERT_EQ(children.size(), 2U);
    const float frequencies[] = {100.0F, 150.5F};
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->GetKind(), kTypeSpatialScanNode);
        EXPECT_EQ(children[i]->GetParentMediator(), scan);
        // Start and stop both equal the child's measured frequency, so each child scans a single
        // frequency.
        EXPECT_EQ(children[i]->GetScanOptions()->GetStartFrequency(), frequencies[i]);
        EXPECT_EQ(children[i]->GetScanOptions()->GetStopFrequency(), frequencies[i]);
    }

    scan->DeleteChildNodes();
    EXPECT_EQ(m_tree.Outline(), "Project(Spectral/Spatial)");
    // Only the root and the scan node remain.
    EXPECT_EQ(m_view->GetNodeCount(), 2U);
    // Each child made and each deleted told the window.
    EXPECT_EQ(m_form.ModifiedMarks(), marks + 4);
}

TEST_F(NodeContainerWiringTest, AScriptingNodesChildrenAreMadeAnewFromItsScripts) {
    QNodeMediator* scripting = AddUnderRoot(kTypeSpectralSpatialScriptingModuleNode);
    ASSERT_NE(scripting, nullptr);
    // Two script definitions, each giving start, stop, a third number and an RBW label.
    scripting->GetScriptDefinitions() = {{10.0F, 20.0F, 1.0F, "1 MHz"}, {150.25F, 300.0F, 0.1F, "100 kHz"}};
    scripting->RebuildScriptNodes();
    // The second rebuild replaces the children made by the first rather than adding to them, so
    // two remain.
    scripting->RebuildScriptNodes();

    const std::vector<QNodeMediator*> children = m_view->GetChildMediators(*scripting);
    ASSERT_EQ(children.size(), 2U);
    // Four nodes: the root, the scripting node and its two children.
    EXPECT_EQ(m_view->GetNodeCount(), 4U);
    EXPECT_EQ(children[0]->GetKind(), kTypeSpectralSpatialScanNode);
    // Start and stop are written with two decimals, padded to a fixed width, followed by the RBW
    // label text.
    EXPECT_EQ(children[0]->GetLabel(), "Start Freq: 10.00   ; Stop Freq: 20.00   ; RBW: 1 MHz");
    EXPECT_EQ(children[1]->GetLabel(), "Start Freq: 150.25  ; Stop Freq: 300.00  ; RBW: 100 kHz");
    EXPECT_EQ(children[1]->GetScanOptions()->GetStartFrequency(), 150.25F);
    EXPECT_EQ(children[1]->GetScanOptions()->GetStopFrequency(), 300.0F);

    // Another kind of node has no scripts to rebuild from and keeps its children.
    QNodeMediator* scan = AddUnderRoot(kTypeSpectralScanNode);
    // This spatial child is added by hand, not from scripts, so a rebuild has nothing to remake it
    // from.
    m_view->AddNode(m_view->FindRecord(scan)->m_item, CViewTree::kLast, kTypeSpatialScanNode);
    scan->RebuildScriptNodes();
    EXPECT_EQ(m_view->GetChildMediators(*scan).size(), 1U);
}

TEST_F(NodeContainerWiringTest, RebuildingAllViewsRemakesComparedResultsAndNeverCancelsADueOne) {
    QNodeMediator* comparison = AddUnderRoot(kTypeSpectralComparisonNode);
    ASSERT_NE(comparison, nullptr);
    QNodeMediator& preferences = *m_app->GetPreferencesMediator();
    ASSERT_TRUE(comparison->IsComparedResultChanged()) << "nothing was compared yet";
    // Without the flag a result that is due to be made again stays due.
    preferences.RebuildAllNodeViews(false);
    EXPECT_TRUE(comparison->IsComparedResultChanged());
    // Once the changed flag is cleared, a rebuild without the flag leaves it clear. A rebuild with
    // the flag marks the result as changed again.
    comparison->ClearComparedResultChanged();
    preferences.RebuildAllNodeViews(false);
    EXPECT_FALSE(comparison->IsComparedResultChanged());
    preferences.RebuildAllNodeViews(true);
    EXPECT_TRUE(comparison->IsComparedResultChanged());
}

} // namespace
} // namespace orv::containertest
