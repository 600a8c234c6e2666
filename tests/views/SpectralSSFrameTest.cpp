// The spectral/spatial frame of a real project window: its spectral pane shows the composite of a
// scan delivered to the node, and a click on a cell of the map beside it rebuilds the user
// composite.

#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/views/support/ProjectViewsFixture.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralSSView.h"

#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orv {
namespace {

// Cell k of a 3 x 3 scan of five points: flat at 100 + 10k tenths, 300 + 10k at point k % 5.
QCellAddition Cell(uint32_t k) {
    QCellAddition addition;
    addition.m_Record.m_ScanId = 1;
    addition.m_Record.m_Rows = 3;
    addition.m_Record.m_Columns = 3;
    addition.m_Record.m_StartFrequency = 100.0F;
    addition.m_Record.m_StopFrequency = 200.0F;
    addition.m_Record.m_Texts = {"user", "analyser", "module", "2026-12-10", "head", ""};
    addition.m_CellIndex = k + 1;
    addition.m_CellCount = 9;
    addition.m_CellWord1 = static_cast<uint16_t>(k / 3);
    addition.m_CellWord2 = static_cast<uint16_t>(k % 3);
    addition.m_HasValues = true;
    for (uint32_t i = 0; i < 5; ++i) {
        // Only point k % 5 carries the raised level. The per-point maximum over all nine cells is
        // therefore 35, 36, 37, 38, 34 dBuV: points 0 to 3 peak in cells 5 to 8, and point 4 peaks
        // only in cell 4.
        addition.m_Values.push_back(static_cast<int16_t>((i == k % 5 ? 300 : 100) + 10 * k));
    }
    return addition;
}

std::vector<float> Amplitudes(const std::vector<TracePoint>& points) {
    std::vector<float> out;
    for (const TracePoint& point : points) {
        out.push_back(point.m_Amplitude);
    }
    return out;
}

// The fixture's constructor opens a maximised project, so every test starts with a real project
// window whose tree can take nodes.
class SpectralSSFrameTest : public testing::ProjectViewsFixture {
protected:
    SpectralSSFrameTest() : ProjectViewsFixture("SpectralSSFrameTest") { OpenMaximisedProject(); }

    // Adds a node of the given kind as the last child of the project tree's root and returns its
    // mediator.
    QNodeMediator& AddNode(uint16_t kind) {
        TfrmMainApp& project = *m_projects.FindProjectById(m_project->GetProjectId());
        CViewTreeWidget& tree = *m_project->GetProjectPane()->GetTree();
        return *project.GetOpenProject()->AddNode(tree.GetRootItem(), CViewTree::kLast, kind);
    }
};

TEST_F(SpectralSSFrameTest, AClickOnACellOfTheMapRebuildsTheUserComposite) {
    QNodeMediator& node = AddNode(kTypeSpectralSpatialScanNode);
    for (uint32_t k = 0; k < 9; ++k) {
        ASSERT_TRUE(node.AddSpectralSpatialScanData(Cell(k), true));
    }
    CSpectralSpatialViewFrame* frame = nullptr;
    // Waits until the node has made its frame, the map is built, the last cell (2, 2) holds data
    // and the spectral pane has the five composite points.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        frame = dynamic_cast<CSpectralSpatialViewFrame*>(node.GetFrame(QFrameClass::SpectralSpatial));
        return frame != nullptr && frame->GetSpatialPane()->GetMapBuildCount() > 0 &&
               frame->GetSpatialPane()->GetCell(2, 2).m_HasData != 0 &&
               frame->GetSpectralPane()->GetPoints().size() == 5;
    }));
    CSpectralView& spectral = *frame->GetSpectralPane();
    ASSERT_NE(dynamic_cast<CSpectralSSView*>(&spectral), nullptr);
    // These are the per-point maxima of the nine cells, in dBuV.
    EXPECT_EQ(Amplitudes(spectral.GetPoints()), (std::vector<float>{35, 36, 37, 38, 34}));
    // No cell is selected yet, so there is no user composite.
    EXPECT_TRUE(spectral.GetSecondPoints().empty());
    // Tab 1 shows both the full and the user composite, so the user trace is drawn as soon as a
    // cell is selected.
    spectral.GetTabStrip(CSpectralView::TabStrip::Composite)->setCurrentIndex(1);
    testing::FlushEvents();

    CSpatialView& map = *frame->GetSpatialPane();
    // Clicks the centre of a cell's rectangle in the map's own coordinates.
    auto click = [&](int row, int column) {
        const CSpatialCell& cell = map.GetCell(row, column);
        QTest::mouseClick(&map, Qt::LeftButton, Qt::NoModifier,
                          QPoint((cell.m_ViewRect.left + cell.m_ViewRect.right) / 2,
                                 (cell.m_ViewRect.top + cell.m_ViewRect.bottom) / 2));
    };
    struct Step {
        int row;
        int column;
        std::vector<float> user; // empty: no user composite
    };
    // One cell is selected at a time; a second click on it takes it away.
    for (const Step& step :
         {Step{0, 0, {30, 10, 10, 10, 10}}, Step{2, 2, {18, 18, 18, 38, 18}}, Step{2, 2, {}}}) {
        SCOPED_TRACE(::testing::PrintToString(step.user));
        click(step.row, step.column);
        EXPECT_TRUE(testing::ProcessEventsUntil([&] {
            return Amplitudes(spectral.GetSecondPoints()) == step.user;
        })) << ::testing::PrintToString(Amplitudes(spectral.GetSecondPoints()));
        // A second trace object exists exactly when a user composite is expected.
        EXPECT_EQ(spectral.GetSecondTrace() != nullptr, !step.user.empty());
    }
}

} // namespace
} // namespace orv
