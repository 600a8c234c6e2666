// The spectral view of a Spectral Spatial Scripting node in a real project window: the children's
// scans joined in tree order, the maximum over the cells of each, the peak circles on the joined
// trace, the header, and zoom, read-out and menu driven by the mouse.

#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewContextMenu.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/QAttenuatorOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "project/export/QExportTextSink.h"
#include "project/export/QSpectralScanDataExporter.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/views/support/ProjectViewsFixture.h"
#include "views/spatial/CSpectralSpatialScriptingViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralSpatialScriptingView.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace orv {
namespace {

// One child's scan: `points` points from start to stop; cell k at (row k, column 2k) with the level
// level(k, i) in tenths at point i.
struct SegmentScan {
    // Start and stop frequencies in MHz. The first and last points lie exactly on them, as the
    // joined-trace checks show.
    float start = 0.0F;
    float stop = 0.0F;
    uint32_t points = 0;
    // Number of cells sent. Fill sends each one as a separate addition, numbered 1..cells.
    uint32_t cells = 1;
    std::function<int16_t(uint32_t, uint32_t)> level;
    // Measured-frequency entries as (point index, MHz). When the list is not empty, Fill sends
    // them in one closing addition after the cells.
    std::vector<QMeasuredFrequencyData::Entry> measured;
};

// Builds the addition for zero-based cell k. The addition's cell index is k + 1. Words 1 and 2
// carry the row k and the column 2k, which the joined trace reports as a point's words. `points`
// may be smaller than scan.points, which lets a test send a short cell.
QCellAddition Cell(const SegmentScan& scan, uint32_t k, uint32_t points) {
    QCellAddition addition;
    addition.m_Record.m_ScanId = 1;
    addition.m_Record.m_Rows = 8;
    addition.m_Record.m_Columns = 16;
    addition.m_Record.m_StartFrequency = scan.start;
    addition.m_Record.m_StopFrequency = scan.stop;
    // The same record texts go with every cell of every scan. The header checks below show only
    // the scripting title, level and span.
    addition.m_Record.m_Texts = {"user", "analyser", "module", "2026-12-11", "head", ""};
    addition.m_CellIndex = k + 1;
    addition.m_CellCount = scan.cells;
    addition.m_CellWord1 = static_cast<uint16_t>(k);
    addition.m_CellWord2 = static_cast<uint16_t>(2 * k);
    addition.m_HasValues = true;
    for (uint32_t i = 0; i < points; ++i) {
        addition.m_Values.push_back(scan.level(k, i));
    }
    return addition;
}

// Each test starts with a maximised project that has one Spectral Spatial Scripting node under the
// tree root. Children are then added under that node.
class SpectralScriptingViewTest : public testing::ProjectViewsFixture {
protected:
    SpectralScriptingViewTest() : ProjectViewsFixture("SpectralScriptingViewTest") {
        OpenMaximisedProject();
        m_scripting = &AddNode(Tree().GetRootItem(), kTypeSpectralSpatialScriptingModuleNode);
        // No circles unless a test asks for them.
        m_scripting->GetSpectralDisplayOptions()->m_switch2 = 0;
    }

    CViewTreeWidget& Tree() { return *m_project->GetProjectPane()->GetTree(); }
    // Resolves the open project by the window's project id and adds a node of `kind` at `position`
    // under `parent`.
    QNodeMediator& AddNode(CTreeItem* parent, uint16_t kind, int32_t position = CViewTree::kLast) {
        TfrmMainApp& project = *m_projects.FindProjectById(m_project->GetProjectId());
        return *project.GetOpenProject()->AddNode(parent, position, kind);
    }
    // A Spectral/Spatial child of the scripting node at a tree position, holding the scan if any.
    QNodeMediator& AddChild(const SegmentScan* scan, int32_t position = CViewTree::kLast) {
        CTreeItem* parent = Tree().GetFirstChildItem(Tree().GetRootItem());
        while (parent != nullptr && Tree().GetItemMediator(parent) != m_scripting) {
            parent = Tree().GetNextSiblingItem(parent);
        }
        QNodeMediator& child = AddNode(parent, kTypeSpectralSpatialScanNode, position);
        if (scan != nullptr) {
            Fill(child, *scan);
        }
        return child;
    }
    // shortCell defaults to ~0U, which matches no cell index, so by default every cell gets all
    // its points. A short cell gets points / 2 points: for example 5 / 2 = 2.
    static void Fill(QNodeMediator& child, const SegmentScan& scan, uint32_t shortCell = ~0U) {
        for (uint32_t k = 0; k < scan.cells; ++k) {
            EXPECT_TRUE(child.AddSpectralSpatialScanData(
                Cell(scan, k, k == shortCell ? scan.points / 2 : scan.points), false));
        }
        if (!scan.measured.empty()) {
            QCellAddition closing;
            closing.m_Record.m_ScanId = 1;
            // Index 0 marks this addition as the closing one. It carries only the measured
            // frequencies and the cell count.
            closing.m_CellIndex = 0;
            closing.m_CellCount = scan.cells;
            closing.m_MeasuredFrequencies = scan.measured;
            EXPECT_TRUE(child.AddSpectralSpatialScanData(closing, false));
        }
    }
    // Opens the node's frame (once) and shows the joined trace, as the mediator's show message does.
    CSpectralSpatialScriptingView& Show() {
        bool created = false;
        m_scripting->OpenView(kTypeSpectralSpatialScriptingModuleNode, created, true);
        testing::FlushEvents();
        auto* frame =
            dynamic_cast<CSpectralSpatialScriptingViewFrame*>(m_scripting->GetFrame(QFrameClass::Scripting));
        EXPECT_NE(frame, nullptr);
        auto* view = dynamic_cast<CSpectralSpatialScriptingView*>(frame->GetView());
        EXPECT_NE(view, nullptr);
        view->GetMessageTarget().Post(NodeMessage::kShowScripting);
        testing::FlushEvents();
        return *view;
    }
    // With no trace data, LoadTraceData(true, ...) is expected to fail. The flag it sets tells
    // whether the view wants data.
    static bool NeedsData(CSpectralView& view) {
        bool needsData = false;
        EXPECT_FALSE(view.LoadTraceData(true, needsData));
        return needsData;
    }

    QNodeMediator* m_scripting = nullptr;
};

// 30-80 MHz, 101 points, 2 cells at 200 + 10k + (i % 7) tenths. Cell 1 is always the stronger: at
// point 3 it reads 213 tenths, which is 21.3 dBuV.
const SegmentScan kLow{
    30.0F, 80.0F, 101, 2, [](uint32_t k, uint32_t i) { return static_cast<int16_t>(200 + 10 * k + (i % 7)); },
    {}};
// 80-200 MHz, 241 points, 3 cells at 300 - 20k + (i % 5) tenths. Cell 0 is always the strongest:
// at point 4 it reads 304 tenths, which is 30.4 dBuV.
const SegmentScan kHigh{80.0F,
                        200.0F,
                        241,
                        3,
                        [](uint32_t k, uint32_t i) { return static_cast<int16_t>(300 - 20 * k + (i % 5)); },
                        {}};

TEST_F(SpectralScriptingViewTest, TheChildrenAreJoinedInTreeOrderWithTheAttenuatorAdded) {
    m_scripting->GetAttenuatorOptions()->m_value = 2.5F;
    AddChild(&kLow);
    AddChild(&kHigh);
    CSpectralSpatialScriptingView& view = Show();
    EXPECT_EQ(view.GetDisplayMode(), CSpectralView::kModeScripting);
    const std::vector<TracePoint>& points = view.GetPoints();
    // 101 + 241 = 342. Both segments keep their 80 MHz end point, at indices 100 and 101.
    ASSERT_EQ(points.size(), 342U);
    ASSERT_EQ(view.GetSegments().size(), 2U);
    // The strongest cell of each point, in dBuV, the attenuator on top.
    EXPECT_FLOAT_EQ(points[3].m_Amplitude, 21.3F + 2.5F);
    // Cell 1 of kLow wins at every point, so its words are row 1 and column 2.
    EXPECT_EQ(points[3].m_Words, (std::array<uint16_t, 4>{1, 2, 0, 0}));
    EXPECT_FLOAT_EQ(points[101 + 4].m_Amplitude, 30.4F + 2.5F);
    EXPECT_EQ(points[101 + 4].m_Words, (std::array<uint16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(points[100].m_Frequency, 80.0F);
    EXPECT_EQ(points[101].m_Frequency, 80.0F);
    EXPECT_EQ(points[341].m_Frequency, 200.0F);
    // The second segment steps (200 - 80) / 240 = 0.5 MHz, so its second point, joined index 102,
    // lies at 80.5 MHz.
    EXPECT_FLOAT_EQ(points[102].m_Frequency, 80.5F);
    EXPECT_EQ(view.GetSegments()[0].m_Points.back().m_Frequency, 80.0F);
    EXPECT_EQ(view.GetSegments()[1].m_Points.back().m_Frequency, 200.0F);
    // 200 - 30 = 170 MHz: the span runs from the first segment's start to the last segment's stop.
    EXPECT_FLOAT_EQ(view.GetTotalSpan(), 170.0F);
    // The lowest maximum is kLow cell 1 at i % 7 == 0: 210 tenths, 21.0 dBuV. The highest is kHigh
    // cell 0 at i % 5 == 4: 30.4 dBuV. The attenuator's 2.5 is added to both.
    EXPECT_FLOAT_EQ(view.GetAmpMin(), 21.0F + 2.5F);
    EXPECT_FLOAT_EQ(view.GetAmpMax(), 30.4F + 2.5F);

    // The header must read the same under C and a decimal-comma locale. The process locale is
    // saved so it can be restored after the loop.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        const std::vector<std::string> lines = view.BuildHeaderLines();
        ASSERT_EQ(lines.size(), 3U) << locale;
        EXPECT_EQ(lines[0], "             Spectral/Spatial Scripting            ");
        EXPECT_EQ(lines[1], "      Amplitude Level [23.5   to  32.9  dBuV]      ");
        EXPECT_EQ(lines[2], "     Frequency Span [30.000    to  200.000  MHz]      ");
    }
    std::setlocale(LC_ALL, previous.c_str());

    // A child put between the two takes its place in the tree; one without a scan is left out.
    const SegmentScan middle{100.0F, 110.0F, 11, 1, [](uint32_t, uint32_t) { return int16_t{500}; }, {}};
    // Position 1 puts this child between kLow and kHigh. The scan-less child at position 0 comes
    // first in the tree but adds no segment.
    AddChild(&middle, 1);
    AddChild(nullptr, 0);
    view.GetMessageTarget().Post(NodeMessage::kShowScripting);
    testing::FlushEvents();
    // 101 + 11 + 241 = 353 points in three segments.
    ASSERT_EQ(view.GetPoints().size(), 353U);
    ASSERT_EQ(view.GetSegments().size(), 3U);
    EXPECT_EQ(view.GetSegments()[1].m_StartFrequency, 100.0F);
    // Joined index 101 is now the middle segment's first point: 50.0 + 2.5 = 52.5 dBuV.
    EXPECT_FLOAT_EQ(view.GetPoints()[101].m_Amplitude, 52.5F);
    EXPECT_EQ(view.GetPoints()[111].m_Frequency, 110.0F);
    // The middle segment ends at 110 MHz (index 111) and kHigh resumes at 80 MHz (index 112).
    // Segments follow tree order, not frequency.
    EXPECT_EQ(view.GetPoints()[112].m_Frequency, 80.0F);
}

TEST_F(SpectralScriptingViewTest, WithoutChildrenOrScansTheViewAsksForData) {
    CSpectralSpatialScriptingView& view = Show();
    EXPECT_TRUE(NeedsData(view));
    AddChild(nullptr);
    view.GetMessageTarget().Post(NodeMessage::kShowScripting);
    testing::FlushEvents();
    EXPECT_TRUE(NeedsData(view));
    EXPECT_TRUE(view.GetPoints().empty());
    EXPECT_EQ(view.GetTrace(), nullptr);
    // The hint is drawn in its colour on the plot.
    const QImage& plot = view.GetPlotImage();
    bool hint = false;
    for (int y = 0; y < plot.height() && !hint; ++y) {
        for (int x = 0; x < plot.width() && !hint; ++x) {
            // Masking with 0xFFFFFF drops the alpha byte of the QRgb, so only the colour is
            // compared.
            hint = (plot.pixel(x, y) & 0xFFFFFFU) == 0x000064U;
        }
    }
    EXPECT_TRUE(hint);
}

TEST_F(SpectralScriptingViewTest, EqualLevelsKeepTheEarlierCellAndOddInputsAreLeftOut) {
    // Cells 0 and 1 share the level everywhere but at point 2, where cell 1 is higher; cell 2 is
    // shorter than the others and left out, though its levels are higher still. Measured indices
    // beyond a segment go, the others move with their segment.
    SegmentScan first{10.0F,
                      20.0F,
                      5,
                      3,
                      [](uint32_t k, uint32_t i) {
                          if (k == 2) {
                              return int16_t{900};
                          }
                          return static_cast<int16_t>(i == 2 && k == 1 ? 150 : 100);
                      },
                      {}};
    // Index 7 lies past this 5-point segment and is dropped. Index 1 stays as 1.
    first.measured = {{1, 12.5F}, {7, 99.0F}};
    SegmentScan second{20.0F, 30.0F, 3, 1, [](uint32_t, uint32_t) { return int16_t{120}; }, {}};
    // In the joined trace these entries move by 5, the first segment's length. 0 becomes 5, 2
    // becomes 7, and 3 is past the 3-point segment and is dropped. Together with the first segment
    // this gives {1, 5, 7}.
    second.measured = {{0, 20.0F}, {3, 99.0F}, {2, 30.0F}};
    // The child is added empty and filled here, because AddChild cannot mark cell 2 as short (2 of
    // 5 points).
    QNodeMediator& child = AddChild(nullptr);
    Fill(child, first, 2);
    AddChild(&second);
    CSpectralSpatialScriptingView& view = Show();
    const std::vector<TracePoint>& points = view.GetPoints();
    // 5 + 3 = 8 points: the short cell removes no point, only its levels.
    ASSERT_EQ(points.size(), 8U);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const bool second = i == 2;
        // 150 tenths from cell 1 at point 2. Elsewhere cells 0 and 1 tie at 100, and the earlier
        // cell 0 keeps the point with words 0 and 0.
        EXPECT_FLOAT_EQ(points[i].m_Amplitude, second ? 15.0F : 10.0F);
        EXPECT_EQ(points[i].m_Words[0], second ? 1 : 0);
        EXPECT_EQ(points[i].m_Words[1], second ? 2 : 0);
    }
    EXPECT_EQ(view.GetMeasuredIndexes(), (std::vector<int32_t>{1, 5, 7}));
    EXPECT_EQ(view.GetMeasuredFrequencies(), (std::vector<float>{12.5F, 20.0F, 30.0F}));
    // Drawn with the short cell and the dropped indices: nothing is read past a segment.
    EXPECT_NE(view.GetTrace(), nullptr);
    EXPECT_GT(view.GetRenderCount(), 0);
}

TEST_F(SpectralScriptingViewTest, TheStrongestMeasuredPointsAreCircledWhereverTheirSegmentLies) {
    // Five measured points above the threshold in the first segment, one in the second; at most
    // three are circled, the strongest first.
    SegmentScan first{100.0F,
                      200.0F,
                      101,
                      1,
                      [](uint32_t, uint32_t i) {
                          switch (i) {
                          case 10:
                              return int16_t{400};
                          case 30:
                              return int16_t{700};
                          case 50:
                              return int16_t{500};
                          case 70:
                              return int16_t{650};
                          case 90:
                              return int16_t{450};
                          default:
                              return int16_t{0};
                          }
                      },
                      {}};
    // Levels in dBuV: 40 at index 10, 70 at 30, 50 at 50, 65 at 70, 45 at 90, plus 60 at the
    // second segment's index 40. The three strongest are 70, 65 and 60.
    first.measured = {{10, 110.0F}, {30, 130.0F}, {50, 150.0F}, {70, 170.0F}, {90, 190.0F}};
    SegmentScan second{
        200.0F, 300.0F, 101, 1, [](uint32_t, uint32_t i) { return static_cast<int16_t>(i == 40 ? 600 : 0); },
        {}};
    second.measured = {{40, 240.0F}};
    AddChild(&first);
    AddChild(&second);
    QSpectralDisplayOptions& options = *m_scripting->GetSpectralDisplayOptions();
    // Setting 1 turns the circles on. With node settings in force, the step and count below are
    // the ones used.
    options.m_switch2 = 1;
    options.SetUsesNodeSettings(true);
    options.m_step = 5.0F;
    options.m_count = 3;
    CSpectralSpatialScriptingView& view = Show();
    const CSpectralDrawPoint& trace = *view.GetTrace();
    std::vector<int32_t> circled;
    // Only the first m_Count entries of the drawn trace are valid. m_PointIndexes maps each entry
    // back to its joined point index, so the list comes out in trace order.
    for (int32_t j = 0; j < trace.m_Count; ++j) {
        if (trace.m_PeakFlags[static_cast<size_t>(j)] != 0) {
            circled.push_back(trace.m_PointIndexes[static_cast<size_t>(j)]);
        }
    }
    EXPECT_EQ(circled, (std::vector<int32_t>{30, 70, 101 + 40}));
    const QImage& plot = view.GetPlotImage();
    // The bottom of a ring of radius 7 drawn with a 2-pixel pen.
    auto ringAt = [&](int32_t index) {
        const QPoint centre = trace.m_Positions[static_cast<size_t>(index)];
        for (int dy = 6; dy <= 8; ++dy) {
            if ((plot.pixel(centre + QPoint(0, dy)) & 0xFFFFFFU) == 0xA0A000U) {
                return true;
            }
        }
        return false;
    };
    for (const int32_t index : {30, 70, 141}) {
        EXPECT_TRUE(ringAt(index)) << index;
    }
    for (const int32_t index : {10, 50, 90}) {
        EXPECT_FALSE(ringAt(index)) << index;
    }
    // Joined index 141 is 101 + 40. The second segment steps 1 MHz from 200, so the point lies at
    // 240 MHz, the same as its measured entry.
    EXPECT_EQ(trace.m_Frequencies[141], 240.0F);
}

TEST_F(SpectralScriptingViewTest, ShowingTheViewChangesNeitherTheChildrensScansNorTheirExport) {
    QNodeMediator& low = AddChild(&kLow);
    AddChild(&kHigh);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orv-scripting-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto exportLow = [&] {
        const std::string path = (folder / "export.txt").string();
        {
            QSpectralScanDataExporter exporter;
            QExportTextSink sink(path);
            exporter.ExportScan(low, sink, 1, path);
        }
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    };
    const std::string before = exportLow();
    ASSERT_FALSE(before.empty());
    CSpectralSpatialScanData& scan = *low.FindSpectralSpatialScanData(1);
    // kLow's display window and level limits, compared after Show so that any change the join
    // makes to the child's own scan shows up.
    const float range[4] = {scan.m_MinLevelShown, scan.m_MaxLevelShown, scan.m_FrequencyWindowLow,
                            scan.m_FrequencyWindowHigh};
    CSpectralSpatialScriptingView& view = Show();
    ASSERT_EQ(view.GetPoints().size(), 342U);
    EXPECT_EQ(exportLow(), before);
    const float after[4] = {scan.m_MinLevelShown, scan.m_MaxLevelShown, scan.m_FrequencyWindowLow,
                            scan.m_FrequencyWindowHigh};
    EXPECT_TRUE(std::equal(std::begin(range), std::end(range), std::begin(after)));
    // The view's joined scan spans both children, 30-200 MHz, while the children keep their own
    // ranges.
    EXPECT_FLOAT_EQ(view.GetJoinedScanData().m_StartFrequency, 30.0F);
    EXPECT_FLOAT_EQ(view.GetJoinedScanData().m_StopFrequency, 200.0F);
    std::filesystem::remove_all(folder);
}

TEST_F(SpectralScriptingViewTest, ZoomReadoutAndMenuWorkOnTheJoinedTrace) {
    AddChild(&kLow);
    AddChild(&kHigh);
    CSpectralSpatialScriptingView& view = Show();
    QWidget* viewport = view.viewport();
    const int y = view.GetPlotRect().center().y();
    // Trace positions are in plot coordinates. Subtracting the horizontal scroll value gives the
    // viewport x that the mouse events need.
    auto xOf = [&](int32_t index) {
        return view.GetTrace()->m_Positions[static_cast<size_t>(index)].x() -
               view.horizontalScrollBar()->value();
    };
    // A drag from the first segment into the second zooms across the join.
    const int from = xOf(80);
    const int to = xOf(160);
    QTest::mouseMove(viewport, QPoint(from, y));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
    // A move between press and release, so the view sees a drag and not a click.
    QTest::mouseMove(viewport, QPoint((from + to) / 2, y));
    QTest::mouseMove(viewport, QPoint(to, y));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(to, y));
    testing::FlushEvents();
    ASSERT_TRUE(view.IsZoomed());
    // The drag ends may land up to one point away from the intended indices.
    EXPECT_NEAR(view.GetZoomFirst(), 80, 1);
    EXPECT_NEAR(view.GetZoomLast(), 160, 1);
    EXPECT_EQ(view.GetJoinedScanData().m_SpectralZoomed, 1);
    EXPECT_EQ(view.GetFirstVisible(), view.GetZoomFirst());

    // The read-out names the joined point under the mouse.
    const int32_t k = 101 + 10 - view.GetFirstVisible();
    // A move elsewhere first, so the next move is a real change of position.
    QTest::mouseMove(viewport, QPoint(2, 2));
    QTest::mouseMove(viewport, QPoint(xOf(k), y));
    testing::FlushEvents();
    ASSERT_TRUE(view.GetReadout().shown);
    EXPECT_NE(view.GetReadout().text.find("85.000"), std::string::npos) << view.GetReadout().text;

    // The menu's Reset Zoom shows the whole joined trace again.
    std::vector<std::string> offered;
    // The runner stands in for showing the menu. It records every item's text and returns the
    // Reset Zoom action as if it had been chosen.
    view.SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* action : menu.actions()) {
            offered.push_back(action->text().toStdString());
        }
        return CViewTreeMenu::FindCommand(menu, ViewCommand::kResetZoom);
    });
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(xOf(k), y));
    testing::FlushEvents();
    EXPECT_FALSE(offered.empty());
    EXPECT_FALSE(view.IsZoomed());
    EXPECT_EQ(view.GetFirstVisible(), 0);
    // Reset shows all 342 joined points again, indices 0 to 341.
    EXPECT_EQ(view.GetLastVisible(), 341);
}

} // namespace
} // namespace orv
